// The current player's kind and the chain of one-shot timers that paces a
// computer player's turn.
#include "platform/Controls.h"
#include "platform/Text.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "turn/Turn.h"

namespace win {

void Game::CheckKind()
{
    const double p = currentPlayerNumber();
    for (int row = 1; row <= 6; ++row) {
        if (p != row)
            continue;
        auto& welcome = ::Welcome();
        if (welcome.humanChosen(row))
            setKind(sheet::PlayerKind::Human);
        if (welcome.computerChosen(row))
            setKind(sheet::PlayerKind::Computer);
    }
}

// After the end of a game no computer turn may start, whoever is current.
void Game::ComputerPlayer()
{
    if (kind() == sheet::PlayerKind::Computer && dicingEnabled())
        turn::startTimer(*this, "Decision");
}

void Game::Decision_Action()
{
    if (kind() == sheet::PlayerKind::Computer)
        turn::startTimer(*this, "TimerComDice");
}

void Game::TimerComDice_Action()
{
    DiceIT();
    turn::startTimer(*this, "TimerRun");
}

void Game::TimerThrow_Action()
{
    turn::startTimer(*this, "Decision");
}

void Game::TimerDiceIT_Action()
{
    DiceIT();
    ComputerPlayer();
}

void Game::TimerDice1_Action()
{
    Dice1Click();
}
void Game::TimerDice2_Action()
{
    Dice2Click();
}
void Game::TimerDice3_Action()
{
    Dice3Click();
}
void Game::TimerDice4_Action()
{
    Dice4Click();
}
void Game::TimerDice5_Action()
{
    Dice5Click();
}

// A computer's chosen category is entered when its timer fires.
#define CATEGORY_TIMER(timer, scorer)                                                                        \
    void Game::timer##_Action()                                                                              \
    {                                                                                                        \
        scorer();                                                                                            \
    }
CATEGORY_TIMER(Timer1s, EntryOne)
CATEGORY_TIMER(Timer2s, EntryTwo)
CATEGORY_TIMER(Timer3s, EntryThree)
CATEGORY_TIMER(Timer4s, EntryFour)
CATEGORY_TIMER(Timer5s, EntryFive)
CATEGORY_TIMER(Timer6s, EntrySix)
CATEGORY_TIMER(Timer3Kind, ThreeEach)
CATEGORY_TIMER(Timer4Kind, FourEach)
CATEGORY_TIMER(TimerFull, FullHouse)
CATEGORY_TIMER(TimerSStreet, SmallStreet)
CATEGORY_TIMER(TimerStreet, Street)
CATEGORY_TIMER(TimerTavri, Tavri)
CATEGORY_TIMER(TimerChance, Chance)
#undef CATEGORY_TIMER

} // namespace win
