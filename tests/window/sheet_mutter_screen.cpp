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
//
// After a box or small window (the help of a row, the high scores, About,
// the box of Donate without a browser) the screen must keep up: eight
// rounds, each step's status line and dice on the screen within 800 ms, or,
// on a busy machine, before the screen shows what was drawn 3 s after them
// (a compositor that a busy machine slows down is late with everything, not
// just with the game), under mutter, and after the help box under openbox,
// metacity and no window manager too.
#include "input_real.h"

#include "game_driver.h"
#include "game_model.h"

#include "platform/Services.h"
#include "setup/Welcome.h"
#include "sheet/Sheet.h"

#include <QElapsedTimer>
#include <QColor>
#include <QGraphicsView>
#include <QPalette>
#include <QWidget>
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

// How long the screen may show an old picture of the game before the test
// asks the screen's own clock, and how often it is looked at meanwhile.
constexpr int kKeepUpMs = 800;
constexpr int kLookEveryMs = 25;
// An old picture still on the screen once the screen shows what was drawn
// this long after the game's is lost for good: the game sends a lost frame
// again three times, the last about 2.1 s after it, and a compositor on a
// busy machine can lose the first of them too.
constexpr int kLostAfterMs = 3000;
// How long a window manager slowed down by a busy machine may take to show
// anything at all.
constexpr int kScreenBehindMs = 15000;

// A small window of the test's own in front of the game, in a corner of the
// screen the game leaves black, whose colour the test changes: the screen's
// own clock. On a busy machine the compositor itself may take a second or
// more to show what reached the X server; once the screen shows the colour
// drawn last, it has got at least that far, so whatever the game drew before
// is on the screen too unless it was lost. It changes only when a check has
// to tell a slow compositor from a lost frame, and being a window apart it
// draws nothing of the game's.
class ScreenClock {
public:
    ScreenClock()
    {
        widget_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        widget_.setAttribute(Qt::WA_ShowWithoutActivating);
        widget_.setAttribute(Qt::WA_TransparentForMouseEvents);
        widget_.setAutoFillBackground(true);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        widget_.setGeometry(QRect(screen.bottomRight() - QPoint(kSide - 1, kSide - 1), QSize(kSide, kSide)));
        paint();
        widget_.show();
        widget_.raise();
    }
    ~ScreenClock() { widget_.close(); }

    // Draws the other colour now: it reaches the X server after all the game
    // drew before.
    void tick()
    {
        lit_ = !lit_;
        paint();
    }
    // Whether `shown`, the screen from `origin` on, shows the colour drawn last.
    bool shownIn(const QImage& shown, QPoint origin) const
    {
        const QPoint at = widget_.geometry().center() - origin;
        if (!shown.rect().contains(at))
            return false;
        const QRgb p = shown.pixel(at), q = colour().rgb();
        return std::abs(qRed(p) - qRed(q)) < kChannelApart && std::abs(qGreen(p) - qGreen(q)) < kChannelApart &&
               std::abs(qBlue(p) - qBlue(q)) < kChannelApart;
    }

private:
    QColor colour() const { return lit_ ? Qt::green : Qt::magenta; }
    void paint()
    {
        QPalette palette = widget_.palette();
        palette.setColor(QPalette::Window, colour());
        widget_.setPalette(palette);
        widget_.repaint();
    }

    static constexpr int kSide = 8;
    QWidget widget_;
    bool lit_ = false;
};

// The game on the screen under a window manager of the test's own (none
// for "none"), and the screen compared with what the game drew.
class SheetOnScreen : public realinput::OnScreen {
protected:
    std::unique_ptr<realinput::WindowManager> manager;

