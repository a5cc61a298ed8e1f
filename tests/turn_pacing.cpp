// The timer chain of a computer player's turn, and that nothing armed in one
// game acts in the next.
#include "turn_fixture.h"

namespace turntest {
namespace {

class Pacing : public GameTest {
protected:
    // The computer's play has chosen CHANCE: its timer enters it 1000 ms later.
    void computerChoosesChance() { g.get<plat::Timer>("TimerChance").start(); }
    // Each throw plays one dice sound, so this counts throws.
    int diceSounds() const
    {
        int n = 0;
        for (int s : sounds())
            n += s == kDiceSound;
        return n;
    }
};

TEST_F(Pacing, HumanThenComputer)
{
    startGame("HC");
    roll({1, 2, 3, 4, 6});
    settle();

    g.Chance(); // t = 0
    EXPECT_EQ(g.currentPlayer(), 2);
    EXPECT_EQ(g.kind(), PlayerKind::Computer);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});

    // Decision fires at exactly 1000 ms: 999 ms shows nothing yet, and the next millisecond arms
    // TimerComDice in its place.
    h.advance(999);
    EXPECT_FALSE(armed("TimerComDice")) << "nothing happens for 1000 ms";
    h.advance(1);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"TimerComDice"});

    // The script must be in place before TimerComDice throws at 2000 ms, since the faces are drawn
    // from it.
    h.random->script = {5, 5, 5, 2, 2};
    h.advance(999);
    EXPECT_EQ(diceSounds(), 0);
    h.advance(1); // 2000: the computer's first throw
    EXPECT_EQ(diceSounds(), 1);
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(caption(), "Second throw P2");
    // Mid-roll the dice have no picture. TimerRun carries the roll to its landing at 2500 ms and
    // to the reading at 3000 ms.
    EXPECT_EQ(picture(1), nullptr);
    EXPECT_TRUE(armed("TimerRun"));

    h.advance(500); // 2500: the faces show
    EXPECT_EQ(picture(1), media::diceup(5));
    // The faces follow the script in die order, so die 5 gets the last value, 2.
    EXPECT_EQ(g.face(5), 2);
    EXPECT_TRUE(armed("TimerRun"));

    h.advance(500); // 3000: the throw is read
    EXPECT_FALSE(armed("TimerRun"));
}

TEST_F(Pacing, ComputerThenHuman)
{
    startGame("CH");
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"}) << "a new game starts the computer's turn";
    h.random->script = {6, 6, 6, 6, 6};
    // Decision at 0 ms arms TimerComDice at 1000 ms, which throws at 2000 ms; the dice land at
    // 2500 ms.
    h.advance(2500);
    EXPECT_EQ(caption(), "Second throw P1");
    h.advance(500); // its play takes five 6s as TAVRI

    // The chosen category is entered 1000 ms after the throw is read, putting 50 in TAVRI for P1
    // at 4000 ms.
    h.advance(1000);
    EXPECT_EQ(cell(12, 1), "50");
    EXPECT_EQ(g.currentPlayer(), 2);
    EXPECT_EQ(g.kind(), PlayerKind::Human);
    EXPECT_TRUE(armed("Decision")) << "armed while the computer was still current";

    // The human's throw works at once.
    g.DiceIT();
    // The pending Decision does not block the human: their DiceIT throws at once.
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(caption(), "Second throw P2");

    h.advance(1000);
    EXPECT_FALSE(armed("TimerComDice")) << "the decision finds a human";
    EXPECT_TRUE(armedTimers().empty());
}

TEST_F(Pacing, TwoComputersInARow)
{
    startGame("CC");
    h.random->script = {6, 6, 6, 6, 6};
    // P1's whole turn takes 4000 ms. From then P2's Decision fires at 5000 ms and its throw comes
    // at 6000 ms, exactly 2000 ms later.
    h.advance(4000); // five 6s entered as TAVRI
    EXPECT_EQ(g.currentPlayer(), 2);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});
    h.advance(2000);
    EXPECT_EQ(caption(), "Second throw P2");
}

