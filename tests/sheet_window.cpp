// The game window as built: its controls against the sheet's numbering, the
// state fields' first texts, the timers, and the window's own properties.
#include "platform/TestServices.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <QColor>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using plat::ControlKind;

// The game window without its Open event, so the controls show exactly the
// values they were created with.
class BareGame : public win::Game {
public:
    explicit BareGame(plat::WindowKey k) : win::Game(k) {}

protected:
    void Event_Open() override {}
};

// harness is declared before game, so its services are installed before the window is built;
// Harness's destructor then releases the window before it restores the earlier services.
class SheetWindowTest : public ::testing::Test {
protected:
    plat::test::Harness harness;
    // The BareGame built here is the window every test below reads, with its creation values
    // untouched.
    win::Game& game = plat::singleWindow<BareGame>("Game.Game");
};

// One sheet row: its label text and the top y of its fields, in pixels.
struct Row {
    std::string label;
    int top;
};

// Labels and tops of rows 0..16 and TOTAL, as the sheet is drawn.
const std::vector<Row> kRows = {
    {"1's", 40},          {"2's", 74},         {"3's", 108},          {"4's", 142},     {"5's", 176},
    {"6's", 210},         {"SUBTOTAL", 245},   {"BONUS", 279},        {"TOTAL A", 314}, {"3 OF A KIND", 349},
    {"4 OF A KIND", 383}, {"FULL HOUSE", 417}, {"SMALL STREET", 451}, {"STREET", 485},  {"TAVRI", 519},
    {"CHANCE", 553},      {"TOTAL B", 588},    {"TOTAL", 624},
};

// Field number of row r (0..17, 17 = TOTAL), column p (0 = label).
int expectedNumber(int r, int p)
{
    // TOTAL breaks the rule: its label is field 1 and its player cells are 127..132.
    if (r == 17)
        return p == 0 ? 1 : 126 + p;
    // Row 0, column 0 gives 8; row 16, column 6 gives 8 + 112 + 6 = 126, so rows 0..16 use 8..126
    // without gaps.
    return 8 + 7 * r + p;
}

TEST_F(SheetWindowTest, SheetFieldsFollowTheNumberingRule)
{
    // Collecting the names shows that no two (row, column) pairs map to the same field.
    std::set<std::string> seen;
    for (int r = 0; r < 18; ++r) {
        for (int p = 0; p <= 6; ++p) {
            const std::string name = "EditField" + std::to_string(expectedNumber(r, p));
            SCOPED_TRACE(name);
            // Checks the sheet's own naming helpers against the rule: labelNumber for the label
            // column, cellName for player cells.
            EXPECT_EQ(name, p == 0 ? sheet::fieldName(sheet::labelNumber(r)) : sheet::cellName(r, p));
            auto& f = game.get<plat::TextField>(name);
            // Player columns are 129 px apart with width 128, leaving a 1 px gap: column 1 starts
            // at 222, column 6 at 222 + 645 = 867.
            EXPECT_EQ(f.left(), p == 0 ? 27 : 222 + 129 * (p - 1));
            EXPECT_EQ(f.top(), kRows[r].top);
            EXPECT_EQ(f.width(), p == 0 ? 194 : 128);
            EXPECT_EQ(f.height(), 34);
            // Only the label column starts with text; player cells start empty.
            EXPECT_EQ(f.text(), p == 0 ? kRows[r].label : "");
            EXPECT_TRUE(f.visible());
            EXPECT_TRUE(f.enabled());
            EXPECT_TRUE(f.isBound("GotFocus")) << "every sheet field hands the focus on";
            EXPECT_FALSE(f.isBound("MouseDown"));
            seen.insert(name);
        }
    }
    // 18 rows × 7 columns = 126 distinct names.
    EXPECT_EQ(seen.size(), 126u);
    // 2..7 lie between the TOTAL label (1) and row 0's label (8), and none of them may exist.
    for (int n = 2; n <= 7; ++n)
        EXPECT_EQ(game.find("EditField" + std::to_string(n)), nullptr) << n;
    // 133 is one past the last TOTAL cell, 132.
    EXPECT_EQ(game.find("EditField133"), nullptr);
    // 70 = 8 + 7·8 + 6, the TOTAL A cell in column 6.
    EXPECT_TRUE(game.get<plat::TextField>("EditField70").isBound("MouseEnter"));
}

