#pragma once
// A game window under the virtual clock, read and driven through the game
// driver, with the game's own routines called straight and the timers and
// sounds they leave. Shared by the turn, scoring and computer tests.
#include "game_driver.h"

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

using gamedriver::caption;
using gamedriver::cell;
using gamedriver::die;
using gamedriver::Faces;
using gamedriver::picture;
using gamedriver::setKinds;
using gamedriver::showDice;
using sheet::PlayerKind;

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

    // A new game for these players ('H' or 'C'), named P1, P2, ...
    void startGame(const std::string& kinds)
    {
        gamedriver::setUpGame(kinds);
        settle();
    }

    bool armed(const std::string& timer) const { return g.get<plat::Timer>(timer).armed(); }

    std::vector<std::string> armedTimers() const
    {
        std::vector<std::string> on;
        for (const std::string& t : kAllTimers)
            if (armed(t))
                on.push_back(t);
        return on;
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
