// The throw: counter, status line, roll timing, held dice and the throw's
// guards.
#include "turn_fixture.h"

namespace turntest {
namespace {

// Two human players for every test here.
class Throw : public GameTest {
protected:
    void SetUp() override
    {
        startGame("HH");
        GameTest::SetUp();
    }
};

// The counter, kind and player texts written before the throw, then the counter and status
// expected after it and whether dice were rolled.
struct ThrowCase {
    std::string counter, kind, player;
    std::string newCounter, caption;
    bool thrown;
};

TEST_F(Throw, CounterAndStatusLineFollowTheTable)
{
    // Counter 1 goes to 2 and 2 to 3; from 3 a human is asked to select and a computer is shown
    // selecting; "0" and an empty counter both come out as "1" with an empty status; players 0, 7
    // and 9 have no column, so the name is blank.
    const std::vector<ThrowCase> cases{
        {"1", "H", "1", "2", "Second throw P1", true},
        {"2", "H", "2", "3", "Last throw P2", true},
        {"3", "H", "1", "4", "Take your selection P1", true},
        {"3", "C", "2", "4", "P2 is selecting...", true},
        {"2", "C", "1", "3", "Last throw P1", true},
        {"0", "H", "1", "1", "", true},
        {"", "H", "1", "1", "", true},
        // No player column: the name is empty, never another field.
        {"1", "H", "0", "2", "Second throw ", true},
        {"1", "H", "7", "2", "Second throw ", true},
        {"3", "C", "9", "4", " is selecting...", true},
        // Three throws made: nothing is thrown.
        {"4", "H", "1", "4", "unchanged", false},
        {"5", "H", "1", "5", "unchanged", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("counter '" + c.counter + "' kind " + c.kind + " player " + c.player);
        // Each case sets its own fields and clears the record, so a "0" there afterwards proves
        // this call wrote it.
        g.setText(sheet::field::kWhichTurn, c.counter);
        g.setText(sheet::field::kKind, c.kind);
        g.setText(sheet::field::kWhichPlayer, c.player);
        g.setStatus("unchanged");
        showDice({1, 2, 3, 4, 5});
        g.setText(sheet::field::matrix(1), "");
        settle();

        g.DiceIT();

        EXPECT_EQ(g.text(sheet::field::kWhichTurn), c.newCounter);
        EXPECT_EQ(caption(), c.caption);
        EXPECT_EQ(sounds(), c.thrown ? std::vector<int>{kDiceSound} : std::vector<int>{});
        // A die with no picture is still rolling, so die 3 empty means this call threw.
        EXPECT_EQ(picture(3) == nullptr, c.thrown);
        EXPECT_EQ(armed("TimerX3"), c.thrown);
        // Counters 4 and 5 throw nothing yet still expect "0", so the record depends on throwing
        // being enabled, not on a throw being made.
        EXPECT_EQ(g.text(sheet::field::matrix(1)), "0") << "the record is written at every allowed call";
        // Lets the 500 ms roll finish, so the next case never starts on rolling dice.
        h.advance(500);
    }
}

// A long name: the status line cuts only the name, so the words around it
// stay readable; the stored caption is whole.
TEST_F(Throw, ALongNameIsCutBetweenTheWordsOfTheStatusLine)
{
    const std::string name = "Bartholomew the Three-Hundredth Bartholomew";
    const std::string ellipsis = "\u2026";
    g.setText("Player1", name);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"C", name + " is selecting..."}, {"H", "Take your selection " + name}};
    for (const auto& [kind, caption] : cases) {
        SCOPED_TRACE(kind);
        // Counter 3, so the throw leads to the selection status that carries the name.
        g.setText("whichTurnField", "3");
        g.setText("Kind", kind);
        g.DiceIT();
        h.advance(500);
        auto& dicing = g.get<plat::BevelButton>("Dicing");
        EXPECT_EQ(dicing.caption(), caption);
        const std::string shown = dicing.shownCaption();
        // rfind from position 0 tests a prefix: the words before the name, and the start of the
        // name, survive the cut.
        EXPECT_EQ(shown.rfind(kind == "C" ? "Bartholomew" : "Take your selection Bartholomew", 0), 0u) << shown;
        // For a computer the ellipsis sits inside the line, before " is selecting..."; for a human
        // the shown text ends with it.
        const std::string end = ellipsis + (kind == "C" ? " is selecting..." : "");
        // Guards the substr below against a shown text shorter than its expected ending.
        ASSERT_GT(shown.size(), end.size());
        EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << shown;
    }
}

TEST_F(Throw, DisabledThrowingChangesNothing)
{
    g.setDicingEnabled(false);
    showDice({6, 6, 6, 6, 6});
    g.setText(sheet::field::matrix(1), "x");

    g.DiceIT();

    EXPECT_EQ(g.throwCounter(), 1);
    EXPECT_EQ(caption(), "First throw P1");
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(picture(1), media::diceup(6));
    EXPECT_TRUE(armedTimers().empty());
    EXPECT_EQ(g.text(sheet::field::matrix(1)), "x") << "no record while throwing is off";
}

// The five scripted draws become dice 1 to 5 in order; all pictures stay blank until 500 ms, then
// appear together.
TEST_F(Throw, FacesShowWhenTheRollEnds)
{
    h.random->script = {3, 1, 6, 2, 5};
    g.DiceIT();
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), nullptr);

    h.advance(499);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), nullptr) << "die " << n << " still rolling";
    EXPECT_TRUE(gamedriver::faceCleared(1));

    h.advance(1);
    const Faces expected{3, 1, 6, 2, 5};
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(picture(n), media::diceup(expected[n - 1]));
        EXPECT_EQ(g.face(n), expected[n - 1]);
    }
    EXPECT_TRUE(h.random->script.empty()) << "one draw per die, from the one generator";
}