// Yellow labels and alternating greens on the category rows, orange sum
// rows, a red TOTAL row; black bold text throughout.
TEST_F(SheetWindowTest, SheetFieldsAreColouredByRowAndColumn)
{
    // Order matters: TOTAL is tested first, and sum rows come before the label test, so sum-row
    // labels are orange, not yellow.
    auto expected = [](int r, int p) {
        if (r == 17)
            return QColor(0xcf, 0x00, 0x02);
        if (r == 6 || r == 7 || r == 8 || r == 16)
            return QColor(0xff, 0x51, 0x06);
        if (p == 0)
            return QColor(0xff, 0xd6, 0x00);
        // Odd columns get the lighter green: column 1 is 00e80b, column 2 is 04c404.
        return p % 2 ? QColor(0x00, 0xe8, 0x0b) : QColor(0x04, 0xc4, 0x04);
    };
    for (int r = 0; r < 18; ++r) {
        for (int p = 0; p <= 6; ++p) {
            const std::string name = "EditField" + std::to_string(expectedNumber(r, p));
            const QWidget* w = game.get<plat::TextField>(name).widget();
            // The Base role is the field's background; Text is its lettering.
            EXPECT_EQ(w->palette().color(QPalette::Base), expected(r, p)) << name;
            EXPECT_EQ(w->palette().color(QPalette::Text), QColor(Qt::black)) << name;
            EXPECT_TRUE(w->font().bold()) << name;
            EXPECT_EQ(w->font().pixelSize(), 24) << name;
        }
    }
    for (int p = 1; p <= 6; ++p) {
        const QWidget* w = game.get<plat::TextField>("Player" + std::to_string(p)).widget();
        // The name row is the exception to the sheet's colouring: white on black.
        EXPECT_EQ(w->palette().color(QPalette::Base), QColor(Qt::black));
        EXPECT_EQ(w->palette().color(QPalette::Text), QColor(Qt::white));
    }
}

TEST_F(SheetWindowTest, CategoryCellsLieInTheirRows)
{
    // Maps category k to its row: k 1..6 to rows 0..5, then k 7..13 to rows 9..15, skipping the
    // sum rows 6..8. Entry 0 is never read.
    const int rows[14] = {0, 0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 15};
    for (int k = 1; k <= 13; ++k)
        for (int p = 1; p <= 6; ++p)
            EXPECT_EQ(game.get<plat::TextField>(sheet::categoryCell(k, p)).top(), kRows[rows[k]].top)
                << "category " << k << " player " << p;
}

TEST_F(SheetWindowTest, NameRowStandsAboveThePlayerColumns)
{
    for (int p = 1; p <= 6; ++p) {
        auto& f = game.get<plat::TextField>("Player" + std::to_string(p));
        // Each name field lines up with its player's column and sits directly on row 0: top 20
        // plus height 20 ends at 40, row 0's top.
        EXPECT_EQ(f.left(), game.get<plat::TextField>(sheet::cellName(0, p)).left());
        EXPECT_EQ(f.top(), 20);
        EXPECT_EQ(f.width(), 128);
        EXPECT_EQ(f.height(), 20);
        EXPECT_EQ(f.text(), "");
        EXPECT_TRUE(f.visible());
        EXPECT_TRUE(f.isBound("GotFocus"));
    }
}

TEST_F(SheetWindowTest, ControlsOfEveryKindAreAllThere)
{
    std::map<ControlKind, int> kinds;
    std::set<std::string> names;
    for (const plat::Control* c : game.controls()) {
        ++kinds[c->kind()];
        names.insert(c->name());
    }
    // With no duplicate names as well, the seven kind counts below add up to 229, so every control
    // is one of these kinds.
    EXPECT_EQ(game.controls().size(), 229u);
    EXPECT_EQ(names.size(), 229u);
    // 157 = 126 sheet fields + 6 name fields + 24 state fields + TickField.
    EXPECT_EQ(kinds[ControlKind::TextField], 157);
    EXPECT_EQ(kinds[ControlKind::Timer], 30);
    // Dicing plus Help1..Help15.
    EXPECT_EQ(kinds[ControlKind::BevelButton], 16);
    EXPECT_EQ(kinds[ControlKind::Canvas], 16);
    EXPECT_EQ(kinds[ControlKind::ImageWell], 5);
    EXPECT_EQ(kinds[ControlKind::PushButton], 4);
    EXPECT_EQ(kinds[ControlKind::NotePlayer], 1);
}

