#pragma once
// Controls of a window. Each wraps a Qt widget (none for timers and the
// note player). Events are raised to the handler bound by name; a handler
// that escapes with an exception is reported by the application.
#include "Props.h"
#include "Services.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace plat {

class Window;

enum class ControlKind {
    TextField,
    StaticText,
    PushButton,
    BevelButton,
    CheckBox,
    ImageWell,
    Canvas,
    NotePlayer,
    Timer
};

// What an event handler receives. MouseDown: x, y relative to the control.
// KeyDown: key is the character typed ("" for a key without one) and code
// its first character's code (Qt key code for special keys).
struct EventArgs {
    int x = 0;
    int y = 0;
    std::string key;
    int code = 0;
};
// A handler returns true to say it handled the event (MouseDown, KeyDown);
// false leaves the framework's normal handling in place.
using Handler = std::function<bool(const EventArgs&)>;

class Control {
public:
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& name() const { return name_; }
    ControlKind kind() const { return kind_; }
    Window& window() const { return *window_; }

    // Applies every set field of the record; unset fields stay as they are.
    virtual void apply(const Props& p);

    bool visible() const;
    void setVisible(bool on);
    bool enabled() const;
    void setEnabled(bool on);
    int left() const;
    int top() const;
    int width() const;
    int height() const;
    std::string helpTag() const;
    Cursor cursor() const { return cursor_; }
    void setCursor(Cursor c);
    void setFocus();
    bool hasFocus() const;
    // Place in the keyboard focus order, when the record gave one.
    std::optional<int> tabIndex() const;

    // Binds an event ("Action", "MouseDown", "MouseEnter", "GotFocus",
    // "KeyDown", "TextChange") to a handler. Binding again replaces.
    void bind(const std::string& event, Handler h);
    bool isBound(const std::string& event) const;
    // Raises the event as the framework would (tests use it too); returns
    // the handler's result, false when nothing is bound. Exceptions from
    // the handler are reported by the application and not rethrown.
    bool raise(const std::string& event, const EventArgs& args = {});

    QWidget* widget() const { return widget_; } // platform layer and tests only

protected:
    Control(Window& w, std::string name, ControlKind kind, QWidget* widget);

private:
    Window* window_;
    std::string name_;
    ControlKind kind_;
    QWidget* widget_;
    Cursor cursor_ = Cursor::Standard;
    struct Bindings;
    std::unique_ptr<Bindings> bindings_;
};

class TextField : public Control {
public:
    TextField(Window& w, std::string name);
    // The raw text: no markup, "&" is a plain character.
    std::string text() const;
    void setText(const std::string& t);
    // What the field shows of it: the whole text, or where even the narrowed
    // font is too wide (and the field cannot be typed into) its beginning
    // and an ellipsis.
    std::string shownText() const;
    void selectAll();
    void apply(const Props& p) override;

private:
    // The widget's text as UTF-8, kept in step at every change: the game
    // reads its state fields far more often than it writes them.
    std::string text_;
};

class StaticText : public Control {
public:
    StaticText(Window& w, std::string name);
    std::string text() const;
    void setText(const std::string& t); // shown as plain text
    void apply(const Props& p) override;
};

// Push and bevel buttons: Action on a completed click, MouseDown on the
// press, MouseEnter. The caption is plain text ("&" shows as itself).
class Button : public Control {
public:
    std::string caption() const;
    void setCaption(const std::string& c);
    // The caption lead + cuttable + tail, of which only `cuttable` (a name
    // between fixed words) is cut where the caption is too wide.
    void setCaption(const std::string& lead, const std::string& cuttable, const std::string& tail);
    // What the button shows: the caption, or where even the narrowed font is
    // too wide its beginning and an ellipsis (or the cuttable part shortened
    // with an ellipsis, the words around it whole).
    std::string shownCaption() const;
    bool isDefault() const;
    void apply(const Props& p) override;

protected:
    Button(Window& w, std::string name, ControlKind kind);

private:
    std::string caption_;
    bool isDefault_ = false;
};

class PushButton : public Button {
public:
    PushButton(Window& w, std::string name);
};

class BevelButton : public Button {
public:
    BevelButton(Window& w, std::string name);
};

// Action runs on a completed change of the value (click released inside,
// keyboard toggle, or setValue with a different value); MouseDown on press.
class CheckBox : public Control {
public:
    CheckBox(Window& w, std::string name);
    bool value() const;
    void setValue(bool on);
    std::string caption() const;
    void apply(const Props& p) override;

private:
    std::string caption_;
};

// Holds a picture object and gives back the identical object.
class ImageWell : public Control {
public:
    ImageWell(Window& w, std::string name);
    PicturePtr picture() const { return picture_; }
    void setPicture(PicturePtr p);

private:
    PicturePtr picture_;
};

// Draws its backdrop (if any) and nothing else; lies above the controls
// created before it and receives the mouse over them.
class Canvas : public Control {
public:
    Canvas(Window& w, std::string name);
    PicturePtr backdrop() const { return backdrop_; }
    void setBackdrop(PicturePtr p);
    void apply(const Props& p) override;

private:
    PicturePtr backdrop_;
};

class NotePlayer : public Control {
public:
    NotePlayer(Window& w, std::string name);
    int instrument() const { return instrument_; }
    void setInstrument(int gmProgram) { instrument_ = gmProgram; }
    void playNote(int note, int velocity); // through the audio seam
    void apply(const Props& p) override;

private:
    int instrument_ = 1;
};

// One-shot timer. start() arms one firing after period(); starting an armed
// timer leaves one firing (the new one). Action is raised when it fires.
class Timer : public Control {
public:
    Timer(Window& w, std::string name);
    ~Timer() override;
    int period() const { return period_; }
    void start();
    void cancel();
    bool armed() const { return armed_; }
    void apply(const Props& p) override;

private:
    int period_ = 1000;
    bool armed_ = false;
    std::uint64_t id_ = 0;
    std::shared_ptr<Clock> clock_; // the clock the pending firing is on
};

} // namespace plat
