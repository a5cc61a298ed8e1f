// Windows and controls of the platform layer, driven through real Qt
// events on the offscreen platform.
#include "platform/Application.h"
#include "platform/TestServices.h"
#include "platform/Text.h"
#include "platform/Window.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plat;

namespace {

std::vector<std::string> hookLog;
std::function<void(Window&)> buildControls;

// A window whose controls each test supplies; logs its hooks and every
// event of every control bound to it.
class Probe : public Window {
public:
    // Probe and Other hand the same name to Window, so the first test expects singleWindow<Other>
    // on Probe's key to throw IllegalCastException rather than build a second window of another
    // type.
    explicit Probe(WindowKey) : Window("Test.Probe") {}
    // Handlers append to this list in the order they run, and the tests compare whole sequences,
    // so both order and repeats matter.
    std::vector<std::string> events;
    std::function<bool(const EventArgs&)> keyDown;

    // Binds each event to a method that logs "<control>_<event>" and
    // returns `result`.
    void wire(const std::string& control, std::initializer_list<const char*> evts, bool result = false)
    {
        // Each method is defined before its event is bound, because bindEvent on a name with no
        // defined method throws FunctionNotFoundException.
        for (const char* e : evts) {
            const std::string name = control + "_" + e;
            // The name is captured by value because the loop's string ends with each pass while
            // the method lives on in the window.
            defineMethod(name, [this, name, result](const EventArgs&) {
                events.push_back(name);
                return result;
            });
            bindEvent(control, e);
        }
    }

protected:
    // Layout runs first of the four hooks. Although it asks for visible, Event_Open still logs
    // visible=0, so the window is shown only after Open.
    void Layout() override
    {
        hookLog.push_back("Layout");
        WindowProps p;
        p.width = 400;
        p.height = 300;
        p.title = "Probe";
        p.visible = true;
        applyLayout(p);
    }
    // The builder must be set before the first probe() call, because CreateControls runs during
    // that first reference. With no builder the window has no controls.
    void CreateControls() override
    {
        hookLog.push_back("CreateControls");
        if (buildControls)
            buildControls(*this);
    }
    void AddMenuHandlers() override { hookLog.push_back("AddMenuHandlers"); }
    void Event_Open() override
    {
        hookLog.push_back(std::string("Open visible=") + (isVisible() ? "1" : "0"));
    }
    // Without a keyDown set by the test, the window's KeyDown returns false.
    bool Event_KeyDown(const EventArgs& e) override { return keyDown ? keyDown(e) : false; }
};

class Other : public Window {
public:
    explicit Other(WindowKey) : Window("Test.Probe") {}
};

// Only the geometry is set; every other Props field keeps its default.
Props at(int left, int top, int width, int height)
{
    Props p;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    return p;
}

// h supplies the messages and quitter that record what a failing handler shows and the value the
// run ends with.
struct WindowTest : ::testing::Test {
    test::Harness h;
    WindowTest()
    {
        // hookLog is global, so it is cleared for each test; the counts of 4 and 8 hook entries
        // are per test.
        hookLog.clear();
        buildControls = nullptr;
    }
    // Resetting here keeps a builder that captured a finished test's locals by reference from
    // running in a later window.
    ~WindowTest() override { buildControls = nullptr; }
    // Every call goes through singleWindow. The first call builds and shows the window, and later
    // calls return that same instance until it is closed.
    Probe& probe() { return singleWindow<Probe>("Test.Probe"); }
    // The typed lookup throws IllegalCastException when the control named is of another type.
    template <class C> QWidget* w(const std::string& name) { return probe().get<C>(name).widget(); }
};

} // namespace

