#pragma once
// The thirteen categories as data: each is a score rule over the five faces,
// its place on the sheet and its sound choice. One entry frame serves them all.
#include <array>
#include <cstdint>

namespace scoring {

// Faces as read from Result1..Result5 (0 for an empty field).
using Faces = std::array<std::uint8_t, 5>;

enum class Rule { Upper, OfAKind, FullHouse, SmallStreet, Street, FiveOfAKind, Chance };

struct Category {
    int number; // 1 = 1's .. 13 = CHANCE (sheet order)
    Rule rule;
    int param;         // the face for Upper, how many alike for OfAKind
    int achieverAbove; // Achiever when the score is above this, else Looser
    // Five of a kind also asks the player's record of open categories and
    // plays its sound only after the high-score entry.
    bool fiveOfAKind;
};

std::uint8_t score(Rule rule, int param, const Faces& faces);

// Categories in sheet order, index = number - 1.
extern const std::array<Category, 13> kCategories;

} // namespace scoring
