// Shared entry of the test executables: one Qt application per process,
// offscreen unless the tests need a real display.
#include "platform/Application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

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
    return RUN_ALL_TESTS();
}
