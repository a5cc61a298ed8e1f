// A full house: FULL HOUSE while it is open, on any throw; otherwise every
// hold is released and the throw is played as three alike.
#include "computer_table.h"

using namespace computer;
using namespace table;

TEST(ComputerPlaysFullHouse, TakenWhileOpenWhateverTheThrowAndTheHolds)
{
    for (double counter : {0.0, 2.0, 3.0, 4.0, 5.0})
        for (const char* held : {"", "12", "12345"})
            EXPECT_EQ(
                run(comFullHouse, dice("33366").holding(held).turn(counter).open(filled({kThrees, kChance}))),
                "TimerFull")
                << counter << " " << held;
}

// Three alike then decides as it would on the same throw with every die free.
TEST(ComputerPlaysFullHouse, FilledReleasesEveryHoldAndHandsTheThrowToThreeAlike)
{
    for (double counter : {2.0, 4.0}) {
        const Sheet sheet = filled({kFullHouse});
        EXPECT_EQ(run(comFullHouse, dice("63633").holding("13").turn(counter).open(sheet)),
                  "NeutralDice " + run(com3Kind, dice("63633").turn(counter).open(sheet)))
            << counter;
    }
}
