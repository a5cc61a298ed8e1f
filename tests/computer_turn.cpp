// A computer player's turn as the game window's timers run it: the play is
// chosen one second after the throw, its holds are heard in order, its
// category is entered a second later in its own column, and New or Exit at
// any moment of the turn leaves nothing armed that acts afterwards.
#include "computer_fixture.h"

namespace computertest {
namespace {

using turntest::kDiceSound;

// Adds helpers for turns that start in a human's column, in games made with "HC": the human hands
// over through a real CHANCE entry, and throws are counted by their dice sound.
class ComputerTurn : public ComputerTest {
protected:
    // Player 1 (human) throws and enters CHANCE; the computer's turn starts.
    void humanHandsOver()
    {
        // CHANCE takes any five faces, so this entry ends player 1's turn whatever they are.
        roll({1, 2, 3, 4, 6});
        g.Chance();
        settle();
    }
    // One dice sound per throw; hold toggles sound as notes on the dice instrument and are not
    // counted here.
    int diceSounds() const
    {
        const auto played = sounds();
        return static_cast<int>(std::count(played.begin(), played.end(), kDiceSound));
    }
};

TEST_F(ComputerTurn, SmallStraightKeepsItsRunAndTheStraightEndsTheTurnInItsColumn)
{
    startGame("HC");
    humanHandsOver();
    // The script's faces go to the thrown dice in order; here die 5 gets the second 4, so only
    // 1-2-3-4 makes a run.
    h.random->script = {1, 2, 3, 4, 4};
    h.advance(2500); // the first throw lands
    EXPECT_EQ(g.throwCounter(), 2);
    EXPECT_EQ(holds(), "-----");

    h.advance(500); // 3000: read as a small straight, STREET open
    EXPECT_EQ(holds(), "hhhh-");
    EXPECT_EQ(heard(), (std::vector<Heard>{{1, 60}, {2, 60}, {3, 60}, {4, 60}}));
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});

    // One face only: an empty script afterwards and die 5 showing 5 prove that the run stayed held
    // and a single die was thrown.
    h.random->script = {5};
    h.advance(2500); // 5500: only die 5 was thrown
    EXPECT_EQ(g.throwCounter(), 3);
    EXPECT_EQ(g.face(5), 5);
    EXPECT_TRUE(h.random->script.empty());

    h.advance(500); // 6000: a straight
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"TimerStreet"});
    // TimerStreet enters one second after it is armed: at 6999 ms the cell is still empty, and at
    // 7000 ms it reads 40.
    h.advance(999);
    EXPECT_EQ(cell(kStreet, 2), "");
    h.advance(1);
    EXPECT_EQ(cell(kStreet, 2), "40");
    EXPECT_EQ(cell(kStreet, 1), "");
    EXPECT_EQ(g.currentPlayer(), 1);
    EXPECT_EQ(g.kind(), PlayerKind::Human);
    h.advance(10000);
    EXPECT_EQ(diceSounds(), 2) << "the computer threw twice and nothing more";
}

TEST_F(ComputerTurn, FiveAlikeOnTheFirstThrowIsEnteredAsTavri)
{
    startGame("HC");
    humanHandsOver();
    // Five sixes at the first throw are read at 3000 ms as TAVRI and entered a second later with
    // 50, not kept for more throws.
    h.random->script = {6, 6, 6, 6, 6};
    h.advance(3000);
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"TimerTavri"});
    h.advance(1000);
    EXPECT_EQ(cell(kTavri, 2), "50");
    EXPECT_EQ(g.currentPlayer(), 1);
}

TEST_F(ComputerTurn, HoldsOfTheRunAreMadeFaceByFaceAfterEarlierHoldsAreReleased)
{
    startComputerGame();
    fill({});
    // Dice 1 and 3 start held; the run 2-3-4-5 takes die 4 (2), die 2 (the first 3), die 5 (4) and
    // die 1 (5), so die 3 ends free.
    throwShows({5, 3, 3, 2, 4}, "h-h--", 3);
    readThrow();
    EXPECT_EQ(heard(), (std::vector<Heard>{{4, 60}, {2, 60}, {5, 60}, {1, 60}}))
        << "released silently, then held by face: 2, 3, 4, 5";
    EXPECT_EQ(holds(), "hh-hh");
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"});
}

TEST_F(ComputerTurn, NoCategoryLeftShowsTheMessageAndTheGameStillAnswersNewAndExit)
{
    startComputerGame();
    fillAllBut({});
    // Every row is filled and the counter is at 4, the value used here for a last throw, so the
    // play has no category to enter.
    throwShows({1, 2, 3, 5, 6}, "hh---", 4);
    readThrow();
    EXPECT_EQ(messagesShown(), std::vector<std::string>{"running out of choice?"});
    EXPECT_EQ(h.messages->shown[0].style, 0) << "an OK button";
    EXPECT_TRUE(armedTimers().empty());
    EXPECT_EQ(holds(), "hh---") << "no hold released";
    h.advance(10000);
    EXPECT_EQ(messagesShown().size(), 1u);

    // New clears the sheet and restarts with the computer first, as startComputerGame set it up,
    // so a Decision is armed again.
    kNewAndExit[0].press(g);
    EXPECT_EQ(cell(kChance, 1), "");
    EXPECT_EQ(armedTimers(), std::vector<std::string>{"Decision"}) << "the computer's new game begins";
    kNewAndExit[1].press(g);
    EXPECT_TRUE(armedTimers().empty());
    EXPECT_TRUE(::Welcome().isVisible());
}

