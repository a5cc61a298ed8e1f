#pragma once
// Stand-in for the operating system's display services: displays and their
// modes, capture, gamma transfer tables, the menu bar, window-group levels and
// the application's command events, with the small part of CoreFoundation the
// display module reads its mode dictionaries with.
//
// The display module never calls this class directly. It looks every function
// up by name in a named library at each use (ds::lookup), exactly as it would
// on the real system; the registry of names is closed, and a name it lacks
// raises plat::FunctionNotFoundException. The Carbon event functions are
// linked directly (ds::linked) and cannot go missing.
//
// Widths are fixed, never the platform's own: every reference, id, count and
// status is an explicit 32-bit value, and each record has an exact byte size
// (checked below), because callers pass records by address together with
// their size (a command record is read as 14 bytes).
#include "platform/Exceptions.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace ds {

using Ref = std::uint32_t;       // an OS object reference; 0 = none
using DisplayId = std::uint32_t; // 0 = no display
using Status = std::int32_t;     // 0 = success
using FourCC = std::uint32_t;

// Four ASCII characters, the first in the high byte.
constexpr FourCC fourCC(const char (&code)[5])
{
    return (FourCC(std::uint8_t(code[0])) << 24) | (FourCC(std::uint8_t(code[1])) << 16) |
           (FourCC(std::uint8_t(code[2])) << 8) | FourCC(std::uint8_t(code[3]));
}

inline constexpr const char* kApplicationServices = "ApplicationServices.framework";
inline constexpr const char* kCarbon = "Carbon.framework";

inline constexpr Status kSuccess = 0;
inline constexpr Status kCGErrorFailure = 1000;
inline constexpr Status kCGErrorIllegalArgument = 1001;
inline constexpr Status kParamErr = -50;
inline constexpr Status kEventParameterNotFound = -9870;
inline constexpr Status kEventNotHandled = -9874;

inline constexpr std::int32_t kCFNumberLongType = 10;   // 32-bit integer
inline constexpr std::int32_t kCFNumberDoubleType = 13; // 64-bit float

inline constexpr FourCC kEventClassCommand = fourCC("cmds");
inline constexpr std::uint32_t kEventCommandProcess = 1;
inline constexpr FourCC kEventParamDirectObject = fourCC("----");
inline constexpr FourCC kTypeHICommand = fourCC("hcmd");
inline constexpr FourCC kHICommandQuit = fourCC("quit");
inline constexpr FourCC kHICommandHide = fourCC("hide");

struct CGRect {
    float x, y, width, height;
};
static_assert(sizeof(CGRect) == 16);

struct EventTypeSpec {
    std::uint32_t eventClass;
    std::uint32_t eventKind;
};
static_assert(sizeof(EventTypeSpec) == 8);

#pragma pack(push, 2)
struct HICommand {
    std::uint32_t attributes;
    std::uint32_t commandID;
    std::uint32_t menuRef;
    std::uint16_t menuItemIndex;
};
#pragma pack(pop)
static_assert(sizeof(HICommand) == 14);

using EventHandlerProc = Status (*)(Ref nextHandler, Ref event, Ref userData);

