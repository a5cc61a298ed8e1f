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

Probe& probe()
{
    static Probe p;
    return p;
}

void report(Effect e)
{
    if (probe())
        probe()(e);
}

constexpr std::array kHighScoreEntries{
    &win::Game::EnterHighScore1, &win::Game::EnterHighScore2, &win::Game::EnterHighScore3,
    &win::Game::EnterHighScore4, &win::Game::EnterHighScore5, &win::Game::EnterHighScore6,
};

void playFor(const Category& c, std::uint8_t s)
{
    media::play(s > c.achieverAbove ? ::Achiever() : ::Looser());
    report(Effect::Sound);
}

void handOver(win::Game& g, int p, int players, const std::array<std::string, 6>& names)
{
    // A die still rolling would land in the next player's turn.
    turn::cancelRollTimers(g);
    const int next = p >= players ? 1 : p + 1;
    g.setCurrentPlayer(next);
    g.setThrowCounter(1);
    turn::clearDice(g);
    const std::string name = next >= 1 && next <= 6 ? names[next - 1] : "";
    g.setStatus("First throw ", name);
    report(Effect::HandOver);
}

} // namespace

void setProbe(Probe p)
{
    probe() = std::move(p);
}

void enter(win::Game& g, const Category& c)
{
    // Every die must show a face: a die still rolling has none yet.
    for (int n = 1; n <= turn::kDice; ++n) {
        if (turn::showsFace(g, n))
            continue;
        if (g.kind() == sheet::PlayerKind::Human)
            plat::services().messages->show(kThrowFirst);
        return;
    }

    std::array<std::string, 6> names;
    for (int k = 0; k < 6; ++k)
        names[k] = g.playerName(k + 1);
    const int p = g.currentPlayer();
    const int players = g.playerCount();
    Faces faces{};
    for (int n = 1; n <= turn::kDice; ++n)
        faces[n - 1] = g.face(n);

    const std::uint8_t s = score(c.rule, c.param, faces);
    const std::string scoreText = plat::str(s);

    bool entered = false;
    if (p >= 1 && p <= sheet::kPlayers) {
        const std::string cell = sheet::categoryCell(c.number, p);
        const bool open = g.text(cell).empty() && (!c.fiveOfAKind || g.categoryFlagReadsOpen(c.number));
        if (open) {
            g.setText(cell, scoreText);
            entered = true;
            report(Effect::Write);
            if (!c.fiveOfAKind)
                playFor(c, s);
            (g.*kHighScoreEntries[p - 1])();
            report(Effect::HighScoreEntry);
            if (c.fiveOfAKind)
                playFor(c, s);
        }
    }

    if (!g.ended()) {
        if (entered)
            handOver(g, p, players, names);
        g.refresh();
        report(Effect::Redraw);
        g.setDicingEnabled(true);
        report(Effect::AllowThrowing);
    }
    g.Totals();
    report(Effect::Totals);
}

} // namespace scoring

namespace win {

void Game::EntryOne()
{
    scoring::enter(*this, scoring::kCategories[0]);
}
void Game::EntryTwo()
{
    scoring::enter(*this, scoring::kCategories[1]);
}
void Game::EntryThree()
{
    scoring::enter(*this, scoring::kCategories[2]);
}
void Game::EntryFour()
{
    scoring::enter(*this, scoring::kCategories[3]);
}
void Game::EntryFive()
{
    scoring::enter(*this, scoring::kCategories[4]);
}
void Game::EntrySix()
{
    scoring::enter(*this, scoring::kCategories[5]);
}
void Game::ThreeEach()
{
    scoring::enter(*this, scoring::kCategories[6]);
}
void Game::FourEach()
{
    scoring::enter(*this, scoring::kCategories[7]);
}
void Game::FullHouse()
{
    scoring::enter(*this, scoring::kCategories[8]);
}
void Game::SmallStreet()
{
    scoring::enter(*this, scoring::kCategories[9]);
}
void Game::Street()
{
    scoring::enter(*this, scoring::kCategories[10]);
}
void Game::Tavri()
{
    scoring::enter(*this, scoring::kCategories[11]);
}
void Game::Chance()
{
    scoring::enter(*this, scoring::kCategories[12]);
}

} // namespace win
