// The game window's input: focus sinks, pointer cursors, presses, clicks and
// the help buttons. The handlers keep no state; they read `Kind` and the
// status caption and pass the work on to the turn engine and the scorers.
#include "app/Media.h"
#include "highscores/Highscore.h"
#include "input/HelpTexts.h"
#include "platform/Exceptions.h"
#include "platform/Services.h"
#include "scoring/Entry.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using win::Game;

bool humanPlays(const Game& g)
{
    return g.kind() == sheet::PlayerKind::Human;
}

// Controls acted on at the press for a human player: the rows' click areas
// (only while the game runs) and the dice.
struct HumanPress {
    std::string_view control;
    void (Game::*call)();
    bool onlyWhilePlaying;
};

const std::vector<HumanPress>& humanPresses()
{
    static const std::vector<HumanPress> presses = [] {
        std::vector<HumanPress> p;
        for (const scoring::CategoryInfo& c : scoring::kCategoryTable)
            p.push_back({c.clickArea, scoring::scorer(c.number), true});
        p.insert(p.end(), {{"Dice1", &Game::Dice1Click, false},
                           {"Dice2", &Game::Dice2Click, false},
                           {"Dice3", &Game::Dice3Click, false},
                           {"Dice4", &Game::Dice4Click, false},
                           {"Dice5", &Game::Dice5Click, false}});
        return p;
    }();
    return presses;
}

void newGame(Game& g)
{
    media::play(NewGame());
    g.ResetValues();
}

void showHighScores(Game&)
{
    ::Highscore().show();
    media::play(Topten());
    GetTheHighScores();
}

// The dice play on the same note player with another instrument.
void helpNote(Game& g, int note)
{
    auto& notes = g.notes();
    notes.setInstrument(113);
    notes.playNote(note, 60);
}

// All fifteen help buttons follow the first one's state.
void toggleHelp(Game& g)
{
    helpNote(g, 60);
    const bool show = !g.get<plat::Button>("Help1").visible();
    for (int n = 1; n <= input::kHelpButtons; ++n)
        g.get<plat::Button>("Help" + std::to_string(n)).setVisible(show);
}

void exitGame(Game& g)
{
    media::play(ExitSound());
    g.ResetValuesAll();
    g.setKind(sheet::PlayerKind::Human);
    ::Welcome().show();
    g.hide();
}

void throwDice(Game& g)
{
    if (humanPlays(g))
        g.DiceIT();
}

struct ButtonEvent {
    std::string_view control;
    void (*act)(Game&);
};

// Acted on at the press, even when the button is released elsewhere.
const ButtonEvent kButtonPresses[] = {
    {"PushButton2", newGame},
    {"PushButton3", showHighScores},
    {"PushButton4", toggleHelp},
};

// Acted on at a completed click.
const ButtonEvent kButtonClicks[] = {
    {sheet::control::kExit, exitGame},
    {sheet::control::kThrowButton, throwDice},
};

[[noreturn]] void noHandler(std::string_view control, std::string_view event)
{
    throw plat::FunctionNotFoundException(std::string(control) + "_" + std::string(event), "Game.Game");
}

using Action = std::function<void(Game&)>;

// What a press on the control does; empty when it takes no press.
Action pressAction(std::string_view control)
{
    for (const HumanPress& p : humanPresses()) {
        if (p.control == control)
            return [p](Game& g) {
                if (p.onlyWhilePlaying && g.ended())
                    return;
                if (humanPlays(g))
                    (g.*p.call)();
            };
    }
    for (const auto& b : kButtonPresses) {
        if (b.control == control)
            return b.act;
    }
    return {};
}

void showHelpText(Game& g, int n)
{
    helpNote(g, 70);
    plat::services().messages->show(input::helpText(n));
}

// What a completed click on the control does; empty when it takes none.
Action clickAction(std::string_view control)
{
    for (const auto& b : kButtonClicks) {
        if (b.control == control)
            return b.act;
    }
    for (int n = 1; n <= input::kHelpButtons; ++n) {
        if (control == "Help" + std::to_string(n))
            return [n](Game& g) { showHelpText(g, n); };
    }
    return {};
}

// The arrow over what cannot be chosen: the sum rows, the name row and the
// focus sink; EditField70 lies under the sum rows' area and sets nothing.
const std::string_view kArrowControls[] = {"Canvas7", "Canvas15", "Canvas16", sheet::control::kFocusSink};
const std::string_view kNoCursorControls[] = {"EditField70"};

void pointerEntered(Game& g, std::string_view control)
{
    for (auto name : kNoCursorControls) {
        if (name == control)
            return;
    }
    plat::Cursor cursor = plat::Cursor::PointingFinger;
    for (auto name : kArrowControls) {
        if (name == control)
            cursor = plat::Cursor::Arrow;
    }
    plat::need(g.find(std::string(control)), "control not found").setCursor(cursor);
}

} // namespace

namespace win {

plat::Handler Game::sharedHandler(const std::string& control, const std::string& event)
{
    Action act;
    if (event == "GotFocus")
        act = [](win::Game& g) { g.focusSink().setFocus(); };
    else if (event == "MouseEnter")
        act = [control](win::Game& g) { pointerEntered(g, control); };
    else if (event == "MouseDown")
        act = pressAction(control);
    else if (event == "Action")
        act = clickAction(control);
    if (!act)
        noHandler(control, event);
    return [this, act](const plat::EventArgs&) {
        act(*this);
        return false;
    };
}

} // namespace win
