// The pair and set plays in the game window: what the player sees held half
// a second after a pair play, the holds of the set plays at once, and the
// next throw throwing only the free dice.
#include "computer_fixture.h"

namespace computertest {
namespace {

class PairsAndSets : public ComputerTest {
protected:
    // Counts the throws heard so far.
    int throws() const
    {
        const auto played = sounds();
        return static_cast<int>(std::count(played.begin(), played.end(), turntest::kDiceSound));
    }
};

TEST_F(PairsAndSets, OnePairIsHeldHalfASecondLaterAndOnlyTheOthersAreThrown)
{
    startComputerGame();
    fill({});
    throwShows({2, 2, 3, 5, 6});
    fire("Timer2Kind");
    EXPECT_EQ(holds(), "-----") << "nothing held yet";
    h.advance(499);
    EXPECT_EQ(holds(), "-----");
    h.advance(1);
    EXPECT_EQ(holds(), "hh---");
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, 60}, {2, 60}}));
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});

    h.random->script = {4, 1, 6};
    h.advance(2000); // the throw at 2000 ms, its faces at 2500 ms
    EXPECT_EQ(throws(), 1);
    EXPECT_TRUE(h.random->script.empty()) << "three dice thrown";
    EXPECT_EQ(gamedriver::facesShown(), (Faces{2, 2, 4, 1, 6}));
    EXPECT_EQ(holds(), "hh---");
}

// A pair die that was free is started twice in one run: it must toggle once
// and end held, whatever the holds were before.
TEST_F(PairsAndSets, OnePairWithItsRowFilledKeepsOnlyThePairHeld)
{
    for (const char* held : {"-----", "h--h-", "hh---"}) {
        SCOPED_TRACE(held);
        startComputerGame();
        fill({kTwos});
        throwShows({2, 2, 3, 5, 6}, held, 3);
        fire("Timer2Kind");
        EXPECT_EQ(holds(), "-----") << "every hold released at once";
        EXPECT_TRUE(heard().empty()) << "silently";
        h.advance(500);
        EXPECT_EQ(holds(), "hh---");
        EXPECT_EQ(heard(), (std::vector<Heard>{{1, 60}, {2, 60}})) << "one toggle each";
        EXPECT_EQ(armedTimers(), std::vector<std::string>{"TimerThrow"});

        h.advance(2499);
        EXPECT_EQ(throws(), 0);
        h.advance(1); // the delayed throw: 3000 ms after the play
        EXPECT_EQ(throws(), 1);
        h.advance(500);
        EXPECT_EQ(holds(), "hh---");
    }
}

TEST_F(PairsAndSets, TwoPairsReleaseFirstThenHoldThePairsTheSheetAsksFor)
{
    const struct {
        const char* what;
        std::vector<int> filled;
        const char* before;
        const char* after;
        std::vector<Heard> heard;
        const char* next;
    } cases[] = {
        {"six filled: both pairs, lower face first",
         {kOnes, kThrees, kFours, kSixes, kStreet, kChance},
         "--hh-",
         "hh-hh",
         {{2, 60}, {5, 60}, {1, 60}, {4, 60}},
         "Decision"},
        {"five filled: the lower pair",
         {kOnes, kThrees, kFours, kSixes, kStreet},
         "--hh-",
         "-h--h",
         {{2, 60}, {5, 60}},
         "TimerThrow"},
        {"the lower pair's row filled: the higher pair",
         {kTwos},
         "h----",
         "h--h-",
         {{1, 60}, {4, 60}},
         "TimerThrow"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startComputerGame();
        setFilled(c.filled);
        throwShows({5, 2, 3, 5, 2}, c.before);
        fire("Timer22Kind");
        EXPECT_EQ(holds(), "-----");
        h.advance(500);
        EXPECT_EQ(holds(), c.after);
        EXPECT_EQ(heard(), c.heard);
        EXPECT_EQ(armedTimers(), std::vector<std::string>{c.next});
    }
}

TEST_F(PairsAndSets, SetsAreHeldAtOnceByTheirClick)
{
    const struct {
        const char* what;
        Faces faces;
        std::vector<int> filled;
        const char* before;
        const char* after;
        std::vector<Heard> heard;
    } cases[] = {
        {"four alike", {6, 6, 2, 6, 6}, {}, "--h--", "hhhhh", {{1, 60}, {2, 60}, {4, 60}, {5, 60}}},
        {"three alike, two of it held", {5, 1, 5, 3, 5}, {}, "h---h", "h-h-h", {{3, 60}}},
        {"a full house played as three alike",
         {6, 3, 6, 3, 3},
         {kFullHouse},
         "h-h--",
         "-h-hh",
         {{2, 60}, {4, 60}, {5, 60}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startComputerGame();
        setFilled(c.filled);
        throwShows(c.faces, c.before);
        readThrow();
        EXPECT_EQ(holds(), c.after);
        EXPECT_EQ(heard(), c.heard);
        EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});
    }
}

TEST_F(PairsAndSets, APairKeptTwiceIsEnteredInItsRowAfterTheThirdThrow)
{
    startGame("CH");
    h.random->script = {2, 2, 3, 5, 6};
    h.advance(3000); // thrown at 2000 ms, read at 3000 ms: one pair
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Timer2Kind"});
    h.advance(1500);
    EXPECT_EQ(holds(), "hh---");

    h.random->script = {4, 1, 6};
    h.advance(4000); // 8500: thrown again, still one pair of 2s, both held
    EXPECT_EQ(g.throwCounter(), 3);
    EXPECT_EQ(holds(), "hh---");

    h.random->script = {5, 4, 1};
    h.advance(4000); // 12500: the third throw read and played
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Timer2s"});
    h.advance(500);
    EXPECT_EQ(cell(kTwos, 1), "4");
    EXPECT_EQ(throws(), 3);
    EXPECT_EQ(g.currentPlayer(), 2);
}

// Each play on a last throw with no category left says so instead of
// stopping the turn with nothing on screen.
TEST_F(PairsAndSets, NothingOpenOnTheLastThrowShowsTheMessage)
{
    const struct {
        const char* timer;
        Faces faces;
    } cases[] = {
        {"Timer2Kind", {2, 2, 3, 5, 6}},
        {"Timer22Kind", {5, 2, 3, 5, 2}},
        {"TimerRun", {6, 6, 2, 6, 6}},
        {"TimerRun", {5, 1, 5, 3, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.faces[0]) + std::to_string(c.faces[1]) + std::to_string(c.faces[2]));
        startComputerGame();
        fillAllBut({});
        throwShows(c.faces, "-----", 4);
        fire(c.timer);
        EXPECT_EQ(messagesShown(), std::vector<std::string>{"running out of choice?"});
        EXPECT_TRUE(armedTimers().empty());
    }
}

} // namespace
} // namespace computertest
