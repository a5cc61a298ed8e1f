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

TEST(ComputerPlaysFullHouse, FilledReleasesEveryHoldBeforeThreeAlikeDecides)
{
    for (double counter : {2.0, 4.0}) {
        Plan p(snapshot({6, 3, 6, 3, 3}, "h-h--", counter, filled({kFullHouse})));
        comFullHouse(p);
        ASSERT_FALSE(p.moves().empty());
        EXPECT_EQ(p.moves().front(), release());
        for (const Move& m : p.moves())
            EXPECT_NE(m, start(T::TimerFull));
        EXPECT_EQ(p.state().pictures, (std::array<Picture, kDice>{Picture::Free, Picture::Free, Picture::Free,
                                                                  Picture::Free, Picture::Free}));
    }
}

} // namespace
} // namespace playtest
