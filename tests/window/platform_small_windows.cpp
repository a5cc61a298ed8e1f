// The small windows under a window manager: the high-score window, the About
// window and a message box offer a close box and no minimising, maximising or
// resizing, whatever is tried on them, and the full-screen window they are
// shown over stays on the screen.
#include "input_real.h"

#include "app/AboutWindow.h"
#include "highscores/Highscore.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace {

// An X property of a window, as xprop prints it.
QString xprop(WId id, const char* property)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("xprop"), {"-id", QString::number(id), property});
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// What the window manager lets be done with the window.
QStringList allowedActions(WId id)
{
    const QString line = xprop(id, "_NET_WM_ALLOWED_ACTIONS");
    const int at = line.indexOf('=');
    if (at < 0)
        return {};
    QStringList actions = line.mid(at + 1).split(',', Qt::SkipEmptyParts);
    for (QString& a : actions)
        a = a.trimmed();
    return actions;
}

bool stillOnScreen(const QWidget* top)
{
    const WId id = top->windowHandle()->winId();
    return top->isVisible() && !(top->windowHandle()->windowStates() & Qt::WindowMinimized) &&
           xprop(id, "WM_STATE").contains("Normal") && !xprop(id, "_NET_WM_STATE").contains("HIDDEN");
}

// The window manager offers closing and moving, nothing else; a minimise
// request and a new size leave the window and the one behind it as they
// were.
void offersOnlyClosing(QWidget* small, const QWidget* behind)
{
    const WId id = small->windowHandle()->winId();
    const QStringList actions = allowedActions(id);
    EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << actions.join(' ').toStdString();
    for (const char* refused : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}) {
        EXPECT_FALSE(actions.contains(refused)) << refused;
    }
    EXPECT_TRUE(xprop(id, "_NET_FRAME_EXTENTS").contains('=')) << "framed, with its title and close box";

    const QSize size = small->size();
    ASSERT_TRUE(realinput::xdotool({"windowminimize", QString::number(id)}));
    ASSERT_TRUE(realinput::xdotool({"windowsize", QString::number(id), "700", "700"}));
    QTest::qWait(300); // what a window manager does, it has done by now
    realinput::settle();
    EXPECT_TRUE(stillOnScreen(small)) << "not minimised";
    EXPECT_EQ(small->size(), size) << "not resized";
    EXPECT_TRUE(stillOnScreen(behind)) << "the full-screen window stays";
}

class SmallWindows : public realinput::OnScreen {
protected:
    realinput::WindowManager manager;

    void SetUp() override
    {
        if (!realinput::WindowManager::installed())
            GTEST_SKIP() << "openbox is not installed";
        if (QStandardPaths::findExecutable("xprop").isEmpty())
            GTEST_SKIP() << "xprop is not installed";
        ASSERT_TRUE(manager.start());
        OnScreen::SetUp();
    }

    win::Game& startOnePlayer()
    {
        win::Welcome& w = ::Welcome();
        EXPECT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
        EXPECT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
        EXPECT_TRUE(gameShown());
        return ::Game();
    }
};

TEST_F(SmallWindows, TheHighScoreWindowOverTheGame)
{
    win::Game& g = startOnePlayer();
    ASSERT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") != nullptr; }));
    win::Highscore& high = ::Highscore();
    ASSERT_TRUE(QTest::qWaitForWindowActive(high.widget()));
    EXPECT_FALSE(plat::test::saveScreenScreenshot("small_windows_highscores.png").empty());

    offersOnlyClosing(high.widget(), g.screenWidget());
    EXPECT_TRUE(allowedActions(g.screenWidget()->windowHandle()->winId()).contains("_NET_WM_ACTION_MINIMIZE"))
        << "the game window itself can be minimised";

    ASSERT_TRUE(QTest::qWaitForWindowActive(high.widget()));
    ASSERT_TRUE(realinput::key("space"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

TEST_F(SmallWindows, TheAboutWindowOverTheWelcomeWindow)
{
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton6"))); // About
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") != nullptr; }));
    win::AboutWindow& about = ::AboutWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(about.widget()));
    EXPECT_FALSE(plat::test::saveScreenScreenshot("small_windows_about.png").empty());

    offersOnlyClosing(about.widget(), w.screenWidget());

    ASSERT_TRUE(QTest::qWaitForWindowActive(about.widget()));
    ASSERT_TRUE(realinput::key("x"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(w.screenWidget()));
}

TEST_F(SmallWindows, AMessageBoxOverTheGame)
{
    plat::services().messages = plat::realServices().messages;
    plat::setApplicationName("Tavri");
    win::Game& g = startOnePlayer();

    // The box is modal: it is looked at from inside its own event loop.
    bool looked = false;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || looked)
            return;
        looked = true;
        EXPECT_EQ(box->text(), "Please throw the dice first!");
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        realinput::settle();
        EXPECT_FALSE(plat::test::saveScreenScreenshot("small_windows_message.png").empty());
        offersOnlyClosing(box, g.screenWidget());
        answered = QTest::qWaitForWindowActive(box) && realinput::key("Return");
    });
    poll.start(100);
    ASSERT_TRUE(realinput::click(g, g.get<plat::Canvas>("Canvas1"))); // the 1's row, before any throw
    ASSERT_TRUE(realinput::waitFor([&] { return looked && !QApplication::activeModalWidget(); }, 20000));
    poll.stop();
    EXPECT_TRUE(answered) << "Return answers it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

} // namespace
