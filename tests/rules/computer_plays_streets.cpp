// The straight and the three small straights.
#include "computer_table.h"

using namespace computer;
using namespace table;

TEST(ComputerPlaysStreet, DecisionTable)
{
    // With both street rows filled, the throw is neither kept for a street nor scored as one.
    const Sheet bothFilled = filled({kStreet, kSmallStreet});
    // A straight is scored at once on any throw, STREET before SMALL STREET. With both filled, it
    // is thrown again with holds kept while the counter is below 4; otherwise the fallback order
    // starts at CHANCE.
    check(
        comStreet,
        {
            {"STREET open on the first throw", dice("12345"), "TimerStreet"},
            {"STREET open on the last throw", dice("23456").holding("123").turn(4), "TimerStreet"},
            {"then SMALL STREET", dice("23456").open(filled({kStreet})), "TimerSStreet"},
            {"then SMALL STREET, last throw", dice("12345").turn(4).open(filled({kStreet})), "TimerSStreet"},
            {"both filled, a throw left: throw again, holds kept",
             dice("12345").holding("1").open(bothFilled), "Decision"},
            {"both filled, second throw", dice("23456").turn(3).open(bothFilled), "Decision"},
            {"both filled, CHANCE and 1's filled, last throw",
             dice("12345").turn(4).open(filled({kStreet, kSmallStreet, kChance, kOnes})), "Timer2s"},
            {"a counter past the last throw never throws again", dice("12345").turn(5).open(bothFilled),
             "TimerChance"},
            {"only TAVRI open", dice("12345").turn(4).open(openOnly({kTavri})), "TimerTavri"},
            {"all filled", dice("12345").turn(4).open(allFilled()), "message"},
        });
}

// STREET and SMALL STREET are filled, so they drop out of the order.
TEST(ComputerPlaysStreet, FallbackOrder)
{
    checkLastThrowOrder(comStreet, dice("12345").open(filled({kStreet, kSmallStreet})),
                        "TimerChance Timer1s Timer2s Timer3s Timer4s Timer5s Timer6s TimerFull Timer4Kind "
                        "Timer3Kind TimerTavri message");
}

// With STREET open and a throw left the run is kept: every hold released,
// then the lowest-numbered die of each face of the run held, face by face.
TEST(ComputerPlaysSmallStreet, KeepsItsRunForTheStreet)
{
    // Faces are held in rising order, each by its lowest-numbered die. In 4 3 2 1 1 the 1 is on
    // dice 4 and 5, so die 4 is clicked first. In 1 2 3 4 4 the second 4, on die 5, ends up free
    // even though it was held.
    check(comSmallStreet1, {
                               {"4 3 2 1 1", dice("43211"),
                                "NeutralDice Dice4Click Dice3Click Dice2Click Dice1Click Decision"},
                               {"1 1 2 3 4: the first 1 is kept", dice("11234"),
                                "NeutralDice Dice1Click Dice3Click Dice4Click Dice5Click Decision"},
                               {"1 2 3 4 4 after dice 4 and 5 were held", dice("12344").holding("45").turn(3),
                                "NeutralDice Dice1Click Dice2Click Dice3Click Dice4Click Decision"},
                               {"1 2 3 4 6: the 6 stays free", dice("64321").open(filled({kSmallStreet})),
                                "NeutralDice Dice5Click Dice4Click Dice3Click Dice2Click Decision"},
                           });
    // In 5 3 3 2 4 the run 2 to 5 is held as die 4, die 2 (the first of the two 3s), die 5 and die
    // 1.
    check(comSmallStreet2, {
                               {"5 3 3 2 4", dice("53324"),
                                "NeutralDice Dice4Click Dice2Click Dice5Click Dice1Click Decision"},
                           });
    // The run 3 to 6 in 1 6 4 5 3 is held as die 5, die 3, die 4 and die 2, and the 1 on die 1
    // stays free.
    check(comSmallStreet3, {
                               {"1 6 4 5 3", dice("16453").turn(3),
                                "NeutralDice Dice5Click Dice3Click Dice4Click Dice2Click Decision"},
                           });
    // For 3 4 5 6 6, dice 1 to 4 are held and the second 6 is left free.
    EXPECT_EQ(run(comSmallStreet3, dice("34566").turn(0)),
              "NeutralDice Dice1Click Dice2Click Dice3Click Dice4Click Decision")
        << "a counter read as 0 still has a throw left";
}

TEST(ComputerPlaysSmallStreet, HoldsLandOnExactlyTheRun)
{
    // Dice 1, 2 and 4 start held. After the release and the clicks, dice 1, 2, 4 and 5 are held,
    // which is the run 2 to 5, and the second 3 on die 3 is free.
    Plan p(dice("53324").holding("124"));
    comSmallStreet2(p);
    EXPECT_EQ(p.state().pictures,
              (std::array{Picture::Held, Picture::Held, Picture::Free, Picture::Held, Picture::Held}));
}

TEST(ComputerPlaysSmallStreet, DecisionTable)
{
    const Sheet bothFilled = filled({kStreet, kSmallStreet});
    const struct {
        Play play;
        const char* faces;
    } plays[] = {{comSmallStreet1, "12344"}, {comSmallStreet2, "23455"}, {comSmallStreet3, "34566"}};
    // Each small-street play is checked with a throw that holds its own run and a doubled last
    // face.
    for (const auto& [play, faces] : plays) {
        SCOPED_TRACE(faces);
        // SMALL STREET is taken on the last throw, or with STREET filled. On the last throw with
        // SMALL STREET filled, CHANCE and the face rows come before STREET. Counter 5 takes SMALL
        // STREET at once instead of keeping the run.
        check(play,
              {
                  {"both streets open, last throw", dice(faces).holding("12").turn(4), "TimerSStreet"},
                  {"STREET filled, a throw left: SMALL STREET at once", dice(faces).open(filled({kStreet})),
                   "TimerSStreet"},
                  {"both filled, a throw left: throw again, holds kept",
                   dice(faces).holding("24").open(bothFilled), "Decision"},
                  {"both filled, second throw", dice(faces).turn(3).open(bothFilled), "Decision"},
                  {"last throw, CHANCE open, STREET open too",
                   dice(faces).turn(4).open(filled({kSmallStreet})), "TimerChance"},
                  {"last throw, 2's next", dice(faces).turn(4).open(filled({kSmallStreet, kChance, kOnes})),
                   "Timer2s"},
                  {"last throw, only STREET open", dice(faces).turn(4).open(openOnly({kStreet})),
                   "TimerStreet"},
                  {"a counter past the last throw takes the fallback", dice(faces).turn(5).open(bothFilled),
                   "TimerChance"},
                  {"counter past the last throw, STREET open: not kept", dice(faces).turn(5), "TimerSStreet"},
                  {"all filled", dice(faces).turn(4).open(allFilled()), "message"},
              });
    }
}

// With SMALL STREET filled, STREET is the last category tried, after TAVRI.
TEST(ComputerPlaysSmallStreet, FallbackOrder)
{
    for (Play play : {comSmallStreet1, comSmallStreet2, comSmallStreet3})
        checkLastThrowOrder(
            play, dice("34566").open(filled({kSmallStreet})),
            "TimerChance Timer1s Timer2s Timer3s Timer4s Timer5s Timer6s TimerFull Timer4Kind "
            "Timer3Kind TimerTavri TimerStreet message");
}
