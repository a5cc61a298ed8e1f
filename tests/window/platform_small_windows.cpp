// The small windows under the window managers players run (openbox,
// metacity, GNOME's mutter) and under none: the high-score window, the About
// window and a message box offer a title bar with a close box, a move and
// nothing else; a minimise request leaves them and the full-screen window
// behind them on the screen; and after a box over the high scores or the
// About window, however it is answered, a key closes them without reaching
// the table.
#include "input_real.h"

#include "app/AboutWindow.h"
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "highscores/TopTen.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <map>

namespace {

constexpr const char* kNone = "none";

using realinput::idOf;

// What the window manager lets be done with the window.
QStringList allowedActions(const QWidget* top)
{
    const QString line = realinput::xprop(idOf(top), "_NET_WM_ALLOWED_ACTIONS");
    const int at = line.indexOf('=');
    if (at < 0)
        return {};
    QStringList actions = line.mid(at + 1).split(',', Qt::SkipEmptyParts);
    for (QString& a : actions)
        a = a.trimmed();
    return actions;
}

// The frame round the window: left, right, top, bottom; empty without one.
std::vector<int> frameExtents(const QWidget* top)
{
    const QString line = realinput::xprop(idOf(top), "_NET_FRAME_EXTENTS");
    const int at = line.indexOf('=');
    std::vector<int> sides;
    if (at >= 0) {
        for (const QString& side : line.mid(at + 1).split(',', Qt::SkipEmptyParts))
            sides.push_back(side.trimmed().toInt());
    }
    return sides;
}

// Mapped, with everything it lies in, and not minimised in anyone's eyes.
bool stillOnScreen(const QWidget* top)
{
    QProcess info;
    info.start(QStandardPaths::findExecutable("xwininfo"), {"-id", idOf(top)});
    info.waitForFinished(5000);
    return top->isVisible() && !(top->windowHandle()->windowStates() & Qt::WindowMinimized) &&
           QString::fromLocal8Bit(info.readAllStandardOutput()).contains("IsViewable") &&
           !realinput::xprop(idOf(top), "_NET_WM_STATE").contains("HIDDEN");
}

// The texts of the thirty table fields by name.
std::map<std::string, std::string> table(const win::Highscore& high)
{
    std::map<std::string, std::string> texts;
    for (int rank = 1; rank <= highscores::kRanks; ++rank) {
        for (const std::string& name :
             {highscores::nameField(rank), highscores::scoreField(rank), "Number" + std::to_string(rank)})
            texts[name] = high.text(name);
    }
    return texts;
}

class SmallWindows : public realinput::OnScreen, public testing::WithParamInterface<const char*> {
protected:
    std::unique_ptr<realinput::WindowManager> manager;

    bool managed() const { return std::string(GetParam()) != kNone; }

