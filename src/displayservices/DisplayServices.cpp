/*
 * Fakes a display-services layer: a table of reference-counted-style objects keyed by Ref
 * (numbers, strings, arrays, dictionaries, booleans, window groups, events), a list of displays
 * with mode arrays and gamma tables, and member functions named and typed like the platform calls
 * that read and change that state. Modes are built with number/string/mode before addDisplay takes
 * their refs, and later calls look modes up by ref identity. A registry ties each call's name,
 * library and signature to a binder that wraps the member in a std::function, which first offers
 * the call to intercept. One process-wide slot holds the Displays that lookups bind to; it is
 * filled from realDisplays() on first use unless install() put one there.
 */
#include "displayservices/DisplayServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

namespace ds {

namespace {

// Type ids that CFGetTypeID reports per object kind; WindowGroup and Event objects both fall to
// kTypeOther.
constexpr std::uint32_t kTypeString = 7, kTypeDictionary = 18, kTypeArray = 19, kTypeBoolean = 21,
                        kTypeNumber = 22, kTypeOther = 1;

// Window levels by key, as the window server defines them.
constexpr std::int32_t kMaximumWindowLevel = std::numeric_limits<std::int32_t>::max() - 16;
// One above the int32 minimum so that the base level, the true minimum, still sorts below it.
constexpr std::int32_t kMinimumWindowLevel = std::numeric_limits<std::int32_t>::min() + 1;
// Indexed by the key given to CGWindowLevelForKey, so the entry order is the key order; keys
// outside 0..20 get level 0 there.
constexpr std::array<std::int32_t, 21> kLevelForKey = {
    std::numeric_limits<std::int32_t>::min(), // base
    kMinimumWindowLevel,                      // minimum
    kMinimumWindowLevel + 20,                 // desktop
    -20,                                      // backstop menu
    0,                                        // normal
    3,                                        // floating
    3,                                        // torn-off menu
    20,                                       // dock
    24,                                       // main menu
    25,                                       // status
    8,                                        // modal panel
    101,                                      // pop-up menu
    500,                                      // dragging
    1000,                                     // screen saver
    kMaximumWindowLevel,                      // maximum
    102,                                      // overlay
    200,                                      // help
    19,                                       // utility
    kMinimumWindowLevel + 40,                 // desktop icon
    kMaximumWindowLevel - 1,                  // cursor
    1500,                                     // assistive technology
};

// Desktop levels of the window classes 1..20 before anything raises them.
constexpr std::array<std::int32_t, 21> kClassLevel = {0, 8, 8, 8,   8, 3, 0, 0, 3, 0, 200,
                                                      0, 0, 0, 102, 8, 0, 0, 0, 0, 0};

} // namespace

// Seeds the object table with the two boolean objects and one window group per class 1..20, each
// group starting at its class's entry in kClassLevel (class 10 starts at 200, class 5 at 3). Slot
// 0 of groups_ is never read, since GetWindowGroupOfClass and groupLevel reject class 0.
Displays::Displays()
{
    // Emplaced under the fixed refs kTrue and kFalse rather than through add(), so both exist
    // before anything else is made.
    objects_.emplace(kTrue, Boolean{true});
    objects_.emplace(kFalse, Boolean{false});
    // Each class gets its own group object, so raising one class's level leaves the others as they
    // were.
    for (std::uint32_t c = 1; c <= 20; ++c)
        groups_[c] = add(WindowGroup{kClassLevel[c]});
}

Displays::~Displays() = default;

// Refs come from one counter that only grows, shared with NewEventHandlerUPP and
// InstallEventHandler, so none of these three hands out a ref another one already gave.
Ref Displays::add(Object o)
{
    const Ref r = next_++;
    objects_.emplace(r, std::move(o));
    return r;
}

// Null both for an unknown ref and for a ref holding another kind of object; callers cannot tell
// the two apart.
template <class T> const T* Displays::peek(Ref r) const
{
    auto it = objects_.find(r);
    return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
}

// The const_cast is sound because objects_ holds its values non-const and this overload runs on a
// non-const Displays.
template <class T> T* Displays::get(Ref r)
{
    return const_cast<T*>(peek<T>(r));
}

// Each call makes a fresh object, so two equal numbers or strings get different refs.
Ref Displays::number(std::int64_t value)
{
    return add(Number{value});
}
Ref Displays::number(double value)
{
    return add(Number{value});
}
Ref Displays::string(const std::string& text)
{
    return add(String{text});
}
Ref Displays::array(const std::vector<Ref>& elements)
{
    return add(Array{elements});
}

// A key given twice keeps the later value, since each entry is assigned over the earlier one.
Ref Displays::dictionary(const std::vector<std::pair<std::string, Ref>>& entries)
{
    Dictionary d;
    for (const auto& [key, value] : entries)
        d.entries[key] = value;
    return add(std::move(d));
}

// Only the fields set in the request become keys; a mode without Width, Height or BitsPerPixel
// reads as missing there, and bestMode skips it.
Ref Displays::mode(const ModeRequest& request)
{
    std::vector<std::pair<std::string, Ref>> entries;
    if (request.depth)
        entries.emplace_back("BitsPerPixel", number(*request.depth));
    if (request.width)
        entries.emplace_back("Width", number(*request.width));
    if (request.height)
        entries.emplace_back("Height", number(*request.height));
    if (request.refresh)
        entries.emplace_back("RefreshRate", number(*request.refresh));
    if (request.stretched)
        entries.emplace_back("kCGDisplayModeIsStretched", boolean(*request.stretched));
    if (request.safe)
        entries.emplace_back("kCGDisplayModeIsSafeForHardware", boolean(*request.safe));
    return dictionary(entries);
}

// Every field is filled, so the dictionary gets all six keys.
Ref Displays::mode(std::int32_t width, std::int32_t height, std::int32_t depth, double refresh,
                   bool stretched, bool safe)
{
    return mode(ModeRequest{width, height, depth, refresh, stretched, safe});
}

// Gives the display the next id, wraps the mode refs in a new array, and fills each gamma channel
// with a linear ramp of gammaSamples values: 3 samples give 0, 0.5, 1; one sample gives just 1.0;
// zero leaves the tables empty.
DisplayId Displays::addDisplay(const std::vector<Ref>& modes, int current, float x, float y,
                               std::uint32_t gammaSamples)
{
    Display d;
    // Ids run up from one fixed base by position: the first display gets the base, the second base
    // + 1.
    d.id = 0x5A000001u + static_cast<DisplayId>(displays_.size());
    d.x = x;
    d.y = y;
    d.modeArray = array(modes);
    // A current index outside the list leaves no current mode, so CGDisplayCurrentMode answers 0
    // and CGDisplayBounds reports zero size.
    d.currentMode = current >= 0 && current < int(modes.size()) ? modes[std::size_t(current)] : 0;
    // The device object is a number holding the display id; DMGetGDeviceByDisplayID hands out this
    // ref.
    d.device = add(Number{std::int64_t(d.id)});
    for (std::uint32_t i = 0; i < gammaSamples; ++i) {
        const float v = gammaSamples > 1 ? float(i) / float(gammaSamples - 1) : 1.0f;
        d.red.push_back(v);
        d.green.push_back(v);
        d.blue.push_back(v);
    }
    displays_.push_back(std::move(d));
    // Pointers from display() point into this vector, so a later addDisplay that grows it can move
    // the displays they point to.
    return displays_.back().id;
}

// Id 0 never matches, so 0 works as the answer for no display throughout.
Displays::Display* Displays::display(DisplayId id)
{
    for (auto& d : displays_)
        if (d.id == id && id != 0)
            return &d;
    return nullptr;
}

std::int32_t Displays::groupLevel(std::uint32_t windowClass) const
{
    // Outside 1..20 the level is 0, as there is no group to read.
    if (windowClass < 1 || windowClass > 20)
        return 0;
    // Relies on every group ref still naming a WindowGroup; CFRelease and disposeEvent erase only
    // strings and events, so nothing here removes them.
    auto it = objects_.find(groups_[windowClass]);
    return std::get<WindowGroup>(it->second).level;
}

// Counts String objects still in the table, which shows strings from CFStringCreateWithCString
// that were never passed to CFRelease.
std::size_t Displays::liveStrings() const
{
    return std::size_t(std::count_if(objects_.begin(), objects_.end(),
                                     [](const auto& o) { return std::holds_alternative<String>(o.second); }));
}

// Null when the ref is no dictionary, when the key is absent, or when its value is another kind of
// object.
template <class T> const T* Displays::valueIn(Ref dictionary, const std::string& key) const
{
    const Dictionary* d = peek<Dictionary>(dictionary);
    if (!d)
        return nullptr;
    auto e = d->entries.find(key);
    return e == d->entries.end() ? nullptr : peek<T>(e->second);
}

// Either stored form is turned into an integer; a double is truncated toward zero, so 59.94 reads
// as 59.
std::optional<std::int64_t> Displays::longValue(Ref mode, const std::string& key) const
{
    const Number* n = valueIn<Number>(mode, key);
    if (!n)
        return std::nullopt;
    return std::visit([](auto v) { return static_cast<std::int64_t>(v); }, n->value);
}

std::optional<double> Displays::doubleValue(Ref mode, const std::string& key) const
{
    const Number* n = valueIn<Number>(mode, key);
    if (!n)
        return std::nullopt;
    return std::visit([](auto v) { return static_cast<double>(v); }, n->value);
}

// A missing key or a non-boolean value reads as false.
bool Displays::boolValue(Ref mode, const std::string& key) const
{
    const Boolean* b = valueIn<Boolean>(mode, key);
    return b && b->value;
}

std::int64_t Displays::modeLong(Ref mode, const std::string& key) const
{
    return longValue(mode, key).value_or(0);
}

// --- displays ---------------------------------------------------------------

Status Displays::CGGetActiveDisplayList(std::uint32_t maxDisplays, DisplayId* ids, std::uint32_t* count)
{
    // With ids null only the count is given; otherwise at most maxDisplays ids are written and
    // count says how many: three displays and maxDisplays 2 write the first two and set count to
    // 2.
    if (!count)
        return kCGErrorIllegalArgument;
    const auto n = static_cast<std::uint32_t>(displays_.size());
    if (!ids) {
        *count = n;
        return kSuccess;
    }
    const std::uint32_t written = std::min(maxDisplays, n);
    for (std::uint32_t i = 0; i < written; ++i)
        ids[i] = displays_[i].id;
    *count = written;
    return kSuccess;
}

// An unknown id gives 0, not an error status.
Ref Displays::CGDisplayCurrentMode(DisplayId id)
{
    const Display* d = display(id);
    return d ? d->currentMode : 0;
}

Ref Displays::CGDisplayAvailableModes(DisplayId id)
{
    const Display* d = display(id);
    return d ? d->modeArray : 0;
}

// The origin is the stored position and the size comes from the current mode's Width and Height,
// each 0 when the mode lacks it.
CGRect Displays::CGDisplayBounds(DisplayId id)
{
    const Display* d = display(id);
    if (!d)
        return CGRect{0, 0, 0, 0};
    return CGRect{d->x, d->y, float(longValue(d->currentMode, "Width").value_or(0)),
                  float(longValue(d->currentMode, "Height").value_or(0))};
}

// With failToMain an unknown id falls back to the first display; with none found the out value is
// set to 0 and paramErr returned.
Status Displays::DMGetGDeviceByDisplayID(DisplayId id, Ref* device, bool failToMain)
{
    if (!device)
        return kParamErr;
    const Display* d = display(id);
    if (!d && failToMain && !displays_.empty())
        d = &displays_.front();
    *device = d ? d->device : 0;
    return d ? kSuccess : kParamErr;
}

// A plain flag plus the captureChanged hook; no count is kept, so one release undoes any number of
// captures.
Status Displays::CGCaptureAllDisplays()
{
    captured_ = true;
    captureChanged(true);
    return kSuccess;
}

Status Displays::CGReleaseAllDisplays()
{
    captured_ = false;
    captureChanged(false);
    return kSuccess;
}

// The closest mode: the exact size first, then the nearest size, the depth,
// the refresh rate.
Ref Displays::bestMode(DisplayId id, std::int32_t depth, std::int32_t width, std::int32_t height,
                       double refresh, const std::string* property, std::int32_t* exactMatch)
{
    const Display* d = display(id);
    const Array* modes = d ? get<Array>(d->modeArray) : nullptr;
    if (!modes)
        return 0;
    Ref best = 0;
    // std::array compares element by element, so the costs rank as: exact size, then summed width
    // and height distance, then depth mismatch, then refresh gap. For 800x600, depth 32, at 60: a
    // mode 800x600x16@60 costs {0,0,1,0} and beats 1024x768x32@60 at {1,392,0,0}, as the first
    // element decides.
    std::array<double, 4> bestCost{};
    for (Ref m : modes->elements) {
        const auto w = longValue(m, "Width"), h = longValue(m, "Height"), b = longValue(m, "BitsPerPixel");
        // Modes without a positive width, height and depth cannot be ranked and are skipped.
        if (!w || !h || !b || *w <= 0 || *h <= 0 || *b <= 0)
            continue;
        // With a property, only modes where that key holds a true boolean take part.
        if (property && !boolValue(m, *property))
            continue;
        // A mode without a refresh rate is treated as 0.
        const double r = doubleValue(m, "RefreshRate").value_or(0.0);
        const std::array<double, 4> cost = {(*w == width && *h == height) ? 0.0 : 1.0,
                                            double(std::llabs(*w - width) + std::llabs(*h - height)),
                                            *b == depth ? 0.0 : 1.0, std::fabs(r - refresh)};
        // The strict comparison keeps the earlier of two equally good modes.
        if (!best || cost < bestCost) {
            best = m;
            bestCost = cost;
        }
    }
    // Exact means the same size and depth and a refresh within half a unit, so 59.94 asked as 60
    // still counts; the closest mode is returned even when this is false, and 0 only when no mode
    // was usable.
    if (exactMatch)
        *exactMatch = best && bestCost[0] == 0 && bestCost[2] == 0 && bestCost[3] < 0.5;
    return best;
}

Ref Displays::CGDisplayBestModeForParametersAndRefreshRateWithProperty(DisplayId id, std::int32_t depth,
                                                                       std::int32_t width,
                                                                       std::int32_t height, double refresh,
                                                                       Ref property, std::int32_t* exactMatch)
{
    // The property must be a String ref; otherwise the answer is 0 and exactMatch is left
    // untouched.
    const String* name = get<String>(property);
    if (!name)
        return 0;
    return bestMode(id, depth, width, height, refresh, &name->text, exactMatch);
}

Ref Displays::CGDisplayBestModeForParametersAndRefreshRate(DisplayId id, std::int32_t depth,
                                                           std::int32_t width, std::int32_t height,
                                                           double refresh, std::int32_t* exactMatch)
{
    return bestMode(id, depth, width, height, refresh, nullptr, exactMatch);
}

// The mode must be one of this display's array elements by ref, so a dictionary with the same
// contents but another ref is refused; on success the modeSwitched hook runs.
Status Displays::CGDisplaySwitchToMode(DisplayId id, Ref mode)
{
    Display* d = display(id);
    const Array* modes = d ? get<Array>(d->modeArray) : nullptr;
    if (!modes || mode == 0 ||
        std::find(modes->elements.begin(), modes->elements.end(), mode) == modes->elements.end())
        return kCGErrorIllegalArgument;
    d->currentMode = mode;
    modeSwitched(*d);
    return kSuccess;
}

// A display's gammaReadStatus, when not success, is returned in place of the table; otherwise
// min(capacity, table size) samples per channel are copied and sampleCount, if given, says how
// many.
Status Displays::CGGetDisplayTransferByTable(DisplayId id, std::uint32_t capacity, float* red, float* green,
                                             float* blue, std::uint32_t* sampleCount)
{
    const Display* d = display(id);
    if (!d || !red || !green || !blue)
        return kCGErrorIllegalArgument;
    if (d->gammaReadStatus != kSuccess)
        return d->gammaReadStatus;
    const auto n = std::min<std::uint32_t>(capacity, std::uint32_t(d->red.size()));
    std::copy_n(d->red.begin(), n, red);
    std::copy_n(d->green.begin(), n, green);
    std::copy_n(d->blue.begin(), n, blue);
    if (sampleCount)
        *sampleCount = n;
    return kSuccess;
}

// The tables take tableSize values each, which may differ from the earlier size; gammaWrites
// counts only writes that got this far.
Status Displays::CGSetDisplayTransferByTable(DisplayId id, std::uint32_t tableSize, const float* red,
                                             const float* green, const float* blue)
{
    Display* d = display(id);
    if (!d || tableSize == 0 || !red || !green || !blue)
        return kCGErrorIllegalArgument;
    d->red.assign(red, red + tableSize);
    d->green.assign(green, green + tableSize);
    d->blue.assign(blue, blue + tableSize);
    ++d->gammaWrites;
    return kSuccess;
}

// --- menu bar and window groups --------------------------------------------

void Displays::HideMenuBar()
{
    // Only the flag changes.
    menuBarVisible_ = false;
}
void Displays::ShowMenuBar()
{
    menuBarVisible_ = true;
}

// Classes outside 1..20 give 0, which GetWindowGroupLevel then rejects as no group.
Ref Displays::GetWindowGroupOfClass(std::uint32_t windowClass)
{
    return windowClass >= 1 && windowClass <= 20 ? groups_[windowClass] : 0;
}

// Fails with paramErr when the ref is no window group or the out pointer is null.
Status Displays::GetWindowGroupLevel(Ref group, std::int32_t* level)
{
    const WindowGroup* g = get<WindowGroup>(group);
    if (!g || !level)
        return kParamErr;
    *level = g->level;
    return kSuccess;
}

// Any level is stored as given, with no clamping to the key levels.
Status Displays::SetWindowGroupLevel(Ref group, std::int32_t level)
{
    WindowGroup* g = get<WindowGroup>(group);
    if (!g)
        return kParamErr;
    g->level = level;
    return kSuccess;
}

std::int32_t Displays::CGWindowLevelForKey(std::int32_t key)
{
    return key >= 0 && key < std::int32_t(kLevelForKey.size()) ? kLevelForKey[std::size_t(key)] : 0;
}

// --- CoreFoundation -----------------------------------------------------------

std::int32_t Displays::CFArrayGetCount(Ref array)
{
    // A ref that is no array answers 0, the same as an empty array.
    const Array* a = get<Array>(array);
    return a ? std::int32_t(a->elements.size()) : 0;
}

// A bad ref or an index outside the array gives 0.
Ref Displays::CFArrayGetValueAtIndex(Ref array, std::int32_t index)
{
    const Array* a = get<Array>(array);
    if (!a || index < 0 || index >= std::int32_t(a->elements.size()))
        return 0;
    return a->elements[std::size_t(index)];
}

// The key must be a String object and is matched by its text, so two string refs with the same
// text find the same entry.
Ref Displays::CFDictionaryGetValue(Ref dictionary, Ref key)
{
    const Dictionary* d = get<Dictionary>(dictionary);
    const String* k = get<String>(key);
    if (!d || !k)
        return 0;
    auto it = d->entries.find(k->text);
    return it == d->entries.end() ? 0 : it->second;
}

// Handles only the long and double types; any other type returns false and leaves the out value
// untouched.
bool Displays::CFNumberGetValue(Ref number, std::int32_t type, void* value)
{
    const Number* n = get<Number>(number);
    if (!n || !value)
        return false;
    // The int32 is written in any case and the result says whether it equals the stored value:
    // 5000000000 or 2.5 both give false.
    if (type == kCFNumberLongType) {
        std::int32_t out = 0;
        bool exact = false;
        if (auto* i = std::get_if<std::int64_t>(&n->value)) {
            out = static_cast<std::int32_t>(*i);
            exact = *i == out;
        } else {
            const double d = std::get<double>(n->value);
            // A double outside int32 range leaves the output at 0, and since such a value is never
            // 0 the result is false.
            if (d >= double(std::numeric_limits<std::int32_t>::min()) &&
                d <= double(std::numeric_limits<std::int32_t>::max()))
                out = static_cast<std::int32_t>(d);
            exact = d == double(out);
        }
        std::memcpy(value, &out, sizeof out);
        return exact;
    }
    // Every number converts to double, so this type always reports success.
    if (type == kCFNumberDoubleType) {
        double out = 0;
        if (auto* i = std::get_if<std::int64_t>(&n->value))
            out = double(*i);
        else
            out = std::get<double>(n->value);
        std::memcpy(value, &out, sizeof out);
        return true;
    }
    return false;
}

bool Displays::CFBooleanGetValue(Ref boolean)
{
    if (const Boolean* b = get<Boolean>(boolean))
        return b->value;
    // Undefined for anything else on the real system; answering true makes
    // a caller that skipped the type check show.
    return boolean != 0;
}

// An unknown ref gives 0.
std::uint32_t Displays::CFGetTypeID(Ref object)
{
    auto it = objects_.find(object);
    if (it == objects_.end())
        return 0;
    return std::visit(
        [](const auto& o) -> std::uint32_t {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, Dictionary>)
                return kTypeDictionary;
            else if constexpr (std::is_same_v<T, Number>)
                return kTypeNumber;
            else if constexpr (std::is_same_v<T, Boolean>)
                return kTypeBoolean;
            else if constexpr (std::is_same_v<T, String>)
                return kTypeString;
            else if constexpr (std::is_same_v<T, Array>)
                return kTypeArray;
            else
                return kTypeOther;
        },
        it->second);
}

