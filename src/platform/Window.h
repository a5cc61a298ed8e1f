#pragma once
// Windows: one instance per class name, created and constructed at the first
// reference. Construction runs Layout, CreateControls, AddMenuHandlers and
// then the Open event, in that order.
#include "Controls.h"
#include "Exceptions.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace plat {

struct WindowProps {
    std::optional<std::string> title;
    std::optional<int> width, height, minWidth, minHeight, maxWidth, maxHeight;
    std::optional<int> frame; // 0 document, 1 movable modal, ...: recorded only
    // menuBarVisible is recorded only: no window has a menu bar.
    std::optional<bool> fullScreen, menuBarVisible, closeButton, resizeable;
    std::optional<bool> minimizeButton, maximizeButton, visible;
    std::optional<bool> hasBackColor;
    std::optional<Color> backColor;
    std::optional<PicturePtr> backdrop;
    std::optional<std::string> helpTag;
};

// One control as data: its name, kind, design properties and the events
// bound, in this order, to the window's "<name>_<event>" methods.
struct ControlRecord {
    std::string name;
    ControlKind kind;
    Props props;
    std::vector<std::string> events;
};

class Window {
public:
    explicit Window(std::string className);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const std::string& className() const { return className_; }

    // Runs the hooks in order. Called once, by singleWindow().
    void construct();

    // Show (not modal; brings a shown window forward), hide (keeps every
    // control's value), close (destroys; the next reference builds a fresh
    // window), refresh at once.
    void show();
    void hide();
    void close();
    void refresh();
    bool isVisible() const;
    bool isClosed() const { return closed_; }

    void applyLayout(const WindowProps& p);
    std::string title() const;
    int width() const;
    int height() const;
    bool fullScreen() const { return fullScreen_; }
    PicturePtr backdrop() const { return backdrop_; }
    std::string helpTag() const;

    // Controls, added under their name and fetched back by name.
    template <class C> C& add(const std::string& name)
    {
        auto c = std::make_unique<C>(*this, name);
        C& ref = *c;
        adopt(std::move(c));
        return ref;
    }
    // Creates the control the record describes, adds it under its name,
    // applies its properties and binds its events.
    Control& create(const ControlRecord& record);
    Control* find(const std::string& name) const; // nullptr when absent
    // Fetch by name and kind: NilObjectException when absent,
    // IllegalCastException when of another kind.
    template <class C> C& get(const std::string& name) const
    {
        Control* c = find(name);
        if (!c)
            throw NilObjectException("no control named " + name);
        auto* typed = dynamic_cast<C*>(c);
        if (!typed)
            throw IllegalCastException(name + " is of another kind");
        return *typed;
    }
    const std::vector<Control*>& controls() const { return order_; } // creation order

    // Shorthands for the text fields that hold the game's state.
    std::string text(const std::string& fieldName) const;
    void setText(const std::string& fieldName, const std::string& t);

    // Method table: handler methods by name ("Canvas13_MouseDown").
    void defineMethod(const std::string& name, Handler h);
    bool hasMethod(const std::string& name) const;
    // FunctionNotFoundException(name, className()) when absent.
    const Handler& method(const std::string& name) const;
    // Binds control's event to the method named "<control>_<event>".
    void bindEvent(const std::string& controlName, const std::string& event);

    QWidget* widget() const; // platform layer and tests only
    // The top-level widget on screen: the presentation of a full-screen
    // window, else widget(). Platform layer and tests only.
    QWidget* screenWidget() const;

protected:
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void AddMenuHandlers() {}
    virtual void Event_Open() {}
    // Window key-down; return true when handled.
    virtual bool Event_KeyDown(const EventArgs&) { return false; }

private:
    friend class WindowWidget;
    void adopt(std::unique_ptr<Control> c);

    std::string className_;
    // Looked up by name at every read and write of the game's state.
    std::unordered_map<std::string, std::unique_ptr<Control>> controls_;
    std::vector<Control*> order_;
    std::map<std::string, Handler> methods_;
    bool fullScreen_ = false;
    bool closed_ = false;
    PicturePtr backdrop_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Class registration by name (idempotent).
void registerClass(const std::string& className);
bool isRegistered(const std::string& className);

// The window held under a class name, or nullptr.
Window* findWindow(const std::string& className);
// Every window currently held (creation order).
std::vector<Window*> windows();
// Closes and drops every window (exit step).
void releaseWindows();

// Window classes take this key in their constructor, so only singleWindow()
// makes them (a stray `Game()` inside a window method fails to compile
// instead of building a second window).
struct WindowKey {
    explicit WindowKey() = default;
};

namespace detail {
void holdWindow(std::unique_ptr<Window> w);
}

// The accessor every window class uses: the window held under className,
// created and constructed at the first reference; a window of another class
// under that name raises IllegalCastException.
template <class W> W& singleWindow(const std::string& className)
{
    registerClass(className);
    Window* w = findWindow(className);
    if (!w) {
        auto created = std::make_unique<W>(WindowKey{});
        W& ref = *created;
        detail::holdWindow(std::move(created));
        ref.construct();
        return ref;
    }
    auto* typed = dynamic_cast<W*>(w);
    if (!typed)
        throw IllegalCastException("window " + className + " is of another class");
    return *typed;
}

} // namespace plat
