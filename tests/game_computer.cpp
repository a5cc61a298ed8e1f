// Whole games with computer players, under the virtual clock: the game
// window's own timers run every computer turn, and scripted humans take
// theirs with the throw button, the dice and the rows. Every score written is
// checked as it is written (the current player's empty cell, the score the
// dice on the table earn, the players in turn); every game must end with
// every column full, "End of Game!", the top ten stored, and nothing pending.
// Some games are cut short by New or Exit in the middle of a computer turn;
// the game after must start clean.
//
// TAVRI_COMPUTER_GAMES=<n> plays n games in each test instead of its default;
// TAVRI_GAME_SEED=<s> starts from the game of seed s (a failure names the
// seed of its game: that seed with TAVRI_COMPUTER_GAMES=1 replays it).
#include "game_driver.h"
#include "game_model.h"

#include "app/Media.h"
#include "highscores/Highscore.h"
#include "highscores/TopTen.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace gamemodel;
using gamedriver::Stop;

namespace {

int envNumber(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    return std::atoi(v);
}

// Smaller runs where the sanitizers make every step slow.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif

enum class Cut { None, New, Exit };

// One game's setup, drawn from its seed alone so that the seed replays it.
struct Setup {
    std::string kinds; // 'H' or 'C' per player
    Cut cut = Cut::None;
    int cutAfter = 0; // timer firings before the cut
};

enum class Mix { ComputerAlone, Computers, WithHumans, Interrupted };

Setup drawSetup(Mix mix, std::mt19937& rng)
{
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    Setup s;
    const int players = mix == Mix::ComputerAlone ? 1 : mix == Mix::Computers ? pick(2, 6) : pick(1, 6);
    for (int p = 0; p < players; ++p)
        s.kinds += mix == Mix::WithHumans && pick(0, 1) ? 'H' : 'C';
    if (mix == Mix::WithHumans && s.kinds.find('C') == std::string::npos)
        s.kinds[pick(0, players - 1)] = 'C';
    if (mix == Mix::Interrupted) {
        if (players > 1 && pick(0, 2) == 0)
            s.kinds[pick(0, players - 1)] = 'H';
        s.cut = pick(0, 1) ? Cut::New : Cut::Exit;
        // Anywhere from the first computer step to late in the game.
        s.cutAfter = pick(1, 40 * 13 * players);
    }
    return s;
}

class ComputerGames {
public:
    ComputerGames(plat::test::Harness& h, Mix mix) : h_(h), mix_(mix) { media::releaseAll(); }
    ~ComputerGames()
    {
        if (plat::findWindow("Game.Game"))
            watchWrites(false);
    }

