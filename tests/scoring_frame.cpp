// The entry frame: the order of its effects, the hand-over, the refusals and
// the end of a game.
#include "scoring/Entry.h"
#include "turn_fixture.h"

namespace turntest {
namespace {

using scoring::Effect;
using Log = std::vector<Effect>;

const Log kOpenCell{Effect::Write,  Effect::Sound,         Effect::HighScoreEntry, Effect::HandOver,
                    Effect::Redraw, Effect::AllowThrowing, Effect::Totals};
// Five of a kind plays its sound once the high-score entry has returned.
const Log kOpenCellFiveOfAKind{Effect::Write,  Effect::HighScoreEntry, Effect::Sound, Effect::HandOver,
                               Effect::Redraw, Effect::AllowThrowing,  Effect::Totals};
const Log kFilledCell{Effect::Redraw, Effect::AllowThrowing, Effect::Totals};

class Frame : public GameTest {
protected:
    Log log;

    void SetUp() override
    {
        scoring::setProbe([this](Effect e) { log.push_back(e); });
        startGame("HHH");
        GameTest::SetUp();
    }
    void TearDown() override { scoring::setProbe({}); }

    // Player p's turn after a throw of these faces.
    void turnOf(int p, const Faces& faces = {2, 2, 3, 3, 3})
    {
        g.setText("whichPlayerField", std::to_string(p));
        g.setText("whichTurnField", "3");
        g.setText("Matrix12", "0");
        g.CheckKind();
        showDice(faces);
        log.clear();
        settle();
    }
    void score(int k) { kScorers[k - 1](g); }
    bool diceEmpty() const
    {
        for (int n = 1; n <= 5; ++n)
            if (picture(n) || !g.text("Result" + std::to_string(n)).empty())
                return false;
        return true;
    }
};

TEST_F(Frame, OpenCellInEveryRowPassesTheTurn)
{
    for (int k = 1; k <= 13; ++k) {
        SCOPED_TRACE("category " + std::to_string(k));
        turnOf(2);
        score(k);
        EXPECT_EQ(log, k == 12 ? kOpenCellFiveOfAKind : kOpenCell);
        EXPECT_NE(cell(k, 2), "");
        EXPECT_EQ(sounds().size(), 1u);
        EXPECT_EQ(g.text("whichPlayerField"), "3");
        EXPECT_EQ(g.text("whichTurnField"), "1");
        EXPECT_EQ(caption(), "First throw P3");
        EXPECT_EQ(g.text("DicingEnabled"), "T");
        EXPECT_TRUE(diceEmpty()) << "faces emptied by every scorer";
        EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 2)), cell(k, 2)) << "totals after the entry";
        g.setText(sheet::categoryCell(k, 2), "");
    }
}

TEST_F(Frame, FilledCellKeepsTheTurn)
{
    for (int k = 1; k <= 13; ++k) {
        SCOPED_TRACE("category " + std::to_string(k));
        turnOf(1);
        g.setText(sheet::categoryCell(k, 1), "0");
        score(k);
        EXPECT_EQ(log, kFilledCell);
        EXPECT_EQ(cell(k, 1), "0");
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(g.text("whichPlayerField"), "1");
        EXPECT_EQ(g.text("whichTurnField"), "3");
        EXPECT_EQ(picture(4), media::diceup(3));
        EXPECT_EQ(g.text("DicingEnabled"), "T");
        g.setText(sheet::categoryCell(k, 1), "");
    }
}

TEST_F(Frame, FiveOfAKindNeedsAnEmptyCellAndAnOpenRecord)
{
    struct Case {
        std::string cellBefore, record;
        bool enters;
    };
    for (const Case& c : std::vector<Case>{
             {"", "0", true}, {"50", "0", false}, {"0", "0", false}, {"", "1", false}, {"", "", false}}) {
        SCOPED_TRACE("cell '" + c.cellBefore + "' record '" + c.record + "'");
        turnOf(1, {4, 4, 4, 4, 4});
        g.setText("EditField107", c.cellBefore);
        g.setText("Matrix12", c.record);
        g.Tavri();
        EXPECT_EQ(log, c.enters ? kOpenCellFiveOfAKind : kFilledCell);
        EXPECT_EQ(g.text("EditField107"), c.enters ? "50" : c.cellBefore);
        g.setText("EditField107", "");
    }
}

TEST_F(Frame, HandOverWrapsToPlayerOne)
{
    struct Case {
        std::string players, current, next;
    };
    for (const Case& c : std::vector<Case>{
             {"3", "3", "1"}, {"3", "2", "3"}, {"1", "1", "1"}, {"6", "6", "1"}, {"4", "2", "3"}}) {
        SCOPED_TRACE(c.current + " of " + c.players);
        for (int p = 1; p <= 6; ++p)
            g.setText("Player" + std::to_string(p), "P" + std::to_string(p));
        g.setText("totalPlayersField", c.players);
        turnOf(std::stoi(c.current));
        g.Chance();
        EXPECT_EQ(g.text("whichPlayerField"), c.next);
        EXPECT_EQ(caption(), "First throw P" + c.next);
        g.setText(sheet::categoryCell(13, std::stoi(c.current)), "");
    }
}