// The signatures of the functions, as the registry hands them out.
namespace sig {
using CGGetActiveDisplayList = Status(std::uint32_t maxDisplays, DisplayId* displays, std::uint32_t* count);
using CGDisplayCurrentMode = Ref(DisplayId);
using CGDisplayAvailableModes = Ref(DisplayId);
using CGDisplayBounds = CGRect(DisplayId);
using DMGetGDeviceByDisplayID = Status(DisplayId, Ref* device, bool failToMain);
using CGCaptureAllDisplays = Status();
using CGReleaseAllDisplays = Status();
using CGDisplayBestModeForParametersAndRefreshRateWithProperty = Ref(DisplayId, std::int32_t depth,
                                                                     std::int32_t width, std::int32_t height,
                                                                     double refresh, Ref property,
                                                                     std::int32_t* exactMatch);
using CGDisplayBestModeForParametersAndRefreshRate = Ref(DisplayId, std::int32_t depth, std::int32_t width,
                                                         std::int32_t height, double refresh,
                                                         std::int32_t* exactMatch);
using CGDisplaySwitchToMode = Status(DisplayId, Ref mode);
using CGGetDisplayTransferByTable = Status(DisplayId, std::uint32_t capacity, float* red, float* green,
                                           float* blue, std::uint32_t* sampleCount);
using CGSetDisplayTransferByTable = Status(DisplayId, std::uint32_t tableSize, const float* red,
                                           const float* green, const float* blue);
using HideMenuBar = void();
using ShowMenuBar = void();
using GetWindowGroupOfClass = Ref(std::uint32_t windowClass);
using GetWindowGroupLevel = Status(Ref group, std::int32_t* level);
using SetWindowGroupLevel = Status(Ref group, std::int32_t level);
using CGWindowLevelForKey = std::int32_t(std::int32_t key);
using CFArrayGetCount = std::int32_t(Ref array);
using CFArrayGetValueAtIndex = Ref(Ref array, std::int32_t index);
using CFDictionaryGetValue = Ref(Ref dictionary, Ref key);
// `value` must hold 4 bytes for the long type and 8 for the double type.
using CFNumberGetValue = bool(Ref number, std::int32_t type, void* value);
using CFBooleanGetValue = bool(Ref boolean);
using CFGetTypeID = std::uint32_t(Ref object);
using CFBooleanGetTypeID = std::uint32_t();
// Linked directly.
using CFStringCreateWithCString = Ref(Ref allocator, const char* text, std::uint32_t encoding);
using CFRelease = void(Ref object);
using GetApplicationEventTarget = Ref();
using NewEventHandlerUPP = Ref(EventHandlerProc proc);
using InstallEventHandler = Status(Ref target, Ref handlerUPP, std::uint32_t typeCount,
                                   const EventTypeSpec* types, Ref userData, Ref* outHandler);
using RemoveEventHandler = Status(Ref handler);
using DisposeEventHandlerUPP = void(Ref handlerUPP);
using GetEventClass = std::uint32_t(Ref event);
using GetEventParameter = Status(Ref event, FourCC name, FourCC type, FourCC* actualType, std::uint32_t size,
                                 std::uint32_t* actualSize, void* data);
} // namespace sig

inline constexpr std::uint32_t kCFStringEncodingUTF8 = 0x08000100;

// A mode as the services list it. Every key is optional so that tests can
// model odd dictionaries; the game's displays always fill all six.
struct ModeRequest {
    std::optional<std::int64_t> width, height, depth;
    std::optional<double> refresh;
    std::optional<bool> stretched, safe;
};

// The model behind the functions. One instance is in force at a time.
class Displays {
public:
    struct Display {
        DisplayId id = 0;
        float x = 0, y = 0;
        Ref currentMode = 0;
        Ref modeArray = 0; // CGDisplayAvailableModes; 0 = none
        Ref device = 0;    // graphics-device handle
        Status gammaReadStatus = 0;
        std::vector<float> red, green, blue; // current transfer tables; size = samples reported
        int gammaWrites = 0;
    };

    Displays();
    virtual ~Displays();
    Displays(const Displays&) = delete;
    Displays& operator=(const Displays&) = delete;

    // --- building the model --------------------------------------------
    Ref number(std::int64_t value);
    Ref number(double value);
    Ref boolean(bool value) const { return value ? kTrue : kFalse; }
    Ref string(const std::string& text);
    Ref dictionary(const std::vector<std::pair<std::string, Ref>>& entries);
    Ref array(const std::vector<Ref>& elements);
    Ref mode(const ModeRequest& request);
    Ref mode(std::int32_t width, std::int32_t height, std::int32_t depth, double refresh,
             bool stretched = false, bool safe = true);
    // Adds an active display with these modes; `current` indexes `modes`
    // (-1: the display reports no current mode). Gamma: an identity ramp of
    // `gammaSamples` entries per channel.
    DisplayId addDisplay(const std::vector<Ref>& modes, int current, float x = 0, float y = 0,
                         std::uint32_t gammaSamples = 256);
    Display* display(DisplayId id);
    const std::vector<Display>& allDisplays() const { return displays_; }
    std::vector<Display>& allDisplays() { return displays_; }

