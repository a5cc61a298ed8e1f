// Five alike: TAVRI, the face's own row, 4 OF A KIND, 3 OF A KIND on any
// throw; then a throw again while one is left, else the fallback order.
#include "computer_plays.h"

namespace playtest {
namespace {

TEST(ComputerPlaysTavri, DecisionTable)
{
    const std::array<std::uint8_t, kDice> fours{4, 4, 4, 4, 4};
    check(comTavri,
          {
              {"TAVRI open", fours, "-----", 2, allOpen(), {start(T::TimerTavri)}},
              {"TAVRI open on the last throw", fours, "hh---", 4, allOpen(), {start(T::TimerTavri)}},
              {"the face's row next", fours, "-----", 2, filled({kTavri}), {start(T::Timer4s)}},
              {"the row of the face shown, not another",
               {6, 6, 6, 6, 6},
               "-----",
               3,
               filled({kTavri, kFours}),
               {start(T::Timer6s)}},
              {"then 4 OF A KIND", fours, "-----", 3, filled({kTavri, kFours}), {start(T::Timer4Kind)}},
              {"then 3 OF A KIND",
               fours,
               "-----",
               4,
               filled({kTavri, kFours, kFourOfAKind}),
               {start(T::Timer3Kind)}},
              {"all four filled, a throw left: throw again, holds kept",
               fours,
               "-h--h",
               2,
               filled({kTavri, kFours, kFourOfAKind, kThreeOfAKind}),
               {start(T::Decision)}},
              {"the same on the second throw",
               fours,
               "-----",
               3,
               filled({kTavri, kFours, kFourOfAKind, kThreeOfAKind}),
               {start(T::Decision)}},
              {"five sixes on the last throw with only 1's open",
               {6, 6, 6, 6, 6},
               "-----",
               4,
               openOnly({kOnes}),
               {start(T::Timer1s)}},
              {"a counter past the last throw never throws again",
               fours,
               "-----",
               5,
               filled({kTavri, kFours, kFourOfAKind, kThreeOfAKind}),
               {start(T::TimerChance)}},
              {"all filled on the last throw", fours, "-----", 4, allFilled(), {giveUp()}},
              {"values that are no face name no row",
               {7, 7, 7, 7, 7},
               "-----",
               2,
               filled({kTavri}),
               {start(T::Timer4Kind)}},
          });
}

TEST(ComputerPlaysTavri, FallbackOrder)
{
    checkFallback(comTavri, {4, 4, 4, 4, 4}, {kTavri, kFours, kFourOfAKind, kThreeOfAKind},
                  {kChance, kFullHouse, kStreet, kSmallStreet, kOnes, kTwos, kThrees, kFives, kSixes});
}

} // namespace
} // namespace playtest
