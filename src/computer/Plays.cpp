// The computer's plays as methods of the game window: each reads the window
// afresh, decides without touching it, and then acts through the same
// methods and timers a person's turn uses.
#include "computer/Plays.h"

#include "app/Media.h"
#include "computer/Strategy.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "turn/Turn.h"

#include <string>

namespace computer {

namespace {

// Compares pointer identity against the cached media getters, which hand out one object per asset
// once it is loaded. Any other picture, such as the logo, reads as None. Calling a getter here may
// load its resource.
Picture pictureOf(const plat::PicturePtr& pic)
{
    if (!pic)
        return Picture::None;
    for (int f = 1; f <= scoring::kFaces; ++f) {
        if (pic == media::diceup(f))
            return Picture::Free;
        if (pic == media::dicedown(f))
            return Picture::Held;
    }
    return Picture::None;
}

// The hold toggles by die, and the plays by class.
using Call = void (*)(win::Game&);
// Indexed by die - 1; carryOut checks the range before indexing.
constexpr Call kHoldToggles[kDice] = {
    [](win::Game& g) { g.Dice1Click(); }, [](win::Game& g) { g.Dice2Click(); },
    [](win::Game& g) { g.Dice3Click(); }, [](win::Game& g) { g.Dice4Click(); },
    [](win::Game& g) { g.Dice5Click(); },
};

struct Dispatch {
    Strategy strategy;
    Call play;
};
// TimerRun_Action scans this table in order. A strategy without an entry here runs no play at all.
constexpr Dispatch kDispatch[] = {
    {Strategy::Tavri, [](win::Game& g) { g.ComTavri(); }},
    {Strategy::FourKind, [](win::Game& g) { g.Com4Kind(); }},
    {Strategy::ThreeKind, [](win::Game& g) { g.Com3Kind(); }},
    {Strategy::FullHouse, [](win::Game& g) { g.ComFullHouse(); }},
    {Strategy::Street, [](win::Game& g) { g.ComStreet(); }},
    {Strategy::SmallStreet1, [](win::Game& g) { g.ComSmallStreet1(); }},
    {Strategy::SmallStreet2, [](win::Game& g) { g.ComSmallStreet2(); }},
    {Strategy::SmallStreet3, [](win::Game& g) { g.ComSmallStreet3(); }},
    {Strategy::TwoTimes2Kind, [](win::Game& g) { g.Com2Times2(); }},
    {Strategy::TwoKind, [](win::Game& g) { g.Com2Kind(); }},
    {Strategy::Nothing, [](win::Game& g) { g.ComNothing(); }},
};

} // namespace

// A category counts as open when its flag is 0. The throw counter and progress are copied
// unnarrowed, so throwLeft compares the same double the window holds.
Snapshot readWindow(const win::Game& g)
{
    Snapshot s;
    s.faces = g.faces();
    for (int n = 1; n <= kDice; ++n)
        s.pictures[n - 1] = pictureOf(g.get<plat::ImageWell>(turn::dieName(n)).picture());
    for (int k = 1; k <= kCategories; ++k)
        s.open[k - 1] = g.categoryFlag(k) == 0;
    s.throwNumber = g.throwNumber();
    s.progress = g.progress();
    return s;
}

void carryOut(win::Game& g, const Moves& moves)
{
    for (const Move& m : moves) {
        switch (m.kind) {
        // Each case goes through the window method a person's action uses. Out-of-range dice in
        // HoldNow are skipped rather than indexed.
        case Move::Kind::ReleaseAll:
            g.NeutralDice();
            break;
        case Move::Kind::HoldNow:
            if (m.die >= 1 && m.die <= kDice)
                kHoldToggles[m.die - 1](g);
            break;
        case Move::Kind::Start:
            // The window's timer is started by the name timerName gives, so that name list must
            // match the window's timer names.
            turn::startTimer(g, timerName(m.timer));
            break;
        case Move::Kind::GiveUp:
            plat::services().messages->show(kOutOfChoice);
            break;
        }
    }
}

void runPlay(win::Game& g, void (*play)(Plan&))
{
    // The plan works on its own copy of the snapshot. The window changes only afterwards, through
    // carryOut.
    Plan plan(readWindow(g));
    play(plan);
    carryOut(g, plan.take());
}

} // namespace computer

namespace win {

// Exactly one play runs for each throw: the one of its class.
void Game::TimerRun_Action()
{
    // The whole window is read just to get the faces that pick the throw's class.
    const computer::Strategy s = computer::classify(computer::readWindow(*this).faces);
    for (const auto& d : computer::kDispatch) {
        if (d.strategy == s) {
            d.play(*this);
            return;
        }
    }
}

void Game::Timer2Kind_Action()
{
    computer::runPlay(*this, computer::timer2Kind);
}
void Game::Timer22Kind_Action()
{
    computer::runPlay(*this, computer::timer22Kind);
}
void Game::ComTavri()
{
    computer::runPlay(*this, computer::comTavri);
}
void Game::Com4Kind()
{
    computer::runPlay(*this, computer::com4Kind);
}
void Game::ComSmallStreet1()
{
    computer::runPlay(*this, computer::comSmallStreet1);
}
void Game::ComSmallStreet2()
{
    computer::runPlay(*this, computer::comSmallStreet2);
}
void Game::ComSmallStreet3()
{
    computer::runPlay(*this, computer::comSmallStreet3);
}
void Game::Com2Times2()
{
    computer::runPlay(*this, computer::com2Times2);
}
void Game::ComNothing()
{
    computer::runPlay(*this, computer::comNothing);
}
void Game::Com2Kind()
{
    computer::runPlay(*this, computer::com2Kind);
}
void Game::Com3Kind()
{
    computer::runPlay(*this, computer::com3Kind);
}
void Game::ComFullHouse()
{
    computer::runPlay(*this, computer::comFullHouse);
}
void Game::ComStreet()
{
    computer::runPlay(*this, computer::comStreet);
}

// Releases every hold: each die with a face gets the free picture of it.
// A rolling die keeps no picture until its roll ends.
void Game::NeutralDice()
{
    for (int n = 1; n <= turn::kDice; ++n) {
        if (turn::isRolling(*this, n))
            continue;
        // A face outside 1..6, such as that of a cleared die, leaves the picture as it is.
        const int face = this->face(n);
        if (scoring::isFace(face))
            get<plat::ImageWell>(turn::dieName(n)).setPicture(media::diceup(face));
    }
}

} // namespace win
