#pragma once
// The window side of the computer's plays: what a play reads of the game
// window, and how its moves are carried out there.
#include "computer/Moves.h"

namespace win {
class Game;
}

namespace computer {

constexpr const char* kOutOfChoice = "running out of choice?";

// The window as a play sees it: faces, pictures by identity, the open
// categories of the current player, the throw counter and the progress.
Snapshot readWindow(const win::Game& g);

// Carries the moves out in order through the methods a person's clicks
// use, and starts the window's own timers.
void carryOut(win::Game& g, const Moves& moves);

// Reads the window, lets `play` decide, and carries its moves out.
void runPlay(win::Game& g, void (*play)(Plan&));

} // namespace computer
