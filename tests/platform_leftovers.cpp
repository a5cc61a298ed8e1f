// The check that runs after every test: what a test leaves running (on Qt's
// event loop, or a thread of its own) is named, and what is on the loop is
// taken down before it can run in a later test.
#include "platform/Leftovers.h"
#include "platform/TestServices.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using plat::test::takeLeftovers;
using plat::test::watchForLeftovers;

using testing::StartsWith;

struct LeftoverCase {
    const char* what;
    // Leaves `call` on the loop, or something running, in some way; returns
    // what ends and frees it once the check has looked.
    std::function<std::shared_ptr<void>(std::function<void()> call)> leave;
    std::vector<testing::Matcher<std::string>> named;
};

// A std::thread that runs until the case lets it end, as a loader still
// reading would.
struct RunningThread {
    std::atomic<bool> done = false;
    std::thread thread{[this] {
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }};
    ~RunningThread()
    {
        done = true;
        thread.join();
    }
};

// A std::thread that goes on with its work for a while after its test, as
// one that touches the test's freed objects would; ended here all the same.
struct BusyThread {
    std::thread thread{[] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }};
    ~BusyThread() { thread.join(); }
};

// A QThread in its own event loop until the case ends it.
struct RunningQThread {
    QThread thread;
    RunningQThread() { thread.start(); }
    ~RunningQThread()
    {
        thread.quit();
        thread.wait();
    }
};

class Leftovers : public testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftovers, AreNamedAndNeverRunAfterTheirTest)
{
    int runs = 0;
    watchForLeftovers();
    const auto kept = GetParam().leave([&] { ++runs; });
    const int runsBefore = runs;
    const auto found = takeLeftovers();
    watchForLeftovers(); // the harness goes on watching the rest of this test

    EXPECT_THAT(found, testing::ElementsAreArray(GetParam().named)) << GetParam().what;
    QTest::qWait(50); // what was not taken down falls due in this time
    EXPECT_EQ(runs, runsBefore) << GetParam().what << ": ran after its test";
}

std::shared_ptr<void> none(std::function<void()>)
{
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Leftovers,
    testing::Values(
        LeftoverCase{"a single shot still due",
                     [](auto call) {
                         QTimer::singleShot(1, call);
                         return nullptr;
                     },
                     {"a QTimer::singleShot still due"}},
        LeftoverCase{"a single shot with a context that outlives the test",
                     [](auto call) {
                         QTimer::singleShot(1, qApp, call);
                         return nullptr;
                     },
                     {"a QTimer::singleShot still due"}},
        LeftoverCase{"a call posted to the next turn of the loop",
                     [](auto call) {
                         QTimer::singleShot(0, call);
                         return nullptr;
                     },
                     {"a posted call to a QThread still waiting"}},
        LeftoverCase{"a queued call to the application",
                     [](auto call) {
                         QMetaObject::invokeMethod(qApp, call, Qt::QueuedConnection);
                         return nullptr;
                     },
                     {"a posted call to a QApplication still waiting"}},
        LeftoverCase{"a timer that nothing owns",
                     [](auto call) {
                         auto timer = std::make_unique<QTimer>();
                         QObject::connect(timer.get(), &QTimer::timeout, call);
                         timer->start(1);
                         return std::shared_ptr<void>(std::move(timer));
                     },
                     {"a running QTimer that nothing owns"}},
        LeftoverCase{"a timer the application owns",
                     [](auto call) {
                         auto timer = std::make_unique<QTimer>(qApp);
                         QObject::connect(timer.get(), &QTimer::timeout, call);
                         timer->start(1);
                         return std::shared_ptr<void>(std::move(timer));
                     },
                     {"a running QTimer owned by a QApplication"}},
        LeftoverCase{"a timer whose owner the test freed",
                     [](auto call) {
                         QObject owner;
                         auto* timer = new QTimer(&owner);
                         QObject::connect(timer, &QTimer::timeout, call);
                         timer->start(1);
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"a std::thread still running",
                     [](auto) { return std::make_shared<RunningThread>(); },
                     {StartsWith("a running thread named ")}},
        LeftoverCase{"a thread still at work for 400 ms",
                     [](auto) { return std::make_shared<BusyThread>(); },
                     {StartsWith("a running thread named ")}},
        LeftoverCase{"a QThread still running",
                     [](auto) { return std::make_shared<RunningQThread>(); },
                     {"a running thread named \"QThread\""}},
        LeftoverCase{"a thread the test joined",
                     [](auto) {
                         std::thread([] {}).join();
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"a QThread the test waited for",
                     [](auto) {
                         QThread thread;
                         thread.start();
                         thread.quit();
                         thread.wait();
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"a guard the test owned",
                     [](auto call) {
                         plat::test::Later guard(1, call);
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"a posted call whose context the test owned",
                     [](auto call) {
                         QObject scope;
                         QTimer::singleShot(0, &scope, call);
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"a single shot that has fired",
                     [](auto call) {
                         bool fired = false;
                         QTimer::singleShot(1, [&, call] {
                             fired = true;
                             call();
                         });
                         EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }));
                         return nullptr;
                     },
                     {}},
        LeftoverCase{"nothing", none, {}}));

} // namespace
