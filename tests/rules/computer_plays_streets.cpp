// The straight and the three small straights.
#include "computer_plays.h"

namespace playtest {
namespace {

TEST(ComputerPlaysStreet, DecisionTable)
{
    const std::array<std::uint8_t, kDice> low{1, 2, 3, 4, 5}, high{2, 3, 4, 5, 6};
    check(comStreet,
          {
              {"STREET open on the first throw", low, "-----", 2, allOpen(), {start(T::TimerStreet)}},
              {"STREET open on the last throw", high, "hhh--", 4, allOpen(), {start(T::TimerStreet)}},
              {"then SMALL STREET", high, "-----", 2, filled({kStreet}), {start(T::TimerSStreet)}},
              {"then SMALL STREET, last throw", low, "-----", 4, filled({kStreet}), {start(T::TimerSStreet)}},
              {"both filled, a throw left: throw again, holds kept",
               low,
               "h----",
               2,
               filled({kStreet, kSmallStreet}),
               {start(T::Decision)}},
              {"both filled, second throw",
               high,
               "-----",
               3,
               filled({kStreet, kSmallStreet}),
               {start(T::Decision)}},
              {"both filled, CHANCE and 1's filled, last throw",
               low,
               "-----",
               4,
               filled({kStreet, kSmallStreet, kChance, kOnes}),
               {start(T::Timer2s)}},
              {"a counter past the last throw never throws again",
               low,
               "-----",
               5,
               filled({kStreet, kSmallStreet}),
               {start(T::TimerChance)}},
              {"only TAVRI open", low, "-----", 4, openOnly({kTavri}), {start(T::TimerTavri)}},
              {"all filled", low, "-----", 4, allFilled(), {giveUp()}},
          });
}

TEST(ComputerPlaysStreet, FallbackOrder)
{
    checkFallback(comStreet, {1, 2, 3, 4, 5}, {kStreet, kSmallStreet},
                  {kChance, kOnes, kTwos, kThrees, kFours, kFives, kSixes, kFullHouse, kFourOfAKind,
                   kThreeOfAKind, kTavri});
}

// With STREET open and a throw left the run is kept: every hold released,
// then the lowest-numbered die of each face of the run held, face by face.
TEST(ComputerPlaysSmallStreet, KeepsItsRunForTheStreet)
{
    const Moves keepAgain{start(T::Decision)};
    struct RunCase {
        Play play;
        Case c;
    };
    const RunCase cases[] = {
        {comSmallStreet1,
         {"4 3 2 1 1",
          {4, 3, 2, 1, 1},
          "-----",
          2,
          allOpen(),
          {release(), hold(4), hold(3), hold(2), hold(1), start(T::Decision)}}},
        {comSmallStreet1,
         {"1 1 2 3 4: the first 1 is kept",
          {1, 1, 2, 3, 4},
          "-----",
          2,
          allOpen(),
          {release(), hold(1), hold(3), hold(4), hold(5), start(T::Decision)}}},
        {comSmallStreet1,
         {"1 2 3 4 4 after dice 4 and 5 were held",
          {1, 2, 3, 4, 4},
          "---hh",
          3,
          allOpen(),
          {release(), hold(1), hold(2), hold(3), hold(4), start(T::Decision)}}},
        {comSmallStreet1,
         {"1 2 3 4 6: the 6 stays free",
          {6, 4, 3, 2, 1},
          "-----",
          2,
          filled({kSmallStreet}),
          {release(), hold(5), hold(4), hold(3), hold(2), start(T::Decision)}}},
        {comSmallStreet2,
         {"5 3 3 2 4",
          {5, 3, 3, 2, 4},
          "-----",
          2,
          allOpen(),
          {release(), hold(4), hold(2), hold(5), hold(1), start(T::Decision)}}},
        {comSmallStreet3,
         {"1 6 4 5 3",
          {1, 6, 4, 5, 3},
          "-----",
          3,
          allOpen(),
          {release(), hold(5), hold(3), hold(4), hold(2), start(T::Decision)}}},
        {comSmallStreet3,
         {"a counter read as 0 still has a throw left",
          {3, 4, 5, 6, 6},
          "-----",
          0,
          allOpen(),
          {release(), hold(1), hold(2), hold(3), hold(4), start(T::Decision)}}},
    };
    for (const auto& rc : cases)
        EXPECT_EQ(run(rc.play, snapshot(rc.c.faces, rc.c.held, rc.c.counter, rc.c.sheet)), rc.c.expected)
            << rc.c.what;
}

TEST(ComputerPlaysSmallStreet, HoldsLandOnExactlyTheRun)
{
    Plan p(snapshot({5, 3, 3, 2, 4}, "hh-h-", 2, allOpen()));
    comSmallStreet2(p);
    EXPECT_EQ(p.state().pictures,
              (std::array{Picture::Held, Picture::Held, Picture::Free, Picture::Held, Picture::Held}));
}

TEST(ComputerPlaysSmallStreet, DecisionTable)
{
    for (Play play : {comSmallStreet1, comSmallStreet2, comSmallStreet3}) {
        const std::array<std::uint8_t, kDice> faces =
            play == comSmallStreet1   ? std::array<std::uint8_t, kDice>{1, 2, 3, 4, 4}
            : play == comSmallStreet2 ? std::array<std::uint8_t, kDice>{2, 3, 4, 5, 5}
                                      : std::array<std::uint8_t, kDice>{3, 4, 5, 6, 6};
        check(play,
              {
                  {"both streets open, last throw", faces, "hh---", 4, allOpen(), {start(T::TimerSStreet)}},
                  {"STREET filled, a throw left: SMALL STREET at once",
                   faces,
                   "-----",
                   2,
                   filled({kStreet}),
                   {start(T::TimerSStreet)}},
                  {"both filled, a throw left: throw again, holds kept",
                   faces,
                   "-h-h-",
                   2,
                   filled({kStreet, kSmallStreet}),
                   {start(T::Decision)}},
                  {"both filled, second throw",
                   faces,
                   "-----",
                   3,
                   filled({kStreet, kSmallStreet}),
                   {start(T::Decision)}},
                  {"last throw, CHANCE open, STREET open too",
                   faces,
                   "-----",
                   4,
                   filled({kSmallStreet}),
                   {start(T::TimerChance)}},
                  {"last throw, 2's next",
                   faces,
                   "-----",
                   4,
                   filled({kSmallStreet, kChance, kOnes}),
                   {start(T::Timer2s)}},
                  {"last throw, only STREET open",
                   faces,
                   "-----",
                   4,
                   openOnly({kStreet}),
                   {start(T::TimerStreet)}},
                  {"a counter past the last throw takes the fallback",
                   faces,
                   "-----",
                   5,
                   filled({kSmallStreet, kStreet}),
                   {start(T::TimerChance)}},
                  {"counter past the last throw, STREET open: not kept",
                   faces,
                   "-----",
                   5,
                   allOpen(),
                   {start(T::TimerSStreet)}},
                  {"all filled", faces, "-----", 4, allFilled(), {giveUp()}},
              });
    }
}

TEST(ComputerPlaysSmallStreet, FallbackOrder)
{
    for (Play play : {comSmallStreet1, comSmallStreet2, comSmallStreet3})
        checkFallback(play, {3, 4, 5, 6, 6}, {kSmallStreet},
                      {kChance, kOnes, kTwos, kThrees, kFours, kFives, kSixes, kFullHouse, kFourOfAKind,
                       kThreeOfAKind, kTavri, kStreet});
}

} // namespace
} // namespace playtest
