#pragma once
// The application object and the event loop.
#include "Services.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class Application {
public:
    virtual ~Application() = default;
    // Delivered once after the event loop starts.
    virtual void Event_Open() {}
    // Delivered once when the application quits, before the loop returns.
    virtual void Event_Close() {}
};

// Creates the Qt application (once per process; tests share one).
void initRuntime(int& argc, char** argv);

// The program's Qt application, from start-up to the end of main(). Its end
// takes down, in this order, the windows, the services in force (timers,
// the audio thread) and then the application object, so that nothing that
// needs the application outlives it.
class Runtime {
public:
    Runtime(int& argc, char** argv);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
};
// The name the user sees for the program, as in the title of a message box
// that gives none; the executable's name until it is set.
void setApplicationName(const std::string& name);
std::string applicationName();
// True when a display is reachable (checked before the runtime starts).
bool displayAvailable();

// Registers a step of the exit sequence; steps run in registration order
// after the event loop has returned.
void addExitStep(std::function<void()> step);

// Runs the event loop with `app` as the running application: Open once,
// Close once on quit, then the exit steps. Returns the quit value.
int run(std::unique_ptr<Application> app);

// Asks the running application to quit (through the quitter seam).
void quit(int value);

// An exception that escaped a handler: reported to the user with a message
// box, then the application quits with 1. Never silent.
void reportUnhandled(const std::exception& e);

// The screens the windowing system offers (the display stand-in's model).
struct ScreenInfo {
    int index = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int depth = 32;
    double refreshRate = 60.0;
};
std::vector<ScreenInfo> screens();

// The mode the display is presented in while captured (0 x 0 = not captured).
// Full-screen windows are shown scaled to fit the screen, aspect kept, black
// around, with input mapped back.
void setPresentationMode(int width, int height);

} // namespace plat