TEST_F(WindowTest, FirstReferenceConstructsInOrderThenShows)
{
    Probe& first = probe();
    EXPECT_EQ(hookLog,
              (std::vector<std::string>{"Layout", "CreateControls", "AddMenuHandlers", "Open visible=0"}));
    EXPECT_TRUE(first.isVisible());
    // A second reference reuses the window, so no hook runs again and the log stays at four
    // entries.
    EXPECT_EQ(&probe(), &first);
    EXPECT_EQ(hookLog.size(), 4u);
    EXPECT_TRUE(isRegistered("Test.Probe"));
    EXPECT_EQ(findWindow("Test.Probe"), &first);
    EXPECT_THROW(singleWindow<Other>("Test.Probe"), IllegalCastException);
}

// Closing drops the window from the registry. The next reference builds a new one, running the
// four hooks again for eight entries in all, and its field starts empty. Hide and show, unlike
// close, keep the same window and its text.
TEST_F(WindowTest, ClosedWindowIsBuiltAfreshAtTheNextReference)
{
    buildControls = [](Window& w) { w.add<TextField>("Name1"); };
    Probe& first = probe();
    first.setText("Name1", "changed");
    first.close();
    EXPECT_TRUE(first.isClosed());
    EXPECT_EQ(findWindow("Test.Probe"), nullptr);
    Probe& second = probe();
    EXPECT_EQ(second.text("Name1"), "");
    EXPECT_EQ(hookLog.size(), 8u);
    second.hide();
    second.setText("Name1", "kept");
    second.show();
    EXPECT_EQ(probe().text("Name1"), "kept");
}

TEST_F(WindowTest, WindowMayCloseItselfFromItsOwnKeyHandler)
{
    Probe& p = probe();
    p.keyDown = [](const EventArgs&) {
        // Inside its own handler the window is still open, so this lookup returns the same
        // instance that is then closed.
        Probe& self = singleWindow<Probe>("Test.Probe");
        self.close();
        return false;
    };
    QTest::keyClick(p.widget(), Qt::Key_Escape);
    EXPECT_EQ(findWindow("Test.Probe"), nullptr);
    // Deferred deletes are processed so the closed window's widgets are really gone before the
    // next reference builds a new window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(&probe(), nullptr);
}

TEST_F(WindowTest, LookupsRaiseTheFrameworkExceptions)
{
    buildControls = [](Window& w) { w.add<TextField>("EditField9"); };
    Probe& p = probe();
    EXPECT_THROW(p.get<TextField>("EditField2"), NilObjectException);
    EXPECT_THROW(p.get<Timer>("EditField9"), IllegalCastException);
    EXPECT_EQ(p.find("EditField2"), nullptr);
    try {
        p.method("EditField9_GotFocus");
        FAIL() << "no exception";
    } catch (const FunctionNotFoundException& e) {
        EXPECT_EQ(e.function(), "EditField9_GotFocus");
        EXPECT_EQ(e.library(), "Test.Probe");
    }
    EXPECT_THROW(p.bindEvent("EditField9", "GotFocus"), FunctionNotFoundException);
    // No method EditField2_GotFocus exists either, yet NilObjectException is expected, so the
    // control is looked up before the method.
    EXPECT_THROW(p.bindEvent("EditField2", "GotFocus"), NilObjectException);
}

TEST_F(WindowTest, HandlerExceptionIsReportedAndEndsTheRunNotQt)
{
    buildControls = [](Window& w) {
        w.add<PushButton>("PushButton1").apply(at(10, 10, 80, 30));
        w.defineMethod("PushButton1_Action",
                       [](const EventArgs&) -> bool { throw NilObjectException("no control named Dicing"); });
        w.bindEvent("PushButton1", "Action");
    };
    QTest::mouseClick(w<PushButton>("PushButton1"), Qt::LeftButton);
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find("no control named Dicing"), std::string::npos);
    EXPECT_EQ(h.quitter->values, (std::vector<int>{1}));
}

