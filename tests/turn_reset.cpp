// New game, leaving the game window and the end of a game: what each one
// writes and what it keeps, read as the stored texts.
#include "turn_fixture.h"

#include <functional>

namespace turntest {
namespace {

namespace field = sheet::field;

// The values index each Row's `after` array (kNew 0, kLeave 1, kEnd 2), so this order must match
// the column order of the expected texts.
enum Routine { kNew, kLeave, kEnd };

// Builds one filled-in game, then runs one of the three routines on it, so each routine's effect
// shows as the fields it rewrites against those it leaves alone.
class Reset : public GameTest {
protected:
    // A game in the middle of player 2's turn, every field holding a text
    // none of the routines writes.
    void midGame()
    {
        // Three kinds make the player count each routine must keep "3", while names and cells
        // below are filled for all six columns, so columns past the third show what a routine
        // touches outside the players in play.
        startGame("HCH");
        const std::string names = "ABCDEF";
        for (int p = 1; p <= 6; ++p)
            g.setPlayerName(p, std::string(1, names[p - 1]));
        // 13 categories times 6 players fill 78 cells, the count the main test builds its expected
        // strings from.
        for (int k = 1; k <= 13; ++k)
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::categoryCell(k, p), "7");
        // "s" is a text no routine writes, so a sum that reads "s" afterwards was kept and one
        // reading "0" or empty was written.
        for (int row :
             {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::cellName(row, p), "s");
        for (int k = 1; k <= 13; ++k)
            g.setText(field::matrix(k), "m");
        g.setText(field::kProgress, "p");
        // After EndofGame the table expects player 2 and a counter of 5, while the other two
        // routines bring both back to 1.
        g.setCurrentPlayer(2);
        g.setThrowCounter(3);
        // "Q" is a kind no routine writes: ResetValuesAll keeps it, New writes "H" (the first
        // letter of "HCH") and EndofGame writes "Z".
        g.setText(field::kKind, "Q");
        g.setText(field::kDicingEnabled, "X");
        g.setStatus("mid");
        g.throwButton().setEnabled(false);
        // Dice 2 and 4 held with faces shown, so the "-----" every routine must leave means
        // pictures and result texts were cleared, held ones included.
        showDice({1, 2, 3, 4, 5}, "-h-h-");
        // Every routine must leave none of these armed, as the "armed timers" row reads over
        // kAllTimers.
        for (const char* t : {"Decision", "TimerComDice", "TimerRun", "TimerChance", "TimerX2", "TimerDice3"})
            g.get<plat::Timer>(t).start();
        ::Highscore().hide();
        settle();
    }