// Equal to what CFGetTypeID reports for a Boolean object, so the two can be compared.
std::uint32_t Displays::CFBooleanGetTypeID()
{
    return kTypeBoolean;
}

// Allocator and encoding are ignored; a null text gives 0.
Ref Displays::CFStringCreateWithCString(Ref, const char* text, std::uint32_t)
{
    return text ? add(String{text}) : 0;
}

// Releasing an unknown ref, or one already gone, does nothing.
void Displays::CFRelease(Ref object)
{
    // Strings are made for one lookup and released after it; everything else
    // here belongs to the system.
    if (get<String>(object))
        objects_.erase(object);
}

// --- Carbon events --------------------------------------------------------------

Ref Displays::GetApplicationEventTarget()
{
    // A fixed ref; InstallEventHandler accepts no other target.
    return kAppTarget;
}

// UPPs live in upps_, not in the object table, so CFGetTypeID on one gives 0; a null proc gives 0.
Ref Displays::NewEventHandlerUPP(EventHandlerProc proc)
{
    if (!proc)
        return 0;
    const Ref r = next_++;
    upps_.emplace(r, Upp{proc});
    return r;
}

// The UPP must be live when installing; the event types are copied and the user data argument is
// ignored. New handlers go to the back, and dispatchCommand walks from the back, so the latest
// install runs first.
Status Displays::InstallEventHandler(Ref target, Ref handlerUPP, std::uint32_t typeCount,
                                     const EventTypeSpec* types, Ref, Ref* outHandler)
{
    if (target != kAppTarget || !upps_.count(handlerUPP) || typeCount == 0 || !types)
        return kParamErr;
    const Ref r = next_++;
    handlers_.emplace_back(r, Handler{handlerUPP, std::vector<EventTypeSpec>(types, types + typeCount)});
    if (outHandler)
        *outHandler = r;
    return kSuccess;
}

