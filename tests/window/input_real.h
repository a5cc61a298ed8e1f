#pragma once
// Real input on a real display: the X pointer and keyboard driven with
// xdotool, through the full-screen presentation of a window.
#include "app/Media.h"
#include "app_quitter.h"
#include "displayservices/DisplayServices.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/OwnFolders.h"
#include "platform/TestServices.h"
#include "platform/Window.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace realinput {

bool haveXdotool();
bool xdotool(const QStringList& args);

// Delivers what the program has queued (posted calls, deferred deletions):
// no time passes for it, so it proves nothing about the window system.
void settle();

// Waits until the condition holds (real events take their time).
bool waitFor(const std::function<bool()>& condition, int ms = 5000);

// Waits until the screen stands still: two looks a tenth of a second apart
// show the same picture. A compositing window manager draws a window a
// while after it is mapped, and fades or moves it in.
bool screenSettled(int ms = 10000);

// What a tool prints on its standard output.
QString output(const char* tool, const QStringList& args);

// An X property of a window (or "-root"), as xprop prints it.
QString xprop(const QString& window, const char* property);

// The X window of a top-level widget, as xprop and xdotool name it.
QString idOf(const QWidget* widget);

// The window a property names ("… # 0x1e00007"), 0 for none.
quint64 windowIn(const QString& line);

// Whether a window manager runs on the display.
bool managedDisplay();

// Where the X server has put a window, as xwininfo tells: its inside's
// top-left on the screen while it is viewable, nothing otherwise; and
// whether it bypasses the window manager (as the full-screen one does).
std::optional<QPoint> shownAt(const QWidget* widget, bool* bypassing = nullptr);

// The window is on the screen where Qt puts its points: mapped, taken on
// by the window manager if one runs, and at the place Qt maps them from. A
// window manager places a new window after mapping it, so a click before
// this may land on what lay there before.
bool placed(const QWidget* widget);

// ... and holds the keyboard: the window manager made it the active window
// (without one, Qt's own activation is all there is) and Qt has been told.
bool focused(const QWidget* widget);

// Waits for placed() or focused(); on failure names what was missing.
testing::AssertionResult waitPlaced(const QWidget* widget, bool andFocused = false, int ms = 20000);

// Clicks the real pointer at `at` on the screen, over the window of
// `widget`, once that window is placed; waits for the press to arrive and
// the release to be handled. A click that never arrives is said so at once.
bool clickAt(const QWidget* widget, QPoint at);

// Where a point of a window, or a control's centre, lies on the screen,
// through the presentation.
QPoint onScreen(const plat::Window& w, QPoint inWindow);
QPoint onScreen(const plat::Window& w, const plat::Control& c);

// Moves the real pointer onto the control and clicks it.
bool click(const plat::Window& w, const plat::Control& c);

// Moves the pointer off whatever it is over: xdotool waits in vain for a
// pointer to arrive where it already is, so a second click on one control
// goes off it first.
bool moveAway();

// Sends `count` keys with xdotool and waits until the program has them;
// keys that reach none of its windows are said so at once. A key that a
// shortcut takes, or that closes its window, may never be released there.
bool keys(const QStringList& args, int count);

// Runs `look` on the message box once it is on the screen, from inside its
// own event loop, while `open` brings it up; true once it has gone.
testing::AssertionResult withBox(const std::function<void()>& open, const std::function<void(QMessageBox&)>& look);
// The same for the boxes `open` brings up one after another: `looks[i]`
// runs on the i-th. A box more, or one still open 20 s after its look, is
// a failure and is closed.
testing::AssertionResult withBoxes(const std::function<void()>& open,
                                   const std::vector<std::function<void(QMessageBox&)>>& looks);

// Types text into whatever holds the keyboard focus.
bool type(const std::string& text);

// Presses a key combination ("ctrl+a").
bool key(const std::string& combination);

using plat::test::OwnFolders;

// A window manager of its own on this test's display, from before the first
// window is shown until it goes out of scope: openbox unless named
// ("Openbox", "Metacity", "Mutter", as each names itself).
class WindowManager {
public:
    explicit WindowManager(QString name = QStringLiteral("Openbox")) : name_(std::move(name)) {}
    static bool installed(const QString& name = QStringLiteral("Openbox"));
    // True once it manages the display: it names itself through the root
    // window's _NET_SUPPORTING_WM_CHECK.
    bool start();
    ~WindowManager();

private:
    bool manages() const;

    QString name_;
    std::unique_ptr<QProcess> process_;
    std::unique_ptr<QProcess> bus_; // Mutter's
    OwnFolders folders_;
};

// The program's own pictures on a display captured at 1024 x 768, the
// recording services otherwise, and the welcome window open on screen.
class OnScreen : public testing::Test {
protected:
    plat::test::Harness h;

    void SetUp() override;
    void TearDown() override;

    // Waits for Start to bring up the game window.
    static bool gameShown();

    // ---- A person against a computer, on the game window's own timers ----

    static win::Game& g();
    static bool click(const plat::Control& c);

    // Moves the clock on 100 ms and delivers what that queued. Nothing
    // waits for the screen here: the game stands still between steps, so a
    // check of the screen can wait for the paint instead.
    void step();

    // From the welcome window: two players, the second a computer, started.
    static bool startAgainstComputer();
};

// The whole program as main() runs it, on the real displays, with the
// recording services otherwise; all put back when it goes.
class RealProgram {
public:
    plat::test::Harness h;
    std::shared_ptr<LoopQuitter> quitter = std::make_shared<LoopQuitter>();
    std::shared_ptr<ds::Displays> displays = ds::realDisplays();

    RealProgram();
    ~RealProgram();

    // Waits for the welcome window to be on the screen, as the window
    // manager has placed it.
    static bool welcomeUp();

private:
    std::shared_ptr<ds::Displays> previous_;
};

// Ends the program's event loop with 99 when a step takes longer than all
// the waits inside it may, so that a test that hangs ends saying where.
// Each step names itself and how long its own waits may take together.
class HangGuard {
public:
    HangGuard();
    void step(std::string what, int ms);
    // The step that ran out, empty when none did.
    const std::string& ranOut() const { return ranOut_; }

private:
    QTimer timer_;
    std::string what_, ranOut_;
};

} // namespace realinput
