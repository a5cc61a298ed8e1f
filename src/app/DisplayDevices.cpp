// The active displays, their current modes and their mode lists.
#include "app/DisplayOverlordInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using ds::kApplicationServices;
using ds::kCarbon;
using ds::lookup;
namespace sig = ds::sig;

namespace {

// An OS string made for one lookup, released whatever happens after.
class OsString {
public:
    // Makes a UTF-8 OS string; the destructor releases it unless creation gave 0, and copying is
    // deleted so it is released only once.
    explicit OsString(const std::string& text)
        : ref_(ds::linked<sig::CFStringCreateWithCString>("CFStringCreateWithCString")(
              0, text.c_str(), ds::kCFStringEncodingUTF8))
    {
    }
    ~OsString()
    {
        if (ref_)
            ds::linked<sig::CFRelease>("CFRelease")(ref_);
    }
    OsString(const OsString&) = delete;
    OsString& operator=(const OsString&) = delete;
    ds::Ref get() const { return ref_; }

private:
    ds::Ref ref_;
};

ds::Ref dictionaryValue(ds::Ref dictionary, const std::string& key)
{
    OsString name(key);
    return lookup<sig::CFDictionaryGetValue>("CFDictionaryGetValue", kCarbon)(dictionary, name.get());
}

// The number under `key` as `type`, into a buffer of exactly the width that
// type writes; 0 when absent or not converted.
template <class T> T numberValue(ds::Ref dictionary, const std::string& key, std::int32_t type)
{
    // Only 4- and 8-byte result types are allowed.
    static_assert(sizeof(T) == 4 || sizeof(T) == 8);
    const ds::Ref value = dictionaryValue(dictionary, key);
    if (!value)
        return T{};
    T buffer{};
    const bool ok = lookup<sig::CFNumberGetValue>("CFNumberGetValue", kCarbon)(value, type, &buffer);
    // A failed conversion gives 0, not a partly written buffer.
    return ok ? buffer : T{};
}

// A linear search keeps first-seen order and drops repeats; GenerateModeList sorts the lists
// afterwards.
void addDistinct(std::vector<std::int32_t>& list, std::int32_t value)
{
    if (std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

} // namespace

namespace DisplayOverlord::detail {

std::int32_t wholeHertz(double refresh)
{
    // Rounds half up: 59.94 gives trunc(60.44) = 60, 74.5 gives 75, and -0.6 gives trunc(-0.1) =
    // 0.
    const double rounded = std::trunc(refresh + 0.5);
    // Written as a negated range test, so that NaN, which fails every comparison, gives 0 like
    // values outside int32.
    if (!(rounded >= double(std::numeric_limits<std::int32_t>::min()) &&
          rounded <= double(std::numeric_limits<std::int32_t>::max())))
        return 0;
    return static_cast<std::int32_t>(rounded);
}

} // namespace DisplayOverlord::detail

// --- DisplayOverlordMode ------------------------------------------------------------

std::shared_ptr<DisplayOverlordMode> DisplayOverlordMode::Clone() const
{
    // The lists are vectors copied by value, so changing the copy leaves the original mode
    // untouched.
    auto copy = std::make_shared<DisplayOverlordMode>();
    copy->Depth = Depth;
    copy->Height = Height;
    copy->RefreshRate = RefreshRate;
    copy->Safe = Safe;
    copy->Stretched = Stretched;
    copy->Width = Width;
    copy->AvailableDepths = AvailableDepths;
    copy->AvailableRefreshRates = AvailableRefreshRates;
    return copy;
}

// --- dictionary readers ---------------------------------------------------------------

std::int32_t DisplayOverlordDevice::MacCFDictionaryGetLong(ds::Ref dictionary, const std::string& key)
{
    return numberValue<std::int32_t>(dictionary, key, ds::kCFNumberLongType);
}

double DisplayOverlordDevice::MacCFDictionaryGetDouble(ds::Ref dictionary, const std::string& key)
{
    return numberValue<double>(dictionary, key, ds::kCFNumberDoubleType);
}

bool DisplayOverlordDevice::MacCFDictionaryGetBool(ds::Ref dictionary, const std::string& key)
{
    const ds::Ref value = dictionaryValue(dictionary, key);
    if (!value)
        return false;
    // Asking a value that is not a Boolean for its truth is undefined.
    const auto typeOf = lookup<sig::CFGetTypeID>("CFGetTypeID", kCarbon);
    const auto booleanType = lookup<sig::CFBooleanGetTypeID>("CFBooleanGetTypeID", kCarbon);
    if (typeOf(value) != booleanType())
        return false;
    return lookup<sig::CFBooleanGetValue>("CFBooleanGetValue", kCarbon)(value);
}

// --- the current mode -----------------------------------------------------------------------

ds::Ref DisplayOverlordDevice::MacCGDisplayCurrentMode() const
{
    // A default-constructed device has id 0 and makes no OS call.
    if (mCGDirectDisplayID == 0)
        return 0;
    return lookup<sig::CGDisplayCurrentMode>("CGDisplayCurrentMode",
                                             kApplicationServices)(mCGDirectDisplayID);
}

std::int32_t DisplayOverlordDevice::currentLong(const char* key) const
{
    const ds::Ref mode = MacCGDisplayCurrentMode();
    // Each read fetches the current mode afresh, so the values follow any mode switch; with no
    // mode the result is 0.
    return mode ? MacCFDictionaryGetLong(mode, key) : 0;
}

bool DisplayOverlordDevice::currentBool(const char* key) const
{
    const ds::Ref mode = MacCGDisplayCurrentMode();
    return mode ? MacCFDictionaryGetBool(mode, key) : false;
}

std::int32_t DisplayOverlordDevice::Depth() const
{
    return currentLong("BitsPerPixel");
}
std::int32_t DisplayOverlordDevice::Width() const
{
    return currentLong("Width");
}
std::int32_t DisplayOverlordDevice::Height() const
{
    return currentLong("Height");
}
bool DisplayOverlordDevice::Stretched() const
{
    return currentBool("kCGDisplayModeIsStretched");
}
bool DisplayOverlordDevice::Safe() const
{
    return currentBool("kCGDisplayModeIsSafeForHardware");
}

std::int32_t DisplayOverlordDevice::RefreshRate() const
{
    const ds::Ref mode = MacCGDisplayCurrentMode();
    // The rate is read as a double and rounded to whole hertz; a missing key reads as 0.
    return mode ? DisplayOverlord::detail::wholeHertz(MacCFDictionaryGetDouble(mode, "RefreshRate")) : 0;
}

// The display's origin in global coordinates, fractions dropped.
std::int32_t DisplayOverlordDevice::boundsOrigin(bool vertical) const
{
    if (mCGDirectDisplayID == 0)
        return 0;
    const ds::CGRect r =
        lookup<sig::CGDisplayBounds>("CGDisplayBounds", kApplicationServices)(mCGDirectDisplayID);
    // Truncation goes toward zero, so an origin of -1.5 gives -1.
    return static_cast<std::int32_t>(std::trunc(vertical ? r.y : r.x));
}

std::int32_t DisplayOverlordDevice::Left() const
{
    return boundsOrigin(false);
}
std::int32_t DisplayOverlordDevice::Top() const
{
    return boundsOrigin(true);
}

std::int64_t DisplayOverlordDevice::Handle(std::int32_t kind) const
{
    // Kind 1 gives the id as it is; kind 2 gives the graphics device, which is 0 when the id is 0
    // or nothing was written; any other kind gives -1.
    if (kind == 1)
        return mCGDirectDisplayID;
    if (kind != 2)
        return -1;
    ds::Ref device = 0;
    if (mCGDirectDisplayID != 0)
        lookup<sig::DMGetGDeviceByDisplayID>("DMGetGDeviceByDisplayID",
                                             kApplicationServices)(mCGDirectDisplayID, &device, false);
    return device;
}

// --- the mode list ------------------------------------------------------------------------------

void DisplayOverlordDevice::GenerateModeList()
{
    // Cleared first, so a display id of 0 or a failed list call leaves an empty list.
    mModes.clear();
    if (mCGDirectDisplayID == 0)
        return;

    std::map<std::string, DisplayOverlordModePtr> bySize;
    const ds::Ref modes = lookup<sig::CGDisplayAvailableModes>("CGDisplayAvailableModes",
                                                               kApplicationServices)(mCGDirectDisplayID);
    if (!modes)
        return;

    const std::int32_t count = lookup<sig::CFArrayGetCount>("CFArrayGetCount", kCarbon)(modes);
    for (std::int32_t i = 0; i < count; ++i) {
        const ds::Ref mode = lookup<sig::CFArrayGetValueAtIndex>("CFArrayGetValueAtIndex", kCarbon)(modes, i);
        if (!mode)
            continue;
        const std::int32_t depth = MacCFDictionaryGetLong(mode, "BitsPerPixel");
        const std::int32_t width = MacCFDictionaryGetLong(mode, "Width");
        const std::int32_t height = MacCFDictionaryGetLong(mode, "Height");
        const double refreshRate = MacCFDictionaryGetDouble(mode, "RefreshRate");
        const bool safe = MacCFDictionaryGetBool(mode, "kCGDisplayModeIsSafeForHardware");
        const bool stretched = MacCFDictionaryGetBool(mode, "kCGDisplayModeIsStretched");
        // A mode whose depth, width or height is missing or 0 is skipped.
        if (depth == 0 || width == 0 || height == 0)
            continue;
        const std::int32_t refresh = DisplayOverlord::detail::wholeHertz(refreshRate);

        // Stretched modes get a trailing "-", so 1024x768 and its stretched twin become the
        // separate entries "1024x768" and "1024x768-".
        const std::string key = std::to_string(width) + "x" + std::to_string(height) + (stretched ? "-" : "");
        auto& entry = bySize[key];
        if (!entry) {
            entry = std::make_shared<DisplayOverlordMode>();
            entry->Height = height;
            entry->Width = width;
            // The first mode of a size fills the entry; later ones add any refresh rate or depth
            // not yet listed, and make the entry Safe if any of them is safe.
            entry->AvailableRefreshRates.push_back(refresh);
            entry->AvailableDepths.push_back(depth);
            entry->Stretched = stretched;
            entry->Safe = safe;
        } else {
            addDistinct(entry->AvailableRefreshRates, refresh);
            addDistinct(entry->AvailableDepths, depth);
            entry->Safe = entry->Safe || safe;
        }
    }

    std::vector<std::pair<std::int64_t, DisplayOverlordModePtr>> sorted;
    for (auto& [key, entry] : bySize) {
        std::sort(entry->AvailableDepths.begin(), entry->AvailableDepths.end());
        std::sort(entry->AvailableRefreshRates.begin(), entry->AvailableRefreshRates.end());
        // The order key is 3·width + height, plus 1 if stretched: 640×480 gives 2400, its
        // stretched twin 2401, 800×600 3000, so smaller sizes come first and a stretched entry
        // follows its plain one.
        sorted.emplace_back(3 * std::int64_t(entry->Width) + entry->Height + (entry->Stretched ? 1 : 0),
                            entry);
    }
    // Stable sort: equal keys, such as 1024×768 and 1000×840 (both 3840), keep the map's
    // key-string order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& s : sorted)
        mModes.push_back(std::move(s.second));
}

std::int32_t DisplayOverlordDevice::ModeCount()
{
    // Built lazily on first use; a display with no usable modes has its list rebuilt on every
    // call.
    if (mModes.empty())
        GenerateModeList();
    return static_cast<std::int32_t>(mModes.size());
}

DisplayOverlordModePtr DisplayOverlordDevice::Mode(std::int32_t index)
{
    // An out-of-range index, including any index when the list is empty, gives nullptr; handing
    // out a clone keeps callers from altering the cached list.
    if (index >= 0 && index < ModeCount())
        return mModes[std::size_t(index)]->Clone();
    return nullptr;
}

// --- the active displays --------------------------------------------------------------------------

namespace DisplayOverlord {

DisplayOverlordDevicePtr Device(std::int32_t index)
{
    // At most 16 displays are read; an index of 16 or more gives nullptr even when more are
    // active.
    std::array<ds::DisplayId, 16> ids{};
    std::uint32_t count = 0;
    const ds::Status status = lookup<sig::CGGetActiveDisplayList>(
        "CGGetActiveDisplayList", kApplicationServices)(std::uint32_t(ids.size()), ids.data(), &count);
    if (status != ds::kSuccess || index < 0 || std::uint32_t(index) >= count ||
        std::size_t(index) >= ids.size())
        return nullptr;
    if (ids[std::size_t(index)] == 0)
        return nullptr;
    // Each call makes a new device with its own empty mode list.
    return std::make_shared<DisplayOverlordDevice>(ids[std::size_t(index)]);
}

std::int32_t DeviceCount()
{
    std::uint32_t count = 0;
    const ds::Status status = lookup<sig::CGGetActiveDisplayList>("CGGetActiveDisplayList",
                                                                  kApplicationServices)(0, nullptr, &count);
    if (status != ds::kSuccess)
        return -1;
    // A count too large for int32 is reported as -1, like an error.
    return count > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ? -1 : std::int32_t(count);
}

} // namespace DisplayOverlord
