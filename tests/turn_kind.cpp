// The player's kind from the welcome window and the current player's record
// of open categories.
#include "turn_fixture.h"

namespace turntest {
namespace {

class Kind : public GameTest {
protected:
    // Sets a row's two boxes as given, without the welcome window keeping
    // them consistent (it would never leave both set or neither).
    void boxes(int row, bool human, bool computer)
    {
        // Column 1 is the human box and column 2 the computer box, named CheckBox followed by the
        // row and the column.
        for (auto [column, on] : {std::pair{1, human}, std::pair{2, computer}}) {
            auto& box =
                ::Welcome().get<plat::CheckBox>("CheckBox" + std::to_string(row) + std::to_string(column));
            // The no-op Action handler is bound before setValue changes the box.
            box.bind("Action", [](const plat::EventArgs&) { return false; });
            box.setValue(on);
        }
    }
};

// player is the text put in the which-player field, and row is the welcome row whose boxes are
// set.
struct KindCase {
    std::string player;
    int row;
    bool human, computer;
    std::string kind; // "prev" = left as it was
};

TEST_F(Kind, BoxesOfTheCurrentRowDecide)
{
    std::vector<KindCase> cases;
    // Each row gets the four combinations of its two boxes; with both boxes set, the computer box
    // wins.
    for (int p = 1; p <= 6; ++p) {
        const std::string s = std::to_string(p);
        cases.push_back({s, p, true, false, "H"});
        cases.push_back({s, p, false, true, "C"});
        cases.push_back({s, p, true, true, "C"});
        cases.push_back({s, p, false, false, "prev"});
    }
    // Another row's boxes, or no player row at all, leave the kind.
    cases.push_back({"2", 3, false, true, "prev"});
    // Texts that name no player: 0 and 7 lie outside 1 to 6, and the rest are empty, not whole or
    // not a number.
    for (const char* p : {"0", "7", "", "1.5", "x"})
        cases.push_back({p, 1, false, true, "prev"});

    for (const auto& c : cases) {
        SCOPED_TRACE("player '" + c.player + "' row " + std::to_string(c.row) +
                     " H=" + std::to_string(c.human) + " C=" + std::to_string(c.computer));
        // The boxes keep their values from case to case, so every row is cleared before the case's
        // own row is set.
        for (int row = 1; row <= 6; ++row)
            boxes(row, false, false);
        boxes(c.row, c.human, c.computer);
        g.setText(sheet::field::kWhichPlayer, c.player);
        // The kind is seeded with "prev", so a CheckKind that leaves it alone reads back as
        // "prev".
        g.setText(sheet::field::kKind, "prev");
        g.CheckKind();
        EXPECT_EQ(g.text(sheet::field::kKind), c.kind);
    }
}

TEST_F(Kind, ComputerPlayerArmsDecisionOnlyForAComputerWhileThrowingIsOn)
{
    struct Case {
        std::string kind, dicing;
        bool armed;
    };
    for (const Case& c : std::vector<Case>{
             {"C", "T", true}, {"H", "T", false}, {"Z", "T", false}, {"", "T", false}, {"C", "F", false}}) {
        SCOPED_TRACE(c.kind + "/" + c.dicing);
        // An earlier case may have armed Decision, so it is cancelled before each case.
        g.get<plat::Timer>("Decision").cancel();
        g.setText(sheet::field::kKind, c.kind);
        g.setText(sheet::field::kDicingEnabled, c.dicing);
        g.ComputerPlayer();
        EXPECT_EQ(armed("Decision"), c.armed);
    }
}

class Record : public GameTest {};

TEST_F(Record, ProgressByFilledCount)
{
    // The table is filled * 100 / 13, truncated: for example 1 gives 7, 6 gives 46 and 7 gives 53.
    const std::array<const char*, 14> progress{"0",  "7",  "15", "23", "30", "38", "46",
                                               "53", "61", "69", "76", "84", "92", "100"};
    g.setCurrentPlayer(2);
    for (int filled = 0; filled <= 13; ++filled) {
        for (int k = 1; k <= 13; ++k) {
            // "0" is a filled cell: a score of zero still counts toward progress and sets the
            // category's flag.
            g.setText(sheet::categoryCell(k, 2), k <= filled ? "0" : "");
            // The other columns never count.
            g.setText(sheet::categoryCell(k, 1), "5");
            g.setText(sheet::categoryCell(k, 3), "5");
        }
        g.Brain();
        EXPECT_EQ(g.text(sheet::field::kProgress), progress[filled]) << filled << " filled";
        // The current player's flag is "1" for each filled category and "0" for each open one.
        for (int k = 1; k <= 13; ++k)
            EXPECT_EQ(g.text(sheet::field::matrix(k)), k <= filled ? "1" : "0") << "category " << k;
    }
}

TEST_F(Record, FlagsFollowSheetOrder)
{
    g.setCurrentPlayer(1);
    for (int k = 1; k <= 13; ++k)
        g.setText(sheet::categoryCell(k, 1), "");
    g.setText("EditField30", "12"); // 4's
    g.setText("EditField107", "0"); // TAVRI
    g.Brain();
    // There is one character per category, in sheet order, so categories 4 and 12 are the set
    // positions.
    std::string flags;
    for (int k = 1; k <= 13; ++k)
        flags += g.text(sheet::field::matrix(k));
    EXPECT_EQ(flags, "0001000000010");
}

TEST_F(Record, WrittenAtEveryAllowedThrowOnly)
{
    startGame("H");
    g.setText("EditField9", "3");
    // A counter of 4 is past the last allowed throw, yet DiceIT still rewrites the record: 1 of 13
    // filled gives a progress of 7.
    g.setThrowCounter(4);
    g.DiceIT();
    EXPECT_EQ(g.text(sheet::field::matrix(1)), "1") << "also when no throw is left";
    EXPECT_EQ(g.progress(), 7);

    // Emptying the cell and starting a new game keep the old flag until the next DiceIT rewrites
    // it.
    g.setText("EditField9", "");
    g.ResetValues();
    EXPECT_EQ(g.text(sheet::field::matrix(1)), "1") << "a new game leaves the record";
    g.DiceIT();
    EXPECT_EQ(g.text(sheet::field::matrix(1)), "0");
}

TEST_F(Record, NoPlayerColumnCountsNothing)
{
    // Column 6 is full, but players 0 and 7 have no column, so neither counts anything.
    for (int k = 1; k <= 13; ++k)
        g.setText(sheet::categoryCell(k, 6), "1");
    for (int p : {0, 7}) {
        g.setCurrentPlayer(p);
        g.Brain();
        EXPECT_EQ(g.progress(), 0) << p;
        EXPECT_EQ(g.text(sheet::field::matrix(13)), "0") << p;
    }
}

} // namespace
} // namespace turntest
