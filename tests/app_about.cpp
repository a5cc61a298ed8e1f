// The About window: its look, any key closes it, the web-address line opens
// the project's page, and a closed window comes back fresh.
#include "app/AboutTexts.h"
#include "app/AboutWindow.h"
#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The name this window's class is registered under; AnyKeyClosesIt looks it up with
// plat::findWindow to prove that a closed window no longer exists.
constexpr const char* kClassName = "AboutWindow.AboutWindow";

// Each test calls media::releaseAll before and after it runs. This drops the cached logo, so a
// test that marks picture 180 as missing gets a fresh read and not a picture left over from an
// earlier test.
class About : public testing::Test {
protected:
    plat::test::Harness h;
    About() { media::releaseAll(); }
    ~About() override { media::releaseAll(); }

    // Calls ::AboutWindow() again each time. The text therefore comes from whichever window that
    // accessor returns at that moment, which is how the last two tests tell a kept window from a
    // new one.
    static std::string textOf(const std::string& name)
    {
        return ::AboutWindow().get<plat::StaticText>(name).text();
    }
    // Runs the pending Qt events, so a resize or a close has taken effect before anything is
    // checked.
    void settle() { QApplication::processEvents(); }
};

TEST_F(About, WindowIsSmallFixedAndTitled)
{
    auto& w = ::AboutWindow();
    EXPECT_EQ(w.title(), "About Tavri");
    EXPECT_EQ(w.width(), 300);
    EXPECT_EQ(w.height(), 357);
    EXPECT_FALSE(w.fullScreen());
    EXPECT_TRUE(w.isVisible());
    // Resizes the Qt top-level window directly, going round the wrapper, so the check shows that
    // the fixed size holds against the toolkit itself.
    w.widget()->window()->resize(500, 100);
    settle();
    EXPECT_EQ(w.width(), 300) << "cannot be resized";
    EXPECT_EQ(w.height(), 357);
}

// One expected static text: its control name, its geometry, its font size and weight, and its
// text.
struct LineCase {
    const char* name;
    int top, height, size;
    bool bold;
    std::string_view text;
};

// Top to bottom: name, version, rights, contact, web page, FREEWARE and the
// credits.
const LineCase kLines[] = {
    {"StaticText9", 98, 28, 14, true, "Tavri"},
    {"StaticText10", 120, 13, 9, false, "Version 5.1"},
    {"StaticText1", 143, 16, 10, false, about::kRights},
    {"StaticText11", 165, 20, 14, false, about::kContact},
    {"StaticText12", 182, 20, 9, false, about::kHomePage},
    {"StaticText2", 225, 18, 12, true, "FREEWARE"},
    {"StaticText6", 267, 13, 9, false, "Special thanks to:"},
    {"StaticText5", 283, 14, 10, true, about::kThanks},
    {"StaticText8", 307, 13, 9, false, "Voices:"},
    {"StaticText7", 323, 14, 10, true, about::kVoices},
};

// The control names come in the window's own order, which differs from the reading order that
// kLines follows.
TEST_F(About, ElevenControlsInTheirPlaces)
{
    auto& w = ::AboutWindow();
    std::vector<std::string> names;
    for (auto* c : w.controls())
        names.push_back(c->name());
    EXPECT_THAT(names, ElementsAre("Canvas1", "StaticText5", "StaticText6", "StaticText7", "StaticText8",
                                   "StaticText9", "StaticText10", "StaticText11", "StaticText12",
                                   "StaticText1", "StaticText2"));
    // 84 is where the logo area ends (top 14 plus height 70). Each line must start no more than 6
    // pixels above the end of the line before it. For example, StaticText9 ends at 126 and
    // StaticText10 starts at 120: 120 + 3 >= 126 - 3 holds exactly.
    int previousBottom = 84; // below the logo
    for (const auto& line : kLines) {
        auto& t = w.get<plat::StaticText>(line.name);
        EXPECT_EQ(t.text(), std::string(line.text)) << line.name;
        EXPECT_EQ(t.left(), 20) << line.name;
        EXPECT_EQ(t.width(), 260) << line.name;
        EXPECT_EQ(t.top(), line.top) << line.name;
        EXPECT_EQ(t.height(), line.height) << line.name;
        EXPECT_GE(t.top() + 3, previousBottom) << line.name << " keeps the reading order";
        previousBottom = t.top() + t.height() - 3;
        // No line may reach past the window's height of 357.
        EXPECT_LE(t.top() + t.height(), 357) << line.name;
    }
    auto& logoArea = w.get<plat::Canvas>("Canvas1");
    // The area spans x from 118 to 183, which is about the middle of the 300-wide window.
    EXPECT_EQ(logoArea.left(), 118);
    EXPECT_EQ(logoArea.top(), 14);
    EXPECT_EQ(logoArea.width(), 65);
    EXPECT_EQ(logoArea.height(), 70);
    // Compares pointers: the canvas holds the same picture object that the media cache gives out.
    EXPECT_EQ(logoArea.backdrop(), logo());
}