TEST_F(Pacing, CategoryTimersCallTheirScorer)
{
    const std::vector<std::pair<std::string, int>> timers{
        {"Timer1s", 1},      {"Timer2s", 2},     {"Timer3s", 3},      {"Timer4s", 4},   {"Timer5s", 5},
        {"Timer6s", 6},      {"Timer3Kind", 7},  {"Timer4Kind", 8},   {"TimerFull", 9}, {"TimerSStreet", 10},
        {"TimerStreet", 11}, {"TimerTavri", 12}, {"TimerChance", 13},
    };
    startGame("HH");
    for (const auto& [timer, k] : timers) {
        SCOPED_TRACE(timer);
        // Entering a category passes the turn, so each round makes player 1 current again and
        // clears the TAVRI flag.
        g.setCurrentPlayer(1);
        g.setCategoryFlag(12, 0);
        showDice({1, 1, 1, 1, 1});
        g.get<plat::Timer>(timer).start();
        h.advance(1000);
        for (int other = 1; other <= 13; ++other)
            EXPECT_EQ(cell(other, 1) != "", other == k) << "row " << other;
        // The entered cell is emptied so the next timer's check starts from an empty column.
        g.setText(sheet::categoryCell(k, 1), "");
    }
}

TEST_F(Pacing, ThrowTimerStartsADecision)
{
    startGame("CH");
    // Decision is cancelled first, so only TimerThrow can be what arms it.
    g.get<plat::Timer>("Decision").cancel();
    g.get<plat::Timer>("TimerThrow").start();
    h.advance(1000);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});
}

// --- Nothing armed before New, Exit or the end acts afterwards ---

TEST_F(Pacing, RollPendingAtNewNeverLands)
{
    startGame("H");
    h.random->script = {3, 3, 3, 3, 3};
    g.DiceIT();
    h.advance(200);
    // The new game comes at 200 ms, inside the 500 ms roll; the untouched script shows that the
    // landing never happened.
    g.ResetValues();
    h.advance(2000);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_EQ(picture(n), nullptr);
        EXPECT_TRUE(gamedriver::faceCleared(n));
    }
    EXPECT_EQ(h.random->script.size(), 5u) << "no die was drawn";
}

TEST_F(Pacing, ComputerStepPendingAtExitNeverActs)
{
    startGame("CH");
    h.advance(1000);
    ASSERT_TRUE(armed("TimerComDice"));

    // TimerComDice would throw at 2000 ms; ten seconds later no throw has happened and nothing is
    // armed.
    g.ResetValuesAll(); // Exit, which then makes the kind human
    g.setKind(PlayerKind::Human);
    settle();
    h.advance(10000);
    EXPECT_EQ(g.throwCounter(), 1);
    EXPECT_EQ(diceSounds(), 0);
    EXPECT_TRUE(armedTimers().empty());
}

TEST_F(Pacing, ComputerStepPendingAtNewNeverActs)
{
    startGame("HC");
    roll({1, 2, 3, 4, 5});
    g.Chance();
    h.advance(1000);
    ASSERT_TRUE(armed("TimerComDice"));

    // New comes while the computer's throw is pending, yet player 1's first throw is still waiting
    // afterwards.
    g.ResetValues(); // player 1, a human, starts
    settle();
    h.advance(10000);
    EXPECT_EQ(g.throwCounter(), 1);
    EXPECT_EQ(caption(), "First throw P1");
    EXPECT_EQ(diceSounds(), 0);
}

TEST_F(Pacing, ComputerEntryPendingAtNewNeverScoresForTheHuman)
{
    startGame("HC");
    roll({1, 2, 3, 4, 5});
    g.Chance();
    h.advance(3000); // the computer has thrown and read its throw
    // The computer read its throw at 3000 ms, so the Chance entry is due at 4000 ms, after the new
    // game at 3300 ms.
    computerChoosesChance();
    h.advance(300);

    g.ResetValues();
    roll({6, 6, 6, 6, 6}); // player 1 throws at once
    // The run passes the 4000 ms mark without Chance being entered in either column.
    h.advance(2000);
    EXPECT_EQ(cell(13, 1), "");
    EXPECT_EQ(cell(13, 2), "");
    EXPECT_EQ(g.currentPlayer(), 1);
}

TEST_F(Pacing, NoComputerTurnAfterTheEnd)
{
    startGame("HC");
    // Player 1's column is full and player 2 has only Chance open. CheckKind makes the computer's
    // kind current for player 2.
    fillColumnBut(1, 0);
    fillColumnBut(2, 13);
    g.setCurrentPlayer(2);
    g.CheckKind();
    showDice({2, 2, 3, 3, 3});
    computerChoosesChance();
    settle();
    // At 1000 ms the Chance timer fills the last cell and the game ends.
    h.advance(1000);

    EXPECT_EQ(caption(), "End of Game!");
    EXPECT_EQ(g.kind(), PlayerKind::Computer) << "the last player's kind again";
    EXPECT_TRUE(armedTimers().empty());
    // Ten more seconds bring no throw, and the counter stays at 5.
    h.advance(10000);
    EXPECT_EQ(diceSounds(), 0);
    EXPECT_EQ(g.throwCounter(), 5);
}

} // namespace
} // namespace turntest
