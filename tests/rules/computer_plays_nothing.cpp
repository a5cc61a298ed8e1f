// A throw with nothing: thrown again whole while a throw is left, else the
// fallback order. And the pairs, which are only handed to their timers.
#include "computer_table.h"

using namespace computer;
using namespace table;

// While a throw is left, the whole throw is released and thrown again, even with CHANCE open. From
// counter 4 on, the fallback order scores at once and no hold is released, even on faces 00000.
TEST(ComputerPlaysNothing, DecisionTable)
{
    check(comNothing,
          {
              {"first throw, all open: CHANCE not taken", dice("12356"), "NeutralDice Decision"},
              {"second throw after holds", dice("12356").holding("12").turn(3), "NeutralDice Decision"},
              {"last throw, CHANCE open", dice("12356").holding("12").turn(4), "TimerChance"},
              {"last throw, then 1's", dice("12356").turn(4).open(filled({kChance})), "Timer1s"},
              {"a counter past the last throw", dice("12356").turn(5).open(filled({kChance})), "Timer1s"},
              {"no faces after the end of a game", dice("00000").turn(5), "TimerChance"},
              {"all filled: no hold released", dice("12356").holding("12").turn(4).open(allFilled()),
               "message"},
          });
}

// With everything open, CHANCE leads, then the face rows going up, then the street, set and TAVRI
// rows, and the message last.
TEST(ComputerPlaysNothing, FallbackOrder)
{
    checkLastThrowOrder(
        comNothing, dice("12456"),
        "TimerChance Timer1s Timer2s Timer3s Timer4s Timer5s Timer6s TimerStreet TimerSStreet "
        "TimerFull Timer4Kind Timer3Kind TimerTavri message");
}

// Both pair plays start only their own timer, whatever the counter or the sheet, and die 1 stays
// held.
TEST(ComputerPlaysPairs, HandedToTheirTimersAndNothingElse)
{
    for (double counter : {2.0, 4.0}) {
        const Snapshot s = dice("22551").holding("1").turn(counter).open(allFilled());
        EXPECT_EQ(run(com2Times2, s), "Timer22Kind");
        EXPECT_EQ(run(com2Kind, s), "Timer2Kind");
    }
}