TEST_F(WindowTest, PushButtonPressRaisesMouseDownThenTheCompletedClickAction)
{
    buildControls = [](Window& w) {
        auto& b = w.add<PushButton>("PushButton2");
        Props p = at(10, 10, 80, 30);
        p.text = "Save & Quit";
        p.isDefault = true;
        b.apply(p);
        // The builder is only ever handed the Probe under construction, so this cast holds.
        static_cast<Probe&>(w).wire("PushButton2", {"MouseDown", "Action"});
    };
    auto& b = probe().get<PushButton>("PushButton2");
    auto* qb = static_cast<QPushButton*>(b.widget());
    QTest::mouseClick(qb, Qt::LeftButton);
    EXPECT_EQ(probe().events, (std::vector<std::string>{"PushButton2_MouseDown", "PushButton2_Action"}));

    // Pressed, then released outside: only the press counts.
    probe().events.clear();
    QTest::mousePress(qb, Qt::LeftButton);
    // Released at (-20,-20), outside the button: MouseDown was raised at the press, but no Action
    // follows.
    QTest::mouseRelease(qb, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(probe().events, (std::vector<std::string>{"PushButton2_MouseDown"}));

    // The default flag triggers nothing.
    probe().events.clear();
    EXPECT_TRUE(b.isDefault());
    // Neither Return nor Enter sent to the window raises Action, even though the button is flagged
    // default.
    QTest::keyClick(probe().widget(), Qt::Key_Return);
    QTest::keyClick(probe().widget(), Qt::Key_Enter);
    EXPECT_TRUE(probe().events.empty());

    // "&" shows as itself.
    EXPECT_EQ(b.caption(), "Save & Quit");
    // The Qt text doubles the ampersand so that Qt shows a literal "&" instead of a mnemonic,
    // while caption() returns the text as it was given.
    EXPECT_EQ(qb->text(), "Save && Quit");
}

TEST_F(WindowTest, MouseDownHandlerReturningTrueSwallowsTheClick)
{
    buildControls = [](Window& w) {
        w.add<BevelButton>("Dicing").apply(at(10, 10, 80, 30));
        // Because MouseDown returns true, the click's Action never runs, although both events are
        // bound.
        static_cast<Probe&>(w).wire("Dicing", {"MouseDown"}, true);
        static_cast<Probe&>(w).wire("Dicing", {"Action"});
    };
    QTest::mouseClick(w<BevelButton>("Dicing"), Qt::LeftButton);
    EXPECT_EQ(probe().events, (std::vector<std::string>{"Dicing_MouseDown"}));
}

TEST_F(WindowTest, CheckBoxActionOnCompletedChangeMouseDownBeforeIt)
{
    buildControls = [](Window& w) {
        auto& c = w.add<CheckBox>("CheckBox11");
        // The box is 18 by 40, so the click at (9,20) lands in its middle.
        Props p = at(10, 10, 18, 40);
        p.value = true;
        c.apply(p);
        // The MouseDown handler reads the value before the click changes it, which is why it logs
        // "down:on" and then Action follows once the value is off.
        w.defineMethod("CheckBox11_MouseDown", [&w](const EventArgs&) {
            static_cast<Probe&>(w).events.push_back(w.get<CheckBox>("CheckBox11").value() ? "down:on"
                                                                                          : "down:off");
            return false;
        });
        w.bindEvent("CheckBox11", "MouseDown");
        static_cast<Probe&>(w).wire("CheckBox11", {"Action"});
    };
    auto& box = probe().get<CheckBox>("CheckBox11");
    EXPECT_TRUE(box.value());
    EXPECT_TRUE(probe().events.empty()); // the design value raises nothing
    QTest::mouseClick(box.widget(), Qt::LeftButton, {}, QPoint(9, 20));
    EXPECT_FALSE(box.value());
    EXPECT_EQ(probe().events, (std::vector<std::string>{"down:on", "CheckBox11_Action"}));
    probe().events.clear();
    // Setting the value it already has raises nothing, while a real change made in code raises
    // Action just as a click does.
    box.setValue(false);
    EXPECT_TRUE(probe().events.empty());
    box.setValue(true);
    EXPECT_EQ(probe().events, (std::vector<std::string>{"CheckBox11_Action"}));
}

TEST_F(WindowTest, TextFieldKeepsPlainTextAndKeyDownMaySwallowTheKey)
{
    std::vector<EventArgs> keys;
    buildControls = [&keys](Window& w) {
        w.add<TextField>("Name1").apply(at(10, 10, 200, 26));
        w.defineMethod("Name1_KeyDown", [&keys](const EventArgs& e) {
            keys.push_back(e);
            // Returning true for "x" keeps it out of the field, so typing "axb" leaves "ab", yet
            // KeyDown still sees all three keys.
            return e.key == "x"; // swallow x only
        });
        w.bindEvent("Name1", "KeyDown");
    };
    auto& field = probe().get<TextField>("Name1");
    // Markup is stored and read back literally, not interpreted.
    field.setText("<b>A & B</b>");
    EXPECT_EQ(field.text(), "<b>A & B</b>");
    field.setText("");
    QTest::keyClicks(field.widget(), "axb");
    EXPECT_EQ(field.text(), "ab");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].key, "x");
    EXPECT_EQ(keys[1].code, 'x');
    QTest::keyClick(field.widget(), Qt::Key_Return);
    // Return arrives with code 13.
    EXPECT_EQ(keys.back().code, 13);
}