// A control created later lies in front: every click area must come after
// every sheet field, and the focus sink after the name-row area it sits in.
TEST_F(SheetWindowTest, ClickAreasAreCreatedAfterTheSheet)
{
    // -1 marks "not found"; if no Canvas exists, firstArea stays -1 and the first check fails.
    int lastSheetField = -1, firstArea = -1, i = 0, tick = -1, area16 = -1;
    for (const plat::Control* c : game.controls()) {
        const std::string& n = c->name();
        // rfind(prefix, 0) == 0 is a starts-with test.
        if (n.rfind("EditField", 0) == 0)
            lastSheetField = i;
        if (n.rfind("Canvas", 0) == 0 && firstArea < 0)
            firstArea = i;
        if (n == "Canvas16")
            area16 = i;
        if (n == "TickField")
            tick = i;
        ++i;
    }
    EXPECT_LT(lastSheetField, firstArea);
    // TickField (993, 20, 2×13) lies inside Canvas16 (x 219..1003, y 19..41), so it must come
    // later to be in front.
    EXPECT_LT(area16, tick);
}

TEST_F(SheetWindowTest, StateFieldsStartWithTheirCreationTexts)
{
    std::vector<std::pair<std::string, std::string>> expected = {
        {"whichPlayerField", "1"}, {"whichTurnField", "1"}, {"totalPlayersField", "1"}, {"Kind", ""},
        {"DicingEnabled", "T"},    {"Progress", "0"},
    };
    for (int n = 1; n <= 5; ++n)
        expected.push_back({"Result" + std::to_string(n), ""});
    for (int k = 1; k <= 13; ++k)
        expected.push_back({"Matrix" + std::to_string(k), ""});
    // 6 named fields + 5 Result + 13 Matrix fields; guards the table itself before the loop.
    ASSERT_EQ(expected.size(), 24u);
    for (const auto& [name, text] : expected) {
        auto& f = game.get<plat::TextField>(name);
        EXPECT_EQ(f.text(), text) << name;
        EXPECT_FALSE(f.visible()) << name;
        EXPECT_EQ(f.kind(), ControlKind::TextField);
    }
}

TEST_F(SheetWindowTest, TimersHaveTheirPeriodsAndStartOff)
{
    const std::vector<std::pair<std::string, int>> timers = {
        {"Decision", 1000},    {"TimerDiceIT", 1000}, {"Timer1s", 1000},      {"Timer2s", 1000},
        {"Timer3s", 1000},     {"Timer4s", 1000},     {"Timer5s", 1000},      {"Timer6s", 1000},
        {"Timer3Kind", 1000},  {"TimerFull", 1000},   {"TimerSStreet", 1000}, {"TimerStreet", 1000},
        {"TimerChance", 1000}, {"Timer4Kind", 1000},  {"TimerTavri", 1000},   {"TimerDice1", 500},
        {"TimerDice2", 500},   {"TimerDice3", 500},   {"TimerDice4", 500},    {"TimerDice5", 500},
        {"TimerThrow", 1000},  {"TimerRun", 1000},    {"TimerComDice", 1000}, {"Timer2Kind", 1000},
        {"Timer22Kind", 1000}, {"TimerX1", 500},      {"TimerX2", 500},       {"TimerX3", 500},
        {"TimerX4", 500},      {"TimerX5", 500},
    };
    std::vector<std::string> created;
    for (const plat::Control* c : game.controls())
        if (c->kind() == ControlKind::Timer)
            created.push_back(c->name());
    // Asserted, not expected, because the loop indexes created by position.
    ASSERT_EQ(created.size(), timers.size());
    for (std::size_t i = 0; i < timers.size(); ++i) {
        const auto& [name, period] = timers[i];
        EXPECT_EQ(created[i], name) << "creation order";
        auto& t = game.get<plat::Timer>(name);
        EXPECT_EQ(t.period(), period) << name;
        EXPECT_FALSE(t.armed()) << name;
        EXPECT_TRUE(t.isBound("Action")) << name;
    }
    // No timer is armed, so nothing may be waiting on the virtual clock.
    EXPECT_EQ(harness.clock->pending(), 0u);
}

