// Start-up and exit: the Open event captures the display and then shows the
// welcome window; the Close event gives the display back; after the loop the
// media caches go first, then the display module's objects.
#include "app/DisplayOverlord.h"
#include "app/Media.h"
#include "app/Tavri.h"
#include "app_quitter.h"
#include "displayservices/ScriptedDisplays.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "platform/Window.h"
#include "setup/Welcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

using testing::ElementsAre;

namespace {

// The class name of the welcome window, used to find it.
constexpr const char* kWelcome = "Welcome.Welcome";

// A sound that notes, when it is finally released, what else was still
// there at that moment.
class WatchedSound : public plat::Sound {
public:
    WatchedSound(int number, std::vector<std::string>& log) : plat::Sound(number), log_(log) {}
    ~WatchedSound() override
    {
        log_.push_back(std::string("sound ") + std::to_string(number()) + " released; display objects " +
                       (DisplayOverlord::gammaSave() ? "still held" : "gone"));
    }

private:
    // A reference to the test's log, so the log must outlive every sound made with it.
    std::vector<std::string>& log_;
};

class WatchedResources : public plat::test::FakeResources {
public:
    std::vector<std::string>& log;
    explicit WatchedResources(std::vector<std::string>& l) : log(l) {}
    // Each sound request builds a new WatchedSound that writes into the shared log.
    plat::SoundPtr sound(int number) override { return std::make_shared<WatchedSound>(number, log); }
};

class StartUp : public testing::Test {
protected:
    plat::test::Harness h;
    ds::test::ScopedDisplays os;
    std::vector<std::string> log;
    // Starts true, so a test where capture never happens fails the check that it is false.
    bool welcomeAtCapture = true;

