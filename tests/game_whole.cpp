// Whole games as players play them, under the virtual clock: the welcome
// window's count button, typed names and Start, then turn after turn the
// throw button, holds on the dice and a press on a row, until "End of Game!"
// and the high scores. A scripted player makes random but legal choices and,
// now and then, the presses a hurried player makes (a row before the throw, a
// filled row, the throw button with no throw left, a die still rolling). Every
// step is checked against the rules worked out in game_model.h.
//
// TAVRI_GAMES=<n> plays n games instead of the default few hundred;
// TAVRI_GAME_SEED=<s> replays the games of one seed.
#include "game_driver.h"
#include "game_model.h"

#include "app/Media.h"
#include "highscores/Highscore.h"
#include "highscores/TopTen.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "platform/Text.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace gamemodel;
using gamedriver::caption;
using gamedriver::cell;
using gamedriver::clickRow;
using gamedriver::die;
using sheet::PlayerKind;

namespace {

constexpr const char* kThrowFirst = "Please throw the dice first!";
constexpr const char* kEndOfGame = "End of Game!";

int envNumber(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    return std::atoi(v);
}

// Names a player might type: blanks, punctuation, letters beyond ASCII.
const std::vector<std::string> kNames = {"Ann", "Bo & Co", "Zoë", "Kim Lee", "O'Neil",
                                         "Ra",  "Åsa",     "Tom", "Li"};

class ScriptedPlayers {
public:
    ScriptedPlayers(plat::test::Harness& h, unsigned seed) : h_(h), rng_(seed) {}

    // Plays `games` games one after another in the same windows, as one
    // person at the screen would: Exit back to the welcome window or New.
    void playGames(int games)
    {
        int players = 0;
        for (int game = 0; game < games && !testing::Test::HasFailure(); ++game) {
            SCOPED_TRACE("game " + std::to_string(game + 1));
            const int count = 1 + game % 6;
            if (game > 0 && count == players && chance(0.5)) {
                newGame();
            } else {
                if (game > 0)
                    exitToWelcome();
                if (chance(0.25))
                    forgetHighScores();
                startFromWelcome(count);
            }
            players = count;
            if (testing::Test::HasFailure())
                return;
            playOneGame();
            ++gamesPlayed;
            idle();
        }
    }

    int gamesPlayed = 0;

private:
    plat::test::Harness& h_;
    std::mt19937 rng_;
    std::vector<std::string> names_;
    std::vector<Column> columns_;
    TopTen table_;
    bool freshTable_ = true; // no high scores before this game
    int expectedMessages_ = 0;

    // Dice as the player saw them land, and which are held.
    Faces faces_{};
    std::array<bool, 5> held_{};

    // What the event loop does while the players look at the result:
    // repaints, and closed windows go. Without it Qt's queue of posted
    // events grows from game to game.
    static void idle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

    win::Game& g() { return ::Game(); }
    win::Welcome& welcome() { return ::Welcome(); }
    plat::Control& control(const std::string& name) { return g().get<plat::Control>(name); }
    int players() const { return int(names_.size()); }

    // A click: the rows, the dice, New and High act as the button goes down.
    void click(const plat::Control& c) { inputtest::click(c); }

    std::vector<std::string> allCells()
    {
        std::vector<std::string> cells;
        for (int p = 1; p <= sheet::kPlayers; ++p)
            for (int k = 1; k <= kCategories; ++k)
                cells.push_back(cell(k, p));
        return cells;
    }

    // What a press that must change nothing leaves: the sheet, the turn, the dice.
    std::string snapshot()
    {
        std::ostringstream s;
        for (const auto& c : allCells())
            s << c << '|';
        s << int(g().currentPlayer()) << '|' << int(g().throwCounter()) << '|' << caption() << '|';
        for (int n = 1; n <= 5; ++n)
            s << die(n).picture().get() << ',' << int(g().face(n)) << '|';
        return s.str();
    }

    void expectMessage()
    {
        ++expectedMessages_;
        ASSERT_EQ(int(h_.messages->shown.size()), expectedMessages_) << "expected a message box";
        EXPECT_EQ(h_.messages->shown.back().text, kThrowFirst);
    }

