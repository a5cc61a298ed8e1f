// Capture and release of the displays: every branch, in call order, and what
// each leaves behind.
#include "display_fixture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

using Steps = std::vector<std::string>;

// A successful capture as steps() lists it: capture, save the gamma, hide the menu bar, raise the
// window levels, find and switch the mode, install the event filter, then write the gamma. steps()
// leaves out some calls that are made, such as CGGetActiveDisplayList, which os->names() shows.
const Steps kCaptured = {"CGCaptureAllDisplays",
                         "CGGetDisplayTransferByTable",
                         "HideMenuBar",
                         "CGWindowLevelForKey",
                         "CGDisplayBestModeForParametersAndRefreshRate",
                         "CGDisplaySwitchToMode",
                         "NewEventHandlerUPP",
                         "InstallEventHandler",
                         "CGSetDisplayTransferByTable"};

// One branch of Capture: how the scripted OS is set before the call, the request's Stretched flag,
// and the expected result and steps.
struct CaptureCase {
    const char* what;
    // Runs after the desktop state is recorded; always fixes every return of a named function, and
    // missing makes that function unavailable.
    std::function<void(ds::test::ScriptedDisplays&)> script;
    bool stretched;
    bool result;
    // Expected steps() after the call, in order; it is empty when nothing that steps() records was
    // called.
    Steps steps;
};

