// The tests share processes, so main() checks after each test that it left
// nothing behind. A test that does leave something must fail the run under
// its own name, and the test after it must start clean.
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr const char* kLeave = "TAVRI_LEAVE_BEHIND";

class Held : public plat::Window {
public:
    explicit Held(plat::WindowKey) : Window("Test.Held") {}
};

struct Leak {
    const char* kind;
    const char* reported;
};

constexpr Leak kLeaks[] = {
    {"window", "LeftBehind.ALeakFailsTheRunUnderItsName left 1 window(s) held"},
    {"services", "LeftBehind.ALeakFailsTheRunUnderItsName left other services in force"},
    {"widget", "LeftBehind.ALeakFailsTheRunUnderItsName left a QWidget on the screen"},
    {"thread", "LeftBehind.ALeakFailsTheRunUnderItsName left a running thread named"},
    {"brief thread", "LeftBehind.ALeakFailsTheRunUnderItsName left a running thread named"},
    {"timer", "LeftBehind.ALeakFailsTheRunUnderItsName left a running QTimer owned by a QApplication"},
};

// In a child process (kLeave set) leaves one thing behind; otherwise runs
// that child once for each thing and reads its verdict.
TEST(LeftBehind, ALeakFailsTheRunUnderItsName)
{
    const QByteArray leave = qgetenv(kLeave);
    if (leave == "window") {
        plat::singleWindow<Held>("Test.Held");
        return;
    }
    if (leave == "services") {
        plat::Services fake;
        fake.clock = std::make_shared<plat::test::VirtualClock>();
        plat::installServices(std::move(fake));
        return;
    }
    if (leave == "widget") {
        (new QWidget)->show(); // Qt keeps it in its list of widgets; the check closes it
        return;
    }
    if (leave == "thread") {
        std::thread([] { std::this_thread::sleep_for(std::chrono::hours(1)); }).detach(); // ends with the process
        return;
    }
    if (leave == "brief thread") {
        std::thread([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); }).detach();
        return;
    }
    if (leave == "timer") {
        (new QTimer(qApp))->start(1000); // the check stops it
        return;
    }
    for (const Leak& leak : kLeaks) {
        SCOPED_TRACE(leak.kind);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kLeave, leak.kind);
        env.remove("GTEST_FILTER");
        env.remove("GTEST_TOTAL_SHARDS");
        env.remove("GTEST_SHARD_INDEX");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LeftBehind.*"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const std::string out = (child.readAllStandardOutput() + child.readAllStandardError()).toStdString();
        EXPECT_EQ(child.exitCode(), 1) << out;
        EXPECT_NE(out.find(std::string("[ LEFTOVER ] ") + leak.reported), std::string::npos) << out;
        EXPECT_NE(out.find("[  PASSED  ] 2 tests."), std::string::npos) << out;
    }
}

TEST(LeftBehind, TheNextTestStartsClean)
{
    EXPECT_TRUE(plat::windows().empty());
    plat::Services in = plat::installServices({});
    EXPECT_EQ(dynamic_cast<plat::test::VirtualClock*>(in.clock.get()), nullptr);
    plat::installServices(std::move(in));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
}

} // namespace