TEST_F(SheetWindowTest, TimerFiresOncePerStartThroughItsAction)
{
    auto& t = game.get<plat::Timer>("TimerDiceIT");
    int fired = 0;
    // The lambda counts the firing and then returns false.
    t.bind("Action", [&](const plat::EventArgs&) { return ++fired, false; });
    t.start();
    // Two starts at the same moment give one firing, not two.
    t.start();
    harness.advance(999);
    EXPECT_EQ(fired, 0);
    // Total time is now 1999 ms; the single firing came at 1000.
    harness.advance(1000);
    EXPECT_EQ(fired, 1);
    // Restarting after a firing arms one more firing.
    t.start();
    harness.advance(1000);
    EXPECT_EQ(fired, 2);
}

// The expected geometry and texts of one play control; caption "*" means the caption is not
// checked.
struct PlayControl {
    std::string name;
    ControlKind kind;
    int left, top, width, height;
    std::string caption, helpTag;
    bool visible;
};

TEST_F(SheetWindowTest, PlayControlsStandWhereTheSheetExpectsThem)
{
    const std::vector<PlayControl> table = {
        {"Dice1", ControlKind::ImageWell, 295, 674, 80, 75, "", "", true},
        {"Dice2", ControlKind::ImageWell, 387, 674, 80, 75, "", "", true},
        {"Dice3", ControlKind::ImageWell, 479, 674, 80, 75, "", "", true},
        {"Dice4", ControlKind::ImageWell, 571, 674, 80, 75, "", "", true},
        {"Dice5", ControlKind::ImageWell, 663, 674, 80, 75, "", "", true},
        {"Dicing", ControlKind::BevelButton, 28, 681, 193, 53, "*", "Click here to roll the dice", true},
        {"PushButton4", ControlKind::PushButton, 755, 680, 50, 50, "Help",
         "Click here to show the help tags.", true},
        {"PushButton3", ControlKind::PushButton, 817, 680, 50, 50, "High",
         "Click here to show the high scores.", true},
        {"PushButton2", ControlKind::PushButton, 883, 680, 50, 50, "New", "Click here to start a new game.",
         true},
        {"PushButton1", ControlKind::PushButton, 945, 680, 50, 50, "Exit", "Click here to exit the game.",
         true},
        {"Help15", ControlKind::BevelButton, 6, 8, 215, 30, "General Help", "", false},
        {"TickField", ControlKind::TextField, 993, 20, 2, 13, "", "", true},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        plat::Control& ctl = plat::need(game.find(c.name));
        EXPECT_EQ(ctl.kind(), c.kind);
        EXPECT_EQ(ctl.left(), c.left);
        EXPECT_EQ(ctl.top(), c.top);
        EXPECT_EQ(ctl.width(), c.width);
        EXPECT_EQ(ctl.height(), c.height);
        EXPECT_EQ(ctl.visible(), c.visible);
        EXPECT_TRUE(ctl.enabled());
        EXPECT_EQ(ctl.helpTag(), c.helpTag);
        // Only buttons have captions; Dicing's "*" leaves its caption unchecked.
        if (auto* b = dynamic_cast<plat::Button*>(&ctl); b && c.caption != "*") {
            EXPECT_EQ(b->caption(), c.caption);
        }
        if (auto* w = dynamic_cast<plat::ImageWell*>(&ctl)) {
            EXPECT_EQ(w->picture(), nullptr);
        }
    }
    EXPECT_FALSE(game.get<plat::PushButton>("PushButton1").isDefault());
    // New is the default push button; Exit is not.
    EXPECT_TRUE(game.get<plat::PushButton>("PushButton2").isDefault());

    // Help1..Help6 follow rows 0..5, Help7 follows BONUS (281 against 279), and Help8..Help14
    // follow rows 9..15, each 1-2 px below the row's top.
    const int helpTops[14] = {42, 76, 110, 144, 178, 211, 281, 351, 385, 419, 453, 487, 521, 555};
    for (int i = 1; i <= 14; ++i) {
        auto& h = game.get<plat::BevelButton>("Help" + std::to_string(i));
        EXPECT_EQ(h.left(), 6);
        EXPECT_EQ(h.top(), helpTops[i - 1]) << i;
        EXPECT_EQ(h.width(), 15);
        EXPECT_EQ(h.height(), 30);
        EXPECT_FALSE(h.visible()) << i;
        EXPECT_EQ(h.caption(), "");
        EXPECT_TRUE(h.isBound("Action") && h.isBound("MouseEnter")) << i;
    }
    EXPECT_EQ(game.get<plat::NotePlayer>("NotePlayer1").instrument(), 1);
}