// Each failure undoes what was done: a mode switch is switched back, the gamma is written back,
// the displays are released and the menu bar is shown, and an installed filter is removed and its
// handle disposed. A failed switch is still followed by a switch back. The filter is optional:
// without a handle or a successful install, capture succeeds unfiltered. A missing display list
// fails before any step.
const CaptureCase kCaptureCases[] = {
    {"success", [](auto&) {}, false, true, kCaptured},
    {"stretched request finds a stretched mode",
     [](auto&) {},
     true,
     true,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRateWithProperty", "CGDisplaySwitchToMode",
      "NewEventHandlerUPP", "InstallEventHandler", "CGSetDisplayTransferByTable"}},
    {"stretched request without a stretched mode falls back",
     [](auto& os) { os.always["CGDisplayBestModeForParametersAndRefreshRateWithProperty"] = 0; },
     true,
     true,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRateWithProperty",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "NewEventHandlerUPP",
      "InstallEventHandler", "CGSetDisplayTransferByTable"}},
    {"the OS capture fails",
     [](auto& os) { os.always["CGCaptureAllDisplays"] = ds::kCGErrorFailure; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"no current mode: fails before any switch",
     [](auto& os) { os.results["CGDisplayCurrentMode"] = {0}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"no best mode",
     [](auto& os) { os.always["CGDisplayBestModeForParametersAndRefreshRate"] = 0; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "CGSetDisplayTransferByTable",
      "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"the switch fails",
     [](auto& os) { os.results["CGDisplaySwitchToMode"] = {ds::kCGErrorIllegalArgument}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "CGDisplaySwitchToMode",
      "CGSetDisplayTransferByTable", "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"no callback handle: captured without a filter",
     [](auto& os) { os.always["NewEventHandlerUPP"] = 0; },
     false,
     true,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "NewEventHandlerUPP",
      "CGSetDisplayTransferByTable"}},
    {"the filter cannot be installed: captured without it",
     [](auto& os) { os.always["InstallEventHandler"] = ds::kParamErr; },
     false,
     true,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "NewEventHandlerUPP",
      "InstallEventHandler", "DisposeEventHandlerUPP", "CGSetDisplayTransferByTable"}},
    // A function missing half-way: everything done so far is given back.
    {"missing: the display list",
     [](auto& os) { os.missing = {"CGGetActiveDisplayList"}; },
     false,
     false,
     {}},
    {"missing: the OS capture",
     [](auto& os) { os.missing = {"CGCaptureAllDisplays"}; },
     false,
     false,
     {"CGReleaseAllDisplays", "ShowMenuBar"}},
    {"missing: the gamma read",
     [](auto& os) { os.missing = {"CGGetDisplayTransferByTable"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"missing: hiding the menu bar",
     [](auto& os) { os.missing = {"HideMenuBar"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"missing: the window levels",
     [](auto& os) { os.missing = {"SetWindowGroupLevel"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"missing: the best mode",
     [](auto& os) { os.missing = {"CGDisplayBestModeForParametersAndRefreshRate"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplaySwitchToMode", "CGSetDisplayTransferByTable", "CGReleaseAllDisplays", "ShowMenuBar"}},
    {"missing: the switch (also for the switch back)",
     [](auto& os) { os.missing = {"CGDisplaySwitchToMode"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGSetDisplayTransferByTable", "CGReleaseAllDisplays",
      "ShowMenuBar"}},
    {"missing: the gamma write after the switch",
     [](auto& os) { os.missing = {"CGSetDisplayTransferByTable"}; },
     false,
     false,
     {"CGCaptureAllDisplays", "CGGetDisplayTransferByTable", "HideMenuBar", "CGWindowLevelForKey",
      "CGDisplayBestModeForParametersAndRefreshRate", "CGDisplaySwitchToMode", "NewEventHandlerUPP",
      "InstallEventHandler", "CGDisplaySwitchToMode", "CGReleaseAllDisplays", "RemoveEventHandler",
      "DisposeEventHandlerUPP", "ShowMenuBar"}},
};

// Lets gtest print a case by its description in failure messages instead of by its bytes.
void PrintTo(const CaptureCase& c, std::ostream* os)
{
    *os << c.what;
}

// Runs once for each entry of kCaptureCases on the DisplayTest fixture.
class CaptureBranch : public DisplayTest, public testing::WithParamInterface<CaptureCase> {};

TEST_P(CaptureBranch, CallsInOrderAndLeavesAConsistentState)
{
    const auto& c = GetParam();
    // One desktop display, 1280 wide; its levels and red gamma are taken before the script runs,
    // as the state that a failure must restore.
    const auto id = addDesktop();
    const auto desktopLevels = levels();
    const auto desktopGamma = os->display(id)->red;
    c.script(*os);

    DisplayOverlordMode request;
    // 1024 by 768 differs from the desktop width, so any switch that happened shows in
    // currentWidth.
    request.Width = 1024;
    request.Height = 768;
    request.Stretched = c.stretched;
    bool result = false;
    // In every case, missing functions included, Capture answers with a result rather than a
    // throw.
    ASSERT_NO_THROW(result = DisplayOverlord::Capture(0, request)) << c.what;

    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_THAT(steps(), ElementsAreArray(c.steps)) << c.what;
    // No string handed out by the scripted OS is left live, on success or on failure.
    EXPECT_EQ(os->liveStrings(), 0u);
    if (c.result) {
        EXPECT_TRUE(os->captured());
        EXPECT_FALSE(os->menuBarVisible());
        // The captured display's Handle(1) is the desktop display's id.
        EXPECT_EQ(DisplayOverlord::capturedDisplay()->Handle(1), id);
        EXPECT_EQ(currentWidth(id), 1024);
    } else {
        // As if nothing had happened.
        EXPECT_FALSE(os->captured()) << c.what;
        EXPECT_TRUE(os->menuBarVisible()) << c.what;
        EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr) << c.what;
        // No mode is kept to switch back to.
        EXPECT_EQ(DisplayOverlord::releaseModeRef(), 0u);
        EXPECT_EQ(currentWidth(id), 1280) << c.what;
        EXPECT_EQ(levels(), desktopLevels) << c.what;
        EXPECT_EQ(os->display(id)->red, desktopGamma) << c.what;
        EXPECT_EQ(os->installedHandlers(), 0u);
        EXPECT_EQ(os->liveHandlerUPPs(), 0u);
    }
}

// Each case becomes its own test, shown in the output through PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureBranch, testing::ValuesIn(kCaptureCases));

TEST_F(DisplayTest, TheStartUpRequestKeepsTheCurrentDepthAndRefresh)
{
    const auto id = addDesktop();
    EXPECT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // Depth and refresh of 0 take the current mode's values, 32 and 60; the arguments read id,
    // depth, width, height, refresh and a null last argument.
    EXPECT_EQ(os->args("CGDisplayBestModeForParametersAndRefreshRate"),
              std::to_string(id) + ",32,1024,768,60,null");
}

TEST_F(DisplayTest, ZeroSizeIsPassedAsItStands)
{
    const auto id = addDesktop();
    // Negative depth and refresh are read like 0 and fall back to 32 and 60, while a 0 by 0 size
    // goes to the mode search unchanged; the result is not checked.
    DisplayOverlord::Capture(0, 0, 0, -5, -1);
    EXPECT_EQ(os->args("CGDisplayBestModeForParametersAndRefreshRate"),
              std::to_string(id) + ",32,0,0,60,null");
}

TEST_F(DisplayTest, ADisplayIndexOutsideTheListTouchesNothing)
{
    addDesktop();
    // Both -1 and 1 fall outside a one-display list: the list is read and nothing else is called.
    for (std::int32_t index : {-1, 1}) {
        os->calls.clear();
        EXPECT_FALSE(DisplayOverlord::Capture(index, 1024, 768, 0, 0));
        EXPECT_THAT(os->names(), ElementsAre("CGGetActiveDisplayList")) << index;
    }
    EXPECT_TRUE(os->menuBarVisible());
}

TEST_F(DisplayTest, ASecondCaptureChangesNothing)
{
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    const auto raised = levels();
    const auto store = DisplayOverlord::gammaSave();
    os->calls.clear();
    // A second capture while one is in force returns false with no OS call, and keeps the gamma
    // store, the one installed filter and the raised levels.
    EXPECT_FALSE(DisplayOverlord::Capture(0, 800, 600, 0, 0));
    EXPECT_THAT(os->calls, IsEmpty());
    EXPECT_EQ(DisplayOverlord::gammaSave(), store);
    EXPECT_EQ(os->installedHandlers(), 1u);
    EXPECT_EQ(levels(), raised);
}

TEST_F(DisplayTest, ReleaseGivesEverythingBack)
{
    const auto id = addDesktop();
    const auto desktopLevels = levels();
    const auto desktopMode = os->display(id)->currentMode;
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // While captured, every window group sits at CGWindowLevelForKey(14).
    EXPECT_THAT(levels(), testing::Each(os->CGWindowLevelForKey(14)));
    os->calls.clear();

    DisplayOverlord::Release();
    // Release undoes in this order: mode back, gamma back, displays released, filter removed and
    // its handle disposed, menu bar shown.
    EXPECT_THAT(steps(),
                ElementsAre("CGDisplaySwitchToMode", "CGSetDisplayTransferByTable", "CGReleaseAllDisplays",
                            "RemoveEventHandler", "DisposeEventHandlerUPP", "ShowMenuBar"));
    // The switch back names the mode the desktop had before the capture.
    EXPECT_EQ(os->args("CGDisplaySwitchToMode"), std::to_string(id) + "," + std::to_string(desktopMode));
    EXPECT_FALSE(os->captured());
    EXPECT_TRUE(os->menuBarVisible());
    EXPECT_EQ(os->display(id)->currentMode, desktopMode);
    EXPECT_EQ(levels(), desktopLevels);
    EXPECT_EQ(os->installedHandlers(), 0u);
    EXPECT_EQ(os->liveHandlerUPPs(), 0u);
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
    EXPECT_EQ(DisplayOverlord::releaseModeRef(), 0u);
    EXPECT_EQ(DisplayOverlord::carbonEventRef(), 0u);
}

TEST_F(DisplayTest, ReleaseWithoutACaptureOnlyReadsTheLevelsOnce)
{
    addDesktop();
    DisplayOverlord::Release();
    // With no capture to undo, release still reads the window groups and their levels, 20 levels
    // here, and calls nothing else.
    EXPECT_THAT(os->namesExcept({"GetWindowGroupOfClass", "GetWindowGroupLevel"}), IsEmpty());
    EXPECT_EQ(os->count("GetWindowGroupLevel"), 20);
    os->calls.clear();
    DisplayOverlord::Release();
    // The table that was read is kept for the rest of the run, so a second release calls nothing.
    EXPECT_THAT(os->calls, IsEmpty()) << "the levels are read once in the run";
}

TEST_F(DisplayTest, ReleaseTwiceActsOnce)
{
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    DisplayOverlord::Release();
    os->calls.clear();
    // The first release cleared the capture, so the second finds nothing to undo.
    DisplayOverlord::Release();
    EXPECT_THAT(os->calls, IsEmpty());
}

// Release goes on past a step that fails, clears its state, and then lets
// the failure be seen.
TEST_F(DisplayTest, ReleaseDoesEveryStepItCan)
{
    addDesktop();
    const auto desktopLevels = levels();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // Two steps are made to fail, the switch back and the display release; the others must still
    // run.
    os->missing = {"CGDisplaySwitchToMode", "CGReleaseAllDisplays"};
    os->calls.clear();
    try {
        DisplayOverlord::Release();
        FAIL() << "the failure is not reported";
    } catch (const plat::FunctionNotFoundException& e) {
        // Of the two failures only the first is thrown, after every other step has run and the
        // state is cleared.
        EXPECT_EQ(e.function(), "CGDisplaySwitchToMode") << "the first failure";
        EXPECT_EQ(e.library(), "ApplicationServices.framework");
    }
    EXPECT_THAT(steps(), ElementsAre("CGSetDisplayTransferByTable", "RemoveEventHandler",
                                     "DisposeEventHandlerUPP", "ShowMenuBar"));
    EXPECT_TRUE(os->menuBarVisible());
    EXPECT_EQ(levels(), desktopLevels);
    EXPECT_EQ(os->installedHandlers(), 0u);
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
    EXPECT_EQ(DisplayOverlord::releaseModeRef(), 0u);
    os->missing.clear();
    // The cleared state lets a later capture succeed once the functions are back.
    EXPECT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0)) << "a new capture is possible";
}

TEST_F(DisplayTest, SettingsOff)
{
    addDesktop();
    const auto desktopLevels = levels();
    // With window raising off, no level key is asked for and no level is set; with hide and quit
    // filtering off, no event filter is made or removed. The levels are still read on release, 20
    // of them.
    DisplayOverlord::MacDrawWindowsOnTop = false;
    DisplayOverlord::MacDisableHideWhenCaptured = false;
    DisplayOverlord::MacDisableQuitWhenCaptured = false;
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    EXPECT_EQ(os->count("CGWindowLevelForKey"), 0);
    EXPECT_EQ(os->count("NewEventHandlerUPP"), 0);
    DisplayOverlord::Release();
    EXPECT_EQ(os->count("SetWindowGroupLevel"), 0);
    EXPECT_EQ(os->count("GetWindowGroupLevel"), 20);
    EXPECT_EQ(os->count("RemoveEventHandler"), 0);
    EXPECT_EQ(levels(), desktopLevels);
}

TEST_F(DisplayTest, TheLevelsPutBackAreThoseOfTheFirstCapture)
{
    addDesktop();
    const auto desktopLevels = levels();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    DisplayOverlord::Release();
    // A level changed between captures is not read again: the second release puts back the levels
    // read before the first capture.
    os->SetWindowGroupLevel(os->GetWindowGroupOfClass(6), 77); // changed by someone else meanwhile
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    EXPECT_THAT(levels(), testing::Each(os->CGWindowLevelForKey(14)));
    DisplayOverlord::Release();
    EXPECT_EQ(levels(), desktopLevels);
}

TEST_F(DisplayTest, AHalfReadLevelTableIsNotKept)
{
    addDesktop();
    const auto desktopLevels = levels();
    // GetWindowGroupLevel goes missing partway through the 20 reads, so this capture fails with a
    // partial table.
    os->missingAfter["GetWindowGroupLevel"] = 5;
    EXPECT_FALSE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    os->missingAfter.clear();
    // The next capture reads the table afresh; restoring the desktop levels at release shows that
    // no half-read table was kept.
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    DisplayOverlord::Release();
    EXPECT_EQ(levels(), desktopLevels);
}

TEST_F(DisplayTest, ExitDropsTheModulesObjects)
{
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    DisplayOverlord::Release();
    ASSERT_NE(DisplayOverlord::gammaSave(), nullptr);
    os->calls.clear();
    // releaseObjects drops the gamma store and the captured display without any OS call, even
    // though the gamma store outlived the release.
    DisplayOverlord::releaseObjects();
    EXPECT_EQ(DisplayOverlord::gammaSave(), nullptr);
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
    EXPECT_THAT(os->calls, IsEmpty());
}

// What the module holds refers to one set of display services; other
// services find it as at program load.
TEST_F(DisplayTest, OtherDisplayServicesStartTheModuleAfresh)
{
    addDesktop();
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    {
        // Fresh display services with one display offering 1024x768 and 1280x1024; the module
        // shows no capture or gamma store for them.
        ds::test::ScopedDisplays other;
        other->addDisplay({other->mode(1024, 768, 32, 60), other->mode(1280, 1024, 32, 60)}, 1);
        EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
        EXPECT_EQ(DisplayOverlord::gammaSave(), nullptr);
        EXPECT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0)) << "no capture in force here";
        EXPECT_TRUE(other->captured());
        DisplayOverlord::Release();
        // The levels are read again for these services, 20 of them, rather than reused from the
        // first services.
        EXPECT_EQ(other->count("GetWindowGroupLevel"), 20) << "the levels read afresh";
        EXPECT_FALSE(other->captured());
    }
    // Back on the first services, the capture made before the block is not restored: the module
    // holds none.
    EXPECT_EQ(DisplayOverlord::capturedDisplay(), nullptr);
}

} // namespace