// Handlers are found by the ref InstallEventHandler gave out; an unknown ref gives paramErr.
Status Displays::RemoveEventHandler(Ref handler)
{
    auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [&](const auto& h) { return h.first == handler; });
    if (it == handlers_.end())
        return kParamErr;
    handlers_.erase(it);
    return kSuccess;
}

// A handler may stay installed after its UPP is disposed; dispatchCommand then skips it.
void Displays::DisposeEventHandlerUPP(Ref handlerUPP)
{
    upps_.erase(handlerUPP);
}

std::uint32_t Displays::GetEventClass(Ref event)
{
    const Event* e = get<Event>(event);
    return e ? e->eventClass : 0;
}

// Only the direct-object parameter as an HICommand is offered; an event without a command reports
// the parameter as not found, and a null or too small buffer gives paramErr.
Status Displays::GetEventParameter(Ref event, FourCC name, FourCC type, FourCC* actualType,
                                   std::uint32_t size, std::uint32_t* actualSize, void* data)
{
    const Event* e = get<Event>(event);
    if (!e || !e->command || name != kEventParamDirectObject || type != kTypeHICommand)
        return kEventParameterNotFound;
    if (!data || size < sizeof(HICommand))
        return kParamErr;
    std::memcpy(data, &*e->command, sizeof(HICommand));
    if (actualType)
        *actualType = kTypeHICommand;
    if (actualSize)
        *actualSize = sizeof(HICommand);
    return kSuccess;
}

