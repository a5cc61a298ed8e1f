// A person against a computer player on a real display: the person's
// clicks are real pointer input through xdotool, the computer's turns run on
// the game window's own timers (the test moves the clock on in small steps
// and looks at the window after each). The computer's holds must show
// red on the screen before its next throw, its scores land in its own
// column, and the turn comes back to the person. A screenshot of a computer
// turn with held dice goes to $TAVRI_SCREENSHOTS.
#include "input_real.h"

#include "game_driver.h"
#include "game_model.h"

#include "sheet/Sheet.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <array>

using namespace gamemodel;
using gamedriver::caption;
using gamedriver::currentPlayer;
using gamedriver::die;
using gamedriver::filled;

namespace {

constexpr int kHuman = 1, kComputer = 2;

class HumanAgainstComputer : public realinput::OnScreen {
protected:
    // Most of the die's square on the screen is red: a held die.
    bool redOnScreen(int n)
    {
        const QPoint centre = realinput::onScreen(g(), die(n));
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, centre.x() - 15, centre.y() - 15, 30, 30)
                                .toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        return red > shot.width() * shot.height() / 2;
    }

    // The person's turn: up to three throws, the dice of the face seen most
    // held between them, then a click on the row worth most.
    void humanTurn(Column& column, int throws)
    {
        ASSERT_EQ(caption(), "First throw Player1");
        for (int t = 1; t <= throws; ++t) {
            click(g().throwButton());
            ASSERT_TRUE(realinput::waitFor([&] { return g().throwCounter() == t + 1; }))
                << "the throw button did not throw";
            for (int i = 0; i < 5; ++i)
                step();
            if (t == throws)
                break;
            const Faces f = gamedriver::facesShown();
            const std::array<bool, 5> held = gamedriver::heldShown();
            for (int n : togglesToKeepMostSeen(f, held)) {
                click(die(n));
                ASSERT_TRUE(realinput::waitFor([&] {
                    return gamedriver::picture(n) !=
                           (held[n - 1] ? media::dicedown(f[n - 1]) : media::diceup(f[n - 1]));
                }));
            }
        }
        const Faces f = gamedriver::facesShown();
        const int k = bestRow(column, f);
        const int before = filled(kHuman);
        click(gamedriver::row(k));
        ASSERT_TRUE(realinput::waitFor([&] { return filled(kHuman) == before + 1; }))
            << "row " << k << " took no score";
        column.cells[k] = score(k, f);
    }

    // The computer's turn, watched a step at a time: returns how many of its
    // throws came after holds.
    int computerTurn(bool& screenshotTaken)
    {
        const int before = filled(kComputer);
        const int theirs = filled(kHuman);
        std::array<bool, 5> heldBefore{};
        int counter = g().throwCounter();
        int throwsAfterHolds = 0;
        for (int i = 0; i < 400 && currentPlayer() == kComputer; ++i) {
            step();
            const int now = g().throwCounter();
            if (now != counter && now != 1) {
                // A throw: the dice held for it stay put, red, and were red before.
                int kept = 0;
                for (int n = 1; n <= 5; ++n) {
                    if (!gamedriver::picture(n))
                        continue;
                    ++kept;
                    EXPECT_TRUE(heldBefore[n - 1]) << "die " << n << " stayed without being held";
                    EXPECT_EQ(gamedriver::picture(n), media::dicedown(g().face(n))) << "die " << n;
                }
                throwsAfterHolds += kept > 0;
            }
            counter = now;
            const std::array<bool, 5> held = gamedriver::heldShown();
            for (int n = 1; n <= 5; ++n) {
                if (held[n - 1] && !heldBefore[n - 1]) {
                    EXPECT_TRUE(realinput::waitFor([&] { return redOnScreen(n); }, 2000))
                        << "die " << n << " is held but not red on the screen";
                }
            }
            heldBefore = held;
            if (!screenshotTaken && std::count(heldBefore.begin(), heldBefore.end(), true) > 0) {
                screenshotTaken = true;
                EXPECT_FALSE(plat::test::saveScreenshot(g(), "game_computer_holds.png").empty());
            }
        }
        EXPECT_EQ(currentPlayer(), kHuman) << "the turn did not come back: " << caption();
        EXPECT_EQ(filled(kComputer), before + 1) << "the computer's score is not in its column";
        EXPECT_EQ(filled(kHuman), theirs) << "the computer wrote into the person's column";
        EXPECT_EQ(caption(), "First throw Player1");
        EXPECT_EQ(g().kind(), sheet::PlayerKind::Human);
        // A step armed while the computer was current finds the person and
        // does nothing.
        for (int i = 0; i < 10; ++i)
            step();
        EXPECT_EQ(h.clock->pending(), 0u) << "the person's turn waits for the person";
        EXPECT_EQ(caption(), "First throw Player1");
        EXPECT_EQ(g().throwCounter(), 1);
        return throwsAfterHolds;
    }
};

TEST_F(HumanAgainstComputer, TheComputerHoldsInRedScoresInItsColumnAndHandsBack)
{
    ASSERT_TRUE(startAgainstComputer());

    // At least two rounds, and on until the computer has thrown after holds.
    Column mine;
    bool screenshotTaken = false;
    int throwsAfterHolds = 0;
    for (int round = 1; round <= kCategories && (round <= 2 || throwsAfterHolds == 0); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        humanTurn(mine, round % 2 ? 3 : 2);
        if (HasFailure())
            return;
        ASSERT_EQ(currentPlayer(), kComputer);
        throwsAfterHolds += computerTurn(screenshotTaken);
        if (HasFailure())
            return;
    }
    EXPECT_GT(throwsAfterHolds, 0) << "the computer never held dice";
    EXPECT_TRUE(screenshotTaken);
    EXPECT_TRUE(h.messages->shown.empty());
}

} // namespace