TEST_F(Throw, HeldDiceKeepPictureAndFace)
{
    // Dice 2 and 3 held, so only dice 1, 4 and 5 take the three scripted draws.
    showDice({2, 4, 4, 1, 6}, "-hh--");
    g.setThrowCounter(2);
    roll({5, 5, 5});

    EXPECT_EQ(picture(2), media::dicedown(4));
    EXPECT_EQ(picture(3), media::dicedown(4));
    EXPECT_EQ(g.face(2), 4);
    for (int n : {1, 4, 5}) {
        EXPECT_EQ(picture(n), media::diceup(5));
        EXPECT_EQ(g.face(n), 5);
    }
}

TEST_F(Throw, AllFiveHeldIsStillAThrow)
{
    // Every die held: the throw still counts and sounds, but arms no timer, as nothing rolls.
    showDice({1, 1, 1, 1, 1}, "hhhhh");
    g.DiceIT();
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(caption(), "Second throw P1");
    EXPECT_EQ(sounds(), std::vector<int>{kDiceSound});
    EXPECT_TRUE(armedTimers().empty());
}

TEST_F(Throw, PressDuringARollGivesEachDieOneFace)
{
    // Seven draws scripted, two left over: a second press at 200 ms counts a throw and sounds, but
    // the dice still take one face each, from the first five draws.
    h.random->script = {4, 4, 4, 4, 4, 9, 9};
    g.DiceIT();
    h.advance(200);
    g.DiceIT();
    EXPECT_EQ(g.throwCounter(), 3);
    EXPECT_EQ(sounds(), (std::vector<int>{kDiceSound, kDiceSound}));
    h.advance(1000);
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(picture(n), media::diceup(4));
    EXPECT_EQ(h.random->script.size(), 2u) << "five draws in all";
}

TEST_F(Throw, MissingDiceSoundStillThrows)
{
    h.resources->missingSounds = {kDiceSound};
    media::releaseAll();
    // With the dice sound missing the throw still counts and shows its faces; only the sound is
    // absent.
    roll({2, 2, 2, 2, 2});
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(picture(1), media::diceup(2));
}

} // namespace
} // namespace turntest