TEST_F(About, HelpTags)
{
    EXPECT_EQ(::AboutWindow().get<plat::StaticText>("StaticText5").helpTag(),
              "Visit the homepage of the developer.");
    EXPECT_EQ(::AboutWindow().get<plat::StaticText>("StaticText7").helpTag(),
              "Visit the homepage of the developer.");
    EXPECT_EQ(::AboutWindow().get<plat::StaticText>("StaticText12").helpTag(),
              std::string(about::kHomePageTag));
    // The name line has no help tag.
    EXPECT_EQ(::AboutWindow().get<plat::StaticText>("StaticText9").helpTag(), "");
}

TEST_F(About, WithoutTheLogoTheAreaIsEmpty)
{
    // 180 is the logo's resource number. With it missing, the window is still built and simply has
    // no backdrop.
    h.resources->missingPictures = {180};
    plat::Canvas* area = nullptr;
    // ASSERT stops the test before area is dereferenced if getting the canvas throws.
    ASSERT_NO_THROW(area = &::AboutWindow().get<plat::Canvas>("Canvas1"));
    EXPECT_EQ(area->backdrop(), nullptr);
    EXPECT_THAT(h.messages->shown, IsEmpty()) << "nothing is reported";
}

TEST_F(About, AnyKeyClosesIt)
{
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Space, Qt::Key_F5, Qt::Key_Return}) {
        // The window is fetched again on each pass. Every key closes the window from the pass
        // before, and settle lets the closed window go, so each key meets a newly built window.
        auto& w = ::AboutWindow();
        QTest::keyClick(w.widget(), key);
        EXPECT_TRUE(w.isClosed()) << key;
        EXPECT_EQ(plat::findWindow(kClassName), nullptr) << key;
        settle();
    }
    EXPECT_THAT(h.messages->shown, IsEmpty());
}

TEST_F(About, AClickOnTheWebAddressOpensThePage)
{
    auto& w = ::AboutWindow();
    auto& line = w.get<plat::StaticText>("StaticText12");
    // Raising the handler directly and then clicking for real (at x 250, inside the 260-wide line)
    // each open the page once, so two openings are expected.
    EXPECT_FALSE(line.raise("MouseDown", plat::EventArgs{3, 4, "", 0}));
    QTest::mouseClick(line.widget(), Qt::LeftButton, {}, QPoint(250, 10));
    EXPECT_THAT(h.urls->opened, ElementsAre(std::string(about::kHomePage), std::string(about::kHomePage)));
    EXPECT_FALSE(w.isClosed()) << "the window stays open";
    EXPECT_THAT(h.messages->shown, IsEmpty());
}

TEST_F(About, AnAddressNoBrowserCanOpenIsShownToCopy)
{
    // With no browser available, the address must appear in the one message that is shown instead.
    h.urls->noBrowser = true;
    auto& w = ::AboutWindow();
    w.get<plat::StaticText>("StaticText12").raise("MouseDown", plat::EventArgs{3, 4, "", 0});
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find(about::kHomePage), std::string::npos)
        << h.messages->shown[0].text;
    EXPECT_FALSE(w.isClosed());
}

TEST_F(About, ClicksElsewhereDoNothing)
{
    auto& w = ::AboutWindow();
    // Every other control must have no MouseDown handler, and clicking it must open nothing or
    // close the window.
    for (auto* c : w.controls()) {
        if (c->name() == "StaticText12")
            continue;
        EXPECT_FALSE(c->isBound("MouseDown")) << c->name();
        QTest::mouseClick(c->widget(), Qt::LeftButton, {}, QPoint(5, 5));
    }
    EXPECT_THAT(h.urls->opened, IsEmpty());
    EXPECT_FALSE(w.isClosed());
}

TEST_F(About, AboutAgainWhileOpenShowsTheSameWindow)
{
    auto& first = ::AboutWindow();
    // Changing the text marks this window. If the text survives the second ::AboutWindow() call,
    // the same object was kept rather than rebuilt.
    first.get<plat::StaticText>("StaticText9").setText("changed");
    first.show();
    EXPECT_EQ(&::AboutWindow(), &first);
    EXPECT_EQ(textOf("StaticText9"), "changed");
}

TEST_F(About, AboutAgainAfterACloseShowsAFreshWindow)
{
    ::AboutWindow().get<plat::StaticText>("StaticText9").setText("changed");
    // Key_X closes the window, and settle lets it be destroyed. The next ::AboutWindow() then
    // builds a new window, which shows the original text "Tavri" again.
    QTest::keyClick(::AboutWindow().widget(), Qt::Key_X);
    settle();
    auto& fresh = ::AboutWindow();
    fresh.show();
    EXPECT_FALSE(fresh.isClosed());
    EXPECT_TRUE(fresh.isVisible());
    EXPECT_EQ(textOf("StaticText9"), "Tavri");
}

} // namespace
