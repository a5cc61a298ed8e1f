// The computer's plays. Until its strategy is in place a computer player's
// turn ends after its throw: the plays that choose holds or a category do
// nothing yet.
#include "app/Media.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "turn/Turn.h"

namespace win {

void Game::TimerRun_Action() {}
void Game::Timer2Kind_Action() {}
void Game::Timer22Kind_Action() {}
void Game::ComTavri() {}
void Game::Com4Kind() {}
void Game::ComSmallStreet1() {}
void Game::ComSmallStreet2() {}
void Game::ComSmallStreet3() {}
void Game::Com2Times2() {}
void Game::ComNothing() {}
void Game::Com2Kind() {}
void Game::Com3Kind() {}
void Game::ComFullHouse() {}
void Game::ComStreet() {}

// Releases every hold: each die with a face gets the free picture of it.
// A rolling die keeps no picture until its roll ends.
void Game::NeutralDice()
{
    for (int n = 1; n <= turn::kDice; ++n) {
        if (turn::isRolling(*this, n))
            continue;
        const int face = this->face(n);
        if (face >= 1 && face <= 6)
            get<plat::ImageWell>(turn::dieName(n)).setPicture(media::diceup(face));
    }
}

} // namespace win
