// New game, leaving the game window, and the end of a game. Each first stops
// every pending timer: a roll or a computer step armed before must not act
// on the game that follows.
#include "highscores/Highscore.h"
#include "platform/Controls.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"
#include "turn/Turn.h"

namespace {

void emptyScoreCells(win::Game& g)
{
    for (int k = 1; k <= sheet::kCategories; ++k)
        for (int p = 1; p <= sheet::kPlayers; ++p)
            g.setText(sheet::categoryCell(k, p), "");
}

// The common start of both resets: player 1's first throw comes next.
void restartCaptionAndTurn(win::Game& g)
{
    turn::cancelGameTimers(g);
    g.setStatus("First throw ", g.playerName(1));
    g.setCurrentPlayer(1);
    g.setThrowCounter(1);
}

void allowThrowing(win::Game& g)
{
    turn::clearDice(g);
    g.refresh();
    g.throwButton().setEnabled(true);
    g.setDicingEnabled(true);
}

} // namespace

namespace win {

void Game::ResetValues()
{
    restartCaptionAndTurn(*this);
    emptyScoreCells(*this);
    allowThrowing(*this);
    Totals();
}

void Game::ResetValuesAll()
{
    restartCaptionAndTurn(*this);
    for (int p = 2; p <= sheet::kPlayers; ++p)
        setPlayerName(p, "");
    for (int row :
         {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow, sheet::kTotalRow})
        for (int p = 2; p <= sheet::kPlayers; ++p)
            setText(sheet::cellName(row, p), "");
    emptyScoreCells(*this);
    allowThrowing(*this);
}

void Game::EndofGame()
{
    turn::cancelGameTimers(*this);
    showEnded();
    setDicingEnabled(false);
    setKind(sheet::PlayerKind::Other);
    setThrowCounter(5);
    turn::clearDice(*this);
    ::Highscore().show();
}

} // namespace win