Ref Displays::makeEvent(FourCC eventClass, std::uint32_t kind, std::optional<HICommand> command)
{
    return add(Event{eventClass, kind, command});
}

// Refs that are not events are left alone.
void Displays::disposeEvent(Ref event)
{
    if (get<Event>(event))
        objects_.erase(event);
}

// Builds a command event and offers it to the handlers that asked for command-process events,
// newest first. The first one returning anything other than kEventNotHandled ends the walk with
// its status; if none does, defaultCommand runs and kEventNotHandled is returned. The event is
// disposed on both paths.
Status Displays::dispatchCommand(FourCC commandId)
{
    const Ref event = makeEvent(kEventClassCommand, kEventCommandProcess, HICommand{0, commandId, 0, 0});
    // A handler may remove itself while it runs: walk a copy.
    const auto handlers = handlers_;
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        const auto& types = it->second.types;
        const bool wants = std::any_of(types.begin(), types.end(), [](const EventTypeSpec& t) {
            return t.eventClass == kEventClassCommand && t.eventKind == kEventCommandProcess;
        });
        auto upp = upps_.find(it->second.upp);
        if (!wants || upp == upps_.end())
            continue;
        // The handler gets 0 for its call ref and user data.
        const Status s = upp->second.proc(0, event, 0);
        if (s != kEventNotHandled) {
            disposeEvent(event);
            return s;
        }
    }
    disposeEvent(event);
    defaultCommand(commandId);
    return kEventNotHandled;
}