    void SetUp() override
    {
        // The test dependencies bring all of these: one missing is a fault.
        for (const char* tool : {"xprop", "xwininfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        if (managed()) {
            ASSERT_TRUE(realinput::WindowManager::installed(GetParam())) << GetParam() << " is not installed";
            manager = std::make_unique<realinput::WindowManager>(GetParam());
            ASSERT_TRUE(manager->start()) << GetParam() << " does not manage the display";
        }
        OnScreen::SetUp();
    }

    // Saves a screenshot named after what it shows and the window manager,
    // once what a compositing window manager draws stands still.
    bool shot(const std::string& what) const
    {
        realinput::screenSettled();
        const std::string name =
            "small_windows_" + what + "_" + QString(GetParam()).toLower().toStdString() + ".png";
        return !plat::test::saveScreenScreenshot(name).empty();
    }

    win::Game& startOnePlayer()
    {
        win::Welcome& w = ::Welcome();
        EXPECT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
        EXPECT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
        EXPECT_TRUE(gameShown());
        return ::Game();
    }

    win::Highscore& openHighScores(win::Game& g)
    {
        EXPECT_TRUE(realinput::moveAway());
        EXPECT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
        EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") != nullptr; }));
        win::Highscore& high = ::Highscore();
        EXPECT_TRUE(realinput::waitPlaced(high.widget(), true));
        return high;
    }

    // A title bar with a close box and a move, nothing else; a minimise
    // request and a new size leave the window and the one behind it as they
    // were. Without a window manager there is nothing to offer, and nothing
    // to refuse a new size a program sets.
    void offersOnlyClosing(QWidget* small, const QWidget* behind)
    {
        if (managed()) {
            const QStringList actions = allowedActions(small);
            const std::string offered = actions.join(' ').toStdString();
            EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << offered;
            EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << offered;
            for (const char* refused :
                 {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                  "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}) {
                EXPECT_FALSE(actions.contains(refused)) << refused << " in " << offered;
            }
            const std::vector<int> frame = frameExtents(small);
            ASSERT_EQ(frame.size(), 4u) << "framed";
            EXPECT_GT(frame[2], frame[3]) << "a title bar above, taller than the edge below";
        }
        const QSize size = small->size();
        const std::optional<QPoint> before = realinput::shownAt(small);
        ASSERT_TRUE(before) << "not viewable";
        ASSERT_TRUE(realinput::xdotool({"windowminimize", idOf(small)}));
        if (managed()) {
            ASSERT_TRUE(realinput::xdotool({"windowsize", idOf(small), "700", "700"}));
            // The window manager takes requests in turn: once it has made
            // this move, it has answered the two before.
            ASSERT_TRUE(realinput::xdotool({"windowmove", idOf(small), QString::number(before->x() + 8),
                                            QString::number(before->y() + 8)}));
            EXPECT_TRUE(realinput::waitFor(
                [&] {
                    const std::optional<QPoint> now = realinput::shownAt(small);
                    return now && now != before && realinput::placed(small);
                },
                20000))
                << "it was not moved: " << realinput::waitPlaced(small, false, 0).message();
        }
        realinput::settle();
        EXPECT_TRUE(stillOnScreen(small))
            << "not minimised: " << realinput::xprop(idOf(small), "WM_STATE").toStdString();
        EXPECT_EQ(small->size(), size) << "not resized";
        EXPECT_TRUE(stillOnScreen(behind)) << "the full-screen window stays";
    }
};

TEST_P(SmallWindows, TheHighScoreWindowOverTheGame)
{
    win::Game& g = startOnePlayer();
    win::Highscore& high = openHighScores(g);
    EXPECT_TRUE(shot("highscores"));

    offersOnlyClosing(high.widget(), g.screenWidget());
    if (managed()) {
        EXPECT_TRUE(allowedActions(g.screenWidget()).contains("_NET_WM_ACTION_MINIMIZE"))
            << "the game window itself can be minimised";
    }

    ASSERT_TRUE(realinput::waitPlaced(high.widget(), true));
    ASSERT_TRUE(realinput::key("space"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

TEST_P(SmallWindows, TheAboutWindowOverTheWelcomeWindow)
{
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton6"))); // About
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") != nullptr; }));
    win::AboutWindow& about = ::AboutWindow();
    ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));
    EXPECT_TRUE(shot("about"));

    offersOnlyClosing(about.widget(), w.screenWidget());

    ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));
    ASSERT_TRUE(realinput::key("x"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(w.screenWidget()));
}

TEST_P(SmallWindows, AMessageBoxOverTheGame)
{
    plat::services().messages = plat::realServices().messages;
    plat::setApplicationName("Tavri");
    win::Game& g = startOnePlayer();

    bool answered = false;
    const testing::AssertionResult gone =
        realinput::withBox([&] { realinput::click(g, g.get<plat::Canvas>("Canvas1")); }, // 1's, no throw yet
                [&](QMessageBox& box) {
                    EXPECT_EQ(box.text(), "Please throw the dice first!");
                    EXPECT_TRUE(shot("message"));
                    offersOnlyClosing(&box, g.screenWidget());
                    answered = realinput::waitPlaced(&box, true) && realinput::key("Return");
                });
    EXPECT_TRUE(gone);
    EXPECT_TRUE(answered) << "Return answers it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

// Answers the box with `button`: a real click on it, or Escape.
void answer(QMessageBox& box, QMessageBox::StandardButton button, bool byClick)
{
    if (!byClick) {
        EXPECT_TRUE(realinput::key("Escape"));
        return;
    }
    QAbstractButton* b = box.button(button);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(realinput::clickAt(b, b->mapToGlobal(b->rect().center())));
}

// Delete High Scores asks first; the box lies over the table. Answered by a
// click on Cancel or by Escape, it hands the keyboard back to the high
// scores: the next key closes them and no table field takes it.
TEST_P(SmallWindows, AKeyClosesTheHighScoresAfterTheDeleteBox)
{
    plat::services().messages = plat::realServices().messages;
    h.files->files[highscores::filePath()] = "260 Mira\r240 Jon\r205 Ada\r180 Lee\r150 Sam\r";
    win::Game& g = startOnePlayer();
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "Cancel clicked" : "Escape pressed");
        win::Highscore& high = openHighScores(g);
        ASSERT_EQ(high.text("High5"), "Sam");
        const auto before = table(high);

        const testing::AssertionResult gone =
            realinput::withBox([&] { EXPECT_TRUE(realinput::click(high, high.get<plat::PushButton>("Clear"))); },
                                  [&](QMessageBox& box) {
                                      EXPECT_EQ(box.text(), "Delete all High Scores?");
                                      if (byClick) {
                                          EXPECT_TRUE(shot("delete"));
                                      }
                                      answer(box, QMessageBox::Cancel, byClick);
                                  });
        ASSERT_TRUE(gone);
        ASSERT_EQ(plat::findWindow("Highscore.Highscore"), &high) << "the answer leaves the high scores open";
        EXPECT_EQ(table(high), before) << "Cancel deletes nothing";

        ASSERT_TRUE(realinput::waitPlaced(high.widget(), true)) << "the keyboard back on the high scores";
        ASSERT_TRUE(realinput::key("q"));
        if (!realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; })) {
            ADD_FAILURE() << "a key after the box leaves the high scores open";
            EXPECT_EQ(table(high), before) << "a table field took the key";
            high.close();
        }
        EXPECT_TRUE(stillOnScreen(g.screenWidget()));
    }
}

