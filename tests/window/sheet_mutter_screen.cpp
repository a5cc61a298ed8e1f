// The score sheet as GNOME's window manager (mutter, a compositing one) puts
// it on the screen: a person against a computer player, the person's clicks
// real pointer input, the computer's turns on the window's own timers (the
// test moves the clock on). After each step (a throw, an entry, a computer's
// step, New, the end of the game) the test reads the screen itself and
// compares each control's place there with what the presentation paints of
// that control now, in this process: the same drawing, so a control whose
// place on the screen differs shows something the game no longer holds. The
// game stands still between steps, so each check waits for the screen to
// settle instead of for a time. Screenshots go to $TAVRI_SCREENSHOTS.
#include "input_real.h"

#include "game_driver.h"
#include "game_model.h"

#include "sheet/Sheet.h"

#include <QGraphicsView>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace gamemodel;
using gamedriver::caption;
using gamedriver::currentPlayer;
using gamedriver::die;
using gamedriver::filled;

namespace {

constexpr int kHuman = 1, kComputer = 2;

// A channel this far apart is a different drawing, not a rounding.
constexpr int kChannelApart = 64;
// More such pixels than this in a control's place: it shows something else.
// A stale digit or word differs in hundreds.
constexpr int kPixelsApart = 12;

int pixelsApart(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > kChannelApart || std::abs(qGreen(p) - qGreen(q)) > kChannelApart ||
                 std::abs(qBlue(p) - qBlue(q)) > kChannelApart;
        }
    return n;
}

class SheetUnderMutter : public realinput::OnScreen {
protected:
    std::unique_ptr<realinput::WindowManager> manager;

