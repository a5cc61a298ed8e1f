// The high-score window on a real display: a whole game played through the
// scorers ends in it, and keys and clicks behave as a user meets them.
#include "game_driver.h"
#include "input_real.h"

#include "app/Media.h"
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <array>
#include <string>

namespace {

constexpr const char* kClassName = "Highscore.Highscore";

// The thirteen scorers in row order.
const std::array<void (win::Game::*)(), 13> kScorers = {
    &win::Game::EntryOne,  &win::Game::EntryTwo,    &win::Game::EntryThree, &win::Game::EntryFour,
    &win::Game::EntryFive, &win::Game::EntrySix,    &win::Game::ThreeEach,  &win::Game::FourEach,
    &win::Game::FullHouse, &win::Game::SmallStreet, &win::Game::Street,     &win::Game::Tavri,
    &win::Game::Chance};

// Puts five faces on the dice and notes the open rows, as a finished throw
// leaves them.
void throwFaces(win::Game& g, const gamedriver::Faces& faces)
{
    g.Brain();
    gamedriver::showDice(faces);
}

TEST(HighscoreOnScreen, AGamePlayedToTheEndShowsTheNewTable)
{
    // The file holds ten rows: five named scores, then five "0 " rows with no name.
    plat::test::Harness h;
    h.files->files[highscores::filePath()] =
        "260 Mira\r240 Jon\r205 Ada\r180 Lee\r150 Sam\r0 \r0 \r0 \r0 \r0 \r";

    win::Game& g = ::Game();
    gamedriver::setKinds("HH");
    g.setPlayerName(1, "Ann");
    g.setPlayerName(2, "Bob");
    g.setPlayerCountText("2");
    g.ResetValues();
    g.show();

    // Ann throws what fits each row; Bob always throws 1 2 3 3 5.
    const std::array<gamedriver::Faces, 13> annThrows = {{{1, 1, 1, 2, 3},
                                                          {2, 2, 2, 5, 6},
                                                          {3, 3, 3, 1, 1},
                                                          {4, 4, 4, 2, 2},
                                                          {5, 5, 5, 1, 2},
                                                          {6, 6, 6, 1, 1},
                                                          {6, 6, 6, 5, 4},
                                                          {5, 5, 5, 5, 2},
                                                          {3, 3, 2, 2, 2},
                                                          {1, 2, 3, 4, 6},
                                                          {2, 3, 4, 5, 6},
                                                          {4, 4, 4, 4, 4},
                                                          {6, 6, 5, 5, 4}}};
    // Each round scores row k for Ann and then for Bob, so 13 rounds make 26 scorings and fill
    // both columns; the last of them ends the game.
    for (int k = 0; k < 13; ++k) {
        throwFaces(g, annThrows[k]);
        (g.*kScorers[k])();
        throwFaces(g, {1, 2, 3, 3, 5});
        (g.*kScorers[k])();
    }
    // The table's values are read only once the window is both found and visible, because it opens
    // at the end of the game.
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) && ::Highscore().isVisible(); }))
        << "the high scores did not come up at the end";

    EXPECT_EQ(g.status(), "End of Game!");
    win::Highscore& w = ::Highscore();
    // Ann's total is read from the sheet instead of fixed in the test, so the ranking checks
    // follow whatever the scorers summed.
    const std::string annTotal = g.text(sheet::cellName(sheet::kTotalRow, 1));
    // Ann in first place with Mira second means Ann's total beat Mira's 260.
    EXPECT_EQ(w.text("High1"), "Ann");
    EXPECT_EQ(w.text("Score1"), annTotal);
    EXPECT_EQ(w.text("High2"), "Mira");
    // The file must start with Ann's row. For a total of "300", the first 3 + 5 = 8 characters
    // must be "300 Ann\r", where the 5 counts the space, the three letters and the "\r".
    EXPECT_EQ(h.files->files[highscores::filePath()].substr(0, annTotal.size() + 5), annTotal + " Ann\r");

    // Shown and settled again before the screenshot, so the grab has the window drawn.
    w.show();
    realinput::settle();
    EXPECT_NE(plat::test::saveScreenshot(w, "highscores_after_game.png"), "");
}

TEST(HighscoreOnScreen, AClickIntoTheTableEditsNothingAndTheNextKeyClosesIt)
{
    plat::test::Harness h;
    // The window is opened directly and filled by hand, with no file behind it.
    win::Highscore& w = ::Highscore();
    w.setText("Score2", "190");
    w.setText("High2", "Ann");
    w.show();
    // Made active so that the clicks and the key below reach it with keyboard focus.
    QApplication::setActiveWindow(w.widget());
    realinput::settle();

    // Each click into a table cell must send the focus back to the tick field, which is why the
    // texts below are still unchanged.
    for (const char* field : {"Score2", "High2", "Number2"}) {
        QTest::mouseClick(w.get<plat::TextField>(field).widget(), Qt::LeftButton);
        EXPECT_TRUE(realinput::waitFor([&] { return w.get<plat::TextField>("TickField2").hasFocus(); }))
            << "the click into " << field << " left the focus elsewhere";
    }
    EXPECT_EQ(w.text("Score2"), "190");
    EXPECT_EQ(w.text("High2"), "Ann");
    // The key goes to whichever widget now holds the focus, as a real key press would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) == nullptr; }))
        << "the key did not close the window";
    // Closing the window must not write the high-score file.
    EXPECT_EQ(h.files->writes, 0);
}

TEST(HighscoreOnScreen, AnyKeyClosesItAsItOpens)
{
    plat::test::Harness h;
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_Tab, Qt::Key_A}) {
        // The window from the last pass has closed, so each pass gets a freshly opened window.
        win::Highscore& w = ::Highscore();
        QApplication::setActiveWindow(w.widget());
        EXPECT_TRUE(realinput::waitFor([&] { return w.get<plat::TextField>("TickField2").hasFocus(); }))
            << "key " << key << ": the window opened without the focus on its tick field";
        // If nothing holds the focus, the key goes to the window itself, so keyClick always has a
        // target.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w.widget();
        QTest::keyClick(target, Qt::Key(key));
        EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) == nullptr; }))
            << "key " << key << " did not close the window";
        EXPECT_TRUE(h.messages->shown.empty()) << key; // never the question of Clear
    }
}

} // namespace
