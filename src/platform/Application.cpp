#include "platform/Application.h"
#include "platform/Internal.h"
#include "platform/Window.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

namespace {

std::vector<std::function<void()>>& exitSteps()
{
    static std::vector<std::function<void()>> steps;
    return steps;
}

QSize& presentation()
{
    static QSize mode;
    return mode;
}

// Runs one of the framework's own calls into game code; what escapes is
// reported, never passed into Qt.
template <class F> void guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        reportUnhandled(e);
    } catch (...) {
        reportUnhandled(std::runtime_error("unknown exception"));
    }
}

bool canConnect(const std::string& socketPath, bool abstract)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (socketPath.size() + offset >= sizeof(addr.sun_path))
        return false;
    std::copy(socketPath.begin(), socketPath.end(), addr.sun_path + offset);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const auto len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + socketPath.size());
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
    ::close(fd);
    return ok;
}

bool x11Reachable(const std::string& display)
{
    // ":N", ":N.S" or "unix:N" are local sockets; a host name means TCP,
    // which we take on trust.
    std::string rest = display;
    if (rest.rfind("unix:", 0) == 0)
        rest = rest.substr(4);
    if (rest.empty() || rest[0] != ':')
        return true;
    const std::string number =
        rest.substr(1, rest.find('.') == std::string::npos ? std::string::npos : rest.find('.') - 1);
    if (number.empty())
        return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return canConnect(path, false) || canConnect(path, true);
}

} // namespace

namespace detail {
QSize presentationMode()
{
    return presentation();
}
void refitPresentations();
} // namespace detail

void initRuntime(int& argc, char** argv)
{
    // A native window given to one widget (a box asked for its window
    // before it is shown) would otherwise make every sibling native too:
    // a box over a full-screen window would leave that window's picture on
    // an X window of its own inside the window the screen composes.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    if (!QCoreApplication::instance()) {
        // Owned by the Runtime in the program; the tests share one to the end.
        new QApplication(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    detail::initResources();
}

Runtime::Runtime(int& argc, char** argv)
{
    initRuntime(argc, argv);
}

Runtime::~Runtime()
{
    // Windows first: they may still hold timers of the clock.
    releaseWindows();
    // The services in force hold the clock's timers and the audio thread.
    installServices({});
    // Events posted on the way out die with the application object.
    delete QCoreApplication::instance();
}

void setApplicationName(const std::string& name)
{
    // Not the display name: the windowing system would add that to every
    // window's title.
    QCoreApplication::setApplicationName(detail::toQt(name));
}

std::string applicationName()
{
    return detail::fromQt(QGuiApplication::applicationDisplayName());
}

bool displayAvailable()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) {
        const std::string p = platform;
        if (p.rfind("xcb", 0) != 0 && p.rfind("wayland", 0) != 0)
            return true; // offscreen, vnc, ...
    }
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
        std::string path = wayland;
        if (path[0] != '/') {
            const char* runtime = std::getenv("XDG_RUNTIME_DIR");
            path = std::string(runtime ? runtime : "") + "/" + path;
        }
        if (canConnect(path, false))
            return true;
    }
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        return x11Reachable(display);
    return false;
}

void addExitStep(std::function<void()> step)
{
    exitSteps().push_back(std::move(step));
}

int run(std::unique_ptr<Application> app)
{
    need(QCoreApplication::instance(), "the runtime is not initialised");
    need(app.get(), "no application object");
    bool closed = false;
    auto close = [&] {
        if (closed)
            return;
        closed = true;
        guarded([&] { app->Event_Close(); });
    };
    const auto connection = QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, close);
    // Its own context: should the loop end before Open is delivered, the
    // call goes with this run instead of reaching the next loop.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] { guarded([&] { app->Event_Open(); }); });
    const int value = QApplication::exec();
    QObject::disconnect(connection);
    close();
    auto steps = std::move(exitSteps());
    exitSteps().clear();
    for (auto& step : steps)
        guarded(step);
    releaseWindows();
    return value;
}

void quit(int value)
{
    if (auto& quitter = services().quitter)
        quitter->quit(value);
}

void reportUnhandled(const std::exception& e)
{
    std::fprintf(stderr, "tavri: unhandled exception: %s\n", e.what());
    static bool reporting = false;
    if (!reporting) {
        // A second failure while the first is on screen only ends the run.
        reporting = true;
        try {
            if (auto& messages = services().messages) {
                messages->show(std::string("An unexpected error has occurred and the program will end.\n\n") +
                                   e.what(),
                               0, "");
            }
        } catch (...) {
        }
        reporting = false;
    }
    quit(1);
}

std::vector<ScreenInfo> screens()
{
    std::vector<ScreenInfo> out;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return out;
    QList<QScreen*> list = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    std::stable_partition(list.begin(), list.end(), [primary](QScreen* s) { return s == primary; });
    for (QScreen* s : list) {
        ScreenInfo info;
        info.index = int(out.size());
        const QRect g = s->geometry();
        info.x = g.x();
        info.y = g.y();
        info.width = g.width();
        info.height = g.height();
        info.depth = s->depth();
        info.refreshRate = s->refreshRate();
        out.push_back(info);
    }
    return out;
}

void setPresentationMode(int width, int height)
{
    presentation() = (width > 0 && height > 0) ? QSize(width, height) : QSize();
    detail::refitPresentations();
}

} // namespace plat
