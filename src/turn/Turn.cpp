/*
 * Finds the five dice and their roll timers by control name, and clears the dice and stops timers
 * for the game's turn and reset code. Die n pairs the image well "Dice<n>" with the timer
 * "TimerX<n>". A die counts as rolling while that timer is armed, so showsFace depends on both
 * controls.
 */
#include "turn/Turn.h"

#include "platform/Controls.h"
#include "sheet/Game.h"
#include "sheet/GameControls.h"

#include <array>

namespace turn {

namespace {

// Must list the same names rollTimerName(1..5) builds, or cancelRollTimers would stop other timers
// or miss some.
constexpr std::array kRollTimers{"TimerX1", "TimerX2", "TimerX3", "TimerX4", "TimerX5"};

template <class Names> void cancelTimers(win::Game& g, const Names& names)
{
    for (const auto& name : names)
        g.get<plat::Timer>(name).cancel();
}

} // namespace

std::string dieName(int n)
{
    return "Dice" + std::to_string(n);
}
std::string rollTimerName(int n)
{
    return "TimerX" + std::to_string(n);
}

bool isRolling(const win::Game& g, int n)
{
    return g.get<plat::Timer>(rollTimerName(n)).armed();
}

bool showsFace(const win::Game& g, int n)
{
    return g.get<plat::ImageWell>(dieName(n)).picture() != nullptr && !isRolling(g, n);
}

// Empties both the five pictures and the five Result fields, so neither a click nor a face reading
// finds a die left from before.
void clearDice(win::Game& g)
{
    for (int n = 1; n <= kDice; ++n)
        g.get<plat::ImageWell>(dieName(n)).setPicture(nullptr);
    for (int n = 1; n <= kDice; ++n)
        g.clearFace(n);
}

void cancelRollTimers(win::Game& g)
{
    cancelTimers(g, kRollTimers);
}
// Uses the window's full timer list, which covers the roll timers as well.
void cancelGameTimers(win::Game& g)
{
    cancelTimers(g, sheet::timerNames());
}

void startTimer(win::Game& g, const std::string& name)
{
    g.get<plat::Timer>(name).start();
}

} // namespace turn
