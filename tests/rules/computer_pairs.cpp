// The plays on one pair and on two pairs: what they hold (later, through the
// dice's timers), what they release, and where they throw again or score.
#include "computer_table.h"

#include <algorithm>

using namespace computer;
using namespace table;

// In 22356 the pair is on dice 1 and 2. Only the pair dice that are not held yet get a timer, and
// nothing is released, so a hold on another die, such as die 5 of 16632, stays.
TEST(OnePairPlay, KeepsThePairAndThrowsAgain)
{
    check(
        timer2Kind,
        {
            {"pair's row open", dice("22356"), "TimerDice1 TimerDice2 Decision"},
            {"one pair die held already", dice("22356").holding("2"), "TimerDice1 Decision"},
            {"both pair dice held", dice("22356").holding("12"), "Decision"},
            {"pair on the last dice", dice("13655").open(filled({kOnes})), "TimerDice4 TimerDice5 Decision"},
            {"other dice's holds stay", dice("16632").holding("5"), "TimerDice2 TimerDice3 Decision"},
        });
}

// With 2's filled but TAVRI, 3 OF A KIND or 4 OF A KIND open, the free pair dice are timed, every
// hold is released, both pair dice are timed again and the throw follows. With none of those three
// open, the release is skipped and die 4 stays held.
TEST(OnePairPlay, WithItsRowFilledKeepsOnlyThePairWhileASetRowIsOpen)
{
    check(timer2Kind,
          {
              {"TAVRI open", dice("22356").open(filled({kTwos})),
               "TimerDice1 TimerDice2 NeutralDice TimerDice1 TimerDice2 TimerThrow"},
              {"dice 1 and 4 held", dice("22356").holding("14").open(filled({kTwos})),
               "TimerDice2 NeutralDice TimerDice1 TimerDice2 TimerThrow"},
              {"pair held", dice("22356").holding("12").open(filled({kTwos})),
               "NeutralDice TimerDice1 TimerDice2 TimerThrow"},
              {"3 OF A KIND open", dice("22356").open(filled({kTwos, kTavri, kFourOfAKind})),
               "TimerDice1 TimerDice2 NeutralDice TimerDice1 TimerDice2 TimerThrow"},
              {"4 OF A KIND open", dice("22356").open(filled({kTwos, kTavri, kThreeOfAKind})),
               "TimerDice1 TimerDice2 NeutralDice TimerDice1 TimerDice2 TimerThrow"},
              {"no set row open: other holds stay",
               dice("22356").holding("4").open(filled({kTwos, kTavri, kThreeOfAKind, kFourOfAKind})),
               "TimerDice1 TimerDice2 TimerThrow"},
          });
}

// On the last throw (counter 4) the pair's row comes first, then CHANCE, then 1's and the other
// faces' rows going up, whether or not a die shows that face.
TEST(OnePairPlay, LastThrowScoresThePairsRowElseFallsBack)
{
    check(
        timer2Kind,
        {
            {"pair's row open, dice held", dice("22356").holding("12").turn(4), "Timer2s"},
            {"CHANCE first", dice("22356").turn(4).open(filled({kTwos})), "TimerChance"},
            {"1's although no die shows 1", dice("22356").turn(4).open(filled({kTwos, kChance})), "Timer1s"},
            {"then 3's", dice("22356").turn(4).open(filled({kOnes, kTwos, kChance})), "Timer3s"},
            {"TAVRI last", dice("22356").turn(4).open(openOnly({kTavri})), "TimerTavri"},
            {"nothing open", dice("22356").turn(4).open(allFilled()), "message"},
        });
    // This is the whole last-throw order for a pair of 2s. The 2's row is moved to the front and
    // skipped later, TAVRI comes last, and a message ends the order when everything is filled.
    EXPECT_EQ(categoriesInTurn(timer2Kind, dice("53422").turn(4)),
              "Timer2s TimerChance Timer1s Timer3s Timer4s Timer5s Timer6s TimerStreet TimerSStreet "
              "TimerFull Timer4Kind Timer3Kind TimerTavri message");
}

// Faces 00000 hold no pair, and the play records no move at all.
TEST(OnePairPlay, DoesNothingWhenTheDiceWereClearedBeforeItRan)
{
    check(timer2Kind, {{"after New", dice("00000").turn(1), ""}});
}

