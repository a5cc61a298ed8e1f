// Tavri: a dice game for one to six players.
#include "app/Tavri.h"
#include "displayservices/DisplayServices.h"
#include "platform/Application.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!plat::displayAvailable()) {
        std::fputs("tavri: no display to show the game on.\n"
                   "Start it from a desktop session, or without one under a virtual X server:\n"
                   "    xvfb-run -a ./build/tavri\n",
                   stderr);
        return 2;
    }
    // Declared first, ended last: everything below that holds a Qt object
    // is gone before the application object is.
    plat::Runtime runtime(argc, argv);
    ds::install(ds::realDisplays());
    const int status = app::run();
    ds::install(nullptr); // its key filter is a Qt object
    return status;
}
