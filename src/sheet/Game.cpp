/*
 * Builds the game window. The constructor binds every event handler by name: first the methods in
 * kMethods, then, for each event a control record lists that still has no method, the handler its
 * control kind shares. CreateControls makes the controls in the five batches of
 * sheet::gameControlBatches, batch 0 first. On open the totals are computed and the focus is
 * parked in the focus sink, and Game() returns the single window registered as "Game.Game".
 */
#include "sheet/Game.h"

#include "sheet/GameControls.h"

#include <utility>

namespace win {
namespace {

void createBatch(plat::Window& w, int batch)
{
    // .at throws std::out_of_range for a batch number past the last one; the five _CreateControls
    // methods pass 0 to 4.
    for (const sheet::ControlRecord& s : sheet::gameControlBatches().at(batch))
        w.create(s);
}

using Method = void (Game::*)();

// The methods by their names in the window's table: the handlers that do
// something of their own, and the game methods.
const std::pair<const char*, Method> kMethods[] = {
    {"Decision_Action", &Game::Decision_Action},
    {"TimerDiceIT_Action", &Game::TimerDiceIT_Action},
    {"Timer1s_Action", &Game::Timer1s_Action},
    {"Timer2s_Action", &Game::Timer2s_Action},
    {"Timer3s_Action", &Game::Timer3s_Action},
    {"Timer4s_Action", &Game::Timer4s_Action},
    {"Timer5s_Action", &Game::Timer5s_Action},
    {"Timer6s_Action", &Game::Timer6s_Action},
    {"Timer3Kind_Action", &Game::Timer3Kind_Action},
    {"TimerFull_Action", &Game::TimerFull_Action},
    {"TimerSStreet_Action", &Game::TimerSStreet_Action},
    {"TimerStreet_Action", &Game::TimerStreet_Action},
    {"TimerChance_Action", &Game::TimerChance_Action},
    {"Timer4Kind_Action", &Game::Timer4Kind_Action},
    {"TimerTavri_Action", &Game::TimerTavri_Action},
    {"TimerDice1_Action", &Game::TimerDice1_Action},
    {"TimerDice2_Action", &Game::TimerDice2_Action},
    {"TimerDice3_Action", &Game::TimerDice3_Action},
    {"TimerDice4_Action", &Game::TimerDice4_Action},
    {"TimerDice5_Action", &Game::TimerDice5_Action},
    {"TimerThrow_Action", &Game::TimerThrow_Action},
    {"TimerRun_Action", &Game::TimerRun_Action},
    {"TimerComDice_Action", &Game::TimerComDice_Action},
    {"Timer2Kind_Action", &Game::Timer2Kind_Action},
    {"Timer22Kind_Action", &Game::Timer22Kind_Action},
    {"TimerX1_Action", &Game::TimerX1_Action},
    {"TimerX2_Action", &Game::TimerX2_Action},
    {"TimerX3_Action", &Game::TimerX3_Action},
    {"TimerX4_Action", &Game::TimerX4_Action},
    {"TimerX5_Action", &Game::TimerX5_Action},
    {"EntryOne", &Game::EntryOne},
    {"EntryTwo", &Game::EntryTwo},
    {"EntryThree", &Game::EntryThree},
    {"EntryFour", &Game::EntryFour},
    {"EntryFive", &Game::EntryFive},
    {"EntrySix", &Game::EntrySix},
    {"FourEach", &Game::FourEach},
    {"ThreeEach", &Game::ThreeEach},
    {"Chance", &Game::Chance},
    {"Tavri", &Game::Tavri},
    {"FullHouse", &Game::FullHouse},
    {"Totals", &Game::Totals},
    {"SmallStreet", &Game::SmallStreet},
    {"Street", &Game::Street},
    {"EnterHighScore1", &Game::EnterHighScore1},
    {"EndofGame", &Game::EndofGame},
    {"ResetValues", &Game::ResetValues},
    {"EnterHighScore2", &Game::EnterHighScore2},
    {"EnterHighScore3", &Game::EnterHighScore3},
    {"EnterHighScore4", &Game::EnterHighScore4},
    {"EnterHighScore5", &Game::EnterHighScore5},
    {"EnterHighScore6", &Game::EnterHighScore6},
    {"ResetValuesAll", &Game::ResetValuesAll},
    {"DiceIT", &Game::DiceIT},
    {"CheckKind", &Game::CheckKind},
    {"ComputerPlayer", &Game::ComputerPlayer},
    {"Dice1Click", &Game::Dice1Click},
    {"Dice2Click", &Game::Dice2Click},
    {"Dice3Click", &Game::Dice3Click},
    {"Dice4Click", &Game::Dice4Click},
    {"Dice5Click", &Game::Dice5Click},
    {"Brain", &Game::Brain},
    {"ComTavri", &Game::ComTavri},
    {"Com4Kind", &Game::Com4Kind},
    {"ComSmallStreet1", &Game::ComSmallStreet1},
    {"ComSmallStreet2", &Game::ComSmallStreet2},
    {"ComSmallStreet3", &Game::ComSmallStreet3},
    {"Com2Times2", &Game::Com2Times2},
    {"ComNothing", &Game::ComNothing},
    {"Com2Kind", &Game::Com2Kind},
    {"Com3Kind", &Game::Com3Kind},
    {"ComFullHouse", &Game::ComFullHouse},
    {"ComStreet", &Game::ComStreet},
    {"NeutralDice", &Game::NeutralDice},
};

} // namespace

Game::Game(plat::WindowKey) : plat::Window("Game.Game")
{
    // The table is bound first so its methods win, because the loop below defines only names that
    // are still free. Each handler calls its member through the pointer on this window and returns
    // false.
    for (const auto& [name, method] : kMethods)
        defineMethod(name, [this, method](const plat::EventArgs&) {
            (this->*method)();
            return false;
        });
    // Every other event a control record lists gets the handler its kind
    // shares, under "<control>_<event>".
    for (const auto& batch : sheet::gameControlBatches())
        for (const sheet::ControlRecord& record : batch)
            for (const std::string& event : record.events)
                if (!hasMethod(record.name + "_" + event))
                    defineMethod(record.name + "_" + event, sharedHandler(record.name, event));
}

void Game::Layout()
{
    plat::WindowProps p;
    // Size is fixed by equal min and max, as in the welcome window; unlike that window, this one
    // keeps a minimize button and paints its own back color.
    p.width = 1024;
    p.height = 768;
    p.minWidth = 1024;
    p.minHeight = 768;
    p.maxWidth = 1024;
    p.maxHeight = 768;
    p.frame = 0;
    p.hasBackColor = true;
    p.backColor = plat::Color::rgb(0x000000);
    p.title = "Tavri 5.0";
    p.visible = true;
    p.fullScreen = true;
    p.menuBarVisible = false;
    p.closeButton = false;
    p.resizeable = false;
    p.maximizeButton = false;
    p.minimizeButton = true;
    p.helpTag = "This is the game area.";
    applyLayout(p);
}

void Game::CreateControls()
{
    // Batches are created in order 0 to 4, each in its listed order, which gives every control its
    // place in the creation order.
    _CreateControls0();
    _CreateControls1();
    _CreateControls2();
    _CreateControls3();
    _CreateControls4();
}

void Game::_CreateControls0()
{
    createBatch(*this, 0);
}
void Game::_CreateControls1()
{
    createBatch(*this, 1);
}
void Game::_CreateControls2()
{
    createBatch(*this, 2);
}
void Game::_CreateControls3()
{
    createBatch(*this, 3);
}
void Game::_CreateControls4()
{
    createBatch(*this, 4);
}

// The game window has no menus.
void Game::AddMenuHandlers() {}

void Game::Event_Open()
{
    // Computes the sum rows once on open, then gives the focus to the invisible sink field so
    // typed keys land there rather than in a sheet field.
    Totals();
    focusSink().setFocus();
}

} // namespace win

win::Game& Game()
{
    // The name matches the one the constructor passes to plat::Window, so every call returns the
    // one window, created at the first reference.
    return plat::singleWindow<win::Game>("Game.Game");
}
