// The current player's kind and the chain of one-shot timers that paces a
// computer player's turn.
#include "platform/Controls.h"
#include "platform/Text.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"
#include "turn/Turn.h"

namespace {

// A computer turn goes on only for a computer whose column still has an open
// category, while the game is on: a play finds nothing to take otherwise.
bool computerMayPlay(const win::Game& g)
{
    if (g.kind() != sheet::PlayerKind::Computer || !g.dicingEnabled())
        return false;
    const int p = g.currentPlayer();
    if (p < 1 || p > sheet::kPlayers)
        return false;
    for (int k = 1; k <= sheet::kCategories; ++k)
        if (g.text(sheet::categoryCell(k, p)).empty())
            return true;
    return false;
}

} // namespace

namespace win {

void Game::CheckKind()
{
    const double p = currentPlayerNumber();
    for (int row = 1; row <= sheet::kPlayers; ++row) {
        if (p != row)
            continue;
        auto& welcome = ::Welcome();
        if (welcome.humanChosen(row))
            setKind(sheet::PlayerKind::Human);
        if (welcome.computerChosen(row))
            setKind(sheet::PlayerKind::Computer);
    }
}

void Game::ComputerPlayer()
{
    if (computerMayPlay(*this))
        turn::startTimer(*this, "Decision");
}

void Game::Decision_Action()
{
    if (computerMayPlay(*this))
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
void Game::Timer1s_Action()
{
    EntryOne();
}
void Game::Timer2s_Action()
{
    EntryTwo();
}
void Game::Timer3s_Action()
{
    EntryThree();
}
void Game::Timer4s_Action()
{
    EntryFour();
}
void Game::Timer5s_Action()
{
    EntryFive();
}
void Game::Timer6s_Action()
{
    EntrySix();
}
void Game::Timer3Kind_Action()
{
    ThreeEach();
}
void Game::Timer4Kind_Action()
{
    FourEach();
}
void Game::TimerFull_Action()
{
    FullHouse();
}
void Game::TimerSStreet_Action()
{
    SmallStreet();
}
void Game::TimerStreet_Action()
{
    Street();
}
void Game::TimerTavri_Action()
{
    Tavri();
}
void Game::TimerChance_Action()
{
    Chance();
}

} // namespace win