// --- the registry -------------------------------------------------------------

// The functions each library offers. CoreFoundation's readers are reached
// through Carbon, as the display module looks them up there.
#define DS_APPLICATION_SERVICES(X)                                                                           \
    X(CGGetActiveDisplayList)                                                                                \
    X(CGDisplayCurrentMode)                                                                                  \
    X(CGDisplayAvailableModes)                                                                               \
    X(CGDisplayBounds)                                                                                       \
    X(DMGetGDeviceByDisplayID)                                                                               \
    X(CGCaptureAllDisplays)                                                                                  \
    X(CGReleaseAllDisplays)                                                                                  \
    X(CGDisplayBestModeForParametersAndRefreshRateWithProperty)                                              \
    X(CGDisplayBestModeForParametersAndRefreshRate)                                                          \
    X(CGDisplaySwitchToMode)                                                                                 \
    X(CGGetDisplayTransferByTable)                                                                           \
    X(CGSetDisplayTransferByTable)

// CGWindowLevelForKey and the CoreFoundation readers are found under Carbon's name, not their own.
#define DS_CARBON(X)                                                                                         \
    X(HideMenuBar)                                                                                           \
    X(ShowMenuBar)                                                                                           \
    X(GetWindowGroupOfClass)                                                                                 \
    X(GetWindowGroupLevel)                                                                                   \
    X(SetWindowGroupLevel)                                                                                   \
    X(CGWindowLevelForKey)                                                                                   \
    X(CFArrayGetCount)                                                                                       \
    X(CFArrayGetValueAtIndex)                                                                                \
    X(CFDictionaryGetValue)                                                                                  \
    X(CFNumberGetValue)                                                                                      \
    X(CFBooleanGetValue)                                                                                     \
    X(CFGetTypeID)                                                                                           \
    X(CFBooleanGetTypeID)