// Writing a field's own text again raises no TextChange, and still leaves
// the field as any write does: no selection, caret at the end, no undo.
TEST_F(WindowTest, WritingTheSameTextAgainLeavesTheFieldAsAnyWrite)
{
    buildControls = [](Window& w) { w.add<TextField>("Name1").apply(at(10, 10, 200, 26)); };
    Probe& p = probe();
    p.wire("Name1", {"TextChange"});
    auto& field = p.get<TextField>("Name1");
    auto* edit = static_cast<QLineEdit*>(field.widget());

    field.setText("Ann");
    // The second identical write raises no TextChange, so only one entry is logged.
    field.setText("Ann");
    EXPECT_EQ(p.events, std::vector<std::string>{"Name1_TextChange"});

    field.selectAll();
    field.setText("Ann");
    EXPECT_FALSE(edit->hasSelectedText());
    // 3 is the length of "Ann": any write clears the selection and puts the caret at the end.
    EXPECT_EQ(edit->cursorPosition(), 3);

    QTest::keyClicks(edit, "x");
    // Typing and deleting a character builds undo history; the write that follows must clear it
    // even though the text is unchanged.
    QTest::keyClick(edit, Qt::Key_Backspace);
    edit->setCursorPosition(1);
    field.setText("Ann");
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_FALSE(edit->isUndoAvailable());
    EXPECT_EQ(field.text(), "Ann");
}

