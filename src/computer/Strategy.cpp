// Classing a throw, and the plays on five alike, a full house, the streets
// and a throw with nothing.
#include "computer/Strategy.h"

namespace computer {

std::string_view strategyName(Strategy) { return "Nothing"; }
Strategy classify(const std::array<std::uint8_t, kDice>&) { return Strategy::Nothing; }
void comTavri(Plan&) {}
void comFullHouse(Plan&) {}
void comStreet(Plan&) {}
void comSmallStreet1(Plan&) {}
void comSmallStreet2(Plan&) {}
void comSmallStreet3(Plan&) {}
void com2Times2(Plan&) {}
void com2Kind(Plan&) {}
void comNothing(Plan&) {}

} // namespace computer