    // Reading the model back (tests and the platform side).
    bool captured() const { return captured_; }
    bool menuBarVisible() const { return menuBarVisible_; }
    std::int32_t groupLevel(std::uint32_t windowClass) const;
    std::size_t liveStrings() const;
    std::size_t installedHandlers() const { return handlers_.size(); }
    std::size_t liveHandlerUPPs() const { return upps_.size(); }
    // Mode dictionary values, for tests: 0 when the key is absent.
    std::int64_t modeLong(Ref mode, const std::string& key) const;

    // A command event as the application receives it: offered to the
    // installed handlers, newest first; when none handles it, the command
    // takes its normal course (defaultCommand). Returns the status of the
    // handler that took it, or kEventNotHandled.
    Status dispatchCommand(FourCC commandId);
    // An event of any class, for offering to a handler directly (tests).
    Ref makeEvent(FourCC eventClass, std::uint32_t kind, std::optional<HICommand> command);
    void disposeEvent(Ref event);

    // --- the functions ----------------------------------------------------
    Status CGGetActiveDisplayList(std::uint32_t maxDisplays, DisplayId* displays, std::uint32_t* count);
    Ref CGDisplayCurrentMode(DisplayId id);
    Ref CGDisplayAvailableModes(DisplayId id);
    CGRect CGDisplayBounds(DisplayId id);
    Status DMGetGDeviceByDisplayID(DisplayId id, Ref* device, bool failToMain);
    Status CGCaptureAllDisplays();
    Status CGReleaseAllDisplays();
    Ref CGDisplayBestModeForParametersAndRefreshRateWithProperty(DisplayId id, std::int32_t depth,
                                                                 std::int32_t width, std::int32_t height,
                                                                 double refresh, Ref property,
                                                                 std::int32_t* exactMatch);
    Ref CGDisplayBestModeForParametersAndRefreshRate(DisplayId id, std::int32_t depth, std::int32_t width,
                                                     std::int32_t height, double refresh,
                                                     std::int32_t* exactMatch);
    Status CGDisplaySwitchToMode(DisplayId id, Ref mode);
    Status CGGetDisplayTransferByTable(DisplayId id, std::uint32_t capacity, float* red, float* green,
                                       float* blue, std::uint32_t* sampleCount);
    Status CGSetDisplayTransferByTable(DisplayId id, std::uint32_t tableSize, const float* red,
                                       const float* green, const float* blue);
    void HideMenuBar();
    void ShowMenuBar();
    Ref GetWindowGroupOfClass(std::uint32_t windowClass);
    Status GetWindowGroupLevel(Ref group, std::int32_t* level);
    Status SetWindowGroupLevel(Ref group, std::int32_t level);
    std::int32_t CGWindowLevelForKey(std::int32_t key);
    std::int32_t CFArrayGetCount(Ref array);
    Ref CFArrayGetValueAtIndex(Ref array, std::int32_t index);
    Ref CFDictionaryGetValue(Ref dictionary, Ref key);
    bool CFNumberGetValue(Ref number, std::int32_t type, void* value);
    bool CFBooleanGetValue(Ref boolean);
    std::uint32_t CFGetTypeID(Ref object);
    std::uint32_t CFBooleanGetTypeID();
    Ref CFStringCreateWithCString(Ref allocator, const char* text, std::uint32_t encoding);
    void CFRelease(Ref object);
    Ref GetApplicationEventTarget();
    Ref NewEventHandlerUPP(EventHandlerProc proc);
    Status InstallEventHandler(Ref target, Ref handlerUPP, std::uint32_t typeCount,
                               const EventTypeSpec* types, Ref userData, Ref* outHandler);
    Status RemoveEventHandler(Ref handler);
    void DisposeEventHandlerUPP(Ref handlerUPP);
    std::uint32_t GetEventClass(Ref event);
    Status GetEventParameter(Ref event, FourCC name, FourCC type, FourCC* actualType, std::uint32_t size,
                             std::uint32_t* actualSize, void* data);

