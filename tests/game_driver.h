#pragma once
// Whole games driven through the windows under the virtual clock: the
// welcome window sets the players up, and the game window's own timers run
// every computer turn. Shared by the headless whole-game tests and the
// benchmark.
#include "game_model.h"
#include "input_events.h"

#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "platform/Text.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <array>
#include <string>

namespace gamedriver {

constexpr const char* kEndOfGame = "End of Game!";

inline std::string caption()
{
    return ::Game().get<plat::Button>("Dicing").caption();
}

// The faces the dice show.
inline gamemodel::Faces facesShown()
{
    gamemodel::Faces f{};
    for (int n = 1; n <= 5; ++n)
        f[n - 1] = int(plat::val(::Game().text("Result" + std::to_string(n))));
    return f;
}

// Which dice show the held picture of their face (none before a throw).
inline std::array<bool, 5> heldShown()
{
    const gamemodel::Faces f = facesShown();
    std::array<bool, 5> held{};
    for (int n = 1; n <= 5; ++n) {
        const auto shown = ::Game().get<plat::ImageWell>("Dice" + std::to_string(n)).picture();
        held[n - 1] = shown && shown == media::dicedown(f[n - 1]);
    }
    return held;
}

inline bool ended()
{
    return caption() == kEndOfGame;
}

// Sets up players from the welcome window and starts: one letter per
// player, 'H' human or 'C' computer.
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

inline void pressNew()
{
    inputtest::click(::Game().get<plat::PushButton>("PushButton2"));
}

inline void pressExit()
{
    inputtest::click(::Game().get<plat::PushButton>("PushButton1"));
}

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
    auto& g = ::Game();
    if (clock.pending() == 0 && g.text("Kind") == "H" && g.text("whichTurnField") == "1")
        return Stop::HumanTurn;
    return Stop::Stalled;
}

} // namespace gamedriver
