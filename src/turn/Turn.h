#pragma once
// Pieces of the turn that several game methods share: the dice and their
// roll timers, and cancelling pending timers so that nothing armed in one
// game or turn acts in the next.
#include "scoring/Dice.h"

#include <string>

namespace win {
class Game;
}

namespace turn {

using scoring::kDice;
constexpr int kLastThrow = 3; // throws per turn

// Control names of die n (1..5).
std::string dieName(int n);       // "Dice<n>"
std::string rollTimerName(int n); // "TimerX<n>"

// A die is rolling while its roll timer is armed; it then shows no face.
bool isRolling(const win::Game& g, int n);
// The die shows a face: it has a picture and is not rolling.
bool showsFace(const win::Game& g, int n);

// Empties the five dice and their face fields (hand-over, resets, end of game).
void clearDice(win::Game& g);

// Stops the five roll timers, or every timer of the game window.
void cancelRollTimers(win::Game& g);
void cancelGameTimers(win::Game& g);

// Starts one of the game window's one-shot timers.
void startTimer(win::Game& g, const std::string& name);

} // namespace turn
