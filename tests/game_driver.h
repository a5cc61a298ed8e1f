#pragma once
// The game window as a player meets it, under the virtual clock: a game
// started with given players, what the window shows (the dice, their holds,
// the status line, whose turn it is, the sheet), the presses a player makes,
// and the window's own timers running the computer's turns. The game tests
// and the benchmark read and drive the window through these; the state is
// read through the window's typed accessors.
#include "game_model.h"
#include "input_events.h"

#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <array>
#include <string>
#include <vector>

namespace gamedriver {

using gamemodel::Faces;

// ---- What the window shows ----

// The status line: the throw button's caption.
inline std::string caption()
{
    return ::Game().status();
}

inline bool ended()
{
    return ::Game().ended();
}

inline int currentPlayer()
{
    return ::Game().currentPlayer();
}

// Player p's cell of category k.
inline std::string cell(int k, int p)
{
    return ::Game().text(sheet::categoryCell(k, p));
}

// How many of the thirteen categories player p has filled.
inline int filled(int p)
{
    int n = 0;
    for (int k = 1; k <= gamemodel::kCategories; ++k)
        n += !cell(k, p).empty();
    return n;
}

inline plat::ImageWell& die(int n)
{
    return ::Game().get<plat::ImageWell>("Dice" + std::to_string(n));
}

inline plat::PicturePtr picture(int n)
{
    return die(n).picture();
}

// The faces the dice show (0 where a die has none).
inline Faces facesShown()
{
    Faces f{};
    for (int n = 1; n <= 5; ++n)
        f[n - 1] = ::Game().face(n);
    return f;
}

// Which dice show the held picture of their face (none before a throw).
inline std::array<bool, 5> heldShown()
{
    const Faces f = facesShown();
    std::array<bool, 5> held{};
    for (int n = 1; n <= 5; ++n) {
        const auto shown = picture(n);
        held[n - 1] = shown && shown == media::dicedown(f[n - 1]);
    }
    return held;
}

// Per die, whatever its face: 'h' a held picture, '-' a free one, '.' no
// picture of a die.
inline std::string holds()
{
    std::string s;
    for (int n = 1; n <= 5; ++n) {
        const auto pic = picture(n);
        bool held = false, free = false;
        for (int v = 1; v <= 6; ++v) {
            held = held || pic == media::dicedown(v);
            free = free || pic == media::diceup(v);
        }
        s += held ? 'h' : free ? '-' : '.';
    }
    return s;
}

// Whether die n's face field is empty, as a reset and a roll leave it.
inline bool faceCleared(int n)
{
    return ::Game().text(sheet::field::result(n)).empty();
}

// ---- Putting the dice in a known state ----

// Dice showing these faces as after a roll; a letter 'h' in `held` at
// position n holds die n.
inline void showDice(const Faces& faces, const std::string& held = "-----")
{
    for (int n = 1; n <= 5; ++n) {
        const int v = faces[n - 1];
        die(n).setPicture(held[n - 1] == 'h' ? media::dicedown(v) : media::diceup(v));
        ::Game().setFace(n, v);
    }
}

// ---- What a player presses ----

// The click area over category k's row, as the window lays them out top
// down: one per row of 1's .. 6's, one over the sums, then one per row of
// 3 OF A KIND .. CHANCE. Worked out here rather than read from the game's
// category table, so a press lands where a person's would even if that
// table named the wrong area.
inline plat::Control& row(int k)
{
    return ::Game().get<plat::Control>("Canvas" + std::to_string(k <= 6 ? k : k + 1));
}
inline plat::PushButton& exitButton()
{
    return ::Game().get<plat::PushButton>(sheet::control::kExit);
}
inline plat::PushButton& newButton()
{
    return ::Game().get<plat::PushButton>("PushButton2");
}
inline plat::PushButton& highButton()
{
    return ::Game().get<plat::PushButton>("PushButton3");
}
inline plat::PushButton& helpButton()
{
    return ::Game().get<plat::PushButton>("PushButton4");
}

// Completed clicks with real mouse events.
inline void clickThrow()
{
    inputtest::click(::Game().throwButton());
}
inline void clickDie(int n)
{
    inputtest::click(die(n));
}
inline void clickRow(int k)
{
    inputtest::click(row(k));
}
inline void pressNew()
{
    inputtest::click(newButton());
}
inline void pressExit()
{
    inputtest::click(exitButton());
}

// A throw with the throw button; the free dice land on `faces` when the
// roll ends.
inline void throwDice(plat::test::Harness& h, const std::vector<int>& faces)
{
    h.random->script.assign(faces.begin(), faces.end());
    clickThrow();
    h.advance(500);
}

// ---- Starting a game ----

// One letter per player, 'H' human or 'C' computer.
inline void setKinds(const std::string& kinds)
{
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string row = "CheckBox" + std::to_string(i + 1);
        ::Welcome().get<plat::CheckBox>(row + (kinds[i] == 'C' ? "2" : "1")).setValue(true);
    }
}

// Sets up players from the welcome window and starts, as a person does:
// the count button, the human or computer box of each row, Start.
inline void startFromWelcome(const std::string& kinds)
{
    auto& welcome = ::Welcome();
    const int count = int(kinds.size());
    inputtest::click(welcome.get<plat::BevelButton>("BevelButton" + std::to_string(count)));
    for (int row = 1; row <= count; ++row) {
        const int column = kinds[row - 1] == 'C' ? 2 : 1;
        auto& box = welcome.get<plat::CheckBox>("CheckBox" + std::to_string(row) + std::to_string(column));
        if (!box.value())
            inputtest::click(box);
    }
    inputtest::click(welcome.get<plat::PushButton>("PushButton5"));
}

// A new game for these players, named P1, P2, ..., set straight into the
// game window and begun with New's routine, without the welcome window's
// clicks.
inline void setUpGame(const std::string& kinds)
{
    auto& g = ::Game();
    setKinds(kinds);
    for (int p = 1; p <= sheet::kPlayers; ++p)
        g.setPlayerName(p, p <= int(kinds.size()) ? std::string("P").append(std::to_string(p)) : "");
    g.setPlayerCountText(std::to_string(kinds.size()));
    g.ResetValues();
}

// ---- The computer's turns ----

// Why the clock stopped: it fires every pending timer until none is left,
// which is the end of the game, a human's turn, or a stall.
enum class Stop { Ended, HumanTurn, Stalled };

// A computer game needs a few hundred firings; a limit this far above means
// a play that never ends its turn.
constexpr int kFiringLimit = 100000;

inline Stop runComputerTurns(plat::test::VirtualClock& clock)
{
    clock.runAll(kFiringLimit);
    if (ended())
        return Stop::Ended;
    const auto& g = ::Game();
    if (clock.pending() == 0 && g.kind() == sheet::PlayerKind::Human && g.throwCounter() == 1)
        return Stop::HumanTurn;
    return Stop::Stalled;
}

} // namespace gamedriver
