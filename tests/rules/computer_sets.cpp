// The plays on four and on three of a kind: what they hold (at once, with the
// dice's click, never releasing), and where they throw again or score.
#include "computer_table.h"

using namespace computer;
using namespace table;

// 66266 has its 6s on dice 1, 2, 4 and 5. Only the free ones are clicked, nothing is released, and
// the odd die keeps its hold. The four are kept while TAVRI or 6's is open.
TEST(FourOfAKindPlay, KeepsTheFourForTavriOrTheirRow)
{
    check(com4Kind,
          {
              {"all open", dice("66266"), "Dice1Click Dice2Click Dice4Click Dice5Click Decision"},
              {"TAVRI filled, row open", dice("66266").open(filled({kTavri})),
               "Dice1Click Dice2Click Dice4Click Dice5Click Decision"},
              {"TAVRI open, row filled", dice("66266").open(filled({kSixes})),
               "Dice1Click Dice2Click Dice4Click Dice5Click Decision"},
              {"two of the four held", dice("66266").holding("24"), "Dice1Click Dice5Click Decision"},
              {"all four held", dice("66266").holding("1245"), "Decision"},
              {"odd die held stays held", dice("66266").holding("3"),
               "Dice1Click Dice2Click Dice4Click Dice5Click Decision"},
          });
}

// On the last throw the 6's row wins even with TAVRI open. With a throw left, 4 OF A KIND is
// scored only once TAVRI and 6's are both filled, and 3 OF A KIND after that. With all four
// filled, the free dice are thrown and die 3 stays held.
TEST(FourOfAKindPlay, ScoresItsRowThenTheSetRowsOnAnyThrow)
{
    check(com4Kind,
          {
              {"row on the last throw", dice("66266").holding("1245").turn(4), "Timer6s"},
              {"4 OF A KIND with a throw left", dice("66266").open(filled({kTavri, kSixes})), "Timer4Kind"},
              {"4 OF A KIND on the last throw", dice("66266").turn(4).open(filled({kSixes})), "Timer4Kind"},
              {"3 OF A KIND with a throw left", dice("66266").open(filled({kTavri, kSixes, kFourOfAKind})),
               "Timer3Kind"},
              {"3 OF A KIND on the last throw", dice("66266").turn(4).open(filled({kSixes, kFourOfAKind})),
               "Timer3Kind"},
              {"nothing to keep for: throw all free dice",
               dice("66266").holding("3").open(filled({kTavri, kSixes, kFourOfAKind, kThreeOfAKind})),
               "Decision"},
          });
}

TEST(FourOfAKindPlay, LastThrowFallsBackInItsOwnOrder)
{
    check(com4Kind, {
                        {"CHANCE", dice("66266").turn(4).open(filled({kSixes, kFourOfAKind, kThreeOfAKind})),
                         "TimerChance"},
                        {"TAVRI last", dice("66266").turn(4).open(openOnly({kTavri})), "TimerTavri"},
                        {"nothing open", dice("66266").turn(4).open(allFilled()), "message"},
                    });
    // After the set rows the order is CHANCE, FULL HOUSE, the streets, the face rows going up
    // without 6's, then TAVRI.
    Snapshot s = dice("66266").turn(4).open(filled({kSixes, kFourOfAKind, kThreeOfAKind}));
    EXPECT_EQ(categoriesInTurn(com4Kind, s), "TimerChance TimerFull TimerStreet TimerSStreet Timer1s Timer2s "
                                             "Timer3s Timer4s Timer5s TimerTavri message");
}

// Without four alike, the play throws again while a throw is left; otherwise it takes the fallback
// from CHANCE.
TEST(FourOfAKindPlay, WithoutFourAlikeThrowsAgainOrFallsBack)
{
    check(com4Kind, {
                        {"no faces, a throw left", dice("00000"), "Decision"},
                        {"no four alike, last throw", dice("11123").turn(4), "TimerChance"},
                    });
}

