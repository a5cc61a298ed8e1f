// A player with a long name on a real display: the throw button, the name
// above the column and the high-score table show the beginning of it, and
// the game keeps the whole name; on the status line only the name is cut.
#include "input_real.h"

#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "sheet/State.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kName = "Bartholomew Longname"; // twenty letters
const std::string kSixty = kName + " " + kName + " " + kName.substr(0, 18);

bool beginsWith(const std::string& text, const std::string& head)
{
    return text.rfind(head, 0) == 0;
}

class LongNameOnScreen : public realinput::OnScreen {};

TEST_F(LongNameOnScreen, ShowsItsBeginningOnTheButtonAboveTheColumnAndInTheTable)
{
    h.files->files[highscores::filePath()] = "260 " + kName + "\r240 " + kSixty + "\r";
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
    ASSERT_TRUE(realinput::type(kName)); // over the selected default name
    ASSERT_TRUE(realinput::waitFor([&] { return w.text("Name1") == kName; }));
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());

    win::Game& g = ::Game();
    auto& heading = g.get<plat::TextField>(sheet::control::playerName(1));
    EXPECT_EQ(heading.text(), kName);
    EXPECT_TRUE(beginsWith(heading.shownText(), "Bartholomew")) << heading.shownText();

    auto& dicing = g.throwButton();
    for (int n = 0; n < 3; ++n) {
        h.random->script = {1, 2, 3, 4, 6};
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(realinput::click(g, dicing));
        h.advance(500);
        realinput::settle();
    }
    EXPECT_EQ(dicing.caption(), "Take your selection " + kName);
    EXPECT_TRUE(beginsWith(dicing.shownCaption(), "Take your selection ")) << dicing.shownCaption();
    EXPECT_FALSE(plat::test::saveScreenshot(g, "long_name_game.png").empty());

    ASSERT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") != nullptr; }));
    win::Highscore& high = ::Highscore();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(high.widget()));
    realinput::settle();
    auto& first = high.get<plat::TextField>(highscores::nameField(1));
    auto& second = high.get<plat::TextField>(highscores::nameField(2));
    EXPECT_EQ(first.text(), kName);
    EXPECT_TRUE(beginsWith(first.shownText(), "Bartholomew")) << first.shownText();
    EXPECT_EQ(second.text(), kSixty);
    EXPECT_TRUE(beginsWith(second.shownText(), "Bartholomew")) << second.shownText();
    EXPECT_NE(second.shownText(), kSixty);
    EXPECT_EQ(high.get<plat::TextField>("Number10").shownText(), "10");
    EXPECT_FALSE(plat::test::saveScreenshot(high, "long_name_highscores.png").empty());
    EXPECT_FALSE(plat::test::saveScreenScreenshot("long_name_screen.png").empty());
}

// A computer player's long name on the status line: the name is cut, the
// words around it stay whole, so what is happening can still be read.
TEST_F(LongNameOnScreen, LeavesTheComputersActionReadableOnTheStatusLine)
{
    const std::string name = "Bartholomew the Three-Hundredth";
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
    ASSERT_TRUE(realinput::type(name));
    ASSERT_TRUE(realinput::waitFor([&] { return w.text("Name1") == name; }));
    ASSERT_TRUE(realinput::click(w, w.get<plat::CheckBox>("CheckBox12")));
    ASSERT_TRUE(realinput::waitFor([&] { return w.get<plat::CheckBox>("CheckBox12").value(); }));
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());

    // Nothing worth keeping: the computer throws three times.
    win::Game& g = ::Game();
    auto& dicing = g.throwButton();
    const std::string selecting = name + " is selecting...";
    for (int step = 0; step < 200 && dicing.caption() != selecting; ++step) {
        if (h.random->script.empty())
            h.random->script = {1, 3, 5, 6, 2};
        h.advance(100);
    }
    realinput::settle();
    ASSERT_EQ(dicing.caption(), selecting) << "the stored caption stays whole";
    const std::string shown = dicing.shownCaption();
    EXPECT_NE(shown, selecting);
    EXPECT_TRUE(beginsWith(shown, "Bartholomew")) << shown;
    EXPECT_EQ(shown.substr(shown.size() - std::string(" is selecting...").size()), " is selecting...") << shown;
    EXPECT_NE(shown.find("\u2026 is selecting..."), std::string::npos) << shown;
    EXPECT_FALSE(plat::test::saveScreenshot(g, "long_name_computer.png").empty());
}

} // namespace
