#pragma once
// The application object and the program's start-up and exit.
#include "platform/Application.h"

#include <string>
#include <vector>

class Tavri : public plat::Application {
public:
    // Takes over the display (a failure is no reason not to go on), then
    // shows the welcome window.
    void Event_Open() override;
    // Gives the display back.
    void Event_Close() override;
};

namespace app {

// Every class of the system, in the order it is registered at start-up.
const std::vector<std::string>& classNames();
void registerClasses();

// After the event loop: the media caches, then the windows, then the
// display module's objects.
void exitStep();

// The process's signal dispositions, set at start-up by run().
void handleSignals();

// Start-up after the runtime is up: sets the signal dispositions, registers
// the classes, gives the display module its settings, runs the application
// and returns its exit status.
int run();

} // namespace app