    void play(unsigned firstSeed, int games)
    {
        std::string shownKinds;
        for (int i = 0; i < games && !testing::Test::HasFailure(); ++i) {
            const unsigned seed = firstSeed + unsigned(i);
            SCOPED_TRACE("game of seed " + std::to_string(seed) +
                         " (TAVRI_GAME_SEED=" + std::to_string(seed) + " TAVRI_COMPUTER_GAMES=1 replays it)");
            std::mt19937 rng(seed);
            setup_ = drawSetup(mix_, rng);
            plat::services().random = std::make_shared<plat::SeededRandom>(seed);
            hands_.seed(seed);
            SCOPED_TRACE("players " + setup_.kinds);

            if (i > 0 && setup_.kinds == shownKinds && chance(0.5)) {
                gamedriver::pressNew();
            } else {
                if (i > 0)
                    gamedriver::pressExit();
                gamedriver::startFromWelcome(setup_.kinds);
            }
            shownKinds = setup_.kinds;
            expectCleanStart();
            playToTheEnd();
            if (testing::Test::HasFailure())
                return;
            expectGameOver();
            ++played;
            // What the event loop would deliver between games: the events
            // posted meanwhile, closed windows among them.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    int played = 0;

private:
    plat::test::Harness& h_;
    Mix mix_;
    std::mt19937 hands_; // the scripted humans' choices
    Setup setup_;
    std::vector<Column> columns_;
    int nextWriter_ = 1;
    int writes_ = 0;
    bool over_ = false;
    TopTen table_;

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(hands_) < p; }
    win::Game& g() { return ::Game(); }
    int players() const { return int(setup_.kinds.size()); }
    // The name the welcome window gives player p when none is typed.
    std::string playerName(int p) { return "Player" + std::to_string(p); }

    // Every score, the computer's and the humans', as its cell shows it.
    void watchWrites(bool on = true)
    {
        for (int p = 1; p <= sheet::kPlayers; ++p) {
            for (int k = 1; k <= kCategories; ++k) {
                plat::Handler written;
                if (on)
                    written = [this, k, p](const plat::EventArgs&) {
                        if (!gamedriver::cell(k, p).empty())
                            onWrite();
                        return false;
                    };
                g().get<plat::TextField>(sheet::categoryCell(k, p)).bind("TextChange", written);
            }
        }
    }

    void onWrite()
    {
        SCOPED_TRACE("a score written");
        ++writes_;
        EXPECT_FALSE(over_) << "a score written after the end of the game";
        const int p = gamedriver::currentPlayer();
        ASSERT_EQ(p, nextWriter_) << "the players did not take their turns in order";
        const int counter = g().throwCounter();
        EXPECT_TRUE(counter >= 2 && counter <= 4) << "throw counter " << counter;

        Column& column = columns_[p - 1];
        int written = 0;
        for (int k = 1; k <= kCategories; ++k) {
            const std::string now = gamedriver::cell(k, p);
            if (column.open(k) == now.empty())
                continue;
            ++written;
            ASSERT_TRUE(column.open(k)) << "row " << k << " of player " << p << " written twice";
            const Faces f = gamedriver::facesShown();
            EXPECT_EQ(now, std::to_string(score(k, f)))
                << "row " << k << " of player " << p << ", dice " << f[0] << f[1] << f[2] << f[3] << f[4];
            column.cells[k] = score(k, f);
        }
        ASSERT_EQ(written, 1) << "one entry must write exactly one cell";
        for (int other = 1; other <= sheet::kPlayers; ++other) {
            if (other == p)
                continue;
            for (int k = 1; k <= kCategories; ++k) {
                const bool open = other > players() || columns_[other - 1].open(k);
                ASSERT_EQ(gamedriver::cell(k, other).empty(), open)
                    << "row " << k << " of player " << other << " changed";
            }
        }
        if (column.full())
            table_.enter(column.total(), playerName(p));
        nextWriter_ = p % players() + 1;
    }

    void expectCleanStart()
    {
        ASSERT_FALSE(::Welcome().isVisible());
        ASSERT_TRUE(g().isVisible());
        watchWrites();
        columns_.assign(players(), Column{});
        nextWriter_ = 1;
        over_ = false;
        EXPECT_EQ(gamedriver::caption(), "First throw " + playerName(1));
        EXPECT_EQ(gamedriver::currentPlayer(), 1);
        EXPECT_EQ(g().throwCounter(), 1);
        EXPECT_TRUE(g().dicingEnabled());
        for (int p = 1; p <= sheet::kPlayers; ++p) {
            for (int k = 1; k <= kCategories; ++k)
                ASSERT_EQ(gamedriver::cell(k, p), "")
                    << "row " << k << " of player " << p << " kept from before";
            if (p <= players()) {
                EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalRow, p)), "0");
            }
        }
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(gamedriver::picture(n), nullptr);
        // A computer opening the game has its first step pending, nothing else.
        EXPECT_EQ(h_.clock->pending(), setup_.kinds[0] == 'C' ? 1u : 0u);
        EXPECT_TRUE(h_.messages->shown.empty());
    }

    void playToTheEnd()
    {
        int untilCut = setup_.cut == Cut::None ? 0 : setup_.cutAfter;
        for (int turns = 0; turns <= kCategories * players() + 1; ++turns) {
            if (untilCut > 0) {
                // The budget carries over human turns; it runs out in a
                // computer's turn or, late, not at all.
                untilCut -= h_.clock->runAll(untilCut);
                if (untilCut == 0 && g().kind() == sheet::PlayerKind::Computer && !gamedriver::ended()) {
                    cutShort();
                    if (testing::Test::HasFailure())
                        return;
                    turns = -1;
                    continue;
                }
            }
            const Stop stop = gamedriver::runComputerTurns(*h_.clock);
            if (stop == Stop::Ended)
                return;
            ASSERT_TRUE(stop == Stop::HumanTurn)
                << "stalled at \"" << gamedriver::caption() << "\", player " << gamedriver::currentPlayer()
                << ", counter " << int(g().throwCounter()) << (h_.messages->shown.empty() ? "" : ", message ")
                << (h_.messages->shown.empty() ? "" : h_.messages->shown.back().text);
            ASSERT_EQ(setup_.kinds[gamedriver::currentPlayer() - 1], 'H')
                << "a computer's turn waits for nobody";
            humanTurn();
            if (testing::Test::HasFailure())
                return;
        }
        FAIL() << "more turns than the sheet has rows";
    }

    // New or Exit pressed while a computer's timer chain is running.
    void cutShort()
    {
        SCOPED_TRACE(setup_.cut == Cut::New ? "New in a computer's turn" : "Exit in a computer's turn");
        if (setup_.cut == Cut::New) {
            gamedriver::pressNew();
        } else {
            gamedriver::pressExit();
            ASSERT_TRUE(::Welcome().isVisible());
            EXPECT_EQ(h_.clock->pending(), 0u) << "a computer step outlived Exit";
            const std::string before = std::to_string(g().throwCounter()) + "|" + gamedriver::caption();
            h_.advance(10000);
            EXPECT_EQ(std::to_string(g().throwCounter()) + "|" + gamedriver::caption(), before);
            gamedriver::startFromWelcome(setup_.kinds);
        }
        expectCleanStart();
    }

    // A scripted human: throws up to three times, keeps the face seen most,
    // then enters the throw where it is worth most.
    void humanTurn()
    {
        const int throws = chance(0.2) ? 1 : chance(0.3) ? 2 : 3;
        for (int t = 1; t <= throws; ++t) {
            gamedriver::clickThrow();
            h_.advance(500);
            if (t == throws)
                break;
            for (int n : togglesToKeepMostSeen(gamedriver::facesShown(), gamedriver::heldShown()))
                gamedriver::clickDie(n);
        }
        const int writes = writes_;
        const int k = bestRow(columns_[gamedriver::currentPlayer() - 1], gamedriver::facesShown());
        gamedriver::clickRow(k);
        EXPECT_EQ(writes_, writes + 1) << "the press on row " << k << " entered nothing";
    }

    std::string snapshot()
    {
        std::string s;
        for (int p = 1; p <= sheet::kPlayers; ++p)
            for (int row = 0; row <= sheet::kTotalRow; ++row)
                s += g().text(sheet::cellName(row, p)) + "|";
        s += std::to_string(gamedriver::currentPlayer()) + "|" + std::to_string(g().throwCounter()) + "|" +
             gamedriver::caption();
        return s;
    }

    void expectGameOver()
    {
        over_ = true;
        EXPECT_FALSE(g().dicingEnabled());
        for (int p = 1; p <= players(); ++p) {
            const Column& c = columns_[p - 1];
            EXPECT_TRUE(c.full()) << "player " << p << " has open rows at the end";
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalRow, p)), std::to_string(c.total()))
                << "total of player " << p;
        }
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(gamedriver::picture(n), nullptr);
        EXPECT_EQ(h_.clock->pending(), 0u) << "something still runs after the end";
        EXPECT_TRUE(h_.messages->shown.empty()) << "message: " << h_.messages->shown.front().text;
        EXPECT_TRUE(h_.quitter->values.empty()) << "the program asked to quit (an unhandled exception?)";

        const auto file = h_.files->files.find(
            plat::joinPath(plat::test::Harness::kPreferencesFolder, highscores::kFileName));
        ASSERT_NE(file, h_.files->files.end()) << "no high-score file";
        EXPECT_EQ(file->second, table_.fileText());
        auto* high = plat::findWindow("Highscore.Highscore");
        ASSERT_NE(high, nullptr);
        EXPECT_TRUE(high->isVisible()) << "the high scores show at the end";

        // Nothing acts after the end: not the clock, not the throw button.
        const std::string before = snapshot();
        h_.advance(10000);
        gamedriver::clickThrow();
        h_.advance(10000);
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(h_.clock->pending(), 0u);
        h_.audio->events.clear();
    }
};

void playGames(Mix mix, unsigned defaultSeed, int defaultGames)
{
    plat::test::Harness h;
    const unsigned seed = unsigned(envNumber("TAVRI_GAME_SEED", int(defaultSeed)));
    const int games = envNumber("TAVRI_COMPUTER_GAMES", std::max(1, defaultGames / kSlowdown));
    ComputerGames run(h, mix);
    run.play(seed, games);
    EXPECT_EQ(run.played, games);
}

} // namespace

TEST(ComputerGames, AComputerAlonePlaysWholeGames)
{
    playGames(Mix::ComputerAlone, 1000000, 1000);
}

TEST(ComputerGames, TwoToSixComputersPlayEachOther)
{
    playGames(Mix::Computers, 2000000, 200);
}

TEST(ComputerGames, ComputersAndScriptedHumansShareTheSheet)
{
    playGames(Mix::WithHumans, 3000000, 200);
}

TEST(ComputerGames, NewOrExitInAComputerTurnLeavesTheNextGameClean)
{
    playGames(Mix::Interrupted, 4000000, 200);
}
