#include "platform/Window.h"
#include "platform/Application.h"
#include "platform/Internal.h"

#include <QApplication>
#include <QBackingStore>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <limits>

namespace plat {

using detail::fromQt;
using detail::toQt;

namespace detail {
void drawPicture(QPainter& painter, const QPoint& at, const Picture& picture);
EventArgs keyArgs(const QKeyEvent& e);
bool isModifierKey(const QKeyEvent& e);
QSize presentationMode();
} // namespace detail

// The window's own surface: backdrop, background colour, window key-down.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window* owner) : owner_(owner) {}

    void keyDown(QKeyEvent* e)
    {
        if (detail::isModifierKey(*e)) {
            e->ignore();
            return;
        }
        bool handled = false;
        try {
            handled = owner_->Event_KeyDown(detail::keyArgs(*e));
        } catch (const std::exception& ex) {
            reportUnhandled(ex);
            handled = true;
        }
        if (handled)
            e->accept();
        else
            e->ignore();
    }
    void closeRequested(QCloseEvent* e);
    static void refit(Window& w);
    static void keepInFront(Window& small, const Window& owner);

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!owner_->backdrop_)
            return;
        QPainter painter(this);
        detail::drawPicture(painter, QPoint(0, 0), *owner_->backdrop_);
    }
    void keyPressEvent(QKeyEvent* e) override { keyDown(e); }
    void closeEvent(QCloseEvent* e) override { closeRequested(e); }

private:
    Window* owner_;
};

