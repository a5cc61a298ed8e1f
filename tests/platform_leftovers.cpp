// The check that runs after every test: what a test leaves on Qt's event
// loop is named, and taken down before it can run in a later test.
#include "platform/Leftovers.h"
#include "platform/TestServices.h"

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using plat::test::takeLeftovers;
using plat::test::watchForLeftovers;

struct LeftoverCase {
    const char* what;
    // Leaves `call` on the loop in some way; returns what the case must free.
    std::function<std::unique_ptr<QObject>(std::function<void()> call)> leave;
    std::vector<std::string> named;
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

std::unique_ptr<QObject> none(std::function<void()>)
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
                         return std::unique_ptr<QObject>(std::move(timer));
                     },
                     {"a running QTimer that nothing owns"}},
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