    // --- hooks of the registry (the scriptable instance overrides them) ---
    // Whether `name` is missing from its library at this lookup.
    virtual bool isMissing(std::string_view) { return false; }
    // Called before every call; a value replaces the call's result (the
    // model is then not called). `args` formats the arguments on demand.
    virtual std::optional<std::int64_t> intercept(const char* name, const std::function<std::string()>& args)
    {
        (void)name;
        (void)args;
        return std::nullopt;
    }

protected:
    // A display's mode changed, or the displays were captured or released.
    virtual void modeSwitched(const Display&) {}
    virtual void captureChanged(bool) {}
    // A command no handler took.
    virtual void defaultCommand(FourCC) {}

private:
    struct Dictionary {
        std::map<std::string, Ref> entries;
    };
    struct Number {
        std::variant<std::int64_t, double> value;
    };
    struct Boolean {
        bool value;
    };
    struct String {
        std::string text;
    };
    struct Array {
        std::vector<Ref> elements;
    };
    struct WindowGroup {
        std::int32_t level;
    };
    struct Event {
        FourCC eventClass;
        std::uint32_t kind;
        std::optional<HICommand> command;
    };
    struct Upp {
        EventHandlerProc proc;
    };
    struct Handler {
        Ref upp;
        std::vector<EventTypeSpec> types;
    };
    using Object = std::variant<Dictionary, Number, Boolean, String, Array, WindowGroup, Event, Upp>;

    Ref add(Object o);
    template <class T> const T* peek(Ref r) const;
    template <class T> T* get(Ref r);
    template <class T> const T* valueIn(Ref dictionary, const std::string& key) const;
    std::optional<std::int64_t> longValue(Ref mode, const std::string& key) const;
    std::optional<double> doubleValue(Ref mode, const std::string& key) const;
    bool boolValue(Ref mode, const std::string& key) const;
    Ref bestMode(DisplayId id, std::int32_t depth, std::int32_t width, std::int32_t height, double refresh,
                 const std::string* property, std::int32_t* exactMatch);

    static constexpr Ref kTrue = 1, kFalse = 2, kAppTarget = 3;
    std::map<Ref, Object> objects_;
    std::vector<std::pair<Ref, Handler>> handlers_; // installation order
    std::map<Ref, Upp> upps_;
    std::vector<Display> displays_;
    std::array<Ref, 21> groups_{}; // window classes 1..20
    Ref next_ = 100;
    bool captured_ = false;
    bool menuBarVisible_ = true;
};

// The instance in force; the first use without one installs the real
// displays of platform/ (realDisplays()).
std::shared_ptr<Displays> current();
// Replaces the instance in force; returns the previous one.
std::shared_ptr<Displays> install(std::shared_ptr<Displays> displays);
// The real backend: one display per screen of the windowing system.
std::shared_ptr<Displays> realDisplays();

namespace detail {
std::any find(std::string_view name, std::string_view library, std::type_index signature, bool linked);
}

// The function `name` of `library`, looked up now. FunctionNotFoundException
// (naming both) when the library has no such function.
template <class Sig> std::function<Sig> lookup(std::string_view name, std::string_view library)
{
    return std::any_cast<std::function<Sig>>(detail::find(name, library, typeid(Sig), false));
}

// A function linked into the program directly (never missing).
template <class Sig> std::function<Sig> linked(std::string_view name)
{
    return std::any_cast<std::function<Sig>>(detail::find(name, "", typeid(Sig), true));
}

// The functions the registry knows, as (name, library); library "" for the
// linked ones.
std::vector<std::pair<std::string, std::string>> registeredFunctions();

} // namespace ds
