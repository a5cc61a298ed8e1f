/*
 * Enters the current throw into one category for the current player. First it checks that every
 * die shows a face. It then scores the faces under the category's rule and writes the score into
 * the player's cell if that cell is empty. It plays the category's sound, runs that player's
 * high-score entry and hands the turn to the next player. The thirteen Game scorer methods below
 * each call enter with their own category, and scorer(k) maps a category number to them. Totals
 * runs at the end of every call that gets past the dice check.
 */
#include "scoring/Entry.h"

#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"
#include "turn/Turn.h"

#include <array>

namespace scoring {

namespace {

// Indexed by the current player minus one: player 1 runs EnterHighScore1, player 6 runs
// EnterHighScore6.
constexpr std::array kHighScoreEntries{
    &win::Game::EnterHighScore1, &win::Game::EnterHighScore2, &win::Game::EnterHighScore3,
    &win::Game::EnterHighScore4, &win::Game::EnterHighScore5, &win::Game::EnterHighScore6,
};

// Example: 3's has achieverAbove 6, so a score of 9 plays Achiever and a score of 6 plays Looser.
// CHANCE's -1 means any score, even 0, plays Achiever.
void playFor(const Scoring& c, std::uint8_t s)
{
    media::play(s > c.achieverAbove ? ::Achiever() : ::Looser());
}

void handOver(win::Game& g, int p, int players, const std::array<std::string, sheet::kPlayers>& names)
{
    // A die still rolling would land in the next player's turn.
    turn::cancelRollTimers(g);
    // The turn wraps around: with 4 players, player 4 hands over to 1 and player 2 to 3.
    const int next = p >= players ? 1 : p + 1;
    g.setCurrentPlayer(next);
    g.setThrowCounter(1);
    turn::clearDice(g);
    // A player number outside 1..kPlayers gets an empty name in the status line.
    const std::string name = next >= 1 && next <= sheet::kPlayers ? names[next - 1] : "";
    g.setStatus("First throw ", name);
}

} // namespace

void enter(win::Game& g, Category k)
{
    // Every die must show a face: a die still rolling has none yet.
    for (int n = 1; n <= kDice; ++n) {
        // The check stops at the first die without a face. Only a human player sees the message; a
        // computer player's call returns silently.
        if (turn::showsFace(g, n))
            continue;
        if (g.kind() == sheet::PlayerKind::Human)
            plat::services().messages->show(kThrowFirst);
        return;
    }

    // The names are read before the cell write and the high-score entry, and handOver uses this
    // copy.
    std::array<std::string, sheet::kPlayers> names;
    for (int i = 0; i < sheet::kPlayers; ++i)
        names[i] = g.playerName(i + 1);
    const int p = g.currentPlayer();
    const int players = g.playerCount();
    const Faces faces = g.faces();

    const Scoring& c = scoringOf(k);
    // Five of a kind also asks the player's record of open categories, and
    // plays its sound only after the high-score entry.
    const bool fiveOfAKind = c.rule == Rule::FiveOfAKind;
    // The score is computed even when the cell turns out to be taken.
    const std::uint8_t s = score(c.rule, c.param, faces);
    const std::string scoreText = plat::str(s);

    bool entered = false;
    if (p >= 1 && p <= sheet::kPlayers) {
        const std::string cell = sheet::categoryCell(k, p);
        // A filled cell leaves entered false, so the same player keeps the turn and the dice.
        const bool open = g.text(cell).empty() && (!fiveOfAKind || g.categoryFlagReadsOpen(k));
        if (open) {
            g.setText(cell, scoreText);
            entered = true;
            if (!fiveOfAKind)
                playFor(c, s);
            (g.*kHighScoreEntries[p - 1])();
            if (fiveOfAKind)
                playFor(c, s);
        }
    }

    // Once the game has ended there is no hand-over, refresh or re-enabling of the dice, but
    // Totals still runs.
    if (!g.ended()) {
        if (entered)
            handOver(g, p, players, names);
        g.refresh();
        g.setDicingEnabled(true);
    }
    // Totals recomputes the sums, then runs CheckKind and ComputerPlayer.
    g.Totals();
}

Scorer scorer(int k)
{
    static constexpr std::array<Scorer, kCategories> kScorers{
        &win::Game::EntryOne,  &win::Game::EntryTwo,    &win::Game::EntryThree, &win::Game::EntryFour,
        &win::Game::EntryFive, &win::Game::EntrySix,    &win::Game::ThreeEach,  &win::Game::FourEach,
        &win::Game::FullHouse, &win::Game::SmallStreet, &win::Game::Street,     &win::Game::Tavri,
        &win::Game::Chance,
    };
    // k must lie in 1..13; the array follows Category's numbering.
    return kScorers[k - 1];
}

} // namespace scoring

namespace win {

void Game::EntryOne()
{
    scoring::enter(*this, scoring::kOnes);
}
void Game::EntryTwo()
{
    scoring::enter(*this, scoring::kTwos);
}
void Game::EntryThree()
{
    scoring::enter(*this, scoring::kThrees);
}
void Game::EntryFour()
{
    scoring::enter(*this, scoring::kFours);
}
void Game::EntryFive()
{
    scoring::enter(*this, scoring::kFives);
}
void Game::EntrySix()
{
    scoring::enter(*this, scoring::kSixes);
}
void Game::ThreeEach()
{
    scoring::enter(*this, scoring::kThreeOfAKind);
}
void Game::FourEach()
{
    scoring::enter(*this, scoring::kFourOfAKind);
}
void Game::FullHouse()
{
    scoring::enter(*this, scoring::kFullHouse);
}
void Game::SmallStreet()
{
    scoring::enter(*this, scoring::kSmallStreet);
}
void Game::Street()
{
    scoring::enter(*this, scoring::kStreet);
}
void Game::Tavri()
{
    scoring::enter(*this, scoring::kTavri);
}
void Game::Chance()
{
    scoring::enter(*this, scoring::kChance);
}

} // namespace win