    void startUnder(const QString& name)
    {
        ASSERT_TRUE(plat::displayAvailable());
        if (!realinput::haveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        if (name != "none") {
            ASSERT_TRUE(realinput::WindowManager::installed(name)) << name.toStdString() << " is not installed";
            manager = std::make_unique<realinput::WindowManager>(name);
            ASSERT_TRUE(manager->start()) << name.toStdString() << " did not take over the display";
        }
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

    // What changes at every step of a turn: the status line and the dice.
    std::vector<const plat::Control*> statusAndDice()
    {
        std::vector<const plat::Control*> out{&g().throwButton()};
        for (int n = 1; n <= 5; ++n)
            out.push_back(&die(n));
        return out;
    }

    // The presentation's place on the screen as the screen shows it now.
    QImage shownNow()
    {
        QGraphicsView* view = this->view();
        if (!view)
            return {};
        QWidget* viewport = view->viewport();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, origin.x(), origin.y(), viewport->width(), viewport->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // Of `controls` (all of the sheet's when empty), those whose place on the
    // screen differs from `painted`, leaving out what lies under `covered`
    // (global coordinates: a window in front).
    std::vector<std::string> differing(const QImage& painted, const QRect& covered = {},
                                       std::vector<const plat::Control*> controls = {})
    {
        return differing(painted, shownNow(), covered, std::move(controls));
    }
    // ... as `shown`, one look at the screen.
    std::vector<std::string> differing(const QImage& painted, const QImage& shown, const QRect& covered,
                                       std::vector<const plat::Control*> controls)
    {
        QGraphicsView* view = this->view();
        if (!view || painted.isNull())
            return {"the presentation"};
        if (shown.size() != painted.size())
            return {"the screen"};
        QWidget* viewport = view->viewport();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0));
        if (controls.empty())
            controls = sheetControls();
        std::vector<std::string> out;
        for (const plat::Control* c : controls) {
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

    QPoint viewportOrigin() { return view() ? view()->viewport()->mapToGlobal(QPoint(0, 0)) : QPoint(); }

    // The screen catches up with the game: every look at it, one each
    // kLookEveryMs, shows the status line and the dice as the game drew
    // them, or does within kKeepUpMs. A frame the compositor passed over
    // stays on the screen until the game draws that place again, which the
    // game, standing still, never does unless it sends lost frames again: a
    // lag is one that does not end. Past kKeepUpMs the time counts on the
    // screen's own clock, so that a compositor that is only slow is not taken
    // for one that lost a frame: the clock ticks, and whenever the screen
    // shows the tick, the test looks again and ticks once more; an old
    // picture still there when the screen shows a tick drawn kLostAfterMs
    // after the game's picture is a lost frame.
    void expectScreenKeepsUp(const std::string& after)
    {
        const QImage game = painted();
        QElapsedTimer since;
        since.start();
        std::vector<std::string> wrong;
        while (!(wrong = differing(game, {}, statusAndDice())).empty() && since.elapsed() < kKeepUpMs)
            QTest::qWait(kLookEveryMs);
        qint64 ticked = -1, shownAt = -1;
        while (!wrong.empty() && ticked < kLostAfterMs) {
            clock->tick();
            ticked = since.elapsed();
            const bool shown = realinput::waitFor(
                [&] {
                    const QImage screen = shownNow();
                    if (!clock->shownIn(screen, viewportOrigin()))
                        return false;
                    wrong = differing(game, screen, {}, statusAndDice());
                    return true;
                },
                kScreenBehindMs);
            if (!shown)
                break;
            shownAt = since.elapsed();
        }
        if (wrong.empty())
            return;
        std::string names;
        for (const auto& n : wrong)
            names += " " + n;
        if (shownAt < ticked)
            ADD_FAILURE() << "after " << after << " the screen showed nothing drawn after " << ticked
                          << " ms for " << kScreenBehindMs << " ms more, and old pictures of" << names;
        else
            ADD_FAILURE() << "after " << after << " the screen showed old pictures of" << names << " (status \""
                          << caption() << "\") for " << shownAt << " ms, when it already showed what was drawn "
                          << ticked << " ms after them";
        plat::test::saveScreenScreenshot("sheet_mutter_lagging.png");
    }

    // Each step's check: the screen in time, or at all.
    bool keepingUp = false;
    std::unique_ptr<ScreenClock> clock;
    void checkStep(const std::string& after)
    {
        if (keepingUp)
            expectScreenKeepsUp(after);
        else
            expectScreenShowsGame(after);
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
            checkStep("throw " + std::to_string(t) + " (\"" + caption() + "\")");
        }
        const Faces f = gamedriver::facesShown();
        const int k = bestRow(column, f);
        const int before = filled(kHuman);
        click(gamedriver::row(k));
        ASSERT_TRUE(realinput::waitFor([&] { return filled(kHuman) == before + 1; })) << "row " << k << " took no score";
        column.cells[k] = score(k, f);
        checkStep("the entry in row " + std::to_string(k));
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
            checkStep("a computer's step (\"" + caption() + "\")");
            if (stopAfterThrows && g().throwCounter() > stopAfterThrows)
                return;
        }
    }
};

class SheetUnderMutter : public SheetOnScreen {
protected:
    void SetUp() override { startUnder("Mutter"); }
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

// A small window or box over the game, or over the welcome window before
// the game starts, shown and closed as a player does; then eight rounds of a
// person against a computer, the screen keeping up with every step. Under
// mutter after each box; under the other window managers and none after the
// help box.
struct AfterBox {
    const char* box;
    const char* manager;
};

void PrintTo(const AfterBox& c, std::ostream* os)
{
    *os << c.box << " under " << c.manager;
}

class SheetAfterABox : public SheetOnScreen, public testing::WithParamInterface<AfterBox> {
protected:
    void SetUp() override
    {
        startUnder(GetParam().manager);
        if (IsSkipped() || HasFatalFailure())
            return;
        plat::services().messages = plat::realServices().messages;
        plat::setApplicationName("Tavri");
        h.urls->noBrowser = true;
    }