// These carry an empty library: find reaches them only when asked for linked functions, and never
// checks them against isMissing.
#define DS_LINKED(X)                                                                                         \
    X(CFStringCreateWithCString)                                                                             \
    X(CFRelease)                                                                                             \
    X(GetApplicationEventTarget)                                                                             \
    X(NewEventHandlerUPP)                                                                                    \
    X(InstallEventHandler)                                                                                   \
    X(RemoveEventHandler)                                                                                    \
    X(DisposeEventHandlerUPP)                                                                                \
    X(GetEventClass)                                                                                         \
    X(GetEventParameter)

namespace {

// Text for intercept's argument list. bool comes before the number cases so true prints as true,
// not 1; strings are quoted; other pointers print only as ptr or null, so addresses never enter
// the text; %.17g prints doubles so they read back exactly, 0.1 as 0.10000000000000001.
template <class T> std::string formatArg(const T& v)
{
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "true" : "false";
    } else if constexpr (std::is_same_v<T, const char*>) {
        if (!v)
            return "null";
        // Appended one piece at a time: "\"" + std::string(v) draws a false
        // -Wrestrict from GCC's optimiser.
        std::string quoted(1, '"');
        quoted.append(v).push_back('"');
        return quoted;
    } else if constexpr (std::is_pointer_v<T>) {
        return v ? "ptr" : "null";
    } else if constexpr (std::is_floating_point_v<T>) {
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", double(v));
        return buffer;
    } else {
        return std::to_string(v);
    }
}