    StartUp()
    {
        media::releaseAll();
        DisplayOverlord::initSettings();
        // One display with two modes; the second argument makes 1280 by 1024 the current mode,
        // which is the width the failure and Close tests expect to find again.
        os->addDisplay({os->mode(1024, 768, 32, 60), os->mode(1280, 1024, 32, 60)}, 1);
        // Fired on every call to the scripted display service. At capture time it records whether
        // the welcome window exists yet.
        os->onCall = [this](const std::string& name) {
            if (name == "CGCaptureAllDisplays")
                welcomeAtCapture = plat::findWindow(kWelcome) != nullptr;
        };
    }
    ~StartUp() override { media::releaseAll(); }
    bool welcomeShown() const
    {
        auto* w = plat::findWindow(kWelcome);
        return w && w->isVisible();
    }
};

TEST_F(StartUp, OpenCapturesThenShowsTheWelcomeWindow)
{
    Tavri app;
    app.Event_Open();
    EXPECT_EQ(os->count("CGCaptureAllDisplays"), 1);
    EXPECT_FALSE(welcomeAtCapture) << "the display is captured before the welcome window exists";
    EXPECT_TRUE(os->captured());
    // The arguments show the best-mode request for the first display: 32 bits, 1024 by 768, 60 Hz.
    EXPECT_EQ(os->args("CGDisplayBestModeForParametersAndRefreshRate"),
              std::to_string(os->allDisplays()[0].id) + ",32,1024,768,60,null");
    EXPECT_TRUE(welcomeShown());
}

struct FailureCase {
    const char* what;
    std::function<void(ds::test::ScriptedDisplays&)> script;
};

// Lets googletest print a case by its label instead of its bytes.
void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class FailedCapture : public StartUp, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedCapture, StillShowsTheWelcomeWindowOnTheDesktopAsItWas)
{
    // Each case leaves the display untouched: not captured, the menu bar shown, still at 1280
    // wide. The welcome window still appears, and no message is shown.
    GetParam().script(*os);
    Tavri app;
    EXPECT_NO_THROW(app.Event_Open());
    EXPECT_TRUE(welcomeShown()) << GetParam().what;
    EXPECT_FALSE(os->captured()) << GetParam().what;
    EXPECT_TRUE(os->menuBarVisible()) << GetParam().what;
    EXPECT_EQ(os->modeLong(os->allDisplays()[0].currentMode, "Width"), 1280) << GetParam().what;
    EXPECT_THAT(h.messages->shown, testing::IsEmpty()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedCapture,
    testing::Values(
        FailureCase{"no display", [](auto& os) { os.allDisplays().clear(); }},
        FailureCase{"capture refused", [](auto& os) { os.always["CGCaptureAllDisplays"] = 1000; }},
        FailureCase{"switch refused", [](auto& os) { os.always["CGDisplaySwitchToMode"] = 1001; }},
        FailureCase{"a function missing half-way", [](auto& os) { os.missing = {"HideMenuBar"}; }}));

TEST_F(StartUp, CloseGivesTheDisplayBack)
{
    Tavri app;
    app.Event_Open();
    app.Event_Close();
    EXPECT_FALSE(os->captured());
    EXPECT_TRUE(os->menuBarVisible());
    EXPECT_EQ(os->modeLong(os->allDisplays()[0].currentMode, "Width"), 1280);
    // Close also clears the overlord's record of the captured display.
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
}

// The whole run: Open once, Quit from the welcome window, Close once, then
// the exit step.
TEST_F(StartUp, ARunFromOpenToTheExitStep)
{
    // Ends the real Qt loop so that app::run returns, and records the value it was asked to quit
    // with.
    auto quitter = std::make_shared<LoopQuitter>();
    plat::services().quitter = quitter;
    plat::services().resources = std::make_shared<WatchedResources>(log);
    bool quitPressed = false;
    // The single-shot call is bound to scope, so it is dropped if the test ends before the call
    // runs.
    QObject scope; // the posted call below goes with the test
    os->onCall = [&](const std::string& name) {
        if (name != "CGCaptureAllDisplays")
            return;
        welcomeAtCapture = plat::findWindow(kWelcome) != nullptr;
        // Deferred to the event loop, because capture happens inside Open, before the welcome
        // window exists. The call then presses PushButton3 (Quit, as the comment above the test
        // has it) and moves the virtual clock 2000 ms on.
        QTimer::singleShot(0, &scope, [&] {
            EXPECT_TRUE(welcomeShown());
            ::Welcome().get<plat::PushButton>("PushButton3").raise("Action");
            quitPressed = true;
            h.advance(2000);
        });
    };
    // If quitting never happens, the loop ends with 99 after 10000 ms, and the status check then
    // fails.
    plat::test::Later guard(10000, [] { QCoreApplication::exit(99); }); // never hang

    const int status = app::run();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(quitPressed);
    EXPECT_THAT(quitter->values, ElementsAre(0));
    EXPECT_FALSE(welcomeAtCapture);
    EXPECT_EQ(os->count("CGCaptureAllDisplays"), 1) << "Open once";
    EXPECT_EQ(os->count("CGReleaseAllDisplays"), 1) << "Close once";
    EXPECT_FALSE(os->captured());
    EXPECT_TRUE(os->menuBarVisible());
    // Exit step: the sounds went while the display objects were still held;
    // then those went too, and the windows with them.
    EXPECT_THAT(log, testing::Contains("sound 179 released; display objects still held"));
    EXPECT_THAT(log, testing::Each(testing::HasSubstr("still held")));
    EXPECT_EQ(DisplayOverlord::gammaSave(), nullptr);
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
    EXPECT_EQ(plat::findWindow(kWelcome), nullptr);
}

TEST_F(StartUp, EveryClassIsRegisteredInItsOrder)
{
    const auto& names = app::classNames();
    // 39 names in all: the first four, the one at index 32 and the last six are checked;
    // registerClasses must then have registered every name.
    ASSERT_EQ(names.size(), 39u);
    EXPECT_THAT(std::vector(names.begin(), names.begin() + 4),
                ElementsAre("Tavri", "AboutWindow.AboutWindow", "Game.Game", "Game.Decision"));
    EXPECT_EQ(names[32], "Game.TimerX5");
    EXPECT_THAT(std::vector(names.begin() + 33, names.end()),
                ElementsAre("Highscore.Highscore", "Highscore.Canvas1", "Welcome.Welcome", "Welcome.Timer1",
                            "DisplayOverlordMode", "DisplayOverlordDevice"));
    app::registerClasses();
    for (const auto& n : names)
        EXPECT_TRUE(plat::isRegistered(n)) << n;
}

} // namespace
