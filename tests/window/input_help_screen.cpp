// The game window's help on a real display: Help pressed with the real
// pointer shows the fifteen help buttons beside their rows; a help button
// clicked shows its text; a row clicked after a throw takes the score.
#include "input_real.h"

#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

// Each help button and the label of the row it stands beside.
struct Beside {
    int help;
    int row;
};

const Beside kBeside[] = {
    {1, 0}, {2, 1},  {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, sheet::kBonusRow},
    {8, 9}, {9, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15},
};

class HelpOnScreen : public realinput::OnScreen {};

TEST_F(HelpOnScreen, HelpButtonsShownBesideTheirRows)
{
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton2")));
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());
    win::Game& g = ::Game();

    ASSERT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton4")));
    ASSERT_TRUE(realinput::waitFor([&] { return g.get<plat::BevelButton>("Help1").visible(); }));
    for (int n = 1; n <= 15; ++n)
        EXPECT_TRUE(g.get<plat::BevelButton>("Help" + std::to_string(n)).widget()->isVisible()) << n;

    // Each stands at the left edge, level with its row's label.
    for (const Beside& b : kBeside) {
        const auto& help = g.get<plat::BevelButton>("Help" + std::to_string(b.help));
        const auto& label = g.get<plat::TextField>(sheet::fieldName(sheet::labelNumber(b.row)));
        EXPECT_LT(help.left() + help.width(), label.left() + 2) << b.help;
        EXPECT_LE(std::abs((help.top() + help.height() / 2) - (label.top() + label.height() / 2)), 4)
            << b.help;
    }
    const QImage shot = g.widget()->grab().toImage();
    const auto& help7 = g.get<plat::BevelButton>("Help7");
    EXPECT_NE(shot.pixelColor(help7.left() + help7.width() / 2, help7.top() + 3), QColor(Qt::black));
    EXPECT_FALSE(plat::test::saveScreenshot(g, "input_help_buttons.png").empty());

    // The TAVRI help, by a real click.
    ASSERT_TRUE(realinput::click(g, g.get<plat::BevelButton>("Help13")));
    ASSERT_TRUE(realinput::waitFor([&] { return !h.messages->shown.empty(); }));
    EXPECT_EQ(h.messages->shown.back().text,
              "TAVRI: Five dice of the same kind.\r\rExample: 5 5 5 5 5 will result to 50 points in TAVRI.");

    // A throw, then a click on the player's 3 OF A KIND cell scores the row.
    h.random->script = {4, 4, 4, 1, 2};
    ASSERT_TRUE(realinput::click(g, g.throwButton()));
    h.advance(500);
    realinput::settle();
    ASSERT_TRUE(realinput::click(g, g.get<plat::TextField>(sheet::categoryCell(7, 2))));
    ASSERT_TRUE(realinput::waitFor([&] { return g.text(sheet::categoryCell(7, 1)) == "15"; }));
    EXPECT_EQ(g.text(sheet::categoryCell(7, 2)), "");
    EXPECT_EQ(g.currentPlayer(), 2);
    EXPECT_FALSE(plat::test::saveScreenshot(g, "input_after_row_click.png").empty());
}

} // namespace
