#pragma once
// The entry frame: one routine that enters the current throw into a
// category for the current player and passes the turn on.
#include "scoring/Rules.h"

#include <functional>

namespace win {
class Game;
}

namespace scoring {

// The effects of an entry that change the game, reported as they happen.
enum class Effect { Write, Sound, HighScoreEntry, HandOver, Redraw, AllowThrowing, Totals };
using Probe = std::function<void(Effect)>;
// Installs a watcher of the effects (tests); an empty one removes it.
void setProbe(Probe probe);

constexpr const char* kThrowFirst = "Please throw the dice first!";

void enter(win::Game& g, const Category& category);

} // namespace scoring