namespace {

// Offscreen platforms cannot stack windows and say so on every call.
bool onScreen()
{
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Full-screen presentation: the window drawn scaled to fit the screen,
// aspect kept, black around; the view maps input back to the window.
//
// Under a compositing window manager (GNOME's mutter) a frame drawn a few
// milliseconds after the one before can be lost: the screen keeps the earlier
// picture of that place (a total, a caption) until something else is drawn
// there. A handler that refreshes at once and then changes more, or a click's
// press and release, draw such frames. So where a frame follows another that
// closely, once the window has drawn nothing for a moment the places those
// frames drew go out again, alone. A frame on its own (a caret's blink, a
// button lit under the pointer) is sent once, as it always was: sending the
// whole scaled picture after each would keep an idle window busy.
class Presenter : public QGraphicsView {
    // What the view draws on. A paint into the window's backing store is a
    // frame for the screen; one into anything else (a grab, a render into
    // a picture) is someone's look at the window, which the screen never
    // gets: taking it for a frame would put the re-send of lost frames off
    // for as long as the looks go on.
    class Viewport : public QWidget {
    public:
        bool paintingFrame() const
        {
            QBackingStore* store = backingStore();
            return store && redirected(nullptr) == store->paintDevice();
        }
    };

public:
    explicit Presenter(WindowWidget* content) : content_(content)
    {
        setViewport(new Viewport);
        resend_.setSingleShot(true);
        resend_.setTimerType(Qt::PreciseTimer);
        connect(&resend_, &QTimer::timeout, this, [this] {
            resend();
            if (++resent_ < kResends)
                resend_.start(resend_.interval() * 4);
            else
                lost_ = QRegion();
        });
        setScene(&scene_);
        setBackgroundBrush(Qt::black);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        setAlignment(Qt::AlignCenter);
        setWindowTitle(content->windowTitle());
        proxy_ = scene_.addWidget(content);
        scene_.setSceneRect(QRectF(QPointF(0, 0), QSizeF(content->size())));
    }
    void fit()
    {
        const QSize mode = detail::presentationMode();
        const QSize logical = mode.isEmpty() ? content_->size() : mode;
        const QSize view = viewport()->size();
        if (logical.isEmpty() || view.isEmpty())
            return;
        double scale =
            std::min(double(view.width()) / logical.width(), double(view.height()) / logical.height());
        // Not captured: the window keeps its size unless the screen is too small.
        if (mode.isEmpty())
            scale = std::min(scale, 1.0);
        setTransform(QTransform::fromScale(scale, scale));
        centerOn(proxy_);
    }
    QGraphicsProxyWidget* proxy() const { return proxy_; }

protected:
    // Every frame of the window paints its viewport.
    void paintEvent(QPaintEvent* e) override
    {
        QGraphicsView::paintEvent(e);
        if (onScreen() && static_cast<const Viewport*>(viewport())->paintingFrame())
            noteFrame(e->region());
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QGraphicsView::resizeEvent(e);
        fit();
    }
    void closeEvent(QCloseEvent* e) override { content_->closeRequested(e); }
    // Shown again, it is drawn whole anyway; a window closed sends nothing
    // more while it waits to be deleted.
    void hideEvent(QHideEvent* e) override
    {
        resend_.stop();
        lost_ = QRegion();
        QGraphicsView::hideEvent(e);
    }

private:
    // A frame that follows the one before closely may be lost, and that one
    // with it: both places go out again.
    void noteFrame(const QRegion& drawn)
    {
        const bool close = sinceFrame_.isValid() && sinceFrame_.elapsed() < kQuietMs;
        sinceFrame_.start();
        if (close) {
            lost_ += lastFrame_;
            lost_ += drawn;
            resent_ = 0;
            resend_.start(kQuietMs);
        }
        lastFrame_ = drawn;
    }
    // The picture is still whole in the window's backing store: sending it
    // again costs a copy to the display, not a scaled drawing of the window.
    // It goes onto the window's own X window, which is where the viewport
    // draws as long as no widget beside it is given an X window of its own
    // (the application forbids that): an X window of the viewport's would
    // cover it, and the copy would reach nothing.
    void resend()
    {
        QWindow* window = windowHandle();
        QBackingStore* store = backingStore();
        const QRegion region = lost_.translated(viewport()->pos()) & rect();
        if (!window || !window->isExposed() || !store || region.isEmpty())
            return;
        store->flush(region, window);
        sinceFrame_.start(); // a frame close behind it may be lost too
        lastFrame_ = lost_;
    }

    // Frames closer than this may lose the later one. Long enough for the
    // compositor to have taken the frame before (a few frames at 60 Hz),
    // short enough not to be seen, and well below a caret's blink. A
    // compositor slowed down by a busy machine can miss the first re-send
    // too: two more follow, each after four times as long.
    static constexpr int kQuietMs = 100;
    static constexpr int kResends = 3;

    QTimer resend_;
    int resent_ = 0;
    QElapsedTimer sinceFrame_;
    QRegion lastFrame_;
    QRegion lost_; // what the close frames drew, to go out again
    QGraphicsScene scene_;
    QGraphicsProxyWidget* proxy_ = nullptr;
    WindowWidget* content_;
};

struct Registry {
    std::vector<std::string> classes;
    std::vector<std::unique_ptr<Window>> held;
    std::vector<QPointer<QObject>> dying;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Owns a closed window until control is back in the event loop, so a
// window may close itself from inside its own handlers.
class Reaper : public QObject {
public:
    explicit Reaper(std::unique_ptr<Window> w) : window_(std::move(w)) {}

private:
    std::unique_ptr<Window> window_;
};

// Keyboard focus order: controls with a tab index by that index, then the
// others, each group in creation order.
void applyTabOrder(const std::vector<Control*>& controls)
{
    std::vector<std::pair<int, Control*>> chain;
    for (Control* c : controls) {
        if (c->widget() && c->widget()->focusPolicy() & Qt::TabFocus)
            chain.emplace_back(c->tabIndex().value_or(std::numeric_limits<int>::max()), c);
    }
    std::stable_sort(chain.begin(), chain.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1].second->widget(), chain[i].second->widget());
}

} // namespace

struct Window::Impl {
    QPointer<WindowWidget> content;
    Presenter* host = nullptr;
    bool constructing = false;
    bool showWhenBuilt = false;
    bool closeButton = true;
    bool placed = false;
    // The window manager's buttons, for the presentation too.
    Qt::WindowFlags flags = Qt::Window;
    std::string helpTag;
};

void WindowWidget::closeRequested(QCloseEvent* e)
{
    // The windowing system's close box: allowed only where the window has one.
    e->ignore();
    if (owner_->impl_->closeButton)
        owner_->close();
}

Window::Window(std::string className) : className_(std::move(className)), impl_(std::make_unique<Impl>())
{
    impl_->content = new WindowWidget(this);
    impl_->content->setFocusPolicy(Qt::StrongFocus); // keys reach a window without focusable controls
}

Window::~Window()
{
    for (auto* c : order_) {
        if (auto* t = dynamic_cast<Timer*>(c))
            t->cancel();
    }
    // Children before the controls they sit in.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it)
        controls_.erase((*it)->name());
    order_.clear();
    if (impl_->host)
        delete impl_->host; // owns the content through its proxy
    else
        delete impl_->content.data();
}

void Window::construct()
{
    impl_->constructing = true;
    Layout();
    CreateControls();
    applyTabOrder(order_);
    AddMenuHandlers();
    Event_Open();
    impl_->constructing = false;
    if (impl_->showWhenBuilt && !closed_)
        show();
}

void Window::show()
{
    if (closed_)
        return;
    QWidget* top = impl_->content;
    if (fullScreen_) {
        if (!impl_->host) {
            impl_->host = new Presenter(impl_->content);
            impl_->host->setWindowFlags(impl_->flags);
        }
        impl_->host->setWindowTitle(impl_->content->windowTitle());
        // Without a window manager nothing honours the full-screen state:
        // cover the first screen ourselves too.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            impl_->host->setGeometry(screen->geometry());
        // hide() hid the content inside the presentation too.
        impl_->content->show();
        impl_->host->showFullScreen();
        impl_->host->fit();
        top = impl_->host;
    } else {
        if (!impl_->placed) {
            impl_->placed = true;
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect r(QPoint(0, 0), impl_->content->size());
                r.moveCenter(screen->availableGeometry().center());
                impl_->content->move(r.topLeft());
            }
        }
        Window* owner = nullptr;
        for (Window* other : windows()) {
            if (other->fullScreen_ && other->isVisible())
                owner = other;
        }
        if (owner)
            WindowWidget::keepInFront(*this, *owner);
        impl_->content->show();
    }
    if (onScreen())
        top->raise();
    if (fullScreen_) {
        for (Window* other : windows()) {
            if (!other->fullScreen_ && other->isVisible())
                WindowWidget::keepInFront(*other, *this);
        }
    }
    detail::askKeyboard(top);
}

