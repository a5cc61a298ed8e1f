// The About window on a real display: its picture, a real key closing it and
// a real click on the web address.
#include "input_real.h"

#include "app/AboutTexts.h"
#include "app/AboutWindow.h"
#include "app/Media.h"
#include "platform/Application.h"
#include "platform/TestServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Window lookup by this class name tells whether the About window still exists after the key.
constexpr const char* kClassName = "AboutWindow.AboutWindow";

TEST(AboutOnScreen, LooksRightAndAnswersKeysAndClicks)
{
    ASSERT_TRUE(plat::displayAvailable());
    plat::test::Harness h;
    plat::services().resources = plat::builtInResourceFile();
    media::releaseAll();

    win::AboutWindow& about = ::AboutWindow();
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.screenWidget()));
    ASSERT_TRUE(realinput::waitPlaced(about.screenWidget()));
    // The window is expected at a fixed 300 by 357.
    EXPECT_EQ(about.screenWidget()->size(), QSize(300, 357));
    ASSERT_TRUE(about.get<plat::Canvas>("Canvas1").backdrop()) << "the logo is shown";
    EXPECT_FALSE(plat::test::saveScreenshot(about, "about_window.png").empty());

    // The picture and screenshot are checked first, so a run without xdotool still tests the
    // looks.
    if (!realinput::haveXdotool())
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(realinput::click(about, about.get<plat::StaticText>("StaticText12")));
    // Waits until the real click reaches the address service, which records opened addresses.
    ASSERT_TRUE(realinput::waitFor([&] { return !h.urls->opened.empty(); }));
    EXPECT_THAT(h.urls->opened, testing::ElementsAre(std::string(about::kHomePage)));
    ASSERT_TRUE(realinput::click(about, about.get<plat::StaticText>("StaticText9")));
    // A click on the product name opens nothing more: the count stays at one.
    EXPECT_EQ(h.urls->opened.size(), 1u) << "the product name is not a link";

    // Activated and placed first, so the real key press lands on this window.
    about.screenWidget()->activateWindow();
    ASSERT_TRUE(realinput::waitPlaced(about.screenWidget(), true));
    ASSERT_TRUE(realinput::key("x"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) == nullptr; }))
        << "a key closes the window";

    // Asking again after the close gives a window that shows and holds its texts.
    win::AboutWindow& again = ::AboutWindow();
    again.show();
    EXPECT_NE(plat::findWindow(kClassName), nullptr);
    EXPECT_EQ(again.get<plat::StaticText>("StaticText9").text(), "Tavri");
    media::releaseAll();
}

} // namespace
