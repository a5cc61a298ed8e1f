#pragma once
// A game window under the virtual clock, with helpers to put the dice and
// the sheet into a known state. Shared by the turn and scoring tests.
#include "app/Media.h"
#include "highscores/Highscore.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "platform/Text.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/GameControls.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace turntest {

// Sound resource numbers as the media table gives them.
constexpr int kAchiever = 168, kDiceSound = 173, kLooser = 176;

using Faces = std::array<int, 5>;

// The thirty timers of the game window.
inline const std::vector<std::string>& kAllTimers = sheet::timerNames();

// The thirteen scorers in sheet order, as plain functions. With GCC 12 the
// vptr check of the sanitizer build misreports `(g.*member)()` on this
// fixture's reference member g: it checks an address on the stack instead of
// the fixture. The same call through a local reference is clean, and so are
// the game's own tables of member pointers.
using Scorer = void (*)(win::Game&);
inline const std::array<Scorer, 13> kScorers{
    [](win::Game& g) { g.EntryOne(); },   [](win::Game& g) { g.EntryTwo(); },
    [](win::Game& g) { g.EntryThree(); }, [](win::Game& g) { g.EntryFour(); },
    [](win::Game& g) { g.EntryFive(); },  [](win::Game& g) { g.EntrySix(); },
    [](win::Game& g) { g.ThreeEach(); },  [](win::Game& g) { g.FourEach(); },
    [](win::Game& g) { g.FullHouse(); },  [](win::Game& g) { g.SmallStreet(); },
    [](win::Game& g) { g.Street(); },     [](win::Game& g) { g.Tavri(); },
    [](win::Game& g) { g.Chance(); },
};

class GameTest : public ::testing::Test {
protected:
    plat::test::Harness h;
    win::Game& g = freshGame();

    static win::Game& freshGame()
    {
        media::releaseAll();
        return ::Game();
    }

    void SetUp() override { settle(); }

    // Forget what opening the windows played or showed.
    void settle()
    {
        h.audio->events.clear();
        h.messages->shown.clear();
    }

    // One letter per player, 'H' or 'C', in the welcome window's boxes.
    void setKinds(const std::string& kinds)
    {
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::string row = "CheckBox" + std::to_string(i + 1);
            ::Welcome().get<plat::CheckBox>(row + (kinds[i] == 'C' ? "2" : "1")).setValue(true);
        }
    }

    // A new game for these players, named P1, P2, ...
    void startGame(const std::string& kinds)
    {
        setKinds(kinds);
        for (int p = 1; p <= 6; ++p)
            g.setText("Player" + std::to_string(p), p <= int(kinds.size()) ? "P" + std::to_string(p) : "");
        g.setText("totalPlayersField", std::to_string(kinds.size()));
        g.ResetValues();
        settle();
    }

    plat::ImageWell& die(int n) const { return g.get<plat::ImageWell>("Dice" + std::to_string(n)); }
    plat::PicturePtr picture(int n) const { return die(n).picture(); }
    std::string caption() const { return g.get<plat::BevelButton>("Dicing").caption(); }
    std::string cell(int k, int p) const { return g.text(sheet::categoryCell(k, p)); }
    bool armed(const std::string& timer) const { return g.get<plat::Timer>(timer).armed(); }

    std::vector<std::string> armedTimers() const
    {
        std::vector<std::string> on;
        for (const std::string& t : kAllTimers)
            if (armed(t))
                on.push_back(t);
        return on;
    }

    // Dice showing these faces as after a roll; a letter 'h' in `held` at
    // position n holds die n.
    void showDice(const Faces& faces, const std::string& held = "-----")
    {
        for (int n = 1; n <= 5; ++n) {
            const int v = faces[n - 1];
            die(n).setPicture(held[n - 1] == 'h' ? media::dicedown(v) : media::diceup(v));
            g.setText("Result" + std::to_string(n), std::to_string(v));
        }
    }

    // Throws and lets the roll end; the free dice land on `faces` in order.
    void roll(const std::vector<int>& faces)
    {
        h.random->script.assign(faces.begin(), faces.end());
        g.DiceIT();
        h.advance(500);
    }

    std::vector<int> sounds() const { return h.audio->soundsPlayed(); }

    // Fills every category of player p but category `open` with "1".
    void fillColumnBut(int p, int open)
    {
        for (int k = 1; k <= sheet::kCategories; ++k)
            if (k != open)
                g.setText(sheet::categoryCell(k, p), "1");
    }
};

} // namespace turntest