TEST_F(ComputerTurn, NoComputerTurnStartsForAFullColumn)
{
    startGame("HC");
    for (int k = 1; k <= 13; ++k)
        g.setText(sheet::categoryCell(k, 2), "1");
    humanHandsOver();
    EXPECT_EQ(g.kind(), PlayerKind::Computer);
    EXPECT_TRUE(armedTimers().empty());

    // Nothing was armed, so the Decision is started by hand; with no open row it must neither arm
    // anything nor throw in the next ten seconds.
    fire("Decision"); // a decision still pending finds nothing to play
    EXPECT_TRUE(armedTimers().empty());
    h.advance(10000);
    EXPECT_EQ(diceSounds(), 0);
}

TEST_F(ComputerTurn, ThePlaysReadTheWindowAsItStands)
{
    startComputerGame();
    const auto stranger = plat::makePicture(80, 75);
    showDice({1, 2, 3, 4, 5}, "h----");
    // Results outside the usual range: 7 is read as it stands, while an empty text and a
    // non-numeric text both read as 0.
    const char* results[] = {"7", "", "3", "abc", "6"};
    for (int n = 1; n <= 5; ++n)
        g.setText(sheet::field::result(n), results[n - 1]);
    // A die with no picture and a die whose picture is not one of the dice's both read as
    // Picture::None.
    die(3).setPicture(nullptr);
    die(4).setPicture(stranger);
    for (int k = 1; k <= 13; ++k)
        g.setText(sheet::field::matrix(k), k == 2 ? "1" : k == 3 ? "" : "0");
    g.setText(sheet::field::kWhichTurn, "3.5");

    const computer::Snapshot s = computer::readWindow(g);
    EXPECT_EQ(s.faces, (std::array<std::uint8_t, 5>{7, 0, 3, 0, 6}));
    using computer::Picture;
    EXPECT_EQ(s.pictures,
              (std::array{Picture::Held, Picture::Free, Picture::None, Picture::None, Picture::Free}));
    EXPECT_TRUE(s.isOpen(kOnes));
    EXPECT_FALSE(s.isOpen(kTwos));
    EXPECT_TRUE(s.isOpen(kThrees)) << "an empty field reads as open";
    EXPECT_TRUE(s.throwLeft());
}

TEST_F(ComputerTurn, ReleasingGivesEveryDieWithAFaceItsFreePictureAndLeavesTheOthers)
{
    startComputerGame();
    showDice({3, 5, 1, 6, 2}, "hhhhh");
    die(2).setPicture(nullptr);
    g.clearFace(5);
    g.NeutralDice();
    EXPECT_EQ(holds(), "----h");
    // Die 2's free picture is chosen from its face, 5; die 5, which has no face, stays held.
    EXPECT_EQ(picture(2), media::diceup(5));
    EXPECT_TRUE(h.audio->events.empty()) << "silently";
}

TEST_F(ComputerTurn, EveryTimerAPlayStartsIsCancelledByNewExitAndTheEnd)
{
    std::vector<Stop> stops(std::begin(kNewAndExit), std::end(kNewAndExit));
    stops.push_back({"the end", [](win::Game& g) { g.EndofGame(); }});
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        ::Game().show();
        startComputerGame("HC");
        // Starts every timer whose value runs from 0 to TimerChance in one go, so the stop finds
        // them all armed together.
        for (int t = 0; t <= static_cast<int>(computer::Timer::TimerChance); ++t)
            computer::carryOut(g, {computer::Move::start(static_cast<computer::Timer>(t))});
        stop.press(g);
        EXPECT_TRUE(armedTimers().empty());
    }
}

// At every moment of a computer turn, New and Exit cancel all of it: nothing
// armed before acts afterwards.
TEST_F(ComputerTurn, NewOrExitAtEachStepOfTheTurnLeavesNothingThatActs)
{
    // A small straight kept for the straight; a pair handed to its own timer.
    const std::vector<std::vector<int>> turns{{1, 2, 3, 4, 4, 5}, {2, 2, 3, 5, 6, 2, 4, 1, 6, 6, 6}};
    for (const Stop& press : kNewAndExit) {
        for (const auto& dice : turns) {
            // Two stops, two scripted turns and 41 moments (0 to 10000 ms, every 250 ms) make 164
            // fresh games, each stopped once.
            for (int at = 0; at <= 10000; at += 250) {
                SCOPED_TRACE(std::string(press.name) + " at " + std::to_string(at) + " ms, first throw " +
                             std::to_string(dice[0]) + std::to_string(dice[1]) + std::to_string(dice[2]));
                ::Game().show();
                startGame("HC");
                humanHandsOver();
                // The whole turn's faces are scripted up front; a turn cut short leaves the rest
                // of the script unused.
                h.random->script.assign(dice.begin(), dice.end());
                h.advance(at);
                press.press(g);
                settle();
                EXPECT_TRUE(armedTimers().empty());
                // Twenty seconds after the stop, nothing of the turn may show: no sound or note,
                // the counter back at 1, player 1 to move, column 2 empty and no message.
                h.advance(20000);
                EXPECT_TRUE(sounds().empty());
                EXPECT_TRUE(h.audio->events.empty()) << "no hold note either";
                EXPECT_EQ(g.throwCounter(), 1);
                EXPECT_EQ(g.currentPlayer(), 1);
                for (int k = 1; k <= 13; ++k)
                    EXPECT_EQ(cell(k, 2), "") << "row " << k;
                EXPECT_TRUE(messagesShown().empty());
            }
        }
    }
}

} // namespace
} // namespace computertest