// Joins the pieces with commas and none before the first; no piece is empty, so the empty check
// marks only the start: (1, true, a null pointer) gives 1,true,null.
template <class... A> std::string formatArgs(const A&... a)
{
    std::string out;
    ((out += (out.empty() ? "" : ","), out += formatArg(a)), ...);
    return out;
}

// Only declared: the one specialisation takes member functions of Displays, so naming anything
// else fails to compile.
template <class M> struct Member;

template <class R, class... A> struct Member<R (Displays::*)(A...)> {
    using Sig = R(A...);

    // The std::function holds the shared_ptr, keeping that Displays alive after install swaps it
    // out. Arguments are formatted through a callable, so the text is built only when intercept
    // calls it. When intercept gives a value, void calls return and arithmetic results take that
    // value; record results such as CGRect fall through to the real member.
    template <R (Displays::*F)(A...)> static std::any bind(std::shared_ptr<Displays> d, const char* name)
    {
        return std::function<Sig>([d = std::move(d), name](A... a) -> R {
            if (auto v = d->intercept(name, [&] { return formatArgs(a...); })) {
                if constexpr (std::is_void_v<R>)
                    return;
                else if constexpr (std::is_arithmetic_v<R>)
                    return static_cast<R>(*v);
                // records cannot be scripted: the call goes through
            }
            return ((*d).*F)(a...);
        });
    }
};

