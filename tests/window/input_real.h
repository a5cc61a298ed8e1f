#pragma once
// Real input on a real display: the X pointer and keyboard driven with
// xdotool, through the full-screen presentation of a window.
#include "app/Media.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "platform/Window.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGraphicsView>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace realinput {

inline bool haveXdotool()
{
    return !QStandardPaths::findExecutable("xdotool").isEmpty();
}

inline bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStandardPaths::findExecutable("xdotool"), args) == 0;
}

// Lets the window system deliver what is queued.
inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

// Where a control's centre lies on the screen, through the presentation.
inline QPoint onScreen(const plat::Window& w, const plat::Control& c)
{
    const QPoint inWindow(c.left() + c.width() / 2, c.top() + c.height() / 2);
    auto* view = qobject_cast<QGraphicsView*>(w.screenWidget());
    if (!view)
        return w.widget()->mapToGlobal(inWindow);
    return view->viewport()->mapToGlobal(view->mapFromScene(QPointF(inWindow)));
}

// Moves the real pointer onto the control and clicks it. xdotool waits in
// vain for a pointer to arrive where it already is, so a pointer that is
// there already only clicks.
inline bool click(const plat::Window& w, const plat::Control& c)
{
    const QPoint at = onScreen(w, c);
    QStringList args;
    if (QCursor::pos() != at)
        args << "mousemove"
             << "--sync" << QString::number(at.x()) << QString::number(at.y());
    args << "click"
         << "1";
    const bool ok = xdotool(args);
    settle();
    return ok;
}

// Moves the pointer off whatever it is over: xdotool waits in vain for a
// pointer to arrive where it already is, so a second click on one control
// goes off it first.
inline bool moveAway()
{
    return xdotool({"mousemove", "--sync", "0", "0"});
}

// Types text into whatever holds the keyboard focus.
inline bool type(const std::string& text)
{
    const bool ok = xdotool({"type", "--delay", "30", QString::fromStdString(text)});
    settle();
    return ok;
}

// Presses a key combination ("ctrl+a").
inline bool key(const std::string& keys)
{
    const bool ok = xdotool({"key", QString::fromStdString(keys)});
    settle();
    return ok;
}

// Waits until the condition holds (real events take their time).
inline bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    return QTest::qWaitFor(condition, ms);
}

// An X property of a window (or "-root"), as xprop prints it.
inline QString xprop(const QString& window, const char* property)
{
    QProcess p;
    QStringList args;
    if (window == QLatin1String("-root"))
        args << "-root";
    else
        args << "-id" << window;
    p.start(QStandardPaths::findExecutable("xprop"), args << property);
    p.waitForFinished(5000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A window manager of its own on this test's display, from before the first
// window is shown until it goes out of scope: openbox unless named
// ("Openbox", "Metacity", "Mutter", as each names itself).
class WindowManager {
public:
    explicit WindowManager(QString name = QStringLiteral("Openbox")) : name_(std::move(name)) {}
    static bool installed(const QString& name = QStringLiteral("Openbox"))
    {
        return !QStandardPaths::findExecutable(name.toLower()).isEmpty();
    }
    // True once it manages the display: it names itself through the root
    // window's _NET_SUPPORTING_WM_CHECK.
    bool start()
    {
        QStringList command;
        if (name_ == QLatin1String("Mutter")) // GNOME's: on a session bus of its own
            command = {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"};
        else
            command = {name_.toLower(), "--sm-disable"};
        process_ = std::make_unique<QProcess>();
        // A group of its own, so that what it starts (the session bus) ends
        // with it.
        process_->setChildProcessModifier([] { ::setsid(); });
        process_->setStandardOutputFile(QProcess::nullDevice());
        process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_->start(QStandardPaths::findExecutable(command.takeFirst()), command);
        if (!process_->waitForStarted())
            return false;
        for (int i = 0; i < 150 && process_->state() == QProcess::Running; ++i) {
            if (manages()) {
                QTest::qWait(1000); // it names itself before it has taken over the display
                return process_->state() == QProcess::Running;
            }
            QTest::qWait(100);
        }
        return false;
    }
    ~WindowManager()
    {
        if (!process_ || process_->state() == QProcess::NotRunning)
            return;
        const auto group = -pid_t(process_->processId());
        ::kill(group, SIGTERM);
        if (!process_->waitForFinished(3000))
            ::kill(group, SIGKILL);
        process_->waitForFinished(3000);
    }

private:
    bool manages() const
    {
        const QString root = xprop("-root", "_NET_SUPPORTING_WM_CHECK");
        const int at = root.indexOf("# 0x");
        if (at < 0)
            return false;
        const QString check = root.mid(at + 2).section(QLatin1Char(','), 0, 0).trimmed();
        return xprop(check, "_NET_WM_NAME").contains('"' + name_ + '"');
    }

    QString name_;
    std::unique_ptr<QProcess> process_;
};

// The program's own pictures on a display captured at 1024 x 768, the
// recording services otherwise, and the welcome window open on screen.
class OnScreen : public testing::Test {
protected:
    plat::test::Harness h;

    void SetUp() override
    {
        ASSERT_TRUE(plat::displayAvailable());
        if (!haveXdotool())
            GTEST_SKIP() << "xdotool is not installed";
        plat::services().resources = plat::builtInResourceFile();
        media::releaseAll();
        plat::setPresentationMode(1024, 768);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(::Welcome().screenWidget()));
        settle();
    }
    void TearDown() override { plat::setPresentationMode(0, 0); }

    // Waits for Start to bring up the game window.
    static bool gameShown()
    {
        if (!waitFor([] { return plat::findWindow("Game.Game") && ::Game().isVisible(); }))
            return false;
        const bool exposed = QTest::qWaitForWindowExposed(::Game().screenWidget());
        settle();
        return exposed;
    }
};

} // namespace realinput
