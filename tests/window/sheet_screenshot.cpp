// The game window on a real display: the empty sheet of a three-player game
// as Start leaves it, checked by the colours where each part must stand, and
// saved for a look.
#include "input_real.h"

#include "app/Media.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>

namespace {

// What the welcome window's Start leaves: names, player count, a new game.
win::Game& startThreePlayers()
{
    win::Game& g = ::Game();
    // Six name fields as the welcome window hands them, three filled; the ampersand and the tags
    // are kept so the checks below can see that names are stored exactly as typed.
    g.takeStart({"Tom & Jerry", "Ann", "<b>Bo</b>", "", "", ""}, "3");
    g.show();
    g.ResetValues();
    return g;
}

// The colour inside a control's border, in window coordinates.
QColor inside(const QImage& shot, const plat::Control& c)
{
    // The four pixels in from the top-left corner clear the border; a control at (100, 200) is
    // sampled at (104, 204).
    return shot.pixelColor(c.left() + 4, c.top() + 4);
}

TEST(SheetOnScreen, EmptySheetOfThreePlayers)
{
    // Without a display the test fails rather than being skipped.
    ASSERT_TRUE(plat::displayAvailable());
    plat::test::Harness h;
    win::Game& g = startThreePlayers();
    // The grab below is taken only once the window is shown, so the sampled pixels have been
    // painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.screenWidget()));
    realinput::settle();

    EXPECT_EQ(g.status(), "First throw Tom & Jerry");
    EXPECT_EQ(g.playerName(1), "Tom & Jerry");
    EXPECT_EQ(g.playerName(3), "<b>Bo</b>");
    // With three players, column 3 of the total row reads 0 and column 4 is left empty.
    EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 3)), "0");
    EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 4)), "");

    const QImage shot = g.widget()->grab().toImage();
    // The fixed points sampled below, such as (10, 400) and (320, 700), hold only at this size.
    ASSERT_EQ(shot.size(), QSize(1024, 768));
    auto at = [&](const std::string& name) { return inside(shot, plat::need(g.find(name))); };
    EXPECT_EQ(at("EditField8"), QColor(0xff, 0xd6, 0x00)) << "label of 1's";
    EXPECT_EQ(at("EditField9"), QColor(0x00, 0xe8, 0x0b)) << "1's, player 1";
    EXPECT_EQ(at("EditField10"), QColor(0x04, 0xc4, 0x04)) << "1's, player 2";
    EXPECT_EQ(at("EditField51"), QColor(0xff, 0x51, 0x06)) << "SUBTOTAL, player 1";
    // The sixth player's column is coloured even though only three play.
    EXPECT_EQ(at("EditField132"), QColor(0xcf, 0x00, 0x02)) << "TOTAL, player 6";
    EXPECT_EQ(shot.pixelColor(10, 400), QColor(Qt::black)) << "the window's background";
    EXPECT_EQ(shot.pixelColor(320, 700), QColor(Qt::black)) << "the empty dice";
    EXPECT_NE(inside(shot, g.throwButton()), QColor(Qt::black)) << "the throw button";
    EXPECT_NE(at(sheet::control::kExit), QColor(Qt::black)) << "Exit";

    EXPECT_FALSE(plat::test::saveScreenshot(g, "sheet_three_players.png").empty());
}

TEST(SheetOnScreen, DiceAndHelpButtonsInPlace)
{
    ASSERT_TRUE(plat::displayAvailable());
    plat::test::Harness h;
    plat::services().resources = plat::builtInResourceFile();
    win::Game& g = startThreePlayers();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.screenWidget()));
    // Dice 1 to 3 get diceup(n + 2) and dice 4 and 5 get dicedown(n + 1): n = 1 gives diceup(3), n
    // = 3 gives diceup(5), n = 4 gives dicedown(5) and n = 5 gives dicedown(6).
    for (int n = 1; n <= 5; ++n) {
        g.get<plat::ImageWell>("Dice" + std::to_string(n))
            .setPicture(n <= 3 ? media::diceup(n + 2) : media::dicedown(n + 1));
        g.get<plat::Button>("Help" + std::to_string(n)).setVisible(true);
    }
    // The remaining help buttons are shown too, fifteen in all.
    for (int n = 6; n <= 15; ++n)
        g.get<plat::Button>("Help" + std::to_string(n)).setVisible(true);
    g.setText(sheet::categoryCell(13, 1), "23");
    g.setText(sheet::categoryCell(7, 2), "0");
    realinput::settle();

    const QImage shot = g.widget()->grab().toImage();
    for (int n = 1; n <= 5; ++n) {
        const auto& die = g.get<plat::ImageWell>("Dice" + std::to_string(n));
        // Each die's centre pixel must differ from the black of an empty die, so a picture was
        // drawn in that well.
        EXPECT_NE(shot.pixelColor(die.left() + die.width() / 2, die.top() + die.height() / 2),
                  QColor(Qt::black))
            << "die " << n;
    }
    EXPECT_FALSE(plat::test::saveScreenshot(g, "sheet_dice_and_help.png").empty());
}

} // namespace
