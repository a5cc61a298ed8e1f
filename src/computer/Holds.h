#pragma once
// How the pair and set plays find and keep the dice of one face.
#include "computer/Moves.h"

namespace computer {

enum class HoldWhen : std::uint8_t {
    Now,   // the die's click, at once
    Later, // the die's half-second timer
};

// The lowest face shown by exactly `dice` dice; 0 if none.
inline int faceShownBy(const Snapshot& s, int dice)
{
    return s.counts().lowestShownBy(dice);
}

// Holds every die showing `face` that is not held yet, in die order. The hold
// toggles, so a die that is already held must be left alone to stay held. A
// value outside 1..6 is no face: it holds nothing.
inline void holdFace(Plan& p, int face, HoldWhen when)
{
    if (!scoring::isFace(face))
        return;
    for (int die = 1; die <= kDice; ++die) {
        if (p.state().faces[die - 1] != face || p.state().isHeld(die))
            continue;
        if (when == HoldWhen::Now)
            p.holdNow(die);
        else
            p.holdLater(die);
    }
}

} // namespace computer
