// Displays, their current mode and their mode lists, read through the
// looked-up OS functions.
#include "display_fixture.h"

#include <gmock/gmock.h>

#include <optional>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A mode entry flattened to plain values, so whole lists compare with == and print readably on
// failure.
struct Entry {
    std::int32_t width, height;
    bool stretched, safe;
    std::vector<std::int32_t> depths, rates;
    bool operator==(const Entry&) const = default;
};

// Prints for example "1024x768- safe d{32 } r{60 }", where "-" marks a stretched entry.
std::ostream& operator<<(std::ostream& os, const Entry& e)
{
    os << e.width << "x" << e.height << (e.stretched ? "-" : "") << (e.safe ? " safe" : "") << " d{";
    for (auto d : e.depths)
        os << d << " ";
    os << "} r{";
    for (auto r : e.rates)
        os << r << " ";
    return os << "}";
}

// One mode-list scenario: a label, a builder of the scripted display's mode dictionaries, and the
// entries Device must produce from them.
struct ModeListCase {
    const char* what;
    std::function<std::vector<ds::Ref>(ds::Displays&)> modes;
    std::vector<Entry> expected;
};

// Shorthand for a mode request; stretched defaults to false and safe to true.
ds::ModeRequest wanted(std::int64_t w, std::int64_t h, std::int64_t d, double r, bool stretched = false,
                       bool safe = true)
{
    return ds::ModeRequest{w, h, d, r, stretched, safe};
}

// Makes one scripted mode dictionary per request, keeping the order.
std::vector<ds::Ref> modesOf(ds::Displays& os, const std::vector<ds::ModeRequest>& requests)
{
    std::vector<ds::Ref> out;
    for (const auto& s : requests)
        out.push_back(os.mode(s));
    return out;
}

// Modes with the same width, height and stretched flag merge into one entry whose depths and rates
// are sorted and free of duplicates.
const ModeListCase kModeLists[] = {
    {"sizes merge; depths and rates sorted; stretched apart",
     [](ds::Displays& os) {
         // Six modes of 1024 x 768: the five unstretched ones merge into depths 8, 16, 32 and
         // rates 60, 75, while the stretched one stays a separate entry.
         return modesOf(os, {wanted(1024, 768, 32, 75), wanted(1024, 768, 8, 60), wanted(1024, 768, 16, 75),
                             wanted(1024, 768, 32, 60, true), wanted(1024, 768, 32, 60),
                             wanted(1024, 768, 16, 60)});
     },
     {{1024, 768, false, true, {8, 16, 32}, {60, 75}}, {1024, 768, true, true, {32}, {60}}}},
    {"ordered by three times the width plus the height",
     [](ds::Displays& os) {
         // Given unsorted, the entries come out ordered by 3*width + height: 640x480 gives 2400,
         // 800x600 gives 3000, and 1024x768 gives 3840.
         return modesOf(os, {wanted(640, 480, 8, 60), wanted(1024, 768, 8, 60), wanted(800, 600, 8, 60)});
     },
     {{640, 480, false, true, {8}, {60}},
      {800, 600, false, true, {8}, {60}},
      {1024, 768, false, true, {8}, {60}}}},
    {"59.94 Hz counts as 60; no or zero refresh adds 0",
     [](ds::Displays& os) {
         // This mode has no refresh at all and another has 0 Hz; both contribute rate 0, while
         // 59.94 rounds to 60 and merges with the other 60.
         ds::ModeRequest noRate = wanted(800, 600, 8, 0);
         noRate.refresh.reset();
         return modesOf(
             os, {wanted(800, 600, 8, 60), wanted(800, 600, 8, 59.94), noRate, wanted(800, 600, 16, 0)});
     },
     {{800, 600, false, true, {8, 16}, {0, 60}}}},
    {"a width, height or depth of 0, or missing, never reaches the list",
     [](ds::Displays& os) {
         // Zero width, zero height, zero depth and a missing depth each drop their mode, so only
         // 800 x 600 remains.
         ds::ModeRequest noDepth = wanted(640, 480, 8, 60);
         noDepth.depth.reset();
         return modesOf(os, {wanted(0, 480, 8, 60), wanted(640, 0, 8, 60), wanted(640, 480, 0, 60), noDepth,
                             wanted(800, 600, 8, 60)});
     },
     {{800, 600, false, true, {8}, {60}}}},
    {"one safe mode makes the entry safe",
     [](ds::Displays& os) {
         // The two 800 x 600 modes merge and one of them is safe, so the entry is safe; the lone
         // 640 x 480 mode is not safe.
         return modesOf(os, {wanted(800, 600, 8, 60, false, false), wanted(800, 600, 16, 60, false, true),
                             wanted(640, 480, 8, 60, false, false)});
     },
     {{640, 480, false, false, {8}, {60}}, {800, 600, false, true, {8, 16}, {60}}}},
    {"empty elements, and values of the wrong type, are left out",
     [](ds::Displays& os) {
         // A null element comes first and is skipped.
         std::vector<ds::Ref> m = {0, os.mode(wanted(800, 600, 8, 60))};
         // Width as a Boolean, stretched as a number: neither is read as such.
         m.push_back(os.dictionary({{"Width", os.boolean(true)},
                                    {"Height", os.number(std::int64_t(480))},
                                    {"BitsPerPixel", os.number(std::int64_t(8))}}));
         // Size and depth are valid, but stretched is stored as a number and safe as a string;
         // both read as false, giving an unstretched, unsafe 640 x 480 entry.
         m.push_back(os.dictionary({{"Width", os.number(std::int64_t(640))},
                                    {"Height", os.number(std::int64_t(480))},
                                    {"BitsPerPixel", os.number(std::int64_t(8))},
                                    {"RefreshRate", os.number(60.0)},
                                    {"kCGDisplayModeIsStretched", os.number(std::int64_t(1))},
                                    {"kCGDisplayModeIsSafeForHardware", os.string("yes")}}));
         return m;
     },
     {{640, 480, false, false, {8}, {60}}, {800, 600, false, true, {8}, {60}}}},
    {"no modes at all", [](ds::Displays&) { return std::vector<ds::Ref>{}; }, {}},
};

