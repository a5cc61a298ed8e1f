// The game on a real display: it starts under its own name with the
// display captured at 1024 x 768, Ctrl+H is swallowed while captured, Ctrl+Q
// quits, and the display is released on the way out.
#include "input_real.h"

#include "app/DisplayOverlord.h"
#include "app/Media.h"
#include "app/Tavri.h"
#include "app_quitter.h"
#include "displayservices/DisplayServices.h"
#include "platform/Application.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace {

TEST(GameOnScreen, StartsCapturedAndQuitsReleased)
{
    ASSERT_TRUE(plat::displayAvailable());
    if (!realinput::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    realinput::RealProgram program;
    const auto& displays = program.displays;

    bool capturedWhileRunning = false, hideSwallowed = false, checked = false;
    std::string nameWhileRunning;
    // Each step gets a time limit; ranOut names the one that overran when the status check fails.
    realinput::HangGuard guard;
    guard.step("the welcome window coming up", 40000);
    // app::run blocks until the program quits, so the checks run from inside its event loop.
    plat::test::Later play(100, [&] {
        checked = realinput::RealProgram::welcomeUp();
        if (!checked)
            return QCoreApplication::exit(98);
        win::Welcome& welcome = ::Welcome();
        // Captured means a display held at 1024 by 768 with the menu bar hidden.
        capturedWhileRunning = displays->captured() && DisplayOverlord::capturedDisplay() != nullptr &&
                               DisplayOverlord::capturedDisplay()->Width() == 1024 &&
                               DisplayOverlord::capturedDisplay()->Height() == 768 &&
                               !displays->menuBarVisible();
        plat::test::saveScreenshot(welcome, "game_started_captured.png");
        nameWhileRunning = plat::applicationName();
        guard.step("Ctrl+H on the active welcome window", 40000);
        welcome.screenWidget()->activateWindow();
        // The result is dropped: if the window is not placed, the key checks below fail instead.
        static_cast<void>(realinput::waitPlaced(welcome.screenWidget(), true)); // the keys below say if not
        realinput::key("ctrl+h");
        // Ctrl+H is swallowed when the welcome window is still shown and not minimized.
        hideSwallowed = welcome.isVisible() && !welcome.screenWidget()->isMinimized();
        guard.step("Ctrl+Q ending the program", 20000);
        // Ends app::run, after which the released display is checked.
        realinput::key("ctrl+q");
    });

    const int status = app::run();

    EXPECT_TRUE(checked) << "the welcome window came up";
    EXPECT_TRUE(capturedWhileRunning);
    EXPECT_TRUE(hideSwallowed);
    EXPECT_EQ(nameWhileRunning, "Tavri") << "the title of an untitled message box";
    EXPECT_EQ(status, 0) << guard.ranOut();
    // The quitter saw exactly one quit, with value 0.
    EXPECT_THAT(program.quitter->values, testing::ElementsAre(0)) << "Ctrl+Q quits";
    // After quitting the display is released and the menu bar is back.
    EXPECT_FALSE(displays->captured());
    EXPECT_TRUE(displays->menuBarVisible());
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
}

} // namespace
