#pragma once
// The display module: takes over all displays for the whole run, switches one
// to the mode that best matches a request, hides the menu bar, raises the
// window levels, blocks the Hide command while captured and keeps the desktop
// gamma; Release gives all of it back. Every OS function is looked up by name
// in its library at each use (displayservices/).
#include "displayservices/DisplayServices.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One display mode: a request for Capture, or an entry of a device's mode
// list (then Depth and RefreshRate stay 0 and the lists hold what the size
// offers).
class DisplayOverlordMode {
public:
    virtual ~DisplayOverlordMode() = default;
    virtual std::shared_ptr<DisplayOverlordMode> Clone() const;

    bool Safe = false;
    std::int32_t Width = 0;
    std::int32_t Depth = 0;
    std::int32_t RefreshRate = 0;
    bool Stretched = false;
    std::int32_t Height = 0;
    std::vector<std::int32_t> AvailableRefreshRates; // ascending, distinct
    std::vector<std::int32_t> AvailableDepths;       // ascending, distinct
};
using DisplayOverlordModePtr = std::shared_ptr<DisplayOverlordMode>;

// One active display. Keeps nothing of the current mode: every read asks the
// OS again.
class DisplayOverlordDevice {
public:
    DisplayOverlordDevice() = default;
    explicit DisplayOverlordDevice(ds::DisplayId displayId) : mCGDirectDisplayID(displayId) {}
    virtual ~DisplayOverlordDevice() = default;

    // A copy of entry `index` of the mode list, or nullptr.
    virtual DisplayOverlordModePtr Mode(std::int32_t index);
    // 1: the display id; 2: the graphics-device handle; else -1. Wide enough
    // for both a 32-bit id and -1.
    virtual std::int64_t Handle(std::int32_t kind) const;

    std::int32_t Depth() const;
    std::int32_t RefreshRate() const;
    std::int32_t Height() const;
    std::int32_t Left() const;
    std::int32_t ModeCount();
    std::int32_t Top() const;
    std::int32_t Width() const;
    bool Stretched() const;
    bool Safe() const;

    void GenerateModeList();
    ds::Ref MacCGDisplayCurrentMode() const;
    static std::int32_t MacCFDictionaryGetLong(ds::Ref dictionary, const std::string& key);
    static double MacCFDictionaryGetDouble(ds::Ref dictionary, const std::string& key);
    static bool MacCFDictionaryGetBool(ds::Ref dictionary, const std::string& key);

private:
    std::int32_t currentLong(const char* key) const;
    bool currentBool(const char* key) const;
    std::int32_t boundsOrigin(bool vertical) const;

    ds::DisplayId mCGDirectDisplayID = 0;
    std::vector<DisplayOverlordModePtr> mModes;
};
using DisplayOverlordDevicePtr = std::shared_ptr<DisplayOverlordDevice>;

namespace DisplayOverlord {

// --- displays ---------------------------------------------------------------
// A new device for the active display at `index`, or nullptr.
DisplayOverlordDevicePtr Device(std::int32_t index);
// The number of active displays; -1 when the OS reports an error.
std::int32_t DeviceCount();

// --- capture and release -------------------------------------------------------
// True when the displays are captured and the display runs in the new mode.
// Any failure, an exception included, leaves the displays as they were and
// gives False.
bool Capture(std::int32_t index, const DisplayOverlordMode& mode);
bool Capture(std::int32_t index, std::int32_t width, std::int32_t height, std::int32_t refresh,
             std::int32_t depth);
// Gives back everything a capture took. Does every step it can and always
// clears the module's state; a step that raised is rethrown at the end.
void Release();
void MacSetWindowLevels();
void MacCarbonEventsInstall();
ds::Status MacCarbonEventsCallback(ds::Ref nextHandler, ds::Ref event, ds::Ref userData);
void MacCarbonEventsCleanUp();

// Settings: zero until initSettings(), which start-up calls before the
// application object exists.
extern std::int32_t mCapturedBrightness;
extern bool MacDrawWindowsOnTop;
extern bool MacDisableHideWhenCaptured;
extern bool MacDisableQuitWhenCaptured;
void initSettings();

// --- gamma -----------------------------------------------------------------------
inline constexpr std::uint32_t kGammaCapacity = 256;
struct GammaTable {
    std::uint32_t samples = 0; // entries in use per channel, at most kGammaCapacity
    std::array<float, kGammaCapacity> red{}, green{}, blue{};
};
using GammaStore = std::map<ds::DisplayId, std::shared_ptr<GammaTable>>;

void SaveDesktopGamma();
void SetGamma(const DisplayOverlordDevicePtr& display, std::int32_t percent, double redOffset,
              double greenOffset, double blueOffset);

// --- state -------------------------------------------------------------------------
// The state belongs to the display services in force: it refers to their
// objects, so installing other services starts it afresh (settings aside).
const DisplayOverlordDevicePtr& capturedDisplay();
ds::Ref releaseModeRef();
ds::Ref carbonEventRef();
const std::shared_ptr<GammaStore>& gammaSave(); // nullptr before the first save

// Exit step: drops the captured display and the saved gamma tables (no OS
// call: the displays were given back by Release).
void releaseObjects();

} // namespace DisplayOverlord