// Which press handler each area has: rows that score take presses; the sum
// blocks and the name row only set the cursor.
TEST_F(SheetWindowTest, ClickAreasCoverTheirRows)
{
    struct Area {
        int left, top, width, height;
        bool scores;
    };
    // Each scoring area starts 1 px above its row and is 36 px tall, so neighbours overlap by 2
    // px. Area 7 spans SUBTOTAL to TOTAL A (244..348), area 15 spans TOTAL B and TOTAL (588..658),
    // and area 16 covers the name row.
    const Area areas[16] = {
        {27, 39, 976, 36, true},    {27, 73, 976, 36, true},  {27, 107, 976, 36, true},
        {27, 141, 976, 36, true},   {27, 175, 976, 36, true}, {27, 209, 976, 36, true},
        {27, 244, 976, 104, false}, {27, 348, 976, 36, true}, {27, 382, 976, 36, true},
        {27, 416, 976, 36, true},   {27, 450, 976, 36, true}, {27, 484, 976, 36, true},
        {27, 518, 976, 36, true},   {27, 552, 976, 36, true}, {27, 588, 976, 70, false},
        {219, 19, 784, 22, false},
    };
    for (int n = 1; n <= 16; ++n) {
        const Area& a = areas[n - 1];
        auto& c = game.get<plat::Canvas>("Canvas" + std::to_string(n));
        SCOPED_TRACE(c.name());
        EXPECT_EQ(c.left(), a.left);
        EXPECT_EQ(c.top(), a.top);
        EXPECT_EQ(c.width(), a.width);
        EXPECT_EQ(c.height(), a.height);
        EXPECT_TRUE(c.visible());
        EXPECT_EQ(c.backdrop(), nullptr);
        // Only the scoring rows take presses; MouseEnter is bound on all 16 areas.
        EXPECT_EQ(c.isBound("MouseDown"), a.scores);
        EXPECT_TRUE(c.isBound("MouseEnter"));
    }
}

TEST_F(SheetWindowTest, WindowIsAFixedFullScreenBlackGameArea)
{
    EXPECT_EQ(game.className(), "Game.Game");
    EXPECT_EQ(game.title(), "Tavri 5.0");
    // The same size as resource picture 181 in FakeResources.
    EXPECT_EQ(game.width(), 1024);
    EXPECT_EQ(game.height(), 768);
    EXPECT_TRUE(game.fullScreen());
    EXPECT_EQ(game.helpTag(), "This is the game area.");
    EXPECT_TRUE(game.isVisible());
}

// Every handler in the table is bound to the event of the control it is named
// after, and nothing else is bound.
TEST_F(SheetWindowTest, EveryEventIsBoundToTheHandlerNamedAfterIt)
{
    std::set<std::string> bound;
    // Only these six events are examined.
    const char* events[] = {"GotFocus", "MouseEnter", "MouseDown", "Action", "KeyDown", "TextChange"};
    for (const plat::Control* c : game.controls())
        for (const char* e : events)
            if (c->isBound(e))
                bound.insert(c->name() + "_" + e);
    // 243 bindings across these six events.
    EXPECT_EQ(bound.size(), 243u);
    for (const auto& b : bound)
        EXPECT_TRUE(game.hasMethod(b)) << b;
}

TEST_F(SheetWindowTest, TheAccessorKeepsOneWindowThroughHideAndShow)
{
    // The global accessor must hand back the very window this fixture built.
    win::Game& again = ::Game();
    EXPECT_EQ(&again, &game);
    game.setText("EditField9", "12");
    game.setStatus("Second throw Ann");
    // Hiding must not destroy the window: the text and status set before it survive the show.
    game.hide();
    EXPECT_FALSE(game.isVisible());
    EXPECT_EQ(&::Game(), &game);
    game.show();
    EXPECT_TRUE(game.isVisible());
    EXPECT_EQ(game.text("EditField9"), "12");
    EXPECT_EQ(game.status(), "Second throw Ann");
}

TEST_F(SheetWindowTest, NamesAndCaptionsKeepTheirRawText)
{
    // An ampersand and markup, which a rich-text label could change or hide, must come back
    // unchanged.
    const std::string name = "Tom & <b>Jerry</b>";
    game.setPlayerName(1, name);
    EXPECT_EQ(game.playerName(1), name);
    auto& dicing = game.throwButton();
    dicing.setCaption("First throw " + name);
    EXPECT_EQ(dicing.caption(), "First throw " + name);
}

} // namespace
