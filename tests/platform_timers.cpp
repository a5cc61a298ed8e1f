/*
 * Tests VirtualClock, the manual time source the test harness drives, and the Timer controls that
 * run on it. The clock fires callbacks in due-time order, breaks ties by scheduling order, fires
 * callbacks scheduled during an advance if they fall inside the span, and cancels by id. Timers
 * fire once per start, and restarting one replaces its pending firing. Cancelling a timer or
 * closing its window leaves nothing pending. TimerWindow appends each timer's name to its log from
 * that timer's Action handler.
 */
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

using namespace plat;
using plat::test::Harness;
using plat::test::VirtualClock;

TEST(PlatformVirtualClock, FiresInDueOrderTiesInSchedulingOrder)
{
    VirtualClock clock;
    std::vector<std::string> fired;
    clock.schedule(500, [&] { fired.push_back("b500"); });
    clock.schedule(100, [&] { fired.push_back("a100"); });
    clock.schedule(500, [&] { fired.push_back("c500"); });
    clock.schedule(1000, [&] { fired.push_back("d1000"); });
    // After 499 ms only the callback due at 100 has fired.
    clock.advance(499);
    EXPECT_EQ(fired, (std::vector<std::string>{"a100"}));
    clock.advance(1);
    // Both 500 ms callbacks fire on reaching 500, in the order they were scheduled, b before c.
    EXPECT_EQ(fired, (std::vector<std::string>{"a100", "b500", "c500"}));
    EXPECT_EQ(clock.nowMs(), 500);
    // Only d1000 is still waiting.
    EXPECT_EQ(clock.pending(), 1u);
}

TEST(PlatformVirtualClock, CallbacksScheduledWhileAdvancingFireWithinTheSpan)
{
    VirtualClock clock;
    std::vector<std::int64_t> at;
    clock.schedule(100, [&] {
        at.push_back(clock.nowMs());
        // Delays count from the moment of scheduling, so these are due at 200 and 600. Only 200
        // lies within the 300 ms advance.
        clock.schedule(100, [&] { at.push_back(clock.nowMs()); });
        clock.schedule(500, [&] { at.push_back(clock.nowMs()); });
    });
    clock.advance(300);
    EXPECT_EQ(at, (std::vector<std::int64_t>{100, 200}));
    // runAll fires what remains and returns how many callbacks ran, which moves the clock to 600.
    EXPECT_EQ(clock.runAll(), 1);
    EXPECT_EQ(at.back(), 600);
}

TEST(PlatformVirtualClock, CancelledCallbackNeverFires)
{
    VirtualClock clock;
    int fired = 0;
    auto id = clock.schedule(10, [&] { ++fired; });
    clock.schedule(10, [&] { ++fired; });
    // Cancelling by id spares the other callback with the same delay, so exactly one still fires.
    clock.cancel(id);
    clock.cancel(id); // twice is harmless
    clock.advance(100);
    EXPECT_EQ(fired, 1);
}

namespace {
class TimerWindow : public Window {
public:
    explicit TimerWindow(WindowKey) : Window("Test.TimerWindow") {}
    std::vector<std::string> log;

protected:
    void CreateControls() override
    {
        for (const char* name : {"Slow", "Fast", "Other"}) {
            auto& t = add<Timer>(name);
            Props p;
            // Fast has a 500 ms period, while Slow and Other have 1000 ms.
            p.period = std::string(name) == "Fast" ? 500 : 1000;
            t.apply(p);
            const std::string n = name;
            // The name is copied into the handler because the loop variable changes on each pass.
            // The log itself is reached through this.
            defineMethod(n + "_Action", [this, n](const EventArgs&) {
                log.push_back(n);
                return false;
            });
            bindEvent(n, "Action");
        }
    }
};
} // namespace

TEST(PlatformTimer, OneShotFiresOncePerStart)
{
    Harness h;
    auto& w = singleWindow<TimerWindow>("Test.TimerWindow");
    auto& slow = w.get<Timer>("Slow");
    EXPECT_FALSE(slow.armed());
    h.advance(5000);
    EXPECT_TRUE(w.log.empty()); // off until started
    slow.start();
    EXPECT_TRUE(slow.armed());
    h.advance(999);
    EXPECT_TRUE(w.log.empty());
    h.advance(1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"Slow"}));
    EXPECT_FALSE(slow.armed());
    // The timer does not repeat: after one firing nothing more happens until it is started again.
    h.advance(5000);
    EXPECT_EQ(w.log.size(), 1u);
    slow.start(); // again after firing
    h.advance(1000);
    EXPECT_EQ(w.log.size(), 2u);
}

TEST(PlatformTimer, StartingAnArmedTimerLeavesOneFiringFromTheNewStart)
{
    Harness h;
    auto& w = singleWindow<TimerWindow>("Test.TimerWindow");
    auto& slow = w.get<Timer>("Slow");
    slow.start();
    // Restarting at 600 moves the single firing to 1600, and the firing that was due at 1000 is
    // dropped.
    h.advance(600);
    slow.start();
    h.advance(999);
    EXPECT_TRUE(w.log.empty());
    h.advance(1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"Slow"}));
    // Running everything that is left adds no second firing.
    h.clock->runAll();
    EXPECT_EQ(w.log.size(), 1u);
}

TEST(PlatformTimer, SameMomentFiresInStartOrderAndCancelStopsIt)
{
    Harness h;
    auto& w = singleWindow<TimerWindow>("Test.TimerWindow");
    w.get<Timer>("Other").start();
    w.get<Timer>("Slow").start();
    w.get<Timer>("Fast").start();
    // Fast fires once at 500.
    h.advance(500);
    // Other was scheduled at 0 and the restarted Fast at 500, so at 1000 Other fires before Fast.
    w.get<Timer>("Fast").start(); // due at 1000 too, started last
    w.get<Timer>("Slow").cancel();
    EXPECT_FALSE(w.get<Timer>("Slow").armed());
    h.advance(1000);
    EXPECT_EQ(w.log, (std::vector<std::string>{"Fast", "Other", "Fast"}));
}

TEST(PlatformTimer, ClosingTheWindowDropsItsPendingFirings)
{
    Harness h;
    auto& w = singleWindow<TimerWindow>("Test.TimerWindow");
    w.get<Timer>("Slow").start();
    w.close();
    // Every firing scheduled by the window's timers is gone once the window closes.
    EXPECT_EQ(h.clock->pending(), 0u);
    EXPECT_EQ(h.clock->runAll(), 0);
}
