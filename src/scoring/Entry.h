#pragma once
// The entry frame: one routine that enters the current throw into a
// category for the current player and passes the turn on.
#include "scoring/Rules.h"

namespace win {
class Game;
}

namespace scoring {

constexpr const char* kThrowFirst = "Please throw the dice first!";

void enter(win::Game& g, Category k);

// The game window's scorer of category k (1..13): EntryOne .. Chance.
using Scorer = void (win::Game::*)();
Scorer scorer(int k);

} // namespace scoring