    // The help of a row: its box answered with Return; the help buttons go
    // again, as a player puts them away.
    void helpBox()
    {
        ASSERT_TRUE(click(gamedriver::helpButton()));
        ASSERT_TRUE(realinput::waitFor([] { return g().get<plat::BevelButton>("Help13").visible(); }));
        ASSERT_TRUE(realinput::withBox([] { click(g().get<plat::BevelButton>("Help13")); },
                                       [](QMessageBox&) { EXPECT_TRUE(realinput::key("Return")); }));
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(click(gamedriver::helpButton()));
        ASSERT_TRUE(realinput::waitFor([] { return !g().get<plat::BevelButton>("Help13").visible(); }));
    }

    // A small window the button brings up over `over`, closed by a key once
    // it holds the keyboard.
    void smallWindow(const plat::Window& over, const plat::Control& button, const char* className, const char* key)
    {
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(realinput::click(over, button));
        plat::Window* small = nullptr;
        ASSERT_TRUE(realinput::waitFor([&] { return (small = plat::findWindow(className)) != nullptr; }));
        ASSERT_TRUE(realinput::waitPlaced(small->widget(), true));
        ASSERT_TRUE(realinput::key(key));
        ASSERT_TRUE(realinput::waitFor([&] { return plat::findWindow(className) == nullptr; }));
    }

    // Donate, with no browser to open the page: a box says so.
    void donate()
    {
        win::Welcome& w = ::Welcome();
        ASSERT_TRUE(realinput::withBox([&] { realinput::click(w, w.get<plat::PushButton>("PushButton7")); },
                                       [](QMessageBox&) { EXPECT_TRUE(realinput::key("Return")); }));
    }
};

TEST_P(SheetAfterABox, TheScreenKeepsUpWithEveryStep)
{
    const std::string box = GetParam().box;
    if (box == "about")
        smallWindow(::Welcome(), ::Welcome().get<plat::PushButton>("PushButton6"), "AboutWindow.AboutWindow", "x");
    else if (box == "donate")
        donate();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(startAgainstComputer());
    if (box == "help")
        helpBox();
    else if (box == "highscores")
        smallWindow(g(), gamedriver::highButton(), "Highscore.Highscore", "space");
    ASSERT_FALSE(HasFatalFailure());
    // Each presentation keeps its picture on its own X window, the one the
    // window manager composes: a box over it leaves no X window inside it.
    for (const plat::Window* w : plat::windows()) {
        if (const auto* v = qobject_cast<const QGraphicsView*>(w->screenWidget())) {
            EXPECT_EQ(v->viewport()->internalWinId(), 0u)
                << w->className() << "'s picture lies on an X window of its own";
        }
    }
    expectScreenShowsGame("the " + box + " box");

    clock = std::make_unique<ScreenClock>();
    ASSERT_TRUE(realinput::waitFor([&] { return clock->shownIn(shownNow(), viewportOrigin()); }, kScreenBehindMs))
        << "the screen's clock did not come up in front of the game";
    ASSERT_TRUE(differing(painted(), {}, statusAndDice()).empty()) << "the screen's clock covers the game";
    keepingUp = true;
    Column mine;
    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        humanTurn(mine, round % 3 + 1);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(currentPlayer(), kComputer);
        computerTurn();
        ASSERT_FALSE(HasFatalFailure());
    }
    clock.reset();
    realinput::screenSettled();
    EXPECT_FALSE(plat::test::saveScreenScreenshot("sheet_after_" + box + "_" +
                                                  QString(GetParam().manager).toLower().toStdString() + ".png")
                     .empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, SheetAfterABox,
                         testing::Values(AfterBox{"help", "Mutter"}, AfterBox{"highscores", "Mutter"},
                                         AfterBox{"about", "Mutter"}, AfterBox{"donate", "Mutter"},
                                         AfterBox{"help", "Openbox"}, AfterBox{"help", "Metacity"},
                                         AfterBox{"help", "none"}),
                         [](const testing::TestParamInfo<AfterBox>& info) {
                             return std::string(info.param.box) + "_" + info.param.manager;
                         });

} // namespace
