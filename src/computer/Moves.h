#pragma once
// What a computer play sees of the game window and what it asks of it. The
// plays are pure functions from a Snapshot to an ordered list of Moves; one
// executor on the window side reads the snapshot and carries the moves out
// through the same methods a person's clicks use. Nothing here knows Qt.
#include "scoring/Dice.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace computer {

// The dice and category vocabulary, under the names the plays use.
using scoring::Category, scoring::Faces, scoring::FaceCounts, scoring::kCategories, scoring::kDice,
    scoring::kFaces;
using scoring::kChance, scoring::kFives, scoring::kFourOfAKind, scoring::kFours, scoring::kFullHouse,
    scoring::kOnes, scoring::kSixes, scoring::kSmallStreet, scoring::kStreet, scoring::kTavri,
    scoring::kThreeOfAKind, scoring::kThrees, scoring::kTwos;

// What a die's image well shows, by picture identity.
enum class Picture : std::uint8_t { None, Free, Held };

// The game window's timers that plays start.
enum class Timer : std::uint8_t {
    Decision,
    TimerThrow,
    Timer2Kind,
    Timer22Kind,
    TimerDice1,
    TimerDice2,
    TimerDice3,
    TimerDice4,
    TimerDice5,
    Timer1s,
    Timer2s,
    Timer3s,
    Timer4s,
    Timer5s,
    Timer6s,
    Timer3Kind,
    Timer4Kind,
    TimerFull,
    TimerSStreet,
    TimerStreet,
    TimerTavri,
    TimerChance,
};

const char* timerName(Timer t);
Timer categoryTimer(int category); // 1..13
Timer holdTimer(int die);          // 1..5: TimerDice<die>

// The window as a play reads it, once, at its start.
struct Snapshot {
    Faces faces{};                         // Result1..5
    std::array<Picture, kDice> pictures{}; // Dice1..5
    std::array<bool, kCategories> open{};  // Matrix1..13 read as 0
    double throwNumber = 1;                // whichTurnField, not narrowed
    double progress = 0;                   // Progress

    FaceCounts counts() const { return FaceCounts(faces); }
    bool isOpen(int category) const { return category >= 1 && category <= kCategories && open[category - 1]; }
    bool isHeld(int die) const { return pictures[die - 1] == Picture::Held; }
    // One rule for every play: a throw is left while the counter is below 4.
    bool throwLeft() const { return throwNumber < 4; }
};

struct Move {
    enum class Kind : std::uint8_t {
        ReleaseAll, // NeutralDice
        HoldNow,    // Dice<die>Click: toggles the die's hold at once
        Start,      // start a one-shot timer
        GiveUp,     // the message "running out of choice?"
    };
    Kind kind;
    int die = 0;               // HoldNow: 1..5
    Timer timer = Timer::Decision; // Start

    static Move releaseAll() { return {Kind::ReleaseAll}; }
    static Move holdNow(int die) { return {Kind::HoldNow, die}; }
    static Move start(Timer t) { return {Kind::Start, 0, t}; }
    static Move giveUp() { return {Kind::GiveUp}; }
    bool operator==(const Move&) const = default;
};
using Moves = std::vector<Move>;

// Builds a play's moves in order and keeps its snapshot in step with the
// moves that act at once (a release, a hold now), so that a play handed the
// throw on by another sees the dice as they then are.
class Plan {
public:
    explicit Plan(const Snapshot& s) : state_(s) {}

    const Snapshot& state() const { return state_; }
    const Moves& moves() const { return moves_; }
    Moves take() { return std::move(moves_); }

    void releaseAll();
    void holdNow(int die);
    void holdLater(int die) { start(holdTimer(die)); }
    void start(Timer t) { moves_.push_back(Move::start(t)); }
    // Starts the timer that enters category k.
    void enter(int k) { start(categoryTimer(k)); }
    void giveUp() { moves_.push_back(Move::giveUp()); }
    // Starts the timer of the first open category of `order`, or gives up.
    void fallback(std::span<const int> order);

private:
    Snapshot state_;
    Moves moves_;
};

} // namespace computer
