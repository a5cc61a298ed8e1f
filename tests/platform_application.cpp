/*
 * Checks how run() drives an Application and how displayAvailable() reads the environment. Each
 * RunTest clears the shared steps log and registers two exit steps. LoggingApp records Event_Open
 * and Event_Close into that log, then runs an optional hook. A hook that quits with 3 must make
 * run() return 3. A hook that throws must make run() return 1 and show one message carrying the
 * exception's text. In both cases the same Open, Close and exit-step order must hold.
 */
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/TestServices.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace plat;

namespace {

// This is a global so the capture-free lambdas given to addExitStep can record into it; the
// fixture constructor empties it.
std::vector<std::string> steps;

class LoggingApp : public Application {
public:
    std::function<void()> onOpen;
    void Event_Open() override
    {
        steps.push_back("Open");
        if (onOpen)
            onOpen();
    }
    void Event_Close() override { steps.push_back("Close"); }
};

// The real quitter ends the real event loop; the rest records.
struct RunTest : ::testing::Test {
    test::Harness h;
    RunTest()
    {
        steps.clear();
        // This is assigned after the harness has installed its services, so it overrides only the
        // harness's quitter.
        services().quitter = realServices().quitter;
        addExitStep([] { steps.push_back("exit 1"); });
        addExitStep([] { steps.push_back("exit 2"); });
    }
};

} // namespace

TEST_F(RunTest, OpenOnceCloseOnceThenTheExitStepsInOrder)
{
    auto app = std::make_unique<LoggingApp>();
    app->onOpen = [] {
        // Quit from a later event, as a handler would.
        QTimer::singleShot(0, [] { quit(3); });
    };
    // run() takes the app, and the code given to quit() becomes its result.
    EXPECT_EQ(run(std::move(app)), 3);
    EXPECT_EQ(steps, (std::vector<std::string>{"Open", "Close", "exit 1", "exit 2"}));
    EXPECT_TRUE(h.messages->shown.empty());
}

TEST_F(RunTest, ExceptionFromOpenIsReportedAndEndsTheRunWithOne)
{
    auto app = std::make_unique<LoggingApp>();
    app->onOpen = [] { throw NilObjectException("no welcome window"); };
    // The throw does not escape run(): Close and both exit steps still follow, and the result is
    // 1.
    EXPECT_EQ(run(std::move(app)), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"Open", "Close", "exit 1", "exit 2"}));
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find("no welcome window"), std::string::npos);
}

TEST(PlatformDisplay, AvailableOnlyWithAReachableDisplay)
{
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool available;
    } cases[] = {
        {nullptr, nullptr, nullptr, false}, {nullptr, ":4711", nullptr, false}, // no X server behind it
        {nullptr, "", nullptr, false},      {"offscreen", nullptr, nullptr, true},
        {"xcb", nullptr, nullptr, false},   {nullptr, nullptr, "no-such-wayland-socket", false},
    };
    // The value is copied into a string, because the pointer getenv returns may not survive a
    // later setenv or unsetenv.
    auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto platform = keep("QT_QPA_PLATFORM"), display = keep("DISPLAY"),
               wayland = keep("WAYLAND_DISPLAY");
    // A null value unsets the variable, so one helper covers both the cases that need a variable
    // absent and restoring one that was unset.
    auto set = [](const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    for (const Case& c : cases) {
        set("QT_QPA_PLATFORM", c.platform);
        set("DISPLAY", c.display);
        set("WAYLAND_DISPLAY", c.wayland);
        // The streamed text names the failing case, with "-" for an unset variable.
        EXPECT_EQ(displayAvailable(), c.available)
            << (c.platform ? c.platform : "-") << ' ' << (c.display ? c.display : "-");
    }
    set("QT_QPA_PLATFORM", platform ? platform->c_str() : nullptr);
    set("DISPLAY", display ? display->c_str() : nullptr);
    set("WAYLAND_DISPLAY", wayland ? wayland->c_str() : nullptr);
}
