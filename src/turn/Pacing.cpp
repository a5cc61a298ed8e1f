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
    if (g.text("Kind") != "C" || g.text("DicingEnabled") != "T")
        return false;
    const int p = plat::toU8(plat::val(g.text("whichPlayerField")));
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
    const double p = plat::val(text("whichPlayerField"));
    for (int row = 1; row <= 6; ++row) {
        if (p != row)
            continue;
        auto& welcome = ::Welcome();
        const std::string box = "CheckBox" + std::to_string(row);
        if (welcome.get<plat::CheckBox>(box + "1").value())
            setText("Kind", "H");
        if (welcome.get<plat::CheckBox>(box + "2").value())
            setText("Kind", "C");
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