    void run(Routine r)
    {
        switch (r) {
        case kNew:
            g.ResetValues();
            break;
        case kLeave:
            g.ResetValuesAll();
            break;
        case kEnd:
            g.EndofGame();
            break;
        }
    }
};

// One field read back, with the text each routine must leave in it, picked by Routine.
struct Row {
    std::string what;
    std::function<std::string(win::Game&)> read;
    std::array<std::string, 3> after; // ResetValues, ResetValuesAll, EndofGame
};

// The five sum rows of player p, each followed by "|": "s|s|s|s|s|" means kept, "0|0|0|0|0|"
// zeroed, "|||||" emptied.
std::string sums(win::Game& g, int p)
{
    std::string s;
    for (int row :
         {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
        s += g.text(sheet::cellName(row, p)) + "|";
    return s;
}

// Category outer, player inner, each text followed by a comma, so 78 empty cells read as 78
// commas.
std::string scoreCells(win::Game& g)
{
    std::string s;
    for (int k = 1; k <= 13; ++k)
        for (int p = 1; p <= 6; ++p)
            s += g.text(sheet::categoryCell(k, p)) + ",";
    return s;
}

// Per die, "P" for a picture or "-" for none, then its result text; five undrawn, empty dice read
// "-----".
std::string diceAndFaces(win::Game& g)
{
    std::string s;
    for (int n = 1; n <= 5; ++n)
        s += std::string(picture(n) ? "P" : "-") + g.text(field::result(n));
    return s;
}

TEST_F(Reset, EachRoutineWritesItsListAndKeepsTheRest)
{
    std::string allSevens, allEmpty;
    for (int i = 0; i < 78; ++i) {
        allSevens += "7,";
        allEmpty += ",";
    }
    // The sums rows show the split: New zeroes players 1 and 3 (in the game) but leaves 4 and 6 as
    // "s"; ResetValuesAll keeps player 1's sums and empties the others', as it empties names 2 to
    // 6.
    const std::vector<Row> table{
        {"Player1", [](win::Game& g) { return g.playerName(1); }, {"A", "A", "A"}},
        {"Player2-6",
         [](win::Game& g) {
             std::string s;
             for (int p = 2; p <= 6; ++p)
                 s += g.playerName(p);
             return s;
         },
         {"BCDEF", "", "BCDEF"}},
        {"player count", [](win::Game& g) { return g.text(field::kTotalPlayers); }, {"3", "3", "3"}},
        {"current player", [](win::Game& g) { return g.text(field::kWhichPlayer); }, {"1", "1", "2"}},
        {"throw counter", [](win::Game& g) { return g.text(field::kWhichTurn); }, {"1", "1", "5"}},
        {"kind", [](win::Game& g) { return g.text(field::kKind); }, {"H", "Q", "Z"}},
        {"throwing allowed", [](win::Game& g) { return g.text(field::kDicingEnabled); }, {"T", "T", "F"}},
        {"status line",
         [](win::Game& g) { return g.status(); },
         {"First throw A", "First throw A", "End of Game!"}},
        {"throw button enabled",
         [](win::Game& g) { return std::string(g.throwButton().enabled() ? "on" : "off"); },
         {"on", "on", "off"}},
        {"score cells", scoreCells, {allEmpty, allEmpty, allSevens}},
        {"sums of player 1",
         [](win::Game& g) { return sums(g, 1); },
         {"0|0|0|0|0|", "s|s|s|s|s|", "s|s|s|s|s|"}},
        {"sums of player 3", [](win::Game& g) { return sums(g, 3); }, {"0|0|0|0|0|", "|||||", "s|s|s|s|s|"}},
        {"sums of player 4", [](win::Game& g) { return sums(g, 4); }, {"s|s|s|s|s|", "|||||", "s|s|s|s|s|"}},
        {"sums of player 6", [](win::Game& g) { return sums(g, 6); }, {"s|s|s|s|s|", "|||||", "s|s|s|s|s|"}},
        {"dice and faces", diceAndFaces, {"-----", "-----", "-----"}},
        {"record",
         [](win::Game& g) {
             std::string s;
             for (int k = 1; k <= 13; ++k)
                 s += g.text(field::matrix(k));
             return s + g.text(field::kProgress);
         },
         {"mmmmmmmmmmmmmp", "mmmmmmmmmmmmmp", "mmmmmmmmmmmmmp"}},
        {"armed timers",
         [](win::Game& g) {
             std::string s;
             for (const std::string& t : kAllTimers)
                 if (g.get<plat::Timer>(t).armed())
                     s += t + " ";
             return s;
         },
         {"", "", ""}},
        {"high-score window",
         [](win::Game&) { return std::string(::Highscore().isVisible() ? "shown" : "hidden"); },
         {"hidden", "hidden", "shown"}},
    };

    // midGame runs on each pass, so each routine starts from the same state rather than from what
    // the previous routine left.
    for (Routine r : {kNew, kLeave, kEnd}) {
        midGame();
        run(r);
        for (const Row& row : table)
            EXPECT_EQ(row.read(g), row.after[r]) << row.what << " after routine " << r;
        // None of the three routines makes a sound.
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(Reset, NewGameWithAComputerFirstStartsItsTurn)
{
    midGame();
    // With a computer to move first, New must start its turn by arming the decision step alone.
    setKinds("C");
    g.ResetValues();
    EXPECT_EQ(g.kind(), PlayerKind::Computer);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"}) << "only the new game's first step";
}

TEST_F(Reset, NewRightAfterTheEndAllowsThrowingAgain)
{
    midGame();
    g.EndofGame();
    // New right after End: status and throw are restored, and the high-score window End showed
    // stays up.
    g.ResetValues();
    EXPECT_EQ(caption(), "First throw A");
    EXPECT_TRUE(::Highscore().isVisible()) << "New leaves the high-score window as it is";
    // A throw after this gives counter 2 and face 4 up, so End's blocking of throws was undone.
    roll({4, 4, 4, 4, 4});
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(picture(1), media::diceup(4));
}

} // namespace
} // namespace turntest