    void expectNothingUnexpected()
    {
        ASSERT_EQ(int(h_.messages->shown.size()), expectedMessages_)
            << "unexpected message: " << h_.messages->shown.back().text;
        EXPECT_TRUE(h_.quitter->values.empty()) << "the program asked to quit (an unhandled exception?)";
    }

    // --- Setting up -------------------------------------------------------

    void forgetHighScores()
    {
        h_.files->files.erase(filePath());
        table_ = TopTen();
        freshTable_ = true;
    }

    void typeName(int row, const std::string& name)
    {
        auto& field = welcome().get<plat::TextField>("Name" + std::to_string(row));
        if (row != 1) // the count button leaves Name1 selected for typing
            field.selectAll();
        for (const QChar ch : QString::fromStdString(name)) // one key per character, as typed
            QTest::sendKeyEvent(QTest::Click, field.widget(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        EXPECT_EQ(field.text(), name);
    }

    void startFromWelcome(int count)
    {
        ASSERT_TRUE(welcome().isVisible());
        click(welcome().get<plat::BevelButton>("BevelButton" + std::to_string(count)));
        ASSERT_TRUE(welcome().get<plat::PushButton>("PushButton5").visible());
        names_.clear();
        for (int row = 1; row <= count; ++row) {
            if (chance(0.2)) { // keeps the default name
                names_.push_back("Player" + std::to_string(row));
                EXPECT_EQ(welcome().text("Name" + std::to_string(row)), names_.back());
                continue;
            }
            names_.push_back(kNames[pick(0, int(kNames.size()) - 1)]);
            typeName(row, names_.back());
        }
        click(welcome().get<plat::PushButton>("PushButton5"));
        ASSERT_FALSE(welcome().isVisible());
        ASSERT_TRUE(g().isVisible());
        EXPECT_EQ(g().playerCount(), count);
        for (int p = 1; p <= sheet::kPlayers; ++p)
            EXPECT_EQ(g().playerName(p), p <= count ? names_[p - 1] : "");
        expectNewGame();
    }

    void newGame()
    {
        gamedriver::pressNew();
        expectNewGame();
    }

    void exitToWelcome()
    {
        gamedriver::pressExit();
        EXPECT_TRUE(welcome().isVisible());
        EXPECT_FALSE(g().isVisible());
    }

    void expectNewGame()
    {
        columns_.assign(players(), Column{});
        EXPECT_EQ(caption(), "First throw " + names_[0]);
        EXPECT_TRUE(g().dicingEnabled());
        for (const auto& c : allCells())
            ASSERT_EQ(c, "");
        expectSums();
        expectTurnStart(1);
    }

    // --- One game ---------------------------------------------------------

    static std::string filePath()
    {
        return plat::joinPath(plat::test::Harness::kPreferencesFolder, highscores::kFileName);
    }

    void playOneGame()
    {
        const int turns = kCategories * players();
        // Now and then New in the middle of a game: it starts over.
        int abandonAt = chance(0.05) ? pick(1, turns - 1) : -1;
        for (int turn = 0; turn < turns; ++turn) {
            if (turn == abandonAt) {
                SCOPED_TRACE("New after " + std::to_string(turn) + " turns");
                newGame();
                abandonAt = -1;
                turn = -1;
                continue;
            }
            const int p = turn % players() + 1;
            SCOPED_TRACE("turn " + std::to_string(turn + 1) + ", player " + std::to_string(p));
            playTurn(p, turn == turns - 1);
            if (testing::Test::HasFailure())
                return;
        }
        expectGameOver();
    }

    void expectTurnStart(int p)
    {
        ASSERT_EQ(gamedriver::currentPlayer(), p) << "the turn did not pass to the next player";
        EXPECT_EQ(g().throwCounter(), 1);
        EXPECT_EQ(caption(), "First throw " + names_[p - 1]);
        EXPECT_EQ(g().kind(), PlayerKind::Human);
        for (int n = 1; n <= 5; ++n) {
            EXPECT_EQ(die(n).picture(), nullptr);
            EXPECT_TRUE(gamedriver::faceCleared(n));
        }
        // A human's turn waits for the player: nothing may be pending.
        EXPECT_EQ(h_.clock->pending(), 0u);
    }

    void playTurn(int p, bool lastTurn)
    {
        expectTurnStart(p);
        held_.fill(false);
        h_.audio->events.clear(); // nothing here listens to them; keeps a long run lean

        if (chance(0.01)) // a look at the high scores between turns
            lookAtHighScores();

        if (chance(0.03)) { // a row before the first throw
            const std::string before = snapshot();
            clickRow(pick(1, kCategories));
            expectMessage();
            ASSERT_EQ(snapshot(), before);
        }

        const int throws = chance(0.15) ? 1 : chance(0.3) ? 2 : 3;
        for (int t = 1; t <= throws; ++t) {
            throwDice(p, t);
            if (testing::Test::HasFailure())
                return;
            if (t < throws)
                chooseHolds();
        }
        if (throws == 3 && chance(0.05)) { // no throw left: nothing happens
            const std::string before = snapshot();
            h_.audio->events.clear();
            gamedriver::clickThrow();
            EXPECT_EQ(snapshot(), before);
            EXPECT_TRUE(h_.audio->events.empty()) << "the dice sounded without a throw";
        }
        if (chance(0.2))
            chooseHolds(); // holds after the last throw are allowed and change nothing

        Column& column = columns_[p - 1];
        if (chance(0.05)) { // a row already filled changes nothing
            std::vector<int> filled;
            for (int k = 1; k <= kCategories; ++k)
                if (!column.open(k))
                    filled.push_back(k);
            if (!filled.empty()) {
                const std::string before = snapshot();
                clickRow(filled[pick(0, int(filled.size()) - 1)]);
                ASSERT_EQ(snapshot(), before) << "a filled row was scored again";
            }
        }
        if (chance(0.02)) { // the rows without a category
            const std::string before = snapshot();
            for (const char* area : {"Canvas7", "Canvas15", "Canvas16"})
                click(control(area));
            ASSERT_EQ(snapshot(), before);
        }

        enterRow(p, chooseCategory(column), lastTurn);
        expectNothingUnexpected();
        if (testing::Test::HasFailure())
            return;
        if (!lastTurn)
            expectTurnStart(p % players() + 1);
    }

    // The faces the free dice land on: mostly fair, sometimes a pattern so
    // that the rare rows (five alike, streets, the bonus) come up too.
    std::vector<int> landing()
    {
        std::vector<int> out;
        const double lucky = std::uniform_real_distribution<double>(0, 1)(rng_);
        const int face = pick(1, 6);
        std::array<int, 5> street{1, 2, 3, 4, 5};
        const int start = pick(0, 1);
        for (int& v : street)
            v += start;
        std::shuffle(street.begin(), street.end(), rng_);
        for (int n = 0; n < 5; ++n) {
            if (held_[n])
                continue;
            if (lucky < 0.06)
                out.push_back(face); // all free dice alike
            else if (lucky < 0.16 && std::count(held_.begin(), held_.end(), true) > 0)
                out.push_back(pick(0, 1) ? heldFace() : pick(1, 6)); // some match the held dice
            else if (lucky < 0.20)
                out.push_back(street[n]); // part of a street
            else
                out.push_back(pick(1, 6));
        }
        return out;
    }

    int heldFace() const
    {
        for (int n = 0; n < 5; ++n)
            if (held_[n])
                return faces_[n];
        return 1;
    }

    void throwDice(int p, int t)
    {
        const std::vector<int> faces = landing();
        h_.random->script.assign(faces.begin(), faces.end());
        gamedriver::clickThrow();
        static const char* prompts[] = {"", "Second throw ", "Last throw ", "Take your selection "};
        EXPECT_EQ(caption(), prompts[t] + names_[p - 1]);
        EXPECT_EQ(g().throwCounter(), t + 1);
        for (int n = 1; n <= 5; ++n) {
            if (held_[n - 1]) {
                EXPECT_EQ(die(n).picture(), media::dicedown(faces_[n - 1]));
            } else {
                ASSERT_EQ(die(n).picture(), nullptr) << "die " << n << " did not roll";
            }
        }
        if (chance(0.03)) { // presses while the dice roll: a rolling die has nothing to hold
            const std::string before = snapshot();
            for (int n = 1; n <= 5; ++n)
                if (!held_[n - 1])
                    gamedriver::clickDie(n);
            if (!held_[0]) { // the row sees no dice yet
                clickRow(pick(1, kCategories));
                expectMessage();
            }
            ASSERT_EQ(snapshot(), before);
        }
        h_.advance(500);
        ASSERT_TRUE(h_.random->script.empty()) << "fewer dice rolled than were free";
        for (std::size_t i = 0, n = 1; n <= 5; ++n) {
            if (!held_[n - 1])
                faces_[n - 1] = faces[i++];
            const int v = faces_[n - 1];
            EXPECT_EQ(g().face(n), v);
            EXPECT_EQ(die(n).picture(), held_[n - 1] ? media::dicedown(v) : media::diceup(v)) << "die " << n;
        }
    }

    void toggle(int n)
    {
        gamedriver::clickDie(n);
        held_[n - 1] = !held_[n - 1];
        const int v = faces_[n - 1];
        EXPECT_EQ(die(n).picture(), held_[n - 1] ? media::dicedown(v) : media::diceup(v)) << "die " << n;
    }

    void chooseHolds()
    {
        std::array<bool, 5> want{};
        if (chance(0.6)) { // keep the face seen most often
            const int best = mostSeenFace(faces_);
            for (int n = 0; n < 5; ++n)
                want[n] = faces_[n] == best;
        } else {
            for (int n = 0; n < 5; ++n)
                want[n] = chance(0.5) ? !held_[n] : held_[n];
        }
        for (int n = 0; n < 5; ++n)
            if (want[n] != held_[n])
                toggle(n + 1);
    }

    int chooseCategory(const Column& column)
    {
        std::vector<int> open;
        for (int k = 1; k <= kCategories; ++k)
            if (column.open(k))
                open.push_back(k);
        if (chance(0.3))
            return open[pick(0, int(open.size()) - 1)];
        return bestRow(column, faces_);
    }

    void enterRow(int p, int k, bool lastTurn)
    {
        SCOPED_TRACE("row " + std::to_string(k));
        const std::vector<std::string> before = allCells();
        const int s = score(k, faces_);
        clickRow(k);
        columns_[p - 1].cells[k] = s;

        // Exactly one cell changed: the current player's cell of the row.
        const std::vector<std::string> after = allCells();
        int changed = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i])
                continue;
            ++changed;
            const int cp = int(i) / kCategories + 1, ck = int(i) % kCategories + 1;
            EXPECT_EQ(cp, p) << "a cell of another player changed";
            EXPECT_EQ(ck, k) << "a cell of another row changed";
            EXPECT_EQ(before[i], "") << "a score was written twice";
        }
        ASSERT_EQ(changed, 1) << "the press on the row did not enter one score";
        ASSERT_EQ(cell(k, p), std::to_string(s))
            << "dice " << faces_[0] << faces_[1] << faces_[2] << faces_[3] << faces_[4];
        expectSums();

