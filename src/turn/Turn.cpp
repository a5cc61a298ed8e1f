#include "turn/Turn.h"

#include "platform/Controls.h"
#include "sheet/Game.h"

#include <array>

namespace turn {

namespace {

#define X(t) #t,
constexpr std::array kGameTimers{GAME_TIMERS(X)};
#undef X
constexpr std::array kRollTimers{"TimerX1", "TimerX2", "TimerX3", "TimerX4", "TimerX5"};

template <std::size_t N> void cancelTimers(win::Game& g, const std::array<const char*, N>& names)
{
    for (const char* name : names)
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
void cancelGameTimers(win::Game& g)
{
    cancelTimers(g, kGameTimers);
}

void startTimer(win::Game& g, const std::string& name)
{
    g.get<plat::Timer>(name).start();
}

} // namespace turn
