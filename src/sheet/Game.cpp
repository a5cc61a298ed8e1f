#include "sheet/Game.h"

#include "sheet/GameControls.h"

namespace win {
namespace {

void createBatch(plat::Window& w, int batch)
{
    for (const sheet::ControlRecord& s : sheet::gameControlBatches().at(batch))
        w.create(s);
}

} // namespace

Game::Game(plat::WindowKey) : plat::Window("Game.Game")
{
    // The handlers by "<control>_<event>", the way the controls' events are
    // bound; the game methods by their own names.
#define X(c)                                                                                                 \
    defineMethod(#c "_GotFocus", [this](const plat::EventArgs&) {                                            \
        c##_GotFocus();                                                                                      \
        return false;                                                                                        \
    });
    GAME_GOTFOCUS(X)
#undef X
#define X(c)                                                                                                 \
    defineMethod(#c "_MouseEnter", [this](const plat::EventArgs&) {                                          \
        c##_MouseEnter();                                                                                    \
        return false;                                                                                        \
    });
    GAME_MOUSEENTER(X)
#undef X
#define X(c)                                                                                                 \
    defineMethod(#c "_MouseDown", [this](const plat::EventArgs& e) { return c##_MouseDown(e.x, e.y); });
    GAME_MOUSEDOWN(X)
#undef X
#define X(c)                                                                                                 \
    defineMethod(#c "_Action", [this](const plat::EventArgs&) {                                              \
        c##_Action();                                                                                        \
        return false;                                                                                        \
    });
    GAME_TIMERS(X)
    GAME_BUTTON_ACTIONS(X)
#undef X
#define X(m)                                                                                                 \
    defineMethod(#m, [this](const plat::EventArgs&) {                                                        \
        m();                                                                                                 \
        return false;                                                                                        \
    });
    GAME_METHODS(X)
#undef X
}

void Game::Layout()
{
    plat::WindowProps p;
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

} // namespace win

win::Game& Game()
{
    return plat::singleWindow<win::Game>("Game.Game");
}