// Prints each case as its label in the test output.
void PrintTo(const ModeListCase& c, std::ostream* os)
{
    *os << c.what;
}

class ModeList : public DisplayTest, public testing::WithParamInterface<ModeListCase> {};

// Merged entries carry only the depth and rate lists; the single Depth and RefreshRate of each
// entry stay 0.
TEST_P(ModeList, BuildsMergedSortedEntries)
{
    const auto& c = GetParam();
    // The -1 gives the scripted display no current mode, so the list comes from the mode array
    // alone.
    os->addDisplay(c.modes(*os), -1);
    // Live string count before the build; it must be the same afterwards.
    const auto strings = os->liveStrings();
    auto device = DisplayOverlord::Device(0);
    ASSERT_TRUE(device);
    std::vector<Entry> got;
    for (std::int32_t i = 0; i < device->ModeCount(); ++i) {
        auto m = device->Mode(i);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->Depth, 0);
        EXPECT_EQ(m->RefreshRate, 0);
        got.push_back(
            {m->Width, m->Height, m->Stretched, m->Safe, m->AvailableDepths, m->AvailableRefreshRates});
    }
    EXPECT_EQ(got, c.expected) << c.what;
    EXPECT_EQ(os->liveStrings(), strings) << "every key string is released";
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeList, testing::ValuesIn(kModeLists));

// With no mode array, ModeCount stays 0 and the empty result is not kept, so each call asks the OS
// again; two calls mean two requests.
TEST_F(DisplayTest, NoModeArrayLeavesTheListEmptyAndAsksAgainNextTime)
{
    const auto id = addDesktop();
    os->display(id)->modeArray = 0;
    auto device = DisplayOverlord::Device(0);
    EXPECT_EQ(device->ModeCount(), 0);
    EXPECT_EQ(device->ModeCount(), 0);
    EXPECT_EQ(os->count("CGDisplayAvailableModes"), 2);
}

TEST_F(DisplayTest, ModeIndexOutsideTheList)
{
    addDesktop();
    auto device = DisplayOverlord::Device(0);
    os->calls.clear();
    // A negative index gives null before any OS call, as the empty call log shows.
    EXPECT_EQ(device->Mode(-1), nullptr);
    EXPECT_THAT(os->calls, IsEmpty()) << "a negative index does not build the list";
    // An index equal to the count is past the end and also gives null.
    EXPECT_EQ(device->Mode(device->ModeCount()), nullptr);
    EXPECT_NE(device->Mode(0), nullptr);
}

// Mode returns a fresh copy at each call, so changing one leaves the stored list untouched.
TEST_F(DisplayTest, AReturnedModeIsACopy)
{
    addDesktop();
    auto device = DisplayOverlord::Device(0);
    auto copy = device->Mode(0);
    copy->Width = 1;
    copy->AvailableDepths.push_back(99);
    auto again = device->Mode(0);
    // Ordered by 3*width + height, the first entry is 800 x 600, whose only depth is 32.
    EXPECT_EQ(again->Width, 800);
    EXPECT_THAT(again->AvailableDepths, ElementsAre(32));
}