// The About window's web address, with no browser to open it, brings up a
// box; answered by a click on OK or by Escape, the next key closes the
// About window.
TEST_P(SmallWindows, AKeyClosesTheAboutWindowAfterItsBox)
{
    plat::services().messages = plat::realServices().messages;
    h.urls->noBrowser = true;
    win::Welcome& w = ::Welcome();
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "OK clicked" : "Escape pressed");
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton6"))); // About
        ASSERT_TRUE(
            realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") != nullptr; }));
        win::AboutWindow& about = ::AboutWindow();
        ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));

        const testing::AssertionResult gone =
            realinput::withBox([&] { EXPECT_TRUE(realinput::click(about, about.get<plat::StaticText>("StaticText12"))); },
                    [&](QMessageBox& box) {
                        EXPECT_TRUE(box.text().startsWith("No web browser could open this address"));
                        answer(box, QMessageBox::Ok, byClick);
                    });
        ASSERT_TRUE(gone);
        ASSERT_EQ(plat::findWindow("AboutWindow.AboutWindow"), &about);

        ASSERT_TRUE(realinput::waitPlaced(about.widget(), true)) << "the keyboard back on the About window";
        ASSERT_TRUE(realinput::key("x"));
        if (!realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") == nullptr; })) {
            ADD_FAILURE() << "a key after the box leaves the About window open";
            about.close();
        }
        EXPECT_TRUE(stillOnScreen(w.screenWidget()));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SmallWindows,
                         testing::Values(kNone, "Openbox", "Metacity", "Mutter"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
