// The sums of the player columns, the upper bonus, and who acts next.
#include "turn_fixture.h"

namespace turntest {
namespace {

// Fixture that starts a two-human game, blanks the thirteen category cells and the five sum rows
// of all six columns so every case begins from empty text, and only then runs the base SetUp.
class Totals : public GameTest {
protected:
    void SetUp() override
    {
        startGame("HH");
        for (int k = 1; k <= 13; ++k)
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::categoryCell(k, p), "");
        for (int row :
             {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
            for (int p = 1; p <= 6; ++p)
                g.setText(sheet::cellName(row, p), "");
        GameTest::SetUp();
    }
    // SUBTOTAL|BONUS|TOTAL A|TOTAL B|TOTAL of column p.
    std::string sums(int p) const
    {
        // The separator goes only between values, so the five rows read like "63|35|98|0|98" with
        // no leading bar.
        std::string s;
        for (int row :
             {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
            s.append(s.empty() ? "" : "|").append(g.text(sheet::cellName(row, p)));
        return s;
    }
    // All thirteen categories are written, cells[k - 1] into category k, so nothing from an
    // earlier case survives in the column.
    void column(int p, const std::array<const char*, 13>& cells)
    {
        for (int k = 1; k <= 13; ++k)
            g.setText(sheet::categoryCell(k, p), cells[k - 1]);
    }
};

struct Case {
    std::string what;
    std::array<const char*, 13> cells;
    std::string sums;
};

TEST_F(Totals, ColumnSumsAndBonus)
{
    // Worked sums: 3+8+12+16+24 = 63 earns the 35 bonus (TOTAL A 98) while 62 earns none; the
    // lower row 20+0+25+30+40+50+22 = 187; the largest column is 105+35 = 140 and 235, 375 in all;
    // "abc" and "x9" count as 0.
    const std::vector<Case> cases{
        {"empty", {"", "", "", "", "", "", "", "", "", "", "", "", ""}, "0|0|0|0|0"},
        {"upper 62", {"2", "8", "12", "16", "", "24", "", "", "", "", "", "", ""}, "62|0|62|0|62"},
        {"upper 63, 6's open", {"3", "8", "12", "16", "", "24", "", "", "", "", "", "", ""}, "63|35|98|0|98"},
        {"lower only", {"", "", "", "", "", "", "20", "0", "25", "30", "40", "50", "22"}, "0|0|0|187|187"},
        {"largest column",
         {"5", "10", "15", "20", "25", "30", "30", "30", "25", "30", "40", "50", "30"},
         "105|35|140|235|375"},
        {"zero and open add alike", {"0", "0", "", "", "", "", "0", "", "", "", "", "", ""}, "0|0|0|0|0"},
        {"text not a number counts 0",
         {"abc", "4", "", "", "", "", "x9", "", "", "", "", "", "3"},
         "4|0|4|3|7"},
    };
    // Column 2 is reused for every case, relying on column() and Totals() rewriting all of it.
    for (const Case& c : cases) {
        column(2, c.cells);
        g.Totals();
        EXPECT_EQ(sums(2), c.sums) << c.what;
    }
}

TEST_F(Totals, OnlyTheColumnsInPlayAreWritten)
{
    struct Count {
        std::string field;
        int written;
    };
    // The expected counts cap at six and wrap at 256: "255" writes six columns, "256" none and
    // "257" one.
    for (const Count& c : std::vector<Count>{
             {"2", 2}, {"1", 1}, {"6", 6}, {"", 0}, {"0", 0}, {"7", 6}, {"255", 6}, {"256", 0}, {"257", 1}}) {
        // Marks each TOTAL cell so that only the columns Totals writes show "0".
        for (int p = 1; p <= 6; ++p)
            g.setText(sheet::cellName(sheet::kTotalRow, p), "untouched");
        g.setPlayerCountText(c.field);
        // The kind is cleared first, so the check below proves Totals set it again.
        g.setText(sheet::field::kKind, "");
        g.Totals();
        for (int p = 1; p <= 6; ++p)
            EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, p)), p <= c.written ? "0" : "untouched")
                << "count '" << c.field << "' column " << p;
        EXPECT_EQ(g.kind(), PlayerKind::Human) << "the kind is read in every case";
    }
}

// With player 2 a computer and current, Totals ends by arming only the Decision timer.
TEST_F(Totals, EndsByStartingAComputersTurn)
{
    setKinds("HC");
    g.setCurrentPlayer(2);
    g.Totals();
    EXPECT_EQ(g.kind(), PlayerKind::Computer);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});
}

} // namespace
} // namespace turntest
