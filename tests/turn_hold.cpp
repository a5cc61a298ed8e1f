// Holding and releasing a die, and releasing every hold.
#include "turn_fixture.h"

namespace turntest {
namespace {

using Toggle = void (*)(win::Game&);
// Die n's click handler is entry n - 1, so toggle(n) takes n from 1 to 5.
const std::array<Toggle, 5> kToggles{
    [](win::Game& g) { g.Dice1Click(); }, [](win::Game& g) { g.Dice2Click(); },
    [](win::Game& g) { g.Dice3Click(); }, [](win::Game& g) { g.Dice4Click(); },
    [](win::Game& g) { g.Dice5Click(); },
};

class Hold : public GameTest {
protected:
    // The one-human game is set up before the base SetUp, whose settle then clears whatever
    // starting the game played or showed.
    void SetUp() override
    {
        startGame("H");
        GameTest::SetUp();
    }
    void toggle(int n) { kToggles[n - 1](g); }
    // Keeps only the note events, in the order they were played, so that dice sounds recorded
    // alongside do not count.
    std::vector<plat::test::RecordingAudio::Event> notes() const
    {
        std::vector<plat::test::RecordingAudio::Event> out;
        for (const auto& e : h.audio->events)
            if (e.isNote)
                out.push_back(e);
        return out;
    }
};

TEST_F(Hold, EveryFaceSwapsOnceEachWayWithItsNote)
{
    for (int v = 1; v <= 6; ++v) {
        for (bool startHeld : {false, true}) {
            // Spreads the faces over the dice. For example, face 1 free lands on die (1 + 0) % 5 +
            // 1 = 2, face 1 held on die 3, face 5 free on die 1 and face 6 held on die 3, so each
            // die is used.
            const int n = (v + (startHeld ? 1 : 0)) % 5 + 1;
            SCOPED_TRACE("face " + std::to_string(v) + (startHeld ? " held" : " free") + " on die " +
                         std::to_string(n));
            // The picture and the stored face are set together, and the record is cleared, so the
            // only note left is the one the toggle plays.
            die(n).setPicture(startHeld ? media::dicedown(v) : media::diceup(v));
            g.setFace(n, v);
            settle();

            toggle(n);

            // A held die shows dicedown and a free one diceup. Holding plays note 60 and releasing
            // plays note 50, both on instrument 116 at velocity 60, and the stored face stays v.
            EXPECT_EQ(picture(n), startHeld ? media::diceup(v) : media::dicedown(v));
            ASSERT_EQ(notes().size(), 1u);
            EXPECT_EQ(notes()[0].instrument, 116);
            EXPECT_EQ(notes()[0].note, startHeld ? 50 : 60);
            EXPECT_EQ(notes()[0].velocity, 60);
            EXPECT_EQ(g.face(n), v);

            toggle(n);
            EXPECT_EQ(picture(n), startHeld ? media::dicedown(v) : media::diceup(v)) << "two calls restore";
        }
    }
}

// In a fresh game die 2 has no picture, so there is nothing to swap.
TEST_F(Hold, DieWithoutFaceIsLeftAlone)
{
    toggle(2);
    EXPECT_EQ(picture(2), nullptr);
    EXPECT_TRUE(notes().empty());
}

// DiceIT leaves every die without a picture until the roll lands 500 ms later. The scripted fives
// are the faces the roll lands on.
TEST_F(Hold, RollingDieCannotBeHeld)
{
    showDice({3, 3, 3, 3, 3});
    h.random->script = {5, 5, 5, 5, 5};
    g.DiceIT();
    settle();

    for (int n = 1; n <= 5; ++n)
        toggle(n);
    EXPECT_TRUE(notes().empty());

    // Releasing every hold must not hand a rolling die its old face either.
    g.NeutralDice();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), nullptr);

    // The roll lands on the scripted fives, all free, despite the earlier clicks.
    h.advance(500);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), media::diceup(5)) << "the roll ends free";
}

// This picture is neither a diceup nor a dicedown face, so the toggle must keep it as it is.
TEST_F(Hold, AnyOtherPictureGetsNoSwap)
{
    auto stranger = plat::makePicture(80, 75);
    die(4).setPicture(stranger);
    toggle(4);
    EXPECT_EQ(picture(4), stranger);
    EXPECT_TRUE(notes().empty());
}

TEST_F(Hold, HoldTimersToggleTheirOwnDie)
{
    using Action = void (*)(win::Game&);
    const std::array<Action, 5> actions{
        [](win::Game& g) { g.TimerDice1_Action(); }, [](win::Game& g) { g.TimerDice2_Action(); },
        [](win::Game& g) { g.TimerDice3_Action(); }, [](win::Game& g) { g.TimerDice4_Action(); },
        [](win::Game& g) { g.TimerDice5_Action(); },
    };
    // showDice restores all five free faces before each action, so a hold from the previous action
    // does not carry over. Die m shows face m, so the held die shows dicedown(n).
    for (int n = 1; n <= 5; ++n) {
        showDice({1, 2, 3, 4, 5});
        actions[n - 1](g);
        for (int m = 1; m <= 5; ++m)
            EXPECT_EQ(picture(m), m == n ? media::dicedown(m) : media::diceup(m)) << "action " << n;
    }
}

TEST_F(Hold, NeutralDiceReleasesEveryHold)
{
    showDice({6, 2, 4, 4, 1}, "hh-h-");
    g.NeutralDice();
    const Faces faces{6, 2, 4, 4, 1};
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), media::diceup(faces[n - 1]));
    // Releasing every hold at once plays no sound.
    EXPECT_TRUE(sounds().empty());
}

} // namespace
} // namespace turntest
