// Real input on the game window: presses over the sheet land on the row's
// click area, the sheet never keeps the focus, and the focus sink does not
// gather typed keys.
#include "platform/TestServices.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class SheetInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        game.show();
        view = qobject_cast<QGraphicsView*>(game.screenWidget());
        ASSERT_NE(view, nullptr) << "the game window is shown full screen";
        QApplication::processEvents();
    }

    // Every press on any control is recorded by name instead of acting.
    void recordPresses()
    {
        for (plat::Control* c : game.controls())
            c->bind("MouseDown", [this, name = c->name()](const plat::EventArgs&) {
                pressed.push_back(name);
                return false;
            });
    }

    // A real mouse press at a point of the window, as the screen shows it.
    void pressAt(int x, int y)
    {
        const QPoint at = view->mapFromScene(QPointF(x + 0.5, y + 0.5));
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    void pressCentreOf(const std::string& control)
    {
        const plat::Control& c = plat::need(game.find(control));
        pressAt(c.left() + c.width() / 2, c.top() + c.height() / 2);
    }

    plat::test::Harness harness;
    win::Game& game = ::Game();
    QGraphicsView* view = nullptr;
    std::vector<std::string> pressed;
};

// The click area over row r (0..16, 17 = TOTAL).
std::string areaOver(int row)
{
    if (row <= 5)
        return "Canvas" + std::to_string(row + 1);
    if (row <= 8)
        return "Canvas7";
    if (row <= 15)
        return "Canvas" + std::to_string(row - 1);
    return "Canvas15";
}

TEST_F(SheetInputTest, PressOnAnyFieldOfARowReachesTheRowsArea)
{
    recordPresses();
    for (int row = 0; row <= sheet::kTotalRow; ++row) {
        for (int p = 0; p <= sheet::kPlayers; ++p) {
            const std::string field =
                p == 0 ? sheet::fieldName(sheet::labelNumber(row)) : sheet::cellName(row, p);
            pressed.clear();
            pressCentreOf(field);
            EXPECT_EQ(pressed, std::vector<std::string>{areaOver(row)}) << field;
        }
    }
}

TEST_F(SheetInputTest, PressOnTheNameRowReachesItsArea)
{
    recordPresses();
    for (int p = 1; p <= 5; ++p) {
        pressed.clear();
        pressCentreOf(sheet::control::playerName(p));
        EXPECT_EQ(pressed, std::vector<std::string>{"Canvas16"}) << p;
    }
}

// Borders and the one-pixel gaps between rows included: from the top of
// "1's" to the bottom of TOTAL no press ever lands on a field.
TEST_F(SheetInputTest, NoPressOverTheSheetReachesAField)
{
    recordPresses();
    for (int y = 41; y <= 655; ++y) {
        for (int x : {28, 221, 500, 994}) {
            pressed.clear();
            pressAt(x, y);
            ASSERT_EQ(pressed.size(), 1u) << x << "," << y;
            EXPECT_EQ(pressed[0].rfind("Canvas", 0), 0u) << x << "," << y << " reached " << pressed[0];
        }
    }
}

// A press takes the focus to the area (or the window), never into the sheet.
TEST_F(SheetInputTest, PressOnARowPutsNoCaretInTheSheet)
{
    game.setKind(sheet::PlayerKind::Computer); // the row's handler then scores nothing
    for (int row : {0, 7, 9, 17}) {
        pressCentreOf(sheet::cellName(row, 3));
        for (const plat::Control* c : game.controls()) {
            const std::string& n = c->name();
            if (n.rfind("EditField", 0) == 0 || n.rfind("Player", 0) == 0) {
                EXPECT_FALSE(c->hasFocus()) << n;
            }
        }
    }
    for (int p = 1; p <= 6; ++p)
        EXPECT_EQ(game.text(sheet::cellName(9, p)), "") << p;
}

TEST_F(SheetInputTest, NoSheetFieldKeepsTheFocus)
{
    auto& tick = game.focusSink();
    std::vector<std::string> fields;
    for (int row = 0; row <= sheet::kTotalRow; ++row)
        for (int p = 0; p <= sheet::kPlayers; ++p)
            fields.push_back(p == 0 ? sheet::fieldName(sheet::labelNumber(row)) : sheet::cellName(row, p));
    for (int p = 1; p <= sheet::kPlayers; ++p)
        fields.push_back(sheet::control::playerName(p));
    ASSERT_EQ(fields.size(), 132u);
    for (const auto& name : fields) {
        game.get<plat::TextField>(name).setFocus();
        QApplication::processEvents();
        EXPECT_TRUE(tick.hasFocus()) << name;
    }
}

TEST_F(SheetInputTest, FocusSinkDoesNotGatherTypedKeys)
{
    auto& tick = game.focusSink();
    auto* edit = qobject_cast<QLineEdit*>(tick.widget());
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "a long line of keys typed while nobody looks");
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_LE(tick.text().size(), 1u);
    EXPECT_EQ(game.playerName(1), "");
}

} // namespace
