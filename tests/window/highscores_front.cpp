// The high-score window among the full-screen windows on a real display:
// it opens ready for the key that closes it, and it stays in front of the
// game window while it is open, with and without a window manager.
#include "input_real.h"

#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "sheet/State.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace {

constexpr const char* kClassName = "Highscore.Highscore";

// How much of the window's own picture the screen shows where the window
// lies: 1 when nothing covers it.
double shownInFront(const plat::Window& w)
{
    QWidget* top = w.widget();
    const QRect at(top->mapToGlobal(QPoint(0, 0)), top->size());
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, at.x(), at.y(), at.width(), at.height())
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
    const QImage own = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != own.size() || own.isNull())
        return 0;
    long same = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            same += screen.pixel(x, y) == own.pixel(x, y);
    return double(same) / (double(own.width()) * own.height());
}

class HighscoreInFront : public realinput::OnScreen {
protected:
    // From the welcome window's High Scores button, then a one-player game
    // started under it.
    win::Highscore& openThenStart()
    {
        win::Welcome& w = ::Welcome();
        h.files->files[highscores::filePath()] = "260 Mira\r240 Jon\r";
        EXPECT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton2")));
        EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) != nullptr; }));
        win::Highscore& high = ::Highscore();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(high.widget()));
        EXPECT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
        EXPECT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
        EXPECT_TRUE(gameShown());
        return high;
    }

    void staysInFront(const std::string& screenshot)
    {
        win::Highscore& high = openThenStart();
        ASSERT_EQ(plat::findWindow(kClassName), &high);
        realinput::waitFor([&] { return shownInFront(high) > 0.98; }, 2000);
        EXPECT_GT(shownInFront(high), 0.98) << "in front when the game window comes up";

        // A click on the game window, well away from the high scores.
        win::Game& g = ::Game();
        ASSERT_TRUE(realinput::click(g, g.get<plat::TextField>(sheet::control::playerName(6))));
        realinput::screenSettled(); // what a window manager restacks after the click
        EXPECT_GT(shownInFront(high), 0.98) << "in front after a click on the game window";
        EXPECT_EQ(high.text("High1"), "Mira");
        EXPECT_FALSE(plat::test::saveScreenScreenshot(screenshot).empty());
    }
};

TEST_F(HighscoreInFront, AnyKeyClosesItFromTheMomentItOpens)
{
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());
    win::Game& g = ::Game();
    for (const char* key : {"space", "Tab", "a", "Return", "Escape", "KP_Enter"}) {
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))) << key; // High
        ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) != nullptr; })) << key;
        win::Highscore& high = ::Highscore();
        ASSERT_TRUE(QTest::qWaitForWindowActive(high.widget())) << key;
        EXPECT_TRUE(high.get<plat::TextField>("TickField2").hasFocus()) << key;
        if (std::string(key) == "space") {
            EXPECT_FALSE(plat::test::saveScreenScreenshot("highscores_opened_from_game.png").empty());
        }
        ASSERT_TRUE(realinput::key(key));
        EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow(kClassName) == nullptr; })) << key;
    }
    EXPECT_TRUE(h.messages->shown.empty()) << "never the question of Delete High Scores";
    EXPECT_TRUE(g.isVisible());
}

TEST_F(HighscoreInFront, StaysInFrontOfTheGameWindowWithoutAWindowManager)
{
    staysInFront("highscores_in_front.png");
}

class UnderAWindowManager : public HighscoreInFront {
protected:
    realinput::WindowManager manager;

    void SetUp() override
    {
        if (!realinput::WindowManager::installed())
            GTEST_SKIP() << "openbox is not installed";
        ASSERT_TRUE(manager.start());
        HighscoreInFront::SetUp();
    }
};

TEST_F(UnderAWindowManager, TheHighScoresStayInFrontOfTheGameWindow)
{
    staysInFront("highscores_in_front_window_manager.png");
}

} // namespace
