// The welcome window on a real display: a two-player game chosen, named and
// started with the real pointer and keyboard, with screenshots of the
// welcome window and of the game window after Start.
#include "input_real.h"

#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>

namespace {

class WelcomeOnScreen : public realinput::OnScreen {};

TEST_F(WelcomeOnScreen, TwoPlayersNamedAndStartedWithRealInput)
{
    win::Welcome& w = ::Welcome();
    const QImage opening = w.widget()->grab().toImage();
    EXPECT_FALSE(plat::test::saveScreenshot(w, "setup_welcome_opening.png").empty());
    // The backdrop shows behind the buttons.
    EXPECT_NE(opening.pixelColor(600, 150), QColor(Qt::black));

    ASSERT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton2")));
    ASSERT_TRUE(realinput::waitFor([&] { return w.text("numberPlayersField") == "2"; }));
    EXPECT_TRUE(w.get<plat::PushButton>("PushButton5").visible());

    // The default name is selected: typing replaces it.
    ASSERT_TRUE(realinput::type("Ann"));
    ASSERT_TRUE(realinput::waitFor([&] { return w.text("Name1") == "Ann"; }));

    ASSERT_TRUE(realinput::click(w, w.get<plat::TextField>("Name2")));
    ASSERT_TRUE(realinput::key("ctrl+a"));
    ASSERT_TRUE(realinput::type("Bob"));
    ASSERT_TRUE(realinput::waitFor([&] { return w.text("Name2") == "Bob"; }));

    // Player 2 plays against Ann as the computer.
    ASSERT_TRUE(realinput::click(w, w.get<plat::CheckBox>("CheckBox22")));
    ASSERT_TRUE(realinput::waitFor([&] { return w.get<plat::CheckBox>("CheckBox22").value(); }));
    EXPECT_FALSE(w.get<plat::CheckBox>("CheckBox21").value());
    EXPECT_TRUE(w.get<plat::CheckBox>("CheckBox11").value());
    EXPECT_FALSE(w.get<plat::CheckBox>("CheckBox12").value());

    EXPECT_FALSE(plat::test::saveScreenshot(w, "setup_welcome_two_players.png").empty());

    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
    ASSERT_TRUE(gameShown());
    win::Game& g = ::Game();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(g.playerName(1), "Ann");
    EXPECT_EQ(g.playerName(2), "Bob");
    EXPECT_EQ(g.playerName(3), "");
    EXPECT_EQ(g.playerCount(), 2);
    EXPECT_EQ(g.status(), "First throw Ann");
    EXPECT_EQ(g.kind(), sheet::PlayerKind::Human);
    EXPECT_FALSE(plat::test::saveScreenshot(g, "setup_game_after_start.png").empty());

    // Ann's first throw, with the real pointer.
    h.random->script = {6, 6, 6, 2, 3};
    ASSERT_TRUE(realinput::click(g, g.throwButton()));
    h.advance(500);
    realinput::settle();
    EXPECT_EQ(g.get<plat::ImageWell>("Dice1").picture(), media::diceup(6));
    EXPECT_EQ(g.status(), "Second throw Ann");
    EXPECT_FALSE(plat::test::saveScreenshot(g, "setup_game_first_throw.png").empty());
}

} // namespace
