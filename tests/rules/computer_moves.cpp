// The moves all plays share: the plan keeps the dice in step with the moves
// that act at once, and a fallback order takes the first open category.
#include "computer/Moves.h"

#include <gtest/gtest.h>

using namespace computer;

namespace {

// Every die shows a face and is held, every category is open and the counter is 2, so a throw is
// left. Each test changes only what it checks.
Snapshot allOpen()
{
    Snapshot s;
    s.faces = {3, 5, 1, 6, 2};
    s.pictures.fill(Picture::Held);
    s.open.fill(true);
    s.throwNumber = 2;
    return s;
}

} // namespace

TEST(ComputerMoves, ReleaseAllFreesEveryDieWithAFaceOnly)
{
    Snapshot s = allOpen();
    s.faces[2] = 0; // no face: keeps its picture
    Plan plan(s);
    plan.releaseAll();
    EXPECT_EQ(plan.state().pictures,
              (std::array{Picture::Free, Picture::Free, Picture::Held, Picture::Free, Picture::Free}));
    // The single release move is recorded even though die 3 keeps its picture.
    EXPECT_EQ(plan.moves(), Moves{Move::releaseAll()});
}

TEST(ComputerMoves, HoldNowTogglesAndLeavesAnEmptyDieAlone)
{
    Snapshot s = allOpen();
    s.pictures = {Picture::Free, Picture::Held, Picture::None, Picture::Free, Picture::Free};
    Plan plan(s);
    // Dice are numbered from 1. Die 1 goes from Free to Held, die 2 from Held to Free, and die 3,
    // which has no picture, stays None.
    for (int die : {1, 2, 3})
        plan.holdNow(die);
    EXPECT_EQ(plan.state().pictures,
              (std::array{Picture::Held, Picture::Free, Picture::None, Picture::Free, Picture::Free}));
}

TEST(ComputerMoves, FallbackTakesTheFirstOpenCategoryElseGivesUp)
{
    // Categories are given by number, and s.open is indexed by number minus 1. With only 2's open,
    // CHANCE and 1's are skipped and the 2's timer is started.
    const int order[] = {kChance, kOnes, kTwos};
    Snapshot s = allOpen();
    s.open.fill(false);
    s.open[kTwos - 1] = true;
    Plan plan(s);
    plan.fallback(order);
    EXPECT_EQ(plan.moves(), Moves{Move::start(Timer::Timer2s)});

    // With no category open, the plan records a give-up move instead.
    s.open.fill(false);
    Plan none(s);
    none.fallback(order);
    EXPECT_EQ(none.moves(), Moves{Move::giveUp()});
}

TEST(ComputerMoves, ThrowLeftWhileTheCounterIsBelowFour)
{
    // The counter is a double. 3.5 still leaves a throw, so the rule is a plain comparison with 4.
    const struct { double counter; bool left; } cases[] = {
        {0, true}, {1, true}, {2, true}, {3, true}, {4, false}, {5, false}, {3.5, true}};
    for (const auto& c : cases) {
        Snapshot s;
        s.throwNumber = c.counter;
        EXPECT_EQ(s.throwLeft(), c.left) << c.counter;
    }
}

TEST(ComputerMoves, TimerNamesFollowTheirCategoriesAndDice)
{
    EXPECT_STREQ(timerName(categoryTimer(kOnes)), "Timer1s");
    EXPECT_STREQ(timerName(categoryTimer(kThreeOfAKind)), "Timer3Kind");
    EXPECT_STREQ(timerName(categoryTimer(kChance)), "TimerChance");
    EXPECT_STREQ(timerName(holdTimer(5)), "TimerDice5");
}
