// A throw with nothing: thrown again whole while a throw is left, else the
// fallback order. And the pairs, which are only handed to their timers.
#include "computer_plays.h"

namespace playtest {
namespace {

TEST(ComputerPlaysNothing, DecisionTable)
{
    const std::array<std::uint8_t, kDice> nothing{1, 2, 3, 5, 6}, empty{0, 0, 0, 0, 0};
    check(comNothing,
          {
              {"first throw, all open: CHANCE not taken",
               nothing,
               "-----",
               2,
               allOpen(),
               {release(), start(T::Decision)}},
              {"second throw after holds", nothing, "hh---", 3, allOpen(), {release(), start(T::Decision)}},
              {"last throw, CHANCE open", nothing, "hh---", 4, allOpen(), {start(T::TimerChance)}},
              {"last throw, then 1's", nothing, "-----", 4, filled({kChance}), {start(T::Timer1s)}},
              {"a counter past the last throw", nothing, "-----", 5, filled({kChance}), {start(T::Timer1s)}},
              {"no faces after the end of a game", empty, ".....", 5, allOpen(), {start(T::TimerChance)}},
              {"all filled: no hold released", nothing, "hh---", 4, allFilled(), {giveUp()}},
          });
}

TEST(ComputerPlaysNothing, FallbackOrder)
{
    checkFallback(comNothing, {1, 2, 4, 5, 6}, {},
                  {kChance, kOnes, kTwos, kThrees, kFours, kFives, kSixes, kStreet, kSmallStreet, kFullHouse,
                   kFourOfAKind, kThreeOfAKind, kTavri});
}

TEST(ComputerPlaysPairs, HandedToTheirTimersAndNothingElse)
{
    for (double counter : {2.0, 4.0}) {
        const Snapshot s = snapshot({2, 2, 5, 5, 1}, "h----", counter, allFilled());
        EXPECT_EQ(run(com2Times2, s), Moves{start(T::Timer22Kind)});
        EXPECT_EQ(run(com2Kind, s), Moves{start(T::Timer2Kind)});
    }
}

} // namespace
} // namespace playtest