// A text cut at the field's limit never keeps half of a character made of
// two UTF-16 units, which would be kept as "?": pasted at the end or in the
// middle, or written, the cut falls before that character.
TEST_F(WindowTest, ATextCutAtTheLimitKeepsWholeCharacters)
{
    buildControls = [](Window& w) {
        Props p = at(10, 10, 200, 26);
        // A limit of 0 stands for the largest the field allows, kMaxFieldChars UTF-16 units.
        p.limitText = 0; // the longest a field takes
        w.add<TextField>("Name1").apply(p);
    };
    auto& field = probe().get<TextField>("Name1");
    auto* edit = static_cast<QLineEdit*>(field.widget());
    const std::string die = "\xf0\x9f\x8e\xb2"; // U+1F3B2
    // The result is a run of 'a' leaving `room` units free below the limit; for example, full(3)
    // leaves room for three units.
    const auto full = [](int room) { return std::string(std::size_t(kMaxFieldChars - room), 'a'); };
    struct Cut {
        std::string before;
        int cursor; // where the paste goes; -1: written whole instead
        std::string added;
        std::string kept;
    };
    // Traced: with 1 unit free, the die (2 units) does not fit, so neither it nor the "x" after it
    // is kept. With 3 free, "b" plus one die fills them and the second die is dropped. Pasting two
    // dies at 1 into 3 free units keeps one. Writing full(2) plus two dies keeps full(2) and one
    // die, exactly the limit.
    const Cut cuts[] = {
        {full(1), kMaxFieldChars - 1, die + "x", full(1)},
        {full(3), kMaxFieldChars - 3, "b" + die + die, full(3) + "b" + die},
        {"b" + full(3), 1, die + die, "b" + die + full(3)},
        {full(1), 0, die, full(1)},
        {"", -1, full(1) + die, full(1)},
        {"", -1, full(2) + die + die, full(2) + die},
    };
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::to_string(c.before.size()) + " + " + std::to_string(c.cursor));
        // Each case starts from its own `before`, written in full.
        field.setText(c.before);
        if (c.cursor < 0) {
            field.setText(c.added);
        } else {
            edit->setCursorPosition(c.cursor);
            QApplication::clipboard()->setText(QString::fromStdString(c.added));
            edit->paste();
        }
        // The filling shown by its length.
        const auto shown = [](const std::string& t) {
            // The run of 'a' between its first and last occurrence is shown as "N*a". For instance
            // "b" followed by three a's shows as "b3*a", so a failure message stays short.
            const std::size_t from = t.find('a'), to = t.rfind('a');
            return from == std::string::npos
                       ? t
                       : t.substr(0, from) + std::to_string(to + 1 - from) + "*a" + t.substr(to + 1);
        };
        EXPECT_EQ(shown(field.text()), shown(c.kept));
    }
}

// Counts the paints a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The filter counts Paint events and returns false, so the widget still paints.
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Refresh paints a change before it returns, in a window of its own and in
// a full-screen one.
TEST_F(WindowTest, RefreshPaintsAChangeAtOnce)
{
    buildControls = [](Window& w) { w.add<ImageWell>("Dice1").apply(at(10, 10, 80, 75)); };
    Probe& plain = probe();
    // A second Probe under another key; its CreateControls runs the same builder, so it too has
    // Dice1.
    auto& full = singleWindow<Probe>("Test.Full");
    WindowProps fs;
    fs.fullScreen = true;
    full.applyLayout(fs);
    full.show();
    for (Window* w : {static_cast<Window*>(&plain), static_cast<Window*>(&full)}) {
        SCOPED_TRACE(w->fullScreen() ? "full screen" : "a window of its own");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w->screenWidget()));
        // Pending events are processed before counting begins, so the paints of the first showing
        // are not counted.
        QApplication::processEvents();
        QWidget* painted = w->screenWidget();
        if (auto* view = qobject_cast<QAbstractScrollArea*>(painted))
            painted = view->viewport(); // the presentation paints the window scaled
        PaintCounter counter;
        painted->installEventFilter(&counter);

        w->get<ImageWell>("Dice1").setPicture(makePicture(80, 75));
        // The count is checked before control returns to the event loop, so only a paint made
        // within refresh() passes.
        w->refresh();
        EXPECT_GE(counter.paints, 1) << "the change waits for the event loop";
        painted->removeEventFilter(&counter);
    }
}

TEST_F(WindowTest, KeysAFieldDoesNotUseReachTheWindow)
{
    std::vector<std::string> windowKeys;
    buildControls = [](Window& w) { w.add<TextField>("TickField2").apply(at(10, 10, 20, 20)); };
    Probe& p = probe();
    p.keyDown = [&windowKeys](const EventArgs& e) {
        windowKeys.push_back(e.key);
        return false;
    };
    QWidget* field = p.get<TextField>("TickField2").widget();
    // The field uses the 'A' as text, so the window's KeyDown does not see it.
    QTest::keyClick(field, Qt::Key_A);
    EXPECT_TRUE(windowKeys.empty()); // typed into the field
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Return);
    // Escape and Return, which the field does not use, reach the window as "\x1b" and "\r".
    EXPECT_EQ(windowKeys, (std::vector<std::string>{"\x1b", "\r"}));
}