        if (columns_[p - 1].full()) {
            table_.enter(columns_[p - 1].total(), names_[p - 1]);
            expectStoredTable();
            auto* high = plat::findWindow("Highscore.Highscore");
            EXPECT_EQ(high != nullptr && high->isVisible(), lastTurn)
                << "the high scores show only when the last sheet is full";
        }
        if (!lastTurn) {
            EXPECT_NE(caption(), kEndOfGame);
        }
    }

    void expectSums()
    {
        for (int p = 1; p <= players(); ++p) {
            const Column& c = columns_[p - 1];
            EXPECT_EQ(g().text(sheet::cellName(sheet::kSubtotalRow, p)), std::to_string(c.upper()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kBonusRow, p)), std::to_string(c.bonus()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalARow, p)), std::to_string(c.totalA()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalBRow, p)), std::to_string(c.totalB()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalRow, p)), std::to_string(c.total()))
                << "total of player " << p;
        }
    }

    void expectStoredTable()
    {
        const auto& files = h_.files->files;
        const auto it = files.find(filePath());
        ASSERT_NE(it, files.end()) << "no high-score file";
        EXPECT_EQ(it->second, table_.fileText());
    }

    void expectTableShown(const plat::Window& high)
    {
        for (int rank = 1; rank <= kRanks; ++rank) {
            const Entry& e = table_.ranks()[rank - 1];
            EXPECT_EQ(plat::val(high.text(highscores::scoreField(rank))), e.score) << "rank " << rank;
            EXPECT_EQ(high.text(highscores::nameField(rank)), e.name) << "rank " << rank;
        }
    }

    // Any key closes the high scores.
    void closeHighScores(plat::Window& high)
    {
        QTest::keyClick(high.widget(), Qt::Key_Space);
        EXPECT_EQ(plat::findWindow("Highscore.Highscore"), nullptr);
    }

    void lookAtHighScores()
    {
        const std::string before = snapshot();
        click(gamedriver::highButton());
        auto* high = plat::findWindow("Highscore.Highscore");
        ASSERT_NE(high, nullptr);
        EXPECT_TRUE(high->isVisible());
        expectTableShown(*high);
        closeHighScores(*high);
        EXPECT_EQ(snapshot(), before);
    }

    void expectGameOver()
    {
        EXPECT_EQ(caption(), kEndOfGame);
        EXPECT_FALSE(g().dicingEnabled());
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(die(n).picture(), nullptr);
        EXPECT_EQ(h_.clock->pending(), 0u) << "something still runs after the end";

        auto* high = plat::findWindow("Highscore.Highscore");
        ASSERT_NE(high, nullptr);
        EXPECT_TRUE(high->isVisible());
        expectTableShown(*high);
        expectStoredTable();

        // The winner is in the file; after earlier games only if ten better
        // scores are not there already.
        int winner = 0;
        for (int p = 1; p <= players(); ++p)
            if (columns_[p - 1].total() > columns_[winner].total())
                winner = p - 1;
        const int best = columns_[winner].total();
        const std::string record = std::to_string(best) + " " + names_[winner] + "\r";
        const bool stored = h_.files->files[filePath()].find(record) != std::string::npos;
        if (freshTable_) {
            EXPECT_TRUE(stored) << "the winner is not in the top ten";
        } else {
            EXPECT_TRUE(stored || table_.ranks().back().score >= best) << "the winner is not in the top ten";
        }
        freshTable_ = false;

        // The finished game stays still.
        const std::string before = snapshot();
        gamedriver::clickThrow();
        clickRow(pick(1, kCategories));
        gamedriver::clickDie(pick(1, 5));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(h_.clock->pending(), 0u);
        expectNothingUnexpected();

        closeHighScores(*high);
    }
};

} // namespace