// One registered call: name, library (empty for linked calls), the type of its sig:: signature,
// and the binder for its member.
struct Entry {
    const char* name;
    const char* library;
    std::type_index signature;
    std::any (*bind)(std::shared_ptr<Displays>, const char*);
};

// Makes each member's signature match its sig:: declaration, so the std::function in the std::any
// is the type that find's signature check promises; a mismatch stops the build.
#define DS_CHECK(fn)                                                                                         \
    static_assert(std::is_same_v<Member<decltype(&Displays::fn)>::Sig, sig::fn>, #fn " signature");
DS_APPLICATION_SERVICES(DS_CHECK)
DS_CARBON(DS_CHECK)
DS_LINKED(DS_CHECK)
#undef DS_CHECK

#define DS_ENTRY_IN(library, fn)                                                                             \
    Entry{#fn, library, typeid(sig::fn), &Member<decltype(&Displays::fn)>::template bind<&Displays::fn>},
#define DS_AS(fn) DS_ENTRY_IN(kApplicationServices, fn)
#define DS_CB(fn) DS_ENTRY_IN(kCarbon, fn)
#define DS_LN(fn) DS_ENTRY_IN("", fn)

const std::vector<Entry>& registry()
{
    // Built once on first use, in macro order; find takes the first entry whose name and library
    // match.
    static const std::vector<Entry> entries = {DS_APPLICATION_SERVICES(DS_AS) DS_CARBON(DS_CB)
                                                   DS_LINKED(DS_LN)};
    return entries;
}

#undef DS_AS
#undef DS_CB
#undef DS_LN
#undef DS_ENTRY_IN

// The one slot that current() and install() share.
std::shared_ptr<Displays>& slot()
{
    static std::shared_ptr<Displays> displays;
    return displays;
}

} // namespace

// An empty slot is filled from realDisplays() on first use, and that instance stays until install
// replaces it.
std::shared_ptr<Displays> current()
{
    auto& s = slot();
    if (!s)
        s = realDisplays();
    return s;
}

// Returns the previous instance; installing null makes the next current() call fetch
// realDisplays() again.
std::shared_ptr<Displays> install(std::shared_ptr<Displays> displays)
{
    auto previous = std::move(slot());
    slot() = std::move(displays);
    return previous;
}

namespace detail {

// Linked lookups ignore the library and match only entries with an empty one; others need the
// exact library. A matching name with another signature throws logic_error; a library function the
// current Displays reports missing ends the search and throws not-found. The result is bound to
// the Displays current now, so a later install leaves it pointing at the old one.
std::any find(std::string_view name, std::string_view library, std::type_index signature, bool linked)
{
    for (const Entry& e : registry()) {
        if (name != e.name || (linked ? *e.library != '\0' : library != e.library))
            continue;
        if (e.signature != signature)
            throw std::logic_error("display services: " + std::string(name) +
                                   " called with another signature");
        auto displays = current();
        if (!linked && displays->isMissing(name))
            break;
        return e.bind(std::move(displays), e.name);
    }
    throw plat::FunctionNotFoundException(std::string(name), linked ? "(linked)" : std::string(library));
}

} // namespace detail

// Registry order, with an empty library for linked calls.
std::vector<std::pair<std::string, std::string>> registeredFunctions()
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const Entry& e : registry())
        out.emplace_back(e.name, e.library);
    return out;
}

} // namespace ds