// A modifier pressed alone reaches neither a control's KeyDown nor the
// window's: a window that closes at any key stays open for the Ctrl of
// Ctrl+Q. The key it modifies still arrives.
TEST_F(WindowTest, AModifierAloneIsNoKey)
{
    std::vector<int> fieldKeys, windowKeys;
    buildControls = [&fieldKeys](Window& w) {
        w.add<TextField>("Name1").apply(at(10, 10, 200, 26));
        w.defineMethod("Name1_KeyDown", [&fieldKeys](const EventArgs& e) {
            fieldKeys.push_back(e.code);
            return false;
        });
        w.bindEvent("Name1", "KeyDown");
    };
    Probe& p = probe();
    p.keyDown = [&windowKeys](const EventArgs& e) {
        windowKeys.push_back(e.code);
        return false;
    };
    auto& field = p.get<TextField>("Name1");
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr, Qt::Key_CapsLock,
                        Qt::Key_NumLock, Qt::Key_Super_L, Qt::Key_Super_R}) {
        // As the keyboard sends it: no text, no modifier yet.
        QTest::sendKeyEvent(QTest::Click, field.widget(), key, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, p.widget(), key, QString(), Qt::NoModifier);
        EXPECT_TRUE(fieldKeys.empty()) << key;
        EXPECT_TRUE(windowKeys.empty()) << key;
    }
    EXPECT_EQ(field.text(), "");
    QTest::keyClicks(field.widget(), "A");
    QTest::keyClick(p.widget(), Qt::Key_Escape);
    EXPECT_EQ(field.text(), "A");
    EXPECT_EQ(fieldKeys, std::vector<int>{'A'});
    // 'A' typed into the field logs code 'A', and Escape sent to the window logs 27.
    EXPECT_EQ(windowKeys, std::vector<int>{27});
}

TEST_F(WindowTest, LaterCanvasLiesAboveEarlierControlsAndShowsThemThrough)
{
    buildControls = [](Window& w) {
        auto& cell = w.add<TextField>("EditField9");
        Props p = at(20, 20, 100, 34);
        p.backColor = Color::rgb(0x00e80b);
        p.border = false;
        cell.apply(p);
        // The canvas, added later, spans 10..310 by 19..55 and so covers the whole cell at 20..120
        // by 20..54. The field "Above", added after the canvas, lies over it.
        w.add<Canvas>("Canvas1").apply(at(10, 19, 300, 36));
        w.add<TextField>("Above").apply(at(200, 20, 50, 20));
        static_cast<Probe&>(w).wire("Canvas1", {"MouseDown"});
    };
    Probe& p = probe();
    EXPECT_EQ(p.widget()->childAt(60, 30), p.get<Canvas>("Canvas1").widget());
    EXPECT_EQ(p.widget()->childAt(210, 25), p.get<TextField>("Above").widget());
    QTest::mouseClick(p.widget()->childAt(60, 30), Qt::LeftButton);
    EXPECT_EQ(p.events, (std::vector<std::string>{"Canvas1_MouseDown"}));
    const QImage shot = p.widget()->grab().toImage();
    // The point (25,50) lies inside both the cell and the canvas. The cell's green shows there, so
    // the canvas paints no background over it.
    EXPECT_EQ(shot.pixelColor(25, 50), QColor(0x00, 0xe8, 0x0b)); // the cell, through the canvas
}

