#pragma once
// How each category scores a throw, and which sound its score earns. One
// entry frame serves them all.
#include "scoring/Dice.h"

#include <cstdint>

namespace scoring {

enum class Rule { Upper, OfAKind, FullHouse, SmallStreet, Street, FiveOfAKind, Chance };

struct Scoring {
    Rule rule;
    int param;         // the face for Upper, how many alike for OfAKind
    int achieverAbove; // Achiever when the score is above this, else Looser
};

std::uint8_t score(Rule rule, int param, const Faces& faces);

// Category k's scoring (k = 1..13).
const Scoring& scoringOf(int k);

} // namespace scoring
