// The whole program on a real display with the high-score window open: a
// modifier pressed alone (the start of Ctrl+Q, of a capital letter) leaves
// the window open, and Ctrl+Q then ends the game, with and without a window
// manager.
#include "input_real.h"

#include "app/Tavri.h"
#include "app_quitter.h"
#include "displayservices/DisplayServices.h"
#include "highscores/Store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kClassName = "Highscore.Highscore";

class ModifiersInTheHighScores : public testing::TestWithParam<const char*> {};

TEST_P(ModifiersInTheHighScores, LeaveItOpenAndCtrlQEndsTheGame)
{
    // A missing display fails the test, while a missing xdotool only skips it, because without
    // xdotool no real keys can reach the program.
    ASSERT_TRUE(plat::displayAvailable());
    if (!realinput::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    std::unique_ptr<realinput::WindowManager> manager;
    // The empty parameter runs the test with no window manager; any other parameter names the
    // manager to start, and the test is skipped when that manager's executable is not found.
    if (const QString name = GetParam(); !name.isEmpty()) {
        if (!realinput::WindowManager::installed(name))
            GTEST_SKIP() << name.toStdString() << " is not installed";
        // The manager is held by pointer so that it exists only for a named parameter; its
        // destructor at the end of the test stops the processes that start() launched.
        manager = std::make_unique<realinput::WindowManager>(name);
        ASSERT_TRUE(manager->start()) << "the window manager did not take over the display";
    }
    // RealProgram swaps in the resources, the quitter and the display services, and swaps the
    // display services back when it goes out of scope.
    realinput::RealProgram program;
    // Seeding the file with two rows gives the window a table to show.
    program.h.files->files[highscores::filePath()] = "260 Mira\r240 Jon\r";

    bool opened = false, openAfterModifiers = false;
    std::vector<std::string> closedBy;
    // Each step() gives the next stage its own deadline; if one runs out, the guard fails the test
    // and exits the event loop with 99.
    realinput::HangGuard guard;
    guard.step("the welcome window coming up", 40000);
    // Exit code 98 means the welcome window never came up and 97 means the high-score window did
    // not open active; 0 is expected only from Ctrl+Q ending the program normally.
    plat::test::Later play(100, [&] {
        if (!realinput::RealProgram::welcomeUp())
            return QCoreApplication::exit(98);
        win::Welcome& welcome = ::Welcome();
        guard.step("High Scores opening an active high-score window", 70000);
        realinput::click(welcome, welcome.get<plat::PushButton>("PushButton2")); // High Scores
        // `opened` needs both the window found and waitPlaced with focus true: mapped where Qt
        // puts it and, under a manager, the active window on the root.
        opened = realinput::waitFor([] { return plat::findWindow(kClassName) != nullptr; }) &&
                 realinput::waitPlaced(plat::findWindow(kClassName)->widget(), true);
        if (!opened)
            return QCoreApplication::exit(97);
        // Super is left out: GNOME's window manager keeps it for itself.
        for (const char* key : {"shift", "ctrl", "alt", "Shift_R", "Control_R", "ISO_Level3_Shift"}) {
            guard.step(std::string("the key ") + key, 20000);
            realinput::key(key);
            // The check runs after each key, so `closedBy` names exactly the modifiers that closed
            // the window.
            if (!plat::findWindow(kClassName))
                closedBy.push_back(key);
        }
        openAfterModifiers = plat::findWindow(kClassName) != nullptr;
        guard.step("Ctrl+Q ending the program", 20000);
        realinput::key("ctrl+q");
    });

    // app::run returns only when something exits the loop: Ctrl+Q, one of the lambda's early
    // exits, or the guard.
    const int status = app::run();

    EXPECT_TRUE(opened) << "the high-score window came up, active";
    EXPECT_TRUE(openAfterModifiers);
    EXPECT_THAT(closedBy, testing::IsEmpty());
    // On a hang, guard.ranOut() names the step that took too long.
    EXPECT_EQ(status, 0) << guard.ranOut();
    // The quitter must have received exactly one value, 0, so a second quit or none at all fails.
    EXPECT_THAT(program.quitter->values, testing::ElementsAre(0)) << "Ctrl+Q ends the game";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, ModifiersInTheHighScores, testing::Values("", "Mutter"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // An empty parameter would give gtest an empty test name, so its
                             // first byte being '\0' selects "None" instead.
                             return std::string(*info.param ? info.param : "None");
                         });

} // namespace