TEST_F(DisplayTest, ListingTheDisplays)
{
    const auto first = addDesktop();
    const auto second = addDesktop(1280, 0);
    EXPECT_EQ(DisplayOverlord::DeviceCount(), 2);
    EXPECT_EQ(DisplayOverlord::Device(-1), nullptr);
    EXPECT_EQ(DisplayOverlord::Device(2), nullptr);
    // Each Device call makes a new object, yet both objects refer to the same display id.
    auto a = DisplayOverlord::Device(0), b = DisplayOverlord::Device(0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Handle(1), first);
    EXPECT_EQ(b->Handle(1), first);
    EXPECT_EQ(DisplayOverlord::Device(1)->Handle(1), second);
    // The count request passes capacity 0 and a null array; a device lookup passes capacity 16 and
    // an array.
    EXPECT_EQ(os->args("CGGetActiveDisplayList", 0), "0,null,ptr") << "DeviceCount asks for the count only";
    EXPECT_EQ(os->args("CGGetActiveDisplayList", 1), "16,ptr,ptr");
}

// A failing list call makes Device return null and DeviceCount return -1; a listed id of 0 also
// gives no device.
TEST_F(DisplayTest, AListErrorOrAZeroIdGivesNoDevice)
{
    addDesktop();
    os->always["CGGetActiveDisplayList"] = ds::kCGErrorFailure;
    EXPECT_EQ(DisplayOverlord::Device(0), nullptr);
    EXPECT_EQ(DisplayOverlord::DeviceCount(), -1);
    os->always.clear();
    os->allDisplays()[0].id = 0;
    EXPECT_EQ(DisplayOverlord::Device(0), nullptr);
}

// Device reads at most 16 ids, so index 16 and beyond give null even though DeviceCount reports
// all 20.
TEST_F(DisplayTest, MoreThanSixteenDisplaysAreNeverReadPastTheBuffer)
{
    for (int i = 0; i < 20; ++i)
        addDesktop(float(i) * 1280, 0);
    EXPECT_EQ(DisplayOverlord::DeviceCount(), 20);
    EXPECT_NE(DisplayOverlord::Device(15), nullptr);
    EXPECT_EQ(DisplayOverlord::Device(16), nullptr);
}

// Every reader goes back to the current mode at each call; after the current mode is switched, the
// same device reports the new values.
TEST_F(DisplayTest, CurrentModeIsReadAfreshEveryTime)
{
    // Position -1280.75, 10.9 truncates toward zero to -1280 and 10; 74.5 Hz rounds to 75, while
    // 74.49 rounds to 74.
    const auto id = os->addDisplay(
        {os->mode(1280, 1024, 24, 74.5, true, true), os->mode(800, 600, 16, 74.49)}, 0, -1280.75f, 10.9f);
    auto d = DisplayOverlord::Device(0);
    EXPECT_EQ(d->Width(), 1280);
    EXPECT_EQ(d->Height(), 1024);
    EXPECT_EQ(d->Depth(), 24);
    EXPECT_EQ(d->RefreshRate(), 75);
    EXPECT_TRUE(d->Stretched());
    EXPECT_TRUE(d->Safe());
    EXPECT_EQ(d->Left(), -1280);
    EXPECT_EQ(d->Top(), 10);
    auto* display = os->display(id);
    // Points the scripted current mode at the second mode of the array.
    display->currentMode = os->CFArrayGetValueAtIndex(display->modeArray, 1);
    EXPECT_EQ(d->Width(), 800);
    EXPECT_EQ(d->RefreshRate(), 74);
    EXPECT_FALSE(d->Stretched());
    EXPECT_EQ(os->liveStrings(), 0u);
}

TEST_F(DisplayTest, NoCurrentModeReadsAsZero)
{
    // -1 gives no current mode, so each reader falls back to 0 or false.
    os->addDisplay({os->mode(800, 600, 16, 60)}, -1);
    auto d = DisplayOverlord::Device(0);
    EXPECT_EQ(d->Width(), 0);
    EXPECT_EQ(d->Depth(), 0);
    EXPECT_EQ(d->RefreshRate(), 0);
    EXPECT_FALSE(d->Safe());
}

TEST_F(DisplayTest, DeviceWithoutAnIdAsksTheOsNothing)
{
    addDesktop();
    // A default-constructed device has id 0: every reader returns 0, false or null, and the OS
    // sees no call at all.
    DisplayOverlordDevice d;
    EXPECT_EQ(d.Width(), 0);
    EXPECT_EQ(d.Height(), 0);
    EXPECT_EQ(d.Depth(), 0);
    EXPECT_EQ(d.RefreshRate(), 0);
    EXPECT_FALSE(d.Stretched());
    EXPECT_FALSE(d.Safe());
    EXPECT_EQ(d.Left(), 0);
    EXPECT_EQ(d.Top(), 0);
    EXPECT_EQ(d.ModeCount(), 0);
    EXPECT_EQ(d.ModeCount(), 0);
    EXPECT_EQ(d.Mode(0), nullptr);
    EXPECT_EQ(d.Handle(1), 0);
    EXPECT_EQ(d.Handle(2), 0);
    EXPECT_THAT(os->calls, IsEmpty());
}