// 51535 has its 5s on dice 1, 3 and 5, and they are kept even with 5's filled while TAVRI or 4 OF
// A KIND is open. In 63633 with FULL HOUSE filled, the 3s on dice 2, 4 and 5 are clicked.
TEST(ThreeOfAKindPlay, KeepsTheSetWhileTavriOr4KindIsOpen)
{
    check(com3Kind, {
                        {"TAVRI open", dice("51535").open(filled({kFives})),
                         "Dice1Click Dice3Click Dice5Click Decision"},
                        {"4 OF A KIND open", dice("51535").open(filled({kTavri, kFives})),
                         "Dice1Click Dice3Click Dice5Click Decision"},
                        {"set held already", dice("51535").holding("135"), "Decision"},
                        {"only the new die of the set", dice("51535").holding("15"), "Dice3Click Decision"},
                        {"other dice never clicked", dice("51535").holding("2"),
                         "Dice1Click Dice3Click Dice5Click Decision"},
                        {"full house with its holds released", dice("63633").open(filled({kFullHouse})),
                         "Dice2Click Dice4Click Dice5Click Decision"},
                    });
}

// In 44614 the 4s are on dice 1, 2 and 5. On the last throw the face's row comes before both 3 OF
// A KIND and TAVRI.
TEST(ThreeOfAKindPlay, KeepsTheSetForItsRowThenScoresIt)
{
    check(com3Kind,
          {
              {"row open", dice("44614").open(filled({kTavri, kFourOfAKind})),
               "Dice1Click Dice2Click Dice5Click Decision"},
              {"row on the last throw, 3 OF A KIND open too", dice("44614").holding("12").turn(4), "Timer4s"},
              {"TAVRI open makes no difference on the last throw", dice("51535").turn(4), "Timer5s"},
          });
}

// With the row filled, 3 OF A KIND is taken at once on the last throw. With a throw left, it is
// taken only when TAVRI and 4 OF A KIND are filled too. 63633 never scores the 6's row of its
// pair.
TEST(ThreeOfAKindPlay, WithItsRowFilledScores3KindThenFallsBack)
{
    check(com3Kind,
          {
              {"3 OF A KIND with a throw left", dice("51535").open(filled({kFives, kTavri, kFourOfAKind})),
               "Timer3Kind"},
              {"3 OF A KIND before CHANCE", dice("51535").turn(4).open(filled({kFives})), "Timer3Kind"},
              {"not the pair's row", dice("63633").turn(4).open(filled({kThrees, kFullHouse})), "Timer3Kind"},
              {"CHANCE", dice("51535").turn(4).open(filled({kFives, kThreeOfAKind})), "TimerChance"},
              {"set of 2s, 1's next",
               dice("22512").turn(4).open(
                   filled({kTwos, kThreeOfAKind, kChance, kFullHouse, kStreet, kSmallStreet})),
               "Timer1s"},
              {"TAVRI last", dice("51535").turn(4).open(openOnly({kTavri})), "TimerTavri"},
              {"nothing open", dice("51535").turn(4).open(allFilled()), "message"},
              {"nothing to keep for: holds stay, throw again",
               dice("51535").holding("14").open(filled({kFives, kThreeOfAKind, kTavri, kFourOfAKind})),
               "Decision"},
          });
    // This is the same order as for four alike, this time without 5's and with 4 OF A KIND before
    // TAVRI, since 4 OF A KIND is open here.
    Snapshot s = dice("51535").turn(4).open(filled({kFives, kThreeOfAKind}));
    EXPECT_EQ(categoriesInTurn(com3Kind, s), "TimerChance TimerFull TimerStreet TimerSStreet Timer1s Timer2s "
                                             "Timer3s Timer4s Timer6s Timer4Kind TimerTavri message");
}

// With no three alike, the play throws again while a throw is left, even with TAVRI open;
// otherwise it takes the fallback from CHANCE or ends with the message.
TEST(ThreeOfAKindPlay, WithoutThreeAlikeThrowsAgainOrFallsBack)
{
    check(com3Kind,
          {
              {"no faces, TAVRI open", dice("00000"), "Decision"},
              {"no set, nothing to keep for", dice("11224").open(filled({kTavri, kFourOfAKind})), "Decision"},
              {"no set, last throw", dice("11224").turn(4), "TimerChance"},
              {"no set, last throw, nothing open", dice("11224").turn(4).open(allFilled()), "message"},
          });
}
