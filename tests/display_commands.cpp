// The command filter while captured, the command keys, and the registry the
// display module looks its functions up in.
#include "display_fixture.h"
#include "platform/Application.h"
#include "platform/TestServices.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// One row of the filter table: the two capture flags to set, a four-character command name, and
// the status the callback must return for it.
struct FilterCase {
    bool blockHide, blockQuit;
    const char* command;
    ds::Status expected;
};

// Parameterised over FilterCase, on top of DisplayTest, so each row runs against a fresh scripted
// display set with the start-up settings.
class CommandFilter : public DisplayTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(CommandFilter, SwallowsOnlyTheBlockedCommands)
{
    const auto c = GetParam();
    // Both flags are static settings of DisplayOverlord, so every row sets both rather than
    // relying on values left by an earlier row.
    DisplayOverlord::MacDisableHideWhenCaptured = c.blockHide;
    DisplayOverlord::MacDisableQuitWhenCaptured = c.blockQuit;
    // The command text goes into a zero-filled five-byte buffer, so fourCC sees exactly its first
    // four characters followed by a terminator.
    char code[5] = {};
    std::copy_n(c.command, 4, code);
    // A command-class event carrying an HICommand whose command ID is that four-character code,
    // with its other fields zero.
    const ds::Ref event = os->makeEvent(ds::kEventClassCommand, 1, ds::HICommand{0, ds::fourCC(code), 0, 0});
    // A returned 0 means the callback consumed the command; kEventNotHandled lets it go on to
    // default handling.
    EXPECT_EQ(DisplayOverlord::MacCarbonEventsCallback(0, event, 0), c.expected);
}

// Reading the rows: hide is swallowed only with blockHide set, quit only with blockQuit set, each
// flag blocks only its own command, and an unrelated code such as "abcd" always passes.
INSTANTIATE_TEST_SUITE_P(Cases, CommandFilter,
                         testing::Values(FilterCase{true, false, "hide", 0},
                                         FilterCase{true, false, "quit", ds::kEventNotHandled},
                                         FilterCase{true, false, "abcd", ds::kEventNotHandled},
                                         FilterCase{false, false, "hide", ds::kEventNotHandled},
                                         FilterCase{false, true, "quit", 0},
                                         FilterCase{true, true, "quit", 0},
                                         FilterCase{false, true, "hide", ds::kEventNotHandled}));

// The callback decides only on command-class events whose command parameter can be read; anything
// else passes through.
TEST_F(DisplayTest, EventsOfAnotherClassOrWithoutACommandPass)
{
    // The event carries the Hide command but has class "keyb", so the callback lets it through.
    const ds::Ref key = os->makeEvent(ds::fourCC("keyb"), 1, ds::HICommand{0, ds::kHICommandHide, 0, 0});
    EXPECT_EQ(DisplayOverlord::MacCarbonEventsCallback(0, key, 0), ds::kEventNotHandled);
    // A command-class event with no HICommand parameter, so the scripted parameter read fails and
    // there is no command to test.
    const ds::Ref bare = os->makeEvent(ds::kEventClassCommand, 1, std::nullopt);
    EXPECT_EQ(DisplayOverlord::MacCarbonEventsCallback(0, bare, 0), ds::kEventNotHandled);
    // Checks the exact GetEventParameter request: the event, the direct-object name, the "hcmd"
    // type, no actual-type out pointer, buffer size 14, no actual-size out pointer, and a data
    // pointer.
    EXPECT_EQ(os->args("GetEventParameter"), std::to_string(bare) + "," + std::to_string(ds::fourCC("----")) +
                                                 "," + std::to_string(ds::fourCC("hcmd")) +
                                                 ",null,14,null,ptr");
}

// The commands the application receives while captured, and after.
TEST_F(DisplayTest, WhileCapturedHideIsSwallowedAndQuitPasses)
{
    // Capture needs a display that offers 1024 x 768, which addDesktop provides.
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // dispatchCommand passes the command through the installed handler first; Hide is consumed
    // there and never reaches default handling.
    EXPECT_EQ(os->dispatchCommand(ds::kHICommandHide), 0);
    EXPECT_EQ(os->dispatchCommand(ds::kHICommandQuit), ds::kEventNotHandled);
    // defaultCommands records what fell through to the default handler; only Quit does, because
    // Hide was swallowed.
    EXPECT_THAT(os->defaultCommands, ElementsAre(ds::kHICommandQuit));
    // Release removes the filter, so from here on Hide reaches default handling again.
    DisplayOverlord::Release();
    os->defaultCommands.clear();
    os->dispatchCommand(ds::kHICommandHide);
    EXPECT_THAT(os->defaultCommands, ElementsAre(ds::kHICommandHide));
}

// Installing the filter while one is already installed replaces it instead of stacking a second
// handler.
TEST_F(DisplayTest, NeverMoreThanOneFilter)
{
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // Capture has already installed a handler, so this second install first removes it; that is
    // the single RemoveEventHandler counted below.
    DisplayOverlord::MacCarbonEventsInstall();
    // One handler and one handler UPP remain live after the reinstall, so the earlier UPP was
    // disposed as well.
    EXPECT_EQ(os->installedHandlers(), 1u);
    EXPECT_EQ(os->liveHandlerUPPs(), 1u);
    EXPECT_EQ(os->count("RemoveEventHandler"), 1);
}

