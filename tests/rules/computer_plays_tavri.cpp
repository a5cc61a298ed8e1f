// Five alike: TAVRI, the face's own row, 4 OF A KIND, 3 OF A KIND on any
// throw; then a throw again while one is left, else the fallback order.
#include "computer_table.h"

using namespace computer;
using namespace table;

// The face's row is the row of the face shown: five 6s go to 6's even though 4's is filled. 77777
// names no row, so with TAVRI filled it goes straight to 4 OF A KIND. With only 1's open, the 1's
// row is taken even though no die shows 1.
TEST(ComputerPlaysTavri, DecisionTable)
{
    // The row is 4's because most of the cases throw five 4s.
    const Sheet setRowsFilled = filled({kTavri, kFours, kFourOfAKind, kThreeOfAKind});
    check(comTavri,
          {
              {"TAVRI open", dice("44444"), "TimerTavri"},
              {"TAVRI open on the last throw", dice("44444").holding("12").turn(4), "TimerTavri"},
              {"the face's row next", dice("44444").open(filled({kTavri})), "Timer4s"},
              {"the row of the face shown, not another", dice("66666").turn(3).open(filled({kTavri, kFours})),
               "Timer6s"},
              {"then 4 OF A KIND", dice("44444").turn(3).open(filled({kTavri, kFours})), "Timer4Kind"},
              {"then 3 OF A KIND", dice("44444").turn(4).open(filled({kTavri, kFours, kFourOfAKind})),
               "Timer3Kind"},
              {"all four filled, a throw left: throw again, holds kept",
               dice("44444").holding("25").open(setRowsFilled), "Decision"},
              {"the same on the second throw", dice("44444").turn(3).open(setRowsFilled), "Decision"},
              {"five sixes on the last throw with only 1's open",
               dice("66666").turn(4).open(openOnly({kOnes})), "Timer1s"},
              {"a counter past the last throw never throws again", dice("44444").turn(5).open(setRowsFilled),
               "TimerChance"},
              {"all filled on the last throw", dice("44444").turn(4).open(allFilled()), "message"},
              {"values that are no face name no row", dice("77777").open(filled({kTavri})), "Timer4Kind"},
          });
}

// With the four set rows filled, the order runs CHANCE, FULL HOUSE, the two streets, then the face
// rows going up without 4's.
TEST(ComputerPlaysTavri, FallbackOrder)
{
    checkLastThrowOrder(comTavri, dice("44444").open(filled({kTavri, kFours, kFourOfAKind, kThreeOfAKind})),
                        "TimerChance TimerFull TimerStreet TimerSStreet Timer1s Timer2s Timer3s Timer5s "
                        "Timer6s message");
}
