// The real-window input helpers: xdotool for the pointer and keyboard,
// xprop and xwininfo for what the X server and window manager report.
#include "input_real.h"

#include "own_process.h"

#include "app/Media.h"
#include "platform/Application.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <cstring>
#include <initializer_list>

#include <signal.h>
#include <unistd.h>

namespace plat::detail {
// The window's own test of a modifier pressed alone.
bool isModifierKey(const QKeyEvent& e);
} // namespace plat::detail

namespace realinput {

namespace {

// Counts the events of some types that reach the program: real input
// that arrived, or input lost on the way.
class Arrivals : public QObject {
public:
    // The filter sits on the application and so sees every event in the program. With widgetsOnly,
    // events delivered to non-widget receivers, such as the QWindow, are not counted.
    explicit Arrivals(std::initializer_list<QEvent::Type> types, bool widgetsOnly = true)
        : types_(types), widgetsOnly_(widgetsOnly)
    {
        qApp->installEventFilter(this);
    }
    ~Arrivals() override { qApp->removeEventFilter(this); }
    int count = 0;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        count += types_.contains(event->type()) && (!widgetsOnly_ || receiver->isWidgetType());
        // Returning false lets every event go on to its receiver; the filter only counts.
        return false;
    }

private:
    QList<QEvent::Type> types_;
    bool widgetsOnly_;
};

// The keys released in the program, each once: as its window receives it
// from the window system, not again for each widget it then passes on its
// way to a parent. Modifiers pressed with other keys (the Shift of a
// capital, the Ctrl of Ctrl+A) are not keys of their own; pressed alone,
// they are.
class KeyReleases : public QObject {
public:
    KeyReleases() { qApp->installEventFilter(this); }
    ~KeyReleases() override { qApp->removeEventFilter(this); }
    // Once any non-modifier key has been pressed, only non-modifier releases count. For "ctrl+q":
    // Ctrl is pressed, then q sets otherKeyPressed_, and the q release makes others_ 1, so count()
    // is 1. For "shift" alone, otherKeyPressed_ stays false and the one Shift release makes
    // count() 1.
    int count() const { return otherKeyPressed_ ? others_ : modifiers_; }
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        const bool press = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
        // Presses are also taken at widgets, since they only set the flag and repeats change
        // nothing. Releases are counted only at the window, so each release counts once.
        if (!receiver->isWindowType() && !(press && receiver->isWidgetType()))
            return false;
        if (press || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Auto-repeated events are skipped, so a key held down still counts once.
            if (key->isAutoRepeat())
                return false;
            const bool modifier = plat::detail::isModifierKey(*key);
            if (press)
                otherKeyPressed_ |= !modifier;
            else if (receiver->isWindowType())
                ++(modifier ? modifiers_ : others_);
        }
        return false;
    }

private:
    bool otherKeyPressed_ = false;
    int modifiers_ = 0, others_ = 0;
};

} // namespace

bool haveXdotool()
{
    return !QStandardPaths::findExecutable("xdotool").isEmpty();
}

bool xdotool(const QStringList& args)
{
    // QProcess::execute blocks until xdotool exits and returns its exit code; a crash or a start
    // failure gives a negative value, so only exit code 0 counts as done.
    return QProcess::execute(QStandardPaths::findExecutable("xdotool"), args) == 0;
}

void settle()
{
    // Posted events are sent first, then deferred deletes are sent on their own, because
    // sendPostedEvents with no type leaves DeferredDelete events queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// Returns true once two full-screen grabs taken at least 100 ms apart are identical. The first
// grab is compared with a null image and so never matches; false means the screen kept changing
// for `ms`.
bool screenSettled(int ms)
{
    QImage last;
    QElapsedTimer since;
    return waitFor(
        [&] {
            // Between grabs the condition answers false without grabbing, which keeps the grabs at
            // least 100 ms apart however often waitFor polls.
            if (!last.isNull() && since.elapsed() < 100)
                return false;
            QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const bool same = now == last;
            last = std::move(now);
            since.start();
            return same;
        },
        ms);
}

QString output(const char* tool, const QStringList& args)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(tool), args);
    // Waits at most 10 s; on a timeout, whatever the tool has written so far is returned.
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QString xprop(const QString& window, const char* property)
{
    QStringList args;
    // The literal "-root" asks for the root window's property; any other string is passed as a
    // window id.
    if (window == QLatin1String("-root"))
        args << "-root";
    else
        args << "-id" << window;
    return output("xprop", args << property);
}