void Window::hide()
{
    if (impl_->host)
        impl_->host->hide();
    if (impl_->content)
        impl_->content->hide();
}

void Window::close()
{
    if (closed_)
        return;
    closed_ = true;
    hide();
    for (auto* c : order_) {
        if (auto* t = dynamic_cast<Timer*>(c))
            t->cancel();
    }
    auto& held = registry().held;
    auto it = std::find_if(held.begin(), held.end(), [this](const auto& w) { return w.get() == this; });
    if (it == held.end())
        return; // not registered: its owner destroys it
    auto* reaper = new Reaper(std::move(*it));
    held.erase(it);
    auto& dying = registry().dying;
    dying.erase(std::remove_if(dying.begin(), dying.end(), [](const auto& p) { return p.isNull(); }),
                dying.end());
    dying.emplace_back(reaper);
    reaper->deleteLater();
}

void Window::refresh()
{
    // Only a window the screen shows has anything to paint at once; one not
    // exposed (hidden, or never shown by the windowing system) is painted
    // whole when it is.
    const QWidget* top = screenWidget();
    if (!top || !top->windowHandle() || !top->windowHandle()->isExposed())
        return;
    if (impl_->content)
        impl_->content->repaint();
    if (impl_->host)
        impl_->host->viewport()->repaint();
}

bool Window::isVisible() const
{
    if (closed_)
        return false;
    if (impl_->host)
        return impl_->host->isVisible();
    return impl_->content && impl_->content->isVisible();
}

void Window::applyLayout(const WindowProps& p)
{
    WindowWidget* w = impl_->content;
    if (p.title) {
        w->setWindowTitle(toQt(*p.title));
        if (impl_->host)
            impl_->host->setWindowTitle(toQt(*p.title));
    }
    if (p.width || p.height)
        w->resize(p.width.value_or(w->width()), p.height.value_or(w->height()));
    if (p.minWidth || p.minHeight)
        w->setMinimumSize(p.minWidth.value_or(w->minimumWidth()), p.minHeight.value_or(w->minimumHeight()));
    if (p.maxWidth || p.maxHeight)
        w->setMaximumSize(p.maxWidth.value_or(w->maximumWidth()), p.maxHeight.value_or(w->maximumHeight()));
    if (p.resizeable && !*p.resizeable)
        w->setFixedSize(w->size());
    if (p.fullScreen)
        fullScreen_ = *p.fullScreen;
    if (p.closeButton || p.minimizeButton || p.maximizeButton) {
        if (p.closeButton)
            impl_->closeButton = *p.closeButton;
        // A small window belongs to the program's full-screen windows (a
        // dialog of its group), so a window manager keeps it in front of them.
        Qt::WindowFlags flags =
            (fullScreen_ ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (impl_->closeButton)
            flags |= Qt::WindowCloseButtonHint;
        if (p.minimizeButton.value_or(false))
            flags |= Qt::WindowMinimizeButtonHint;
        if (p.maximizeButton.value_or(false))
            flags |= Qt::WindowMaximizeButtonHint;
        w->setWindowFlags(flags);
        impl_->flags = flags;
        if (!fullScreen_ && !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)))
            detail::offerNoMinimise(w);
    }
    if (p.backColor || p.hasBackColor) {
        QPalette pal = w->palette();
        if (p.backColor)
            pal.setColor(QPalette::Window, QColor(p.backColor->r, p.backColor->g, p.backColor->b));
        w->setPalette(pal);
        if (p.hasBackColor)
            w->setAutoFillBackground(*p.hasBackColor);
    }
    if (p.backdrop) {
        backdrop_ = *p.backdrop;
        w->update();
    }
    if (p.helpTag) {
        impl_->helpTag = *p.helpTag;
        const QString tip = toQt(*p.helpTag);
        w->setToolTip(Qt::mightBeRichText(tip) ? "<qt>" + tip.toHtmlEscaped() + "</qt>" : tip);
    }
    if (p.visible) {
        if (impl_->constructing)
            impl_->showWhenBuilt = *p.visible;
        else if (*p.visible)
            show();
        else
            hide();
    }
}