// 25235 has 2s on dice 1 and 3 and 5s on dice 2 and 5. Every case starts with the release, so
// earlier holds count for nothing. The lower pair is kept while its row is open; otherwise the
// higher pair is kept while its row or a set row is open; otherwise nothing is kept.
TEST(TwoPairPlay, ReleasesEveryHoldThenKeepsOnePairOrNone)
{
    check(timer22Kind,
          {
              {"lower pair's row open", dice("25235"), "NeutralDice TimerDice1 TimerDice3 TimerThrow"},
              {"held dice are held again after the release", dice("25235").holding("134"),
               "NeutralDice TimerDice1 TimerDice3 TimerThrow"},
              {"higher pair's row open", dice("25235").open(filled({kTwos})),
               "NeutralDice TimerDice2 TimerDice5 TimerThrow"},
              {"both rows filled, TAVRI open", dice("25235").open(filled({kTwos, kFives})),
               "NeutralDice TimerDice2 TimerDice5 TimerThrow"},
              {"both rows filled, 4 OF A KIND open",
               dice("25235").open(filled({kTwos, kFives, kTavri, kThreeOfAKind})),
               "NeutralDice TimerDice2 TimerDice5 TimerThrow"},
              {"nothing to keep for, odd face's row open",
               dice("25235").holding("2").open(filled({kTwos, kFives, kTavri, kThreeOfAKind, kFourOfAKind})),
               "NeutralDice TimerThrow"},
          });
}

// In 52352 the 2s are on dice 2 and 5 and the 5s on dice 1 and 4. From progress 41 up, both pairs
// are kept in that order and the turn ends with Decision. At 40, or with FULL HOUSE filled, only
// the 2s are kept.
TEST(TwoPairPlay, FromSixFilledCategoriesKeepsBothPairsForTheFullHouse)
{
    check(timer22Kind,
          {
              {"progress 46", dice("52352").progress(46),
               "NeutralDice TimerDice2 TimerDice5 TimerDice1 TimerDice4 Decision"},
              {"progress 41", dice("52352").holding("3").progress(41),
               "NeutralDice TimerDice2 TimerDice5 TimerDice1 TimerDice4 Decision"},
              {"progress 40", dice("52352").progress(40), "NeutralDice TimerDice2 TimerDice5 TimerThrow"},
              {"FULL HOUSE filled", dice("52352").open(filled({kFullHouse})).progress(92),
               "NeutralDice TimerDice2 TimerDice5 TimerThrow"},
              {"last throw", dice("52352").turn(4).progress(100), "NeutralDice Timer2s"},
          });
}

// On the last throw the play releases, then scores the lower pair's row, then the higher pair's
// row.
TEST(TwoPairPlay, LastThrowScoresAPairsRowElseFallsBack)
{
    check(timer22Kind,
          {
              {"lower pair's row", dice("22553").holding("12").turn(4), "NeutralDice Timer2s"},
              {"higher pair's row", dice("22553").turn(4).open(filled({kTwos})), "NeutralDice Timer5s"},
              {"nothing open", dice("22553").turn(4).open(allFilled()), "NeutralDice message"},
          });
    // Starting from the sorted string, next_permutation visits all 30 distinct orders of 22355, so
    // the order must not depend on where the pairs lie.
    std::string faces = "22355";
    do {
        EXPECT_EQ(categoriesInTurn(timer22Kind, dice(faces).turn(4)),
                  "Timer2s Timer5s TimerChance Timer1s Timer3s Timer4s Timer6s TimerStreet TimerSStreet "
                  "TimerFull Timer4Kind Timer3Kind TimerTavri message")
            << faces;
    } while (std::next_permutation(faces.begin(), faces.end()));
    // With pairs of 1s and 6s, both rows lead with the lower first, and the remaining face rows
    // follow CHANCE going up.
    EXPECT_EQ(categoriesInTurn(timer22Kind, dice("11664").turn(4)),
              "Timer1s Timer6s TimerChance Timer2s Timer3s Timer4s Timer5s TimerStreet TimerSStreet "
              "TimerFull Timer4Kind Timer3Kind TimerTavri message");
}

// Three 1s, or no faces at all, give no pair to keep, so the play releases and throws.
TEST(TwoPairPlay, WithoutAPairThrowsAgainWithNothingHeld)
{
    check(timer22Kind, {
                           {"no pair, TAVRI open", dice("11123").open(filled({kOnes, kTwos, kThrees})),
                            "NeutralDice TimerThrow"},
                           {"no faces", dice("00000"), "NeutralDice TimerThrow"},
                       });
}