    void SetUp() override
    {
        ASSERT_TRUE(plat::displayAvailable());
        if (!realinput::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(realinput::WindowManager::installed("Mutter")) << "mutter is not installed";
        manager = std::make_unique<realinput::WindowManager>("Mutter");
        ASSERT_TRUE(manager->start()) << "mutter did not take over the display";
        OnScreen::SetUp();
    }

    // The controls that show the game: the status line, the dice, both
    // players' names and every cell of their columns.
    std::vector<const plat::Control*> sheetControls()
    {
        std::vector<const plat::Control*> out{&g().throwButton()};
        for (int n = 1; n <= 5; ++n)
            out.push_back(&die(n));
        for (int p : {kHuman, kComputer}) {
            out.push_back(&g().get<plat::TextField>("Player" + std::to_string(p)));
            for (int row = 0; row <= sheet::kTotalRow; ++row)
                out.push_back(&g().get<plat::TextField>(sheet::cellName(row, p)));
        }
        return out;
    }

    QGraphicsView* view() { return qobject_cast<QGraphicsView*>(g().screenWidget()); }

    // What the presentation paints now.
    QImage painted()
    {
        QGraphicsView* v = view();
        return v ? v->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    }

    // The controls whose place on the screen differs from `painted`,
    // leaving out what lies under `covered` (global coordinates: a window in
    // front).
    std::vector<std::string> differing(const QImage& painted, const QRect& covered = {})
    {
        QGraphicsView* view = this->view();
        if (!view || painted.isNull())
            return {"the presentation"};
        QWidget* viewport = view->viewport();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
        const QImage shown = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        if (shown.size() != painted.size())
            return {"the screen"};
        std::vector<std::string> out;
        for (const plat::Control* c : sheetControls()) {
            // Inside the control's edges, which the scaling blends with its
            // neighbours'.
            const QRect r = view->mapFromScene(QRectF(c->left(), c->top(), c->width(), c->height()))
                                .boundingRect()
                                .adjusted(2, 2, -2, -2) &
                            viewport->rect();
            if (r.isEmpty() || covered.intersects(r.translated(origin)))
                continue;
            if (pixelsApart(painted, shown, r) > kPixelsApart)
                out.push_back(c->name());
        }
        return out;
    }

    // Waits for the screen to show what the game holds. The game stands
    // still meanwhile, so what is still wrong after a long wait is lost. Its
    // picture is read once: the wait only looks at the screen, as a player
    // does.
    void expectScreenShowsGame(const std::string& after, const QRect& covered = {})
    {
        const QImage game = painted();
        std::vector<std::string> wrong;
        const bool shows = realinput::waitFor([&] { return (wrong = differing(game, covered)).empty(); }, 15000);
        if (shows)
            return;
        std::string names;
        for (const auto& n : wrong)
            names += " " + n;
        ADD_FAILURE() << "after " << after << " the screen shows old pictures of" << names << " (status \""
                      << caption() << "\")";
        plat::test::saveScreenScreenshot("sheet_mutter_stale.png");
    }

    bool diceLanded()
    {
        for (int n = 1; n <= 5; ++n)
            if (!gamedriver::picture(n) || g().get<plat::Timer>("TimerX" + std::to_string(n)).armed())
                return false;
        return true;
    }

    // The person's turn: throws (each checked on the screen once the dice
    // have landed; the computer's turns hold dice), then the entry in the
    // row worth most.
    void humanTurn(Column& column, int throws)
    {
        ASSERT_EQ(caption(), "First throw Player1");
        for (int t = 1; t <= throws; ++t) {
            click(g().throwButton());
            ASSERT_TRUE(realinput::waitFor([&] { return g().throwCounter() == t + 1; }))
                << "the throw button did not throw";
            for (int i = 0; i < 20 && !diceLanded(); ++i)
                step();
            ASSERT_TRUE(diceLanded());
            expectScreenShowsGame("throw " + std::to_string(t) + " (\"" + caption() + "\")");
        }
        const Faces f = gamedriver::facesShown();
        const int k = bestRow(column, f);
        const int before = filled(kHuman);
        click(gamedriver::row(k));
        ASSERT_TRUE(realinput::waitFor([&] { return filled(kHuman) == before + 1; })) << "row " << k << " took no score";
        column.cells[k] = score(k, f);
        expectScreenShowsGame("the entry in row " + std::to_string(k));
    }

    // The computer's turn a clock step at a time, the screen checked
    // whenever the status line, the throw count, the holds or the entries
    // changed. Stops early once `stopAfterThrows` throws are made.
    void computerTurn(int stopAfterThrows = 0)
    {
        std::string seen;
        for (int i = 0; i < 400 && currentPlayer() == kComputer && !gamedriver::ended(); ++i) {
            step();
            const std::string now = caption() + "|" + std::to_string(g().throwCounter()) + "|" +
                                    gamedriver::holds() + "|" + std::to_string(filled(kComputer));
            // The end brings the high scores up in front: checked apart.
            if (now == seen || gamedriver::ended())
                continue;
            seen = now;
            expectScreenShowsGame("a computer's step (\"" + caption() + "\")");
            if (stopAfterThrows && g().throwCounter() > stopAfterThrows)
                return;
        }
    }
};

TEST_F(SheetUnderMutter, TheScreenShowsWhatTheGameHoldsAfterEveryStep)
{
    ASSERT_TRUE(startAgainstComputer());
    expectScreenShowsGame("Start");

    // A first round cut short by New in the computer's turn: the person's
    // score and the totals go back to nothing and 0.
    Column first;
    humanTurn(first, 1);
    ASSERT_FALSE(HasFailure());
    computerTurn(2);
    click(gamedriver::newButton());
    ASSERT_TRUE(realinput::waitFor([&] { return filled(kHuman) == 0 && caption() == "First throw Player1"; }))
        << "New did not start over: " << caption();
    ASSERT_EQ(g().text(sheet::cellName(sheet::kTotalRow, kHuman)), "0");
    expectScreenShowsGame("New in the computer's turn");
    EXPECT_TRUE(plat::test::saveScreenScreenshot("sheet_mutter_new_in_computer_turn.png").size());

    // A whole game.
    Column mine;
    for (int round = 1; round <= kCategories; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        humanTurn(mine, round % 3 + 1);
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(currentPlayer(), kComputer);
        computerTurn();
        ASSERT_FALSE(HasFailure());
        if (round == 7) {
            EXPECT_TRUE(plat::test::saveScreenScreenshot("sheet_mutter_middle.png").size());
        }
    }
    ASSERT_TRUE(gamedriver::ended()) << caption();
    ASSERT_EQ(caption(), "End of Game!");
    EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalRow, kHuman)), std::to_string(mine.total()));

    // The high scores come up in front: the sheet around them is checked,
    // then, once a key has closed them, all of it.
    plat::Window* high = nullptr;
    ASSERT_TRUE(realinput::waitFor([&] { return (high = plat::findWindow("Highscore.Highscore")) && high->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(high->screenWidget()));
    const QRect front = high->screenWidget()->frameGeometry().adjusted(-16, -16, 16, 16);
    expectScreenShowsGame("the end of the game (around the high scores)", front);
    EXPECT_TRUE(plat::test::saveScreenScreenshot("sheet_mutter_end.png").size());
    realinput::click(*high, high->get<plat::TextField>("High1"));
    realinput::key("Return");
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; }));
    expectScreenShowsGame("the end of the game");

    // New after the end: every total back to 0 on the screen too.
    click(gamedriver::newButton());
    ASSERT_TRUE(realinput::waitFor([&] { return filled(kHuman) == 0 && caption() == "First throw Player1"; }));
    expectScreenShowsGame("New after the end");
    EXPECT_TRUE(plat::test::saveScreenScreenshot("sheet_mutter_new_after_end.png").size());
    EXPECT_TRUE(h.messages->shown.empty());
}

} // namespace