TEST_F(Frame, RefusedUnlessEveryDieShowsAFace)
{
    struct Case {
        std::string kind;
        int missing; // die without a picture, 0 = a die still rolling
        bool message;
    };
    for (const Case& c : std::vector<Case>{{"H", 1, true},
                                           {"H", 5, true},
                                           {"C", 1, false},
                                           {"Z", 3, false},
                                           {"H", 0, true},
                                           {"C", 0, false}}) {
        SCOPED_TRACE(c.kind + " missing " + std::to_string(c.missing));
        turnOf(1);
        g.setText("Kind", c.kind);
        if (c.missing)
            die(c.missing).setPicture(nullptr);
        else
            g.get<plat::Timer>("TimerX4").start(); // die 4 still rolling from a throw
        const std::string sumBefore = g.text(sheet::cellName(sheet::kTotalRow, 1));
        g.setText(sheet::cellName(sheet::kTotalRow, 1), "untouched");

        g.Chance();

        EXPECT_TRUE(log.empty());
        EXPECT_EQ(cell(13, 1), "");
        EXPECT_EQ(g.text("whichPlayerField"), "1");
        EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 1)), "untouched") << "no totals";
        ASSERT_EQ(h.messages->shown.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(h.messages->shown[0].text, "Please throw the dice first!");
        }
        g.get<plat::Timer>("TimerX4").cancel();
        g.setText(sheet::cellName(sheet::kTotalRow, 1), sumBefore);
    }
}

TEST_F(Frame, LastEntryOfTheLastPlayerEndsTheGame)
{
    setKinds("HHC");
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    fillColumnBut(3, 9);
    turnOf(3, {2, 2, 3, 3, 3});

    g.FullHouse();

    EXPECT_EQ(log, (Log{Effect::Write, Effect::Sound, Effect::HighScoreEntry, Effect::Totals}));
    EXPECT_EQ(cell(9, 3), "25");
    EXPECT_EQ(caption(), "End of Game!");
    EXPECT_EQ(g.text("DicingEnabled"), "F");
    EXPECT_EQ(g.text("whichTurnField"), "5");
    EXPECT_EQ(g.text("whichPlayerField"), "3");
    EXPECT_EQ(g.text("Kind"), "C") << "the closing totals read the last player's kind";
    EXPECT_TRUE(diceEmpty());
    EXPECT_TRUE(::Highscore().isVisible());
    EXPECT_EQ(sounds(), std::vector<int>{kAchiever});
    EXPECT_TRUE(armedTimers().empty()) << "no computer turn after the end";
}

TEST_F(Frame, LastEntryOfAnotherPlayerPassesTheTurn)
{
    fillColumnBut(2, 13);
    turnOf(2);
    g.Chance();
    EXPECT_EQ(log, kOpenCell);
    EXPECT_EQ(g.text("whichPlayerField"), "3");
    EXPECT_FALSE(::Highscore().isVisible());
}

TEST_F(Frame, FiveOfAKindEndingTheGamePlaysAfterTheHighScoreWindow)
{
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    fillColumnBut(3, 12);
    turnOf(3, {6, 6, 6, 6, 6});
    g.Tavri();
    EXPECT_EQ(log, (Log{Effect::Write, Effect::HighScoreEntry, Effect::Sound, Effect::Totals}));
    EXPECT_EQ(caption(), "End of Game!");
}

TEST_F(Frame, MissingSoundNeverStopsAnEntry)
{
    h.resources->missingSounds = {kAchiever, kLooser};
    media::releaseAll();
    for (int k : {1, 12, 13}) {
        turnOf(1, {1, 1, 1, 1, 1});
        score(k);
        EXPECT_EQ(log, k == 12 ? kOpenCellFiveOfAKind : kOpenCell);
        EXPECT_EQ(g.text("whichPlayerField"), "2");
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(Frame, FailedHighScoreSaveNeverStopsTheEnd)
{
    h.files->failWrites = true;
    h.files->failMakeFolder = true;
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    fillColumnBut(3, 13);
    turnOf(3, {6, 6, 6, 6, 6});

    g.Chance();

    EXPECT_EQ(cell(13, 3), "30");
    EXPECT_EQ(log, (Log{Effect::Write, Effect::Sound, Effect::HighScoreEntry, Effect::Totals}));
    EXPECT_EQ(caption(), "End of Game!");
    EXPECT_EQ(g.text("DicingEnabled"), "F");
}

} // namespace
} // namespace turntest