std::string Window::title() const
{
    return fromQt(impl_->content->windowTitle());
}
int Window::width() const
{
    return impl_->content->width();
}
int Window::height() const
{
    return impl_->content->height();
}
std::string Window::helpTag() const
{
    return impl_->helpTag;
}

Control* Window::find(const std::string& name) const
{
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second.get();
}

std::string Window::text(const std::string& fieldName) const
{
    return get<TextField>(fieldName).text();
}

void Window::setText(const std::string& fieldName, const std::string& t)
{
    get<TextField>(fieldName).setText(t);
}

void Window::defineMethod(const std::string& name, Handler h)
{
    methods_[name] = std::move(h);
}

bool Window::hasMethod(const std::string& name) const
{
    return methods_.count(name) != 0;
}

const Handler& Window::method(const std::string& name) const
{
    auto it = methods_.find(name);
    if (it == methods_.end())
        throw FunctionNotFoundException(name, className_);
    return it->second;
}

void Window::bindEvent(const std::string& controlName, const std::string& event)
{
    Control* c = find(controlName);
    if (!c)
        throw NilObjectException("no control named " + controlName);
    c->bind(event, method(controlName + "_" + event));
}

QWidget* Window::widget() const
{
    return impl_->content;
}

QWidget* Window::screenWidget() const
{
    if (impl_->host)
        return impl_->host;
    return impl_->content;
}

void Window::adopt(std::unique_ptr<Control> c)
{
    const std::string name = c->name();
    if (auto old = controls_.find(name); old != controls_.end()) {
        order_.erase(std::remove(order_.begin(), order_.end(), old->second.get()), order_.end());
        controls_.erase(old);
    }
    order_.push_back(c.get());
    controls_[name] = std::move(c);
}

void registerClass(const std::string& className)
{
    auto& classes = registry().classes;
    if (std::find(classes.begin(), classes.end(), className) == classes.end())
        classes.push_back(className);
}

bool isRegistered(const std::string& className)
{
    const auto& classes = registry().classes;
    return std::find(classes.begin(), classes.end(), className) != classes.end();
}

Window* findWindow(const std::string& className)
{
    for (const auto& w : registry().held) {
        if (w->className() == className && !w->isClosed())
            return w.get();
    }
    return nullptr;
}

std::vector<Window*> windows()
{
    std::vector<Window*> out;
    for (const auto& w : registry().held)
        out.push_back(w.get());
    return out;
}

void releaseWindows()
{
    auto& r = registry();
    while (!r.held.empty())
        r.held.back()->close();
    // Nothing of a closed window runs any more once we are here.
    auto dying = std::move(r.dying);
    r.dying.clear();
    for (auto& reaper : dying)
        delete reaper.data();
}

// A small window belongs to the full-screen window it is shown over: a
// window manager keeps it in front of that one; without one, raising it
// after its owner does.
void WindowWidget::keepInFront(Window& small, const Window& owner)
{
    QWidget* content = small.impl_->content;
    QWidget* ownerWidget = owner.screenWidget();
    if (!content || !ownerWidget || !onScreen())
        return;
    content->winId();
    QWindow* handle = content->windowHandle();
    QWindow* ownerHandle = ownerWidget->windowHandle();
    if (handle && ownerHandle && handle->transientParent() != ownerHandle) {
        // The windowing system learns of the owner only when the window is
        // mapped.
        const bool shown = content->isVisible();
        if (shown)
            content->hide();
        handle->setTransientParent(ownerHandle);
        if (shown)
            content->show();
    }
    content->raise();
}

void WindowWidget::refit(Window& w)
{
    if (w.impl_->host)
        w.impl_->host->fit();
}