TEST_F(DisplayTest, HandleKinds)
{
    const auto id = addDesktop();
    auto d = DisplayOverlord::Device(0);
    // Handle kind 1 gives the display id, kind 2 the device from DMGetGDeviceByDisplayID, and any
    // other kind gives -1.
    EXPECT_EQ(d->Handle(0), -1);
    EXPECT_EQ(d->Handle(3), -1);
    EXPECT_EQ(d->Handle(1), id);
    EXPECT_EQ(d->Handle(2), os->display(id)->device);
    // The device lookup passes the id, an out pointer and false.
    EXPECT_EQ(os->args("DMGetGDeviceByDisplayID"), std::to_string(id) + ",ptr,false");
}

TEST_F(DisplayTest, TheBooleanReaderIsFalseForAnythingButABoolean)
{
    const ds::Ref dict = os->dictionary({{"number", os->number(std::int64_t(1))},
                                         {"text", os->string("true")},
                                         {"yes", os->boolean(true)},
                                         {"no", os->boolean(false)}});
    // Only a stored boolean true reads as true; the number 1, the string "true" and a missing key
    // all read as false.
    EXPECT_FALSE(DisplayOverlordDevice::MacCFDictionaryGetBool(dict, "number"));
    EXPECT_FALSE(DisplayOverlordDevice::MacCFDictionaryGetBool(dict, "text"));
    EXPECT_FALSE(DisplayOverlordDevice::MacCFDictionaryGetBool(dict, "absent"));
    EXPECT_FALSE(DisplayOverlordDevice::MacCFDictionaryGetBool(dict, "no"));
    EXPECT_TRUE(DisplayOverlordDevice::MacCFDictionaryGetBool(dict, "yes"));
}

TEST_F(DisplayTest, NumberReaders)
{
    const ds::Ref dict = os->dictionary({{"int", os->number(std::int64_t(-7))},
                                         {"big", os->number(std::int64_t(1) << 40)},
                                         {"half", os->number(2.5)},
                                         {"flag", os->boolean(true)}});
    // GetLong accepts only numbers that convert exactly into 32 bits; 2^40 and 2.5 give 0, as do a
    // boolean and a missing key, while GetDouble reads integers and reals alike.
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetLong(dict, "int"), -7);
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetLong(dict, "big"), 0) << "does not fit 32 bits";
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetLong(dict, "half"), 0) << "not converted exactly";
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetLong(dict, "flag"), 0);
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetLong(dict, "absent"), 0);
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetDouble(dict, "half"), 2.5);
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetDouble(dict, "int"), -7.0);
    EXPECT_EQ(DisplayOverlordDevice::MacCFDictionaryGetDouble(dict, "absent"), 0.0);
    // Drops the first argument, the number object, and compares the rest.
    EXPECT_EQ(os->args("CFNumberGetValue", 0).substr(os->args("CFNumberGetValue", 0).find(',')), ",10,ptr")
        << "read as the 32-bit long type";
}

// A function missing from its library: the error names both, reaches the
// caller, and leaves nothing half-built behind.
TEST_F(DisplayTest, AMissingFunctionReachesTheCaller)
{
    addDesktop();
    auto d = DisplayOverlord::Device(0);
    // Builds the list once, so that the failing call below is a second build.
    ASSERT_GT(d->ModeCount(), 0);
    os->missing = {"CFArrayGetValueAtIndex"};
    try {
        // The missing array read throws FunctionNotFoundException naming the function and its
        // framework, and the list being built is left empty, not partly filled.
        d->GenerateModeList();
        FAIL() << "no exception";
    } catch (const plat::FunctionNotFoundException& e) {
        EXPECT_EQ(e.function(), "CFArrayGetValueAtIndex");
        EXPECT_EQ(e.library(), "Carbon.framework");
    }
    os->missing = {"CFDictionaryGetValue"};
    // Width fails at the dictionary read, after its key string has been created.
    EXPECT_THROW(d->Width(), plat::FunctionNotFoundException);
    EXPECT_EQ(os->liveStrings(), 0u) << "the key string is released on the way out";
    os->missing.clear();
    // With the functions back and the log cleared, Mode(0) rebuilds the list from the OS.
    os->calls.clear();
    EXPECT_EQ(d->Mode(0)->Width, 800) << "the emptied list is built again";
}

TEST_F(DisplayTest, FunctionsAreLookedUpAtEveryUse)
{
    addDesktop();
    auto d = DisplayOverlord::Device(0);
    // Each use looks its function up again, so this call succeeds and the next one throws once the
    // first lookup is used up.
    os->missingAfter["CGDisplayCurrentMode"] = 1;
    EXPECT_EQ(d->Width(), 1280);
    EXPECT_THROW(d->Width(), plat::FunctionNotFoundException);
}

} // namespace
