#pragma once
// A scripted set of displays, which gives the display module a fresh state,
// and the settings as start-up gives them.
#include "app/DisplayOverlord.h"
#include "displayservices/ScriptedDisplays.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

class DisplayTest : public testing::Test {
protected:
    ds::test::ScopedDisplays os;

    DisplayTest() { DisplayOverlord::initSettings(); }

    // A desktop display at 1280 x 1024, 32 bits, 60 Hz, that also offers
    // 1024 x 768 (plain and stretched) and 800 x 600.
    ds::DisplayId addDesktop(float x = 0, float y = 0)
    {
        std::vector<ds::Ref> modes = {os->mode(800, 600, 32, 60), os->mode(1024, 768, 32, 60),
                                      os->mode(1024, 768, 32, 60, true), os->mode(1280, 1024, 32, 60)};
        return os->addDisplay(modes, 3, x, y);
    }
    std::int64_t currentWidth(ds::DisplayId id)
    {
        return os->modeLong(os->display(id)->currentMode, "Width");
    }

    // The calls that change something, in order (the many reads are left out).
    std::vector<std::string> steps() const
    {
        static const std::set<std::string> kSteps = {
            "CGCaptureAllDisplays",
            "CGGetDisplayTransferByTable",
            "HideMenuBar",
            "CGWindowLevelForKey",
            "CGDisplayBestModeForParametersAndRefreshRateWithProperty",
            "CGDisplayBestModeForParametersAndRefreshRate",
            "CGDisplaySwitchToMode",
            "NewEventHandlerUPP",
            "InstallEventHandler",
            "CGSetDisplayTransferByTable",
            "CGReleaseAllDisplays",
            "RemoveEventHandler",
            "DisposeEventHandlerUPP",
            "ShowMenuBar",
        };
        return os->names(kSteps);
    }
    std::vector<std::int32_t> levels() const
    {
        std::vector<std::int32_t> out;
        for (std::uint32_t c = 1; c <= 20; ++c)
            out.push_back(os->groupLevel(c));
        return out;
    }
};