namespace detail {

void offerNoMinimise(QWidget* w)
{
    if (!onScreen())
        return;
    w->winId();
    QWindow* handle = w->windowHandle();
    if (!handle || w->isVisible())
        return;
    // A window manager that minimises it anyway (metacity does, asked by a
    // program) would lose it: nothing brings it back. It comes back at once.
    static constexpr char kWatched[] = "_tavri_stays_unminimised";
    if (!handle->property(kWatched).isValid()) {
        handle->setProperty(kWatched, true);
        QObject::connect(handle, &QWindow::windowStateChanged, handle, [handle](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                QTimer::singleShot(0, handle, [handle] {
                    restoreMinimised(handle);
                    handle->raise();
                    handle->requestActivate();
                });
        });
    }
    // Every window manager gives a dialog without the Motif minimise and
    // maximise bits (Qt's window flags) a title bar, a close box and a
    // move, and nothing else, but for openbox: it offers minimise on every
    // dialog and takes the full-screen window it belongs to off the screen
    // with it. It withholds minimise from a torn-off toolbar, which it
    // otherwise frames as a dialog; metacity and mutter draw no frame round
    // a toolbar, so the toolbar comes first only where openbox runs. Qt's
    // X11 platform reads the kinds from this property when it makes the
    // native window, before the dialog kind of the flags.
    static constexpr char kKinds[] = "_q_xcb_wm_window_type";
    constexpr int kToolbar = 0x8;
    if (handle->property(kKinds).isValid() || windowManagerName() != QLatin1String("Openbox"))
        return;
    handle->setProperty(kKinds, kToolbar);
    handle->destroy();
    handle->create();
}

namespace {
// The window last asked for the keyboard, until the windowing system has
// given the keyboard to one of the program's windows.
QPointer<QWidget> asked;
// How long a box waits for a window manager to give a window the keyboard:
// openbox, metacity and mutter take some milliseconds, a busy machine's a
// second or more.
constexpr int kKeyboardWaitMs = 3000;
} // namespace

void askKeyboard(QWidget* top)
{
    // Once with each application: a box taking the keyboard leaves the ask
    // standing.
    static QPointer<QObject> watcher;
    if (!watcher) {
        watcher = new QObject(qGuiApp);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, watcher, [](QWindow* now) {
            if (!now || !asked)
                return;
            for (Window* w : windows()) {
                if (const QWidget* screen = w->screenWidget(); screen && screen->windowHandle() == now)
                    asked = nullptr;
            }
        });
    }
    // A window that has the keyboard already hears of no change.
    const QWindow* now = QGuiApplication::focusWindow();
    asked = now && now == top->windowHandle() ? nullptr : top;
    top->activateWindow();
}

QWidget* keyboardWindow()
{
    // A window manager gives the keyboard to a window once it has mapped
    // it. A box that came up before then would be up when it does: Qt hands
    // the keyboard on to the box, the window manager takes the window for
    // the active one, and when the box goes neither gives the keyboard back
    // to the window (mutter: the next ask changes nothing). So the box waits
    // for the window to have it, and comes over it; where a window manager
    // never gives it, a while.
    if (asked && asked->isVisible() && onScreen()) {
        const QPointer<QWidget> awaited = asked;
        QEventLoop loop;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
        giveUp.start(kKeyboardWaitMs);
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &loop, [&loop, awaited] {
            if (asked != awaited)
                loop.quit();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (awaited && awaited->isVisible())
            return awaited;
    }
    return QApplication::activeWindow();
}

void refitPresentations()
{
    for (const auto& w : registry().held)
        WindowWidget::refit(*w);
}

void holdWindow(std::unique_ptr<Window> w)
{
    registry().held.push_back(std::move(w));
}
} // namespace detail

} // namespace plat

namespace plat {

Control& Window::create(const ControlRecord& record)
{
    Control* c = nullptr;
    switch (record.kind) {
    case ControlKind::TextField:
        c = &add<TextField>(record.name);
        break;
    case ControlKind::StaticText:
        c = &add<StaticText>(record.name);
        break;
    case ControlKind::PushButton:
        c = &add<PushButton>(record.name);
        break;
    case ControlKind::BevelButton:
        c = &add<BevelButton>(record.name);
        break;
    case ControlKind::CheckBox:
        c = &add<CheckBox>(record.name);
        break;
    case ControlKind::ImageWell:
        c = &add<ImageWell>(record.name);
        break;
    case ControlKind::Canvas:
        c = &add<Canvas>(record.name);
        break;
    case ControlKind::NotePlayer:
        c = &add<NotePlayer>(record.name);
        break;
    case ControlKind::Timer:
        c = &add<Timer>(record.name);
        break;
    }
    need(c, "control of an unknown kind").apply(record.props);
    for (const std::string& event : record.events)
        bindEvent(record.name, event);
    return *c;
}

} // namespace plat
