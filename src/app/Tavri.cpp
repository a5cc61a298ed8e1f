/*
 * Sets the program up and takes it down. run() ignores SIGXFSZ, names the application, registers
 * every class and gives the display module its settings. It then registers exitStep and hands a
 * Tavri to plat::run. Tavri's open event captures the display before the welcome window appears,
 * and its close event releases it.
 */
#include "app/Tavri.h"

#include "app/DisplayOverlord.h"
#include "app/Media.h"
#include "platform/Window.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/GameControls.h"

#include <memory>

#include <signal.h>

void Tavri::Event_Open()
{
    DisplayOverlord::Capture(0, 1024, 768, 0, 0);
    Welcome().show();
}

void Tavri::Event_Close()
{
    DisplayOverlord::Release();
}

namespace app {

const std::vector<std::string>& classNames()
{
    // Built once, at the first call, by a lambda that runs immediately. The game's timer classes
    // from sheet::timerNames each get the "Game." prefix and sit between Game.Game and
    // Highscore.Highscore.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n = {"Tavri", "AboutWindow.AboutWindow", "Game.Game"};
        for (const std::string& timer : sheet::timerNames())
            n.push_back("Game." + timer);
        for (const char* rest : {"Highscore.Highscore", "Highscore.Canvas1", "Welcome.Welcome",
                                 "Welcome.Timer1", "DisplayOverlordMode", "DisplayOverlordDevice"})
            n.push_back(rest);
        return n;
    }();
    return names;
}

void registerClasses()
{
    for (const std::string& name : classNames())
        plat::registerClass(name);
}

void exitStep()
{
    media::releaseAll();
    plat::releaseWindows();
    DisplayOverlord::releaseObjects();
}

void handleSignals()
{
    // A file-size limit would end the game in the middle of a save; ignored,
    // the write fails instead and the player is told, the old file kept.
    ::signal(SIGXFSZ, SIG_IGN);
}

int run()
{
    handleSignals();
    plat::setApplicationName("Tavri");
    registerClasses();
    DisplayOverlord::initSettings();
    // Registered before plat::run, so it is already in place when the event loop ends.
    plat::addExitStep(exitStep);
    return plat::run(std::make_unique<Tavri>());
}

} // namespace app