TEST_F(WindowTest, ControlInsideAnotherKeepsWindowCoordinates)
{
    buildControls = [](Window& w) {
        w.add<Canvas>("Canvas16").apply(at(219, 19, 784, 22));
        // 993 is a window coordinate that falls inside the canvas, which spans 219..1003.
        Props p = at(993, 20, 2, 13);
        p.parent = "Canvas16";
        w.add<TextField>("TickField").apply(p);
    };
    auto& tick = probe().get<TextField>("TickField");
    EXPECT_EQ(tick.widget()->parentWidget(), probe().get<Canvas>("Canvas16").widget());
    // Although the field's Qt parent is the canvas, left() and top() still report window
    // coordinates rather than coordinates relative to the canvas.
    EXPECT_EQ(tick.left(), 993);
    EXPECT_EQ(tick.top(), 20);
    EXPECT_TRUE(tick.visible());
}

TEST_F(WindowTest, LooksAndStateFromPropertyRecords)
{
    buildControls = [](Window& w) {
        Props p = at(5, 6, 70, 20);
        // The help tag keeps its angle brackets as plain text.
        p.helpTag = "Click <here>";
        p.visible = false;
        p.enabled = false;
        p.readOnly = true;
        p.fontSize = 24;
        p.bold = true;
        w.add<TextField>("EditField8").apply(p);
    };
    auto& f = probe().get<TextField>("EditField8");
    EXPECT_EQ(f.helpTag(), "Click <here>");
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.enabled());
    EXPECT_TRUE(static_cast<QLineEdit*>(f.widget())->isReadOnly());
    // fontSize is applied as a pixel size, not a point size.
    EXPECT_EQ(f.widget()->font().pixelSize(), 24);
    EXPECT_TRUE(f.widget()->font().bold());
    EXPECT_EQ(f.left(), 5);
    EXPECT_EQ(f.width(), 70);
    f.setVisible(true);
    EXPECT_TRUE(f.visible());
    f.setCursor(Cursor::PointingFinger);
    EXPECT_EQ(f.widget()->cursor().shape(), Qt::PointingHandCursor);
    f.setCursor(Cursor::Arrow);
    EXPECT_EQ(f.widget()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WindowTest, FocusGoesToTheControlAndRaisesGotFocus)
{
    buildControls = [](Window& w) {
        w.add<TextField>("EditField9").apply(at(10, 10, 50, 20));
        w.add<TextField>("TickField").apply(at(100, 10, 2, 13));
        // The GotFocus handler moves the focus straight on to TickField, so EditField9 ends up
        // without focus.
        w.defineMethod("EditField9_GotFocus", [&w](const EventArgs&) {
            w.get<TextField>("TickField").setFocus();
            return false;
        });
        w.bindEvent("EditField9", "GotFocus");
    };
    Probe& p = probe();
    // The window is made active first so that setting focus takes effect and GotFocus is raised on
    // the offscreen platform.
    QApplication::setActiveWindow(p.widget());
    p.get<TextField>("EditField9").setFocus();
    EXPECT_TRUE(p.get<TextField>("TickField").hasFocus());
    EXPECT_FALSE(p.get<TextField>("EditField9").hasFocus());
}

TEST_F(WindowTest, TabIndexOrdersTheKeyboardFocus)
{
    buildControls = [](Window& w) {
        // All three fields share one spot, so their tab order can come only from tabIndex: B (0),
        // then C (1), then A (2). The field with no index follows after them.
        const std::pair<const char*, int> fields[] = {{"A", 2}, {"B", 0}, {"C", 1}};
        for (const auto& [name, index] : fields) {
            Props p = at(10, 10, 20, 20);
            p.tabIndex = index;
            w.add<TextField>(name).apply(p);
        }
        w.add<TextField>("Unnumbered").apply(at(50, 10, 20, 20));
    };
    Probe& p = probe();
    QWidget* b = p.get<TextField>("B").widget();
    EXPECT_EQ(b->nextInFocusChain(), p.get<TextField>("C").widget());
    EXPECT_EQ(p.get<TextField>("C").widget()->nextInFocusChain(), p.get<TextField>("A").widget());
    EXPECT_EQ(p.get<TextField>("A").widget()->nextInFocusChain(), p.get<TextField>("Unnumbered").widget());
}