TEST(WholeGame, OneToSixHumanPlayersPlayRandomGamesToTheEnd)
{
    plat::test::Harness h;
    media::releaseAll();
    const unsigned seed = unsigned(envNumber("TAVRI_GAME_SEED", 20240601));
    const int games = envNumber("TAVRI_GAMES", 200);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ScriptedPlayers players(h, seed);
    players.playGames(games);
    EXPECT_EQ(players.gamesPlayed, games);
}

// Exit shows the welcome window again and Start the game window: both come
// back with everything on them that a player clicks.
TEST(WholeGame, ExitAndStartAgainBringBackWhatTheWindowsShow)
{
    plat::test::Harness h;
    media::releaseAll();
    win::Welcome& welcome = ::Welcome();
    const auto& start = welcome.get<plat::PushButton>("PushButton5");
    inputtest::click(welcome.get<plat::BevelButton>("BevelButton1"));
    inputtest::click(start);
    win::Game& g = ::Game();
    const auto& exit = gamedriver::exitButton();
    ASSERT_TRUE(g.isVisible());
    EXPECT_TRUE(exit.widget()->isVisible());

    inputtest::click(exit);
    ASSERT_TRUE(welcome.isVisible());
    EXPECT_TRUE(start.widget()->isVisible()) << "the welcome window came back without its Start button";
    EXPECT_TRUE(welcome.get<plat::PushButton>("PushButton3").widget()->isVisible()) << "nor its Quit button";

    inputtest::click(start);
    ASSERT_TRUE(g.isVisible());
    EXPECT_TRUE(g.throwButton().widget()->isVisible())
        << "the game window came back without its throw button";
}
