// Shared entry of the test executables: one Qt application per process,
// offscreen unless the tests need a real display.
#include "platform/Application.h"
#include "platform/Leftovers.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <cstdlib>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The services in force, read without installing the real ones.
plat::Services servicesInForce()
{
    plat::Services in = plat::installServices({});
    plat::Services copy = in;
    plat::installServices(std::move(in));
    return copy;
}

bool sameServices(const plat::Services& a, const plat::Services& b)
{
    return a.clock == b.clock && a.random == b.random && a.messages == b.messages && a.audio == b.audio &&
           a.urls == b.urls && a.quitter == b.quitter && a.files == b.files && a.resources == b.resources &&
           a.preferencesFolder == b.preferencesFolder;
}

// Many tests share a process, so each must leave it as it found it: no
// window held, the services it found back in force, nothing on the screen,
// no timer, posted call or thread of its own still going.
// What one leaves behind is reported under its name and cleared, so the
// next test starts clean and the run fails.
class LeftBehind : public testing::EmptyTestEventListener {
public:
    std::vector<std::string> faults;

    void OnTestStart(const testing::TestInfo&) override
    {
        before_ = servicesInForce();
        plat::test::watchForLeftovers();
    }

    void OnTestEnd(const testing::TestInfo& test) override
    {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        if (!plat::windows().empty()) {
            faults.push_back(name + " left " + std::to_string(plat::windows().size()) + " window(s) held");
            plat::releaseWindows();
        }
        if (servicesLeft(servicesInForce())) {
            faults.push_back(name + " left other services in force");
            plat::installServices(before_);
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) {
                faults.push_back(name + " left a " + w->metaObject()->className() + " on the screen");
                w->close();
            }
        // Last, once its windows have cancelled their own timers.
        for (const std::string& what : plat::test::takeLeftovers())
            faults.push_back(name + " left " + what);
        before_ = {};
    }

private:
    plat::Services before_;

    // Before any test asks for them, no services are in force; the first
    // use installs the real ones, which is no leak, but fakes are.
    bool servicesLeft(const plat::Services& now) const
    {
        if (!before_.clock)
            return dynamic_cast<plat::test::VirtualClock*>(now.clock.get()) != nullptr;
        return !sameServices(now, before_);
    }
};

// FluidSynth reads a SoundFont with OpenMP, whose workers then stay for good
// with the thread that started them. The game reads it on a thread of its
// own, which takes them along when it ends; tests that read it on the main
// thread would leave them running, so there it is read by one thread.
void oneOpenMpThreadHere()
{
    using SetThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        set(1);
}

} // namespace

int main(int argc, char** argv)
{
#ifndef TAVRI_REAL_DISPLAY
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
#ifdef TAVRI_SCREENSHOT_DIR
    setenv("TAVRI_SCREENSHOTS", TAVRI_SCREENSHOT_DIR, 0);
#endif
    testing::InitGoogleMock(&argc, argv);
    plat::initRuntime(argc, argv);
    oneOpenMpThreadHere();
    auto* check = new LeftBehind; // owned by Google Test
    testing::UnitTest::GetInstance()->listeners().Append(check);
    const int status = RUN_ALL_TESTS();
    for (const std::string& fault : check->faults)
        std::cerr << "[ LEFTOVER ] " << fault << "\n";
    return check->faults.empty() ? status : 1;
}