QString idOf(const QWidget* widget)
{
    return QString::number(widget->window()->windowHandle()->winId());
}

quint64 windowIn(const QString& line)
{
    const int at = line.indexOf("# 0x");
    // Reads the id after "# ", up to the first comma, as hex. For "window id # 0x1a00003,
    // 0x1a00004" it takes the first window, 0x1a00003. A line with no "# 0x" gives 0.
    return at < 0 ? 0 : line.mid(at + 2).section(QLatin1Char(','), 0, 0).trimmed().toULongLong(nullptr, 16);
}

bool managedDisplay()
{
    // A manager that follows EWMH sets _NET_SUPPORTING_WM_CHECK on the root window; when it is
    // absent, windowIn gives 0 and the display counts as unmanaged.
    return windowIn(xprop("-root", "_NET_SUPPORTING_WM_CHECK")) != 0;
}

std::optional<QPoint> shownAt(const QWidget* widget, bool* bypassing)
{
    const QString info = output("xwininfo", {"-id", idOf(widget)});
    // xwininfo reports "IsViewable" only for a window that is mapped and whose ancestors are
    // mapped, so any other map state gives nullopt.
    if (!info.contains("IsViewable"))
        return std::nullopt;
    if (bypassing)
        *bypassing = info.contains("Override Redirect State: yes");
    const auto number = [&](const char* label) {
        const int at = info.indexOf(label);
        // A label missing from the output gives -1 for that coordinate, which cannot match Qt's
        // position in placed().
        return at < 0 ? -1 : info.mid(at + int(strlen(label))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return QPoint(number("Absolute upper-left X:"), number("Absolute upper-left Y:"));
}

bool placed(const QWidget* widget)
{
    const QWidget* top = widget->window();
    if (!top->isVisible() || !top->windowHandle())
        return false;
    bool bypassing = false;
    const std::optional<QPoint> at = shownAt(top, &bypassing);
    if (!at || *at != top->mapToGlobal(QPoint(0, 0)))
        return false;
    // The X position must match Qt's first. After that, an override-redirect window, a display
    // with no manager, or a WM_STATE of Normal counts as placed.
    return bypassing || !managedDisplay() || xprop(idOf(top), "WM_STATE").contains("Normal");
}

bool focused(const QWidget* widget)
{
    const QWidget* top = widget->window();
    // Under a manager, Qt's idea of the active window must agree with the root's
    // _NET_ACTIVE_WINDOW; with no manager, Qt's alone decides.
    return placed(top) && top->isActiveWindow() &&
           (!managedDisplay() || windowIn(xprop("-root", "_NET_ACTIVE_WINDOW")) == top->windowHandle()->winId());
}

testing::AssertionResult waitPlaced(const QWidget* widget, bool andFocused, int ms)
{
    if (waitFor([&] { return andFocused ? focused(widget) : placed(widget); }, ms))
        return testing::AssertionSuccess();
    // Only after a timeout is the failure text built, setting the X server's view beside Qt's so a
    // mismatch shows in the message.
    const QWidget* top = widget->window();
    const std::optional<QPoint> at = top->isVisible() ? shownAt(top) : std::nullopt;
    auto failure = testing::AssertionFailure() << "the " << top->metaObject()->className() << " \""
                                               << top->windowTitle().toStdString() << "\" ";
    if (!at)
        return failure << "is not viewable";
    const QPoint qt = top->mapToGlobal(QPoint(0, 0));
    return failure << "lies at " << at->x() << "," << at->y() << " (Qt: " << qt.x() << "," << qt.y()
                   << "), " << xprop(idOf(top), "WM_STATE").trimmed().toStdString()
                   << "\", Qt active " << top->isActiveWindow() << ", "
                   << xprop("-root", "_NET_ACTIVE_WINDOW").trimmed().toStdString() << " (it is " << idOf(top).toStdString()
                   << ")";
}

bool clickAt(const QWidget* widget, QPoint at)
{
    const testing::AssertionResult ready = waitPlaced(widget);
    if (!ready) {
        ADD_FAILURE() << "not clicked: " << ready.message();
        return false;
    }
    // A second press on one place soon after the first comes as a double click.
    Arrivals pressed({QEvent::MouseButtonPress, QEvent::MouseButtonDblClick}), released({QEvent::MouseButtonRelease});
    QStringList args;
    // xdotool waits in vain for a pointer to arrive where it already is,
    // so a pointer that is there already only clicks.
    if (QCursor::pos() != at)
        args << "mousemove"
             << "--sync" << QString::number(at.x()) << QString::number(at.y());
    args << "click"
         << "1";
    if (!xdotool(args))
        return false;
    // A press counts only when it reaches a widget of this program; clicking a spot covered by
    // another window fails here after 10 s.
    if (!waitFor([&] { return pressed.count > 0; }, 10000)) {
        ADD_FAILURE() << "the click at " << at.x() << "," << at.y() << " reached no window of the program";
        return false;
    }
    // A box that the press opens takes the release away.
    static_cast<void>(waitFor([&] { return released.count > 0; }, 2000));
    settle();
    return true;
}

QPoint onScreen(const plat::Window& w, QPoint inWindow)
{
    // In a window drawn through a QGraphicsView, control coordinates are scene coordinates, so
    // they are mapped through the view into its viewport before going global.
    auto* view = qobject_cast<QGraphicsView*>(w.screenWidget());
    if (!view)
        return w.widget()->mapToGlobal(inWindow);
    return view->viewport()->mapToGlobal(view->mapFromScene(QPointF(inWindow)));
}

QPoint onScreen(const plat::Window& w, const plat::Control& c)
{
    // Clicks land on the control's centre: left 10 and width 20 give x = 20.
    return onScreen(w, QPoint(c.left() + c.width() / 2, c.top() + c.height() / 2));
}

bool click(const plat::Window& w, const plat::Control& c)
{
    // The screen widget, when there is one, is the window whose placement clickAt waits for.
    return clickAt(w.screenWidget() ? w.screenWidget() : w.widget(), onScreen(w, c));
}

bool moveAway()
{
    // Leaving the pointer in the corner means the next click must move it first, so that click is
    // not taken as a double click with the last one.
    return xdotool({"mousemove", "--sync", "0", "0"});
}

bool keys(const QStringList& args, int count)
{
    // widgetsOnly is false, so a press counts even when it reaches only a window object.
    Arrivals pressed({QEvent::KeyPress, QEvent::ShortcutOverride}, false);
    KeyReleases released;
    if (!xdotool(args))
        return false;
    if (!waitFor([&] { return pressed.count > 0; }, 10000)) {
        ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << ": no key reached a window of the program";
        return false;
    }
    // Allows 2 s plus 100 ms per expected release; a shortfall is not a failure, because a key may
    // close the window that would get its release.
    static_cast<void>(waitFor([&] { return released.count() >= count; }, 2000 + 100 * count));
    settle();
    return true;
}

bool type(const std::string& text)
{
    // The count is the number of UTF-16 units, so "Ab" waits for 2 releases; the Shift of the
    // capital is not counted, by the KeyReleases rule.
    return keys({"type", "--delay", "30", QString::fromStdString(text)}, int(QString::fromStdString(text).size()));
}

bool key(const std::string& combination)
{
    return keys({"key", QString::fromStdString(combination)}, 1);
}

testing::AssertionResult withBox(const std::function<void()>& open, const std::function<void(QMessageBox&)>& look)
{
    return withBoxes(open, {look});
}

testing::AssertionResult withBoxes(const std::function<void()>& open,
                                   const std::vector<std::function<void(QMessageBox&)>>& looks)
{
    std::size_t looked = 0;
    // A box left open would hold the test in its event loop.
    QPointer<QMessageBox> shown;
    QTimer stuck;
    stuck.setSingleShot(true);
    QObject::connect(&stuck, &QTimer::timeout, [&] {
        if (!shown)
            return;
        ADD_FAILURE() << "the box is still open: " << shown->text().toStdString();
        shown->reject();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that was already handed to a look is skipped on later polls.
        if (!box || box == shown)
            return;
        shown = box;
        // A box beyond the expected number is rejected at once, so it cannot hold up the wait.
        if (looked == looks.size()) {
            ADD_FAILURE() << "a box more: " << box->text().toStdString();
            box->reject();
            return;
        }
        EXPECT_TRUE(waitPlaced(box, true));
        looks[looked++](*box);
        // Each box gets 20 s from its look to close before it is rejected with a failure.
        stuck.start(20000);
    });
    poll.start(100);
    open();
    // Success needs every look used and no modal widget left, within 30 s of open().
    const bool gone =
        waitFor([&] { return looked == looks.size() && !QApplication::activeModalWidget(); }, 30000);
    poll.stop();
    // Too few boxes is reported before a box left open, because with none seen there is nothing to
    // have closed.
    if (looked == 0)
        return testing::AssertionFailure() << "no box came up";
    if (looked < looks.size())
        return testing::AssertionFailure() << looked << " of " << looks.size() << " boxes came up";
    if (!gone)
        return testing::AssertionFailure() << "the box did not close";
    return testing::AssertionSuccess();
}

bool WindowManager::installed(const QString& name)
{
    // The executable is the name in lower case: "Mutter" looks for "mutter".
    return !QStandardPaths::findExecutable(name.toLower()).isEmpty();
}

bool WindowManager::start()
{
    QStringList command{name_.toLower(), "--sm-disable"};
    QProcessEnvironment env = folders_.environment();
    // Mutter gets a session bus daemon of its own, with its socket in folders_. The start waits up
    // to 10 s for the socket file to appear and fails if the daemon exits first.
    if (name_ == QLatin1String("Mutter")) { // GNOME's: on a session bus of its own
        command << "--x11" << "--replace";
        const QString socket = folders_.path() + "/bus";
        bus_ = std::make_unique<QProcess>();
        ownprocess::endsWithTest(*bus_);
        bus_->setStandardOutputFile(QProcess::nullDevice());
        bus_->setProcessEnvironment(env);
        QStringList daemon = ownprocess::sessionBus(socket);
        bus_->start(QStandardPaths::findExecutable(daemon.takeFirst()), daemon);
        if (!bus_->waitForStarted() ||
            !waitFor([&] { return QFileInfo::exists(socket) || bus_->state() != QProcess::Running; }, 10000) ||
            bus_->state() != QProcess::Running)
            return false;
        // Only the manager's environment gets the bus address, so the test's own environment keeps
        // its bus.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket);
    }
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    ownprocess::endsWithTest(*process_);
    process_->setStandardOutputFile(QProcess::nullDevice());
    // The manager's stderr goes to the test's stderr, while its stdout is discarded.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QStandardPaths::findExecutable(command.takeFirst()), command);
    if (!process_->waitForStarted())
        return false;
    // It names itself before it has taken over the display: done once
    // it has taken on a window of ours.
    if (!waitFor([&] { return manages() || process_->state() != QProcess::Running; }, 30000) ||
        process_->state() != QProcess::Running)
        return false;
    // A window mapped while it is still starting may be passed over:
    // the probe is shown again until it is taken on.
    QWidget probe;
    probe.setWindowTitle("probe");
    probe.resize(40, 40);
    bool framed = false;
    // At most six showings of 5 s each, stopping as soon as the probe gets WM_STATE Normal or the
    // manager exits.
    for (int tries = 0; tries < 6 && !framed && process_->state() == QProcess::Running; ++tries) {
        probe.show();
        framed = waitFor([&] { return probe.windowHandle() && xprop(idOf(&probe), "WM_STATE").contains("Normal"); },
                         5000);
        probe.hide();
    }
    if (!framed)
        ADD_FAILURE() << name_.toStdString()
                      << " took no window on: " << output("xwininfo", {"-id", idOf(&probe), "-all"}).toStdString();
    return framed && process_->state() == QProcess::Running;
}

WindowManager::~WindowManager()
{
    // A negative pid sends the signal to the process group with that id. SIGKILL follows only if
    // the process has not ended within 3 s of SIGTERM.
    for (QProcess* p : {process_.get(), bus_.get()}) {
        if (!p || p->state() == QProcess::NotRunning)
            continue;
        const auto group = -pid_t(p->processId());
        ::kill(group, SIGTERM);
        if (!p->waitForFinished(3000))
            ::kill(group, SIGKILL);
        p->waitForFinished(3000);
    }
}

bool WindowManager::manages() const
{
    const quint64 check = windowIn(xprop("-root", "_NET_SUPPORTING_WM_CHECK"));
    // The name must appear in quotes, so "Mutter" matches "Mutter" but not a longer name that
    // contains it.
    return check && xprop(QString::number(check), "_NET_WM_NAME").contains('"' + name_ + '"');
}

void OnScreen::SetUp()
{
    ASSERT_TRUE(plat::displayAvailable());
    if (!haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    plat::services().resources = plat::builtInResourceFile();
    media::releaseAll();
    // Every OnScreen test starts in presentation mode at 1024x768, with the welcome window exposed
    // and placed.
    plat::setPresentationMode(1024, 768);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(::Welcome().screenWidget()));
    ASSERT_TRUE(waitPlaced(::Welcome().screenWidget()));
    settle();
}

void OnScreen::TearDown()
{
    plat::setPresentationMode(0, 0);
}

bool OnScreen::gameShown()
{
    // The game window must be found and visible before waiting for its exposure and placement.
    if (!waitFor([] { return plat::findWindow("Game.Game") && ::Game().isVisible(); }))
        return false;
    const bool exposed = QTest::qWaitForWindowExposed(::Game().screenWidget());
    const testing::AssertionResult ready = waitPlaced(::Game().screenWidget());
    EXPECT_TRUE(ready);
    settle();
    return exposed && ready;
}

win::Game& OnScreen::g()
{
    return ::Game();
}

bool OnScreen::click(const plat::Control& c)
{
    return realinput::click(g(), c);
}

void OnScreen::step()
{
    // Each step moves the harness on by 100 and handles what that released.
    h.advance(100);
    QApplication::processEvents();
}

bool OnScreen::startAgainstComputer()
{
    win::Welcome& welcome = ::Welcome();
    EXPECT_TRUE(realinput::click(welcome, welcome.get<plat::BevelButton>("BevelButton2")));
    // The start button must become visible after the first click before the checkbox can be
    // clicked.
    if (!waitFor([&] { return welcome.get<plat::PushButton>("PushButton5").visible(); }))
        return false;
    EXPECT_TRUE(realinput::click(welcome, welcome.get<plat::CheckBox>("CheckBox22")));
    if (!waitFor([&] { return welcome.get<plat::CheckBox>("CheckBox22").value(); }))
        return false;
    // Choosing CheckBox22 must leave CheckBox21 unchecked.
    EXPECT_FALSE(welcome.get<plat::CheckBox>("CheckBox21").value());
    EXPECT_TRUE(realinput::click(welcome, welcome.get<plat::PushButton>("PushButton5")));
    return gameShown();
}

RealProgram::RealProgram()
{
    plat::services().resources = plat::builtInResourceFile();
    plat::services().quitter = quitter;
    media::releaseAll();
    // The previously installed display services are kept in previous_ and put back by the
    // destructor.
    previous_ = ds::install(displays);
}

RealProgram::~RealProgram()
{
    ds::install(previous_);
    media::releaseAll();
}

bool RealProgram::welcomeUp()
{
    if (!waitFor([] {
            auto* w = plat::findWindow("Welcome.Welcome");
            return w && w->isVisible();
        }))
        return false;
    const bool exposed = QTest::qWaitForWindowExposed(::Welcome().screenWidget());
    // Uses the default waitFor timeout for the window to appear, then needs it both exposed and
    // placed.
    return exposed && waitPlaced(::Welcome().screenWidget());
}

HangGuard::HangGuard()
{
    timer_.setSingleShot(true);
    // When the timer runs out, the guard records the step, fails the test and exits the event loop
    // with 99, so a hang ends app::run instead of blocking it.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        ranOut_ = what_;
        ADD_FAILURE() << "hung: " << what_ << " took longer than all its waits may";
        QCoreApplication::exit(99);
    });
}

void HangGuard::step(std::string what, int ms)
{
    what_ = std::move(what);
    // Restarting the single-shot timer replaces the last step's deadline, so only the current step
    // can run out.
    timer_.start(ms);
}

} // namespace realinput
