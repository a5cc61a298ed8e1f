/*
 * Names the game window's timers and maps category and die numbers onto them. Plan records moves
 * in order. Its release and hold-now steps also change the snapshot's pictures, so later decisions
 * in the same play see the dice as those moves leave them.
 */
#include "computer/Moves.h"

namespace computer {

const char* timerName(Timer t)
{
    static constexpr const char* kNames[] = {
        "Decision", "TimerThrow", "Timer2Kind", "Timer22Kind", "TimerDice1", "TimerDice2",
        "TimerDice3", "TimerDice4", "TimerDice5", "Timer1s", "Timer2s", "Timer3s",
        "Timer4s", "Timer5s", "Timer6s", "Timer3Kind", "Timer4Kind", "TimerFull",
        "TimerSStreet", "TimerStreet", "TimerTavri", "TimerChance",
    };
    // Names are looked up by enumerator value, so their order must match Timer. A timer added
    // after TimerChance without a name here fails to compile.
    static_assert(std::size(kNames) == static_cast<std::size_t>(Timer::TimerChance) + 1);
    return kNames[static_cast<int>(t)];
}

Timer categoryTimer(int category)
{
    // The category must lie in 1..13. For example, 1 gives Timer1s, 7 gives Timer1s + 6 =
    // Timer3Kind, and 13 gives TimerChance.
    return static_cast<Timer>(static_cast<int>(Timer::Timer1s) + category - 1);
}

Timer holdTimer(int die)
{
    // The die must lie in 1..5: 1 gives TimerDice1 and 5 gives TimerDice5.
    return static_cast<Timer>(static_cast<int>(Timer::TimerDice1) + die - 1);
}

void Plan::releaseAll()
{
    // As NeutralDice: every die with a face ends free; the others keep their picture.
    for (int n = 0; n < kDice; ++n)
        if (scoring::isFace(state_.faces[n]))
            state_.pictures[n] = Picture::Free;
    moves_.push_back(Move::releaseAll());
}

void Plan::holdNow(int die)
{
    // Toggles just as the die's click does. A die showing no picture keeps None, but the move is
    // still recorded.
    auto& p = state_.pictures[die - 1];
    if (p == Picture::Free)
        p = Picture::Held;
    else if (p == Picture::Held)
        p = Picture::Free;
    moves_.push_back(Move::holdNow(die));
}

void Plan::fallback(std::span<const int> order)
{
    // The first open entry wins. An entry outside 1..13 is never open, because isOpen rejects it.
    for (int k : order) {
        if (state_.isOpen(k)) {
            enter(k);
            return;
        }
    }
    giveUp();
}

} // namespace computer
