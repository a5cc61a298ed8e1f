// Capture and release of the displays, the window levels while captured and
// the command filter that blocks Hide (and, if asked, Quit).
#include "app/DisplayOverlordInternal.h"

#include <exception>

using ds::kApplicationServices;
using ds::kCarbon;
using ds::lookup;
namespace sig = ds::sig;

namespace DisplayOverlord {

// Settings read by Capture and by the command filter; initSettings gives them their run values.
std::int32_t mCapturedBrightness = 0;
bool MacDrawWindowsOnTop = false;
bool MacDisableHideWhenCaptured = false;
bool MacDisableQuitWhenCaptured = false;

namespace {

constexpr std::uint32_t kFirstWindowClass = 1, kLastWindowClass = 20;
constexpr std::int32_t kMaximumWindowLevelKey = 14;

// The module's capture state, one instance per display-services object, obtained through
// stateForServices.
struct State {
    // Set while a capture is in force; Capture refuses to start another while it is non-null.
    DisplayOverlordDevicePtr capturedDisplay;
    // The mode the display had before the switch; Release switches back to it, and 0 means there
    // is nothing to switch back to.
    ds::Ref releaseModeRef = 0;
    // A non-zero eventRef or handlerUPP means the command filter is at least partly installed;
    // MacCarbonEventsCleanUp sets both back to 0.
    ds::Ref eventRef = 0;
    ds::Ref handlerUPP = 0;
    // The desktop's window levels, read once in the run (index = class).
    std::vector<std::int32_t> defaultLevels;
    // True while the window levels are raised and must be put back from defaultLevels.
    bool needReset = false;
};

State& state()
{
    return detail::stateForServices<State>();
}

// Runs the steps of an undo one after another; a step that raises does not
// stop the others, and the first exception is kept for the end.
class Steps {
public:
    // An exception of any type is swallowed here; only the first is kept, and later ones are
    // dropped.
    template <class F> void run(F&& step)
    {
        try {
            step();
        } catch (...) {
            if (!first_)
                first_ = std::current_exception();
        }
    }
    void rethrow()
    {
        if (first_)
            std::rethrow_exception(first_);
    }

private:
    std::exception_ptr first_;
};

// Undo after a failed capture: its errors change nothing about the result.
void releaseAfterFailure()
{
    try {
        Release();
    } catch (const std::exception&) {
    }
}

void setLevel(std::uint32_t windowClass, std::int32_t level)
{
    const ds::Ref group = lookup<sig::GetWindowGroupOfClass>("GetWindowGroupOfClass", kCarbon)(windowClass);
    lookup<sig::SetWindowGroupLevel>("SetWindowGroupLevel", kCarbon)(group, level);
}

bool captureSteps(std::int32_t index, const DisplayOverlordMode& mode)
{
    State& s = state();
    // Set before anything is taken, so Release, called on any later failure, knows which display
    // to restore; a null device returns false with nothing taken.
    s.capturedDisplay = Device(index);
    if (!s.capturedDisplay)
        return false;
    const ds::DisplayId display = detail::displayId(*s.capturedDisplay);

    // From here on, each failure goes through Release, which gives back the displays, menu bar and
    // window levels taken so far.
    if (lookup<sig::CGCaptureAllDisplays>("CGCaptureAllDisplays", kApplicationServices)() != ds::kSuccess) {
        releaseAfterFailure();
        return false;
    }
    SaveDesktopGamma();
    lookup<sig::HideMenuBar>("HideMenuBar", kCarbon)();
    // capturedDisplay is already set, so with MacDrawWindowsOnTop this raises window classes 1 to
    // 20 to the level for kMaximumWindowLevelKey.
    MacSetWindowLevels();

    s.releaseModeRef =
        lookup<sig::CGDisplayCurrentMode>("CGDisplayCurrentMode", kApplicationServices)(display);
    if (s.releaseModeRef == 0) {
        // Without the current mode the display could never be switched back.
        releaseAfterFailure();
        return false;
    }

    // A depth or refresh of 0 or below means the current value, so a request for 1024×768 at depth
    // 0 on a 32-bit display asks for 1024×768 at 32 bits.
    std::int32_t depth = mode.Depth;
    std::int32_t refresh = mode.RefreshRate;
    if (depth <= 0)
        depth = s.capturedDisplay->Depth();
    if (refresh <= 0)
        refresh = s.capturedDisplay->RefreshRate();

    ds::Ref best = 0;
    // A stretched request first asks for the best mode with the stretched property; when that
    // finds none (0), the plain search below runs, so the result may not be stretched.
    if (mode.Stretched) {
        const ds::Ref property = ds::linked<sig::CFStringCreateWithCString>("CFStringCreateWithCString")(
            0, "kCGDisplayModeIsStretched", ds::kCFStringEncodingUTF8);
        try {
            best = lookup<sig::CGDisplayBestModeForParametersAndRefreshRateWithProperty>(
                "CGDisplayBestModeForParametersAndRefreshRateWithProperty", kApplicationServices)(
                display, depth, mode.Width, mode.Height, double(refresh), property, nullptr);
        } catch (...) {
            // The property string is released on both the throwing and the normal path.
            ds::linked<sig::CFRelease>("CFRelease")(property);
            throw;
        }
        ds::linked<sig::CFRelease>("CFRelease")(property);
    }
    if (best == 0)
        best = lookup<sig::CGDisplayBestModeForParametersAndRefreshRate>(
            "CGDisplayBestModeForParametersAndRefreshRate",
            kApplicationServices)(display, depth, mode.Width, mode.Height, double(refresh), nullptr);
    // Finding no matching mode counts as a failed switch (-1).
    const ds::Status status =
        best != 0
            ? lookup<sig::CGDisplaySwitchToMode>("CGDisplaySwitchToMode", kApplicationServices)(display, best)
            : -1;
    if (status != ds::kSuccess) {
        releaseAfterFailure();
        return false;
    }

    // The command filter is installed only when Hide or Quit, or both, are to be blocked.
    if (MacDisableHideWhenCaptured || MacDisableQuitWhenCaptured)
        MacCarbonEventsInstall();
    // If a table was saved for this display, it is written back scaled to mCapturedBrightness
    // percent; at 100 it is the desktop's own table.
    SetGamma(s.capturedDisplay, mCapturedBrightness, 0, 0, 0);
    return true;
}

} // namespace

void initSettings()
{
    // Defaults for the run: full brightness, windows drawn on top while captured, Hide blocked,
    // Quit allowed.
    mCapturedBrightness = 100;
    MacDrawWindowsOnTop = true;
    MacDisableHideWhenCaptured = true;
    MacDisableQuitWhenCaptured = false;
}

// A non-stretched request built from the numbers; a refresh or depth of 0 or below means the
// current one.
bool Capture(std::int32_t index, std::int32_t width, std::int32_t height, std::int32_t refresh,
             std::int32_t depth)
{
    DisplayOverlordMode mode;
    mode.Width = width;
    mode.Height = height;
    mode.RefreshRate = refresh;
    mode.Depth = depth;
    return Capture(index, mode);
}

bool Capture(std::int32_t index, const DisplayOverlordMode& mode)
{
    // An existing capture is left alone and the call gives false.
    if (state().capturedDisplay)
        return false;
    try {
        // Only std::exception is caught here; the false returns inside captureSteps have already
        // released what they took.
        return captureSteps(index, mode);
    } catch (const std::exception&) {
        // A missing function half-way: give back whatever was taken, so the
        // game runs on the desktop as it was.
        if (state().capturedDisplay)
            releaseAfterFailure();
        return false;
    }
}

void Release()
{
    State& s = state();
    Steps steps;
    if (const DisplayOverlordDevicePtr display = s.capturedDisplay) {
        const ds::DisplayId id = detail::displayId(*display);
        // Without a saved mode there was no switch, so neither the mode nor the gamma is touched.
        if (s.releaseModeRef != 0) {
            steps.run([&] {
                lookup<sig::CGDisplaySwitchToMode>("CGDisplaySwitchToMode",
                                                   kApplicationServices)(id, s.releaseModeRef);
            });
            // The gamma goes back at 100 percent, which is the saved desktop table unscaled.
            steps.run([&] { SetGamma(display, 100, 0, 0, 0); });
        }
        steps.run([] { lookup<sig::CGReleaseAllDisplays>("CGReleaseAllDisplays", kApplicationServices)(); });
        if (s.eventRef != 0 || s.handlerUPP != 0)
            steps.run(MacCarbonEventsCleanUp);
        steps.run([] { lookup<sig::ShowMenuBar>("ShowMenuBar", kCarbon)(); });
    }
    // Cleared before the window-level step, so MacSetWindowLevels takes its restore branch and
    // puts the saved levels back.
    s.capturedDisplay = nullptr;
    s.releaseModeRef = 0;
    steps.run(MacSetWindowLevels);
    // The first step that raised surfaces only after every step and the state reset have run.
    steps.rethrow();
}

void MacSetWindowLevels()
{
    State& s = state();
    // Once read, the table is 21 long (classes 1 to 20, slot 0 unused); anything shorter means it
    // still has to be read.
    if (s.defaultLevels.size() <= kLastWindowClass) {
        // Kept only when every level was read: a half-read table would put
        // wrong levels back later.
        std::vector<std::int32_t> levels(kLastWindowClass + 1, 0);
        for (std::uint32_t c = kFirstWindowClass; c <= kLastWindowClass; ++c) {
            const ds::Ref group = lookup<sig::GetWindowGroupOfClass>("GetWindowGroupOfClass", kCarbon)(c);
            lookup<sig::GetWindowGroupLevel>("GetWindowGroupLevel", kCarbon)(group, &levels[c]);
        }
        s.defaultLevels = std::move(levels);
    }
    // Levels are raised while captured with drawing on top asked for; otherwise they are restored,
    // but only if an earlier raise set needReset.
    if (s.capturedDisplay && MacDrawWindowsOnTop) {
        const std::int32_t level =
            lookup<sig::CGWindowLevelForKey>("CGWindowLevelForKey", kCarbon)(kMaximumWindowLevelKey);
        // Set first, so that levels raised before a failure are still put back.
        s.needReset = true;
        for (std::uint32_t c = kFirstWindowClass; c <= kLastWindowClass; ++c)
            setLevel(c, level);
    } else if (s.needReset) {
        for (std::uint32_t c = kFirstWindowClass; c <= kLastWindowClass; ++c)
            setLevel(c, s.defaultLevels[c]);
        s.needReset = false;
    }
}

void MacCarbonEventsInstall()
{
    State& s = state();
    const ds::EventTypeSpec types[1] = {{ds::kEventClassCommand, ds::kEventCommandProcess}};
    // Any earlier handler is removed first, so only one filter is installed.
    if (s.eventRef != 0 || s.handlerUPP != 0)
        MacCarbonEventsCleanUp();
    s.handlerUPP = ds::linked<sig::NewEventHandlerUPP>("NewEventHandlerUPP")(&MacCarbonEventsCallback);
    if (s.handlerUPP == 0)
        return;
    const ds::Ref target = ds::linked<sig::GetApplicationEventTarget>("GetApplicationEventTarget")();
    const ds::Status status = ds::linked<sig::InstallEventHandler>("InstallEventHandler")(
        target, s.handlerUPP, 1, types, 0, &s.eventRef);
    // A failed install also disposes of the UPP made above.
    if (status != ds::kSuccess)
        MacCarbonEventsCleanUp();
}

ds::Status MacCarbonEventsCallback(ds::Ref, ds::Ref event, ds::Ref)
{
    if (ds::linked<sig::GetEventClass>("GetEventClass")(event) != ds::kEventClassCommand)
        return ds::kEventNotHandled;
    ds::HICommand command{};
    const ds::Status status = ds::linked<sig::GetEventParameter>("GetEventParameter")(
        event, ds::kEventParamDirectObject, ds::kTypeHICommand, nullptr, sizeof command, nullptr, &command);
    if (status != ds::kSuccess)
        return ds::kEventNotHandled;
    // Returning 0 ends the command here, so Quit or Hide does nothing; kEventNotHandled lets it go
    // on to the next handler.
    if (command.commandID == ds::kHICommandQuit)
        return MacDisableQuitWhenCaptured ? 0 : ds::kEventNotHandled;
    if (command.commandID == ds::kHICommandHide)
        return MacDisableHideWhenCaptured ? 0 : ds::kEventNotHandled;
    return ds::kEventNotHandled;
}

void MacCarbonEventsCleanUp()
{
    State& s = state();
    if (s.eventRef != 0) {
        ds::linked<sig::RemoveEventHandler>("RemoveEventHandler")(s.eventRef);
        s.eventRef = 0;
    }
    if (s.handlerUPP != 0) {
        ds::linked<sig::DisposeEventHandlerUPP>("DisposeEventHandlerUPP")(s.handlerUPP);
        s.handlerUPP = 0;
    }
}

const DisplayOverlordDevicePtr& capturedDisplay()
{
    return state().capturedDisplay;
}
// Read-only views of the state for code outside the module.
ds::Ref releaseModeRef()
{
    return state().releaseModeRef;
}
ds::Ref carbonEventRef()
{
    return state().eventRef;
}

// Only the captured display and the gamma save are dropped; releaseModeRef, the event refs and the
// window-level state stay as they are.
void releaseObjects()
{
    state().capturedDisplay = nullptr;
    detail::dropGammaSave();
}

} // namespace DisplayOverlord
