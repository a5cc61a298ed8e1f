// A full house: FULL HOUSE while it is open, on any throw; otherwise every
// hold is released and the throw is played as three alike.
#include "computer_plays.h"

namespace playtest {
namespace {

TEST(ComputerPlaysFullHouse, TakenWhileOpenWhateverTheThrowAndTheHolds)
{
    for (double counter : {0.0, 2.0, 3.0, 4.0, 5.0})
        for (const char* held : {"-----", "hh---", "hhhhh"})
            EXPECT_EQ(run(comFullHouse, snapshot({3, 3, 3, 6, 6}, held, counter, filled({kThrees, kChance}))),
                      Moves{start(T::TimerFull)})
                << counter << " " << held;
}

// Three alike then decides as it would on the same throw with every die free.
TEST(ComputerPlaysFullHouse, FilledReleasesEveryHoldAndHandsTheThrowToThreeAlike)
{
    for (double counter : {2.0, 4.0}) {
        const Sheet sheet = filled({kFullHouse});
        Moves expected{release()};
        for (const Move& m : run(com3Kind, snapshot({6, 3, 6, 3, 3}, "-----", counter, sheet)))
            expected.push_back(m);
        EXPECT_EQ(run(comFullHouse, snapshot({6, 3, 6, 3, 3}, "h-h--", counter, sheet)), expected) << counter;
    }
}

} // namespace
} // namespace playtest