// Ctrl+H and Ctrl+Q reach the application as the Hide and Quit commands,
// never as keys of a window.
TEST(CommandKeys, BecomeCommandEventsForTheFilterToDecide)
{
    // Runs against the real platform and the real displays instead of the scripted set; the
    // harness supplies the quit recorder read below.
    plat::test::Harness h;
    DisplayOverlord::initSettings();
    // install returns the display set that was active before, which is put back at the end.
    auto real = ds::realDisplays();
    auto previous = ds::install(real);
    QWidget window;
    window.show();
    // A focusable child of the window, so key clicks land on a widget the counter can watch.
    QWidget* field = new QWidget(&window);
    field->setFocusPolicy(Qt::StrongFocus);
    int keysSeen = 0;
    // Counts key presses reaching the field, ignoring the Control key pressed on its own, and
    // never consumes them because it returns false.
    struct Counter : QObject {
        int& n;
        explicit Counter(int& count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control)
                ++n;
            return false;
        }
    } counter(keysSeen);
    field->installEventFilter(&counter);

    // The capture needs the real main screen to offer 1024 x 768.
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0)) << "the screen offers 1024 x 768";
    QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier);
    // While captured, the Hide command produced by Ctrl+H is swallowed by the filter: the window
    // stays unminimised and nothing quits.
    EXPECT_FALSE(window.isMinimized()) << "Hide is swallowed while captured";
    EXPECT_THAT(h.quitter->values, IsEmpty());
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q becomes the Quit command, which passes the filter; the harness records a quit request
    // with code 0.
    EXPECT_THAT(h.quitter->values, ElementsAre(0)) << "Quit takes its normal course";
    QTest::keyClick(field, Qt::Key_H);
    // Three clicks were sent, but neither Ctrl chord counted as a key press, so the count is 1.
    EXPECT_EQ(keysSeen, 1) << "only the plain key reaches the window";

    DisplayOverlord::Release();
    QTest::keyClick(field, Qt::Key_H, Qt::ControlModifier);
    // Either form of the minimised state is accepted.
    EXPECT_TRUE(window.isMinimized() || window.windowState().testFlag(Qt::WindowMinimized))
        << "not captured, Hide hides";
    // Puts back the display set that was active before this test, so later tests do not see the
    // real displays.
    ds::install(previous);
}

// Against the real displays: one device per platform screen, the first device's current size equal
// to the first screen's, and 1024 x 768 among its mode entries.
TEST(RealDisplays, OneDisplayPerScreenWith1024x768AmongTheModes)
{
    auto real = ds::realDisplays();
    auto previous = ds::install(real);
    const auto screens = plat::screens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(DisplayOverlord::DeviceCount(), std::int32_t(screens.size()));
    auto device = DisplayOverlord::Device(0);
    EXPECT_EQ(device->Width(), screens[0].width);
    EXPECT_EQ(device->Height(), screens[0].height);
    bool found = false;
    for (std::int32_t i = 0; i < device->ModeCount(); ++i) {
        auto m = device->Mode(i);
        // One mode entry of 1024 x 768 is enough; once found is true it stays true.
        found = found || (m->Width == 1024 && m->Height == 768);
    }
    EXPECT_TRUE(found);
    ds::install(previous);
}

// The registry names only the two frameworks or an empty library, and a lookup throws whenever the
// name and library do not match a registered pair.
TEST(DisplayRegistry, KnowsExactlyItsFunctionsInTheirLibraries)
{
    ds::test::ScopedDisplays os;
    for (const auto& [name, library] : ds::registeredFunctions())
        EXPECT_FALSE(library != "" && library != ds::kApplicationServices && library != ds::kCarbon) << name;
    try {
        // CGDisplayFade is not registered, so the lookup throws before anything is called; FAIL is
        // reached only if it returns.
        ds::lookup<void()>("CGDisplayFade", ds::kApplicationServices);
        FAIL();
    } catch (const plat::FunctionNotFoundException& e) {
        EXPECT_EQ(e.function(), "CGDisplayFade");
        // The error carries the framework's file name, not the name of the constant passed in.
        EXPECT_EQ(e.library(), "ApplicationServices.framework");
    }
    // A known function, asked of another library.
    EXPECT_THROW(ds::lookup<ds::sig::CFArrayGetCount>("CFArrayGetCount", ds::kApplicationServices),
                 plat::FunctionNotFoundException);
    EXPECT_THROW(ds::lookup<ds::sig::HideMenuBar>("GetApplicationEventTarget", ds::kCarbon),
                 plat::FunctionNotFoundException)
        << "linked functions are not in a library";
    // A matching name and library resolve, and the returned function is called at once, which
    // hides the menu bar of the scripted OS.
    EXPECT_NO_THROW(ds::lookup<ds::sig::HideMenuBar>("HideMenuBar", ds::kCarbon)());
    EXPECT_FALSE(os->menuBarVisible());
}

} // namespace
