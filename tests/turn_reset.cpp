// New game, leaving the game window and the end of a game: what each one
// writes and what it keeps.
#include "turn_fixture.h"

#include <functional>

namespace turntest {
namespace {

enum Routine { kNew, kLeave, kEnd };

class Reset : public GameTest {
protected:
    // A game in the middle of player 2's turn, every field holding a text
    // none of the routines writes.
    void midGame()
    {
        startGame("HCH");
        const std::string names = "ABCDEF";
        for (int p = 1; p <= 6; ++p)
            g.setText("Player" + std::to_string(p), std::string(1, names[p - 1]));
        for (int k = 1; k <= 13; ++k)
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::categoryCell(k, p), "7");
        for (int row :
             {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::cellName(row, p), "s");
        for (int k = 1; k <= 13; ++k)
            g.setText("Matrix" + std::to_string(k), "m");
        g.setText("Progress", "p");
        g.setText("whichPlayerField", "2");
        g.setText("whichTurnField", "3");
        g.setText("Kind", "Q");
        g.setText("DicingEnabled", "X");
        g.get<plat::BevelButton>("Dicing").setCaption("mid");
        g.get<plat::BevelButton>("Dicing").setEnabled(false);
        showDice({1, 2, 3, 4, 5}, "-h-h-");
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

struct Row {
    std::string what;
    std::function<std::string(win::Game&)> read;
    std::array<std::string, 3> after; // ResetValues, ResetValuesAll, EndofGame
};

std::string field(win::Game& g, const std::string& name)
{
    return g.text(name);
}

std::string sums(win::Game& g, int p)
{
    std::string s;
    for (int row :
         {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
        s += g.text(sheet::cellName(row, p)) + "|";
    return s;
}

std::string scoreCells(win::Game& g)
{
    std::string s;
    for (int k = 1; k <= 13; ++k)
        for (int p = 1; p <= 6; ++p)
            s += g.text(sheet::categoryCell(k, p)) + ",";
    return s;
}

std::string diceAndFaces(win::Game& g)
{
    std::string s;
    for (int n = 1; n <= 5; ++n)
        s += std::string(g.get<plat::ImageWell>("Dice" + std::to_string(n)).picture() ? "P" : "-") +
             g.text("Result" + std::to_string(n));
    return s;
}

TEST_F(Reset, EachRoutineWritesItsListAndKeepsTheRest)
{
    std::string allSevens, allEmpty;
    for (int i = 0; i < 78; ++i) {
        allSevens += "7,";
        allEmpty += ",";
    }
    const std::vector<Row> table{
        {"Player1", [](win::Game& g) { return field(g, "Player1"); }, {"A", "A", "A"}},
        {"Player2-6",
         [](win::Game& g) {
             std::string s;
             for (int p = 2; p <= 6; ++p)
                 s += field(g, "Player" + std::to_string(p));
             return s;
         },
         {"BCDEF", "", "BCDEF"}},
        {"totalPlayersField", [](win::Game& g) { return field(g, "totalPlayersField"); }, {"3", "3", "3"}},
        {"whichPlayerField", [](win::Game& g) { return field(g, "whichPlayerField"); }, {"1", "1", "2"}},
        {"whichTurnField", [](win::Game& g) { return field(g, "whichTurnField"); }, {"1", "1", "5"}},
        {"Kind", [](win::Game& g) { return field(g, "Kind"); }, {"H", "Q", "Z"}},
        {"DicingEnabled", [](win::Game& g) { return field(g, "DicingEnabled"); }, {"T", "T", "F"}},
        {"Dicing caption",
         [](win::Game& g) { return g.get<plat::BevelButton>("Dicing").caption(); },
         {"First throw A", "First throw A", "End of Game!"}},
        {"Dicing enabled",
         [](win::Game& g) {
             return std::string(g.get<plat::BevelButton>("Dicing").enabled() ? "on" : "off");
         },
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
                 s += field(g, "Matrix" + std::to_string(k));
             return s + field(g, "Progress");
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

    for (Routine r : {kNew, kLeave, kEnd}) {
        midGame();
        run(r);
        for (const Row& row : table)
            EXPECT_EQ(row.read(g), row.after[r]) << row.what << " after routine " << r;
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(Reset, NewGameWithAComputerFirstStartsItsTurn)
{
    midGame();
    setKinds("C");
    g.ResetValues();
    EXPECT_EQ(g.text("Kind"), "C");
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"}) << "only the new game's first step";
}

TEST_F(Reset, NewRightAfterTheEndAllowsThrowingAgain)
{
    midGame();
    g.EndofGame();
    g.ResetValues();
    EXPECT_EQ(caption(), "First throw A");
    EXPECT_TRUE(::Highscore().isVisible()) << "New leaves the high-score window as it is";
    roll({4, 4, 4, 4, 4});
    EXPECT_EQ(g.text("whichTurnField"), "2");
    EXPECT_EQ(picture(1), media::diceup(4));
}

} // namespace
} // namespace turntest
