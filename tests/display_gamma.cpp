// The desktop gamma: recorded at the capture, written back bit for bit.
#include "display_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Compares the floats as raw bytes, so denormals, negative zero and every other bit pattern must
// come back exactly; == on floats would treat -0 and +0 as equal.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Adds a curve generator to DisplayTest; each test still starts from a fresh scripted display set.
class Gamma : public DisplayTest {
protected:
    // A curve with values a plain copy would keep and a careless one would
    // not: tiny, odd, above 1.
    void unusualCurve(ds::DisplayId id, std::size_t samples = 256)
    {
        // Replaces all three channels of the scripted display's gamma table.
        auto* d = os->display(id);
        d->red.clear();
        d->green.clear();
        d->blue.clear();
        for (std::size_t i = 0; i < samples; ++i) {
            // t runs from 0 to 1 over the first 256 samples; for example i = 128 gives t ≈ 0.502.
            const float t = float(i) / 255.0f;
            // Red follows a power curve; at i = 128, t^2.2 ≈ 0.220.
            d->red.push_back(std::pow(t, 2.2f));
            // Green holds the smallest denormal at index 1 and elsewhere t times a factor just
            // above 1, so its last entry lies a hair above 1.0.
            d->green.push_back(i == 1 ? std::numeric_limits<float>::denorm_min() : t * 1.0000001f);
            // Blue ends at 1.25 and elsewhere is sqrt(t)/3; for example i = 64 gives about 0.167.
            d->blue.push_back(i == 255 ? 1.25f : std::sqrt(t) / 3.0f);
        }
    }
};

// Capture records the table and writes it straight back unchanged, which is one write; Release
// writes the recorded table again even after the live table was altered.
TEST_F(Gamma, CaptureAndReleaseGiveTheDesktopGammaBackBitForBit)
{
    const auto id = addDesktop();
    unusualCurve(id);
    // A full copy of the scripted display taken before the capture, used as the reference tables.
    const auto saved = *os->display(id);
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    EXPECT_EQ(os->display(id)->gammaWrites, 1);
    EXPECT_TRUE(sameBits(os->display(id)->red, saved.red));
    EXPECT_TRUE(sameBits(os->display(id)->green, saved.green));
    EXPECT_TRUE(sameBits(os->display(id)->blue, saved.blue));
    // Overwrites the live red channel, so the check after Release proves the table came from the
    // record and not from the live state.
    os->display(id)->red.assign(256, 0.5f); // the mode switch disturbed it
    DisplayOverlord::Release();
    EXPECT_EQ(os->display(id)->gammaWrites, 2);
    EXPECT_TRUE(sameBits(os->display(id)->red, saved.red));
    EXPECT_TRUE(sameBits(os->display(id)->blue, saved.blue));
    // The read asks for 256 samples and passes four pointers: the three channels and the
    // out-pointer for the sample count.
    EXPECT_EQ(os->args("CGGetDisplayTransferByTable"), std::to_string(id) + ",256,ptr,ptr,ptr,ptr");
}

// percent scales every saved entry, then red, green and blue are added to their channels.
struct ScaleCase {
    std::int32_t percent;
    double red, green, blue;
};

class GammaScale : public Gamma, public testing::WithParamInterface<ScaleCase> {};

// Each new entry must equal exactly float(saved * percent / 100 + offset), computed in double.
TEST_P(GammaScale, EachEntryIsScaledThenShifted)
{
    const auto c = GetParam();
    const auto id = addDesktop();
    unusualCurve(id);
    const auto saved = *os->display(id);
    // SetGamma works from the saved record, so a save has to come first.
    DisplayOverlord::SaveDesktopGamma();
    DisplayOverlord::SetGamma(DisplayOverlord::Device(0), c.percent, c.red, c.green, c.blue);
    const auto& now = *os->display(id);
    ASSERT_EQ(now.red.size(), 256u);
    // For example, percent 50 gives a factor of 0.5, so a saved red entry of 0.22 becomes
    // float(0.11 + 0.25) = 0.36.
    const double factor = double(c.percent) / 100.0;
    for (std::size_t i = 0; i < 256; ++i) {
        const double r = double(saved.red[i]) * factor, g = double(saved.green[i]) * factor,
                     b = double(saved.blue[i]) * factor;
        EXPECT_EQ(now.red[i], float(r + c.red)) << i;
        EXPECT_EQ(now.green[i], float(g + c.green)) << i;
        EXPECT_EQ(now.blue[i], float(b + c.blue)) << i;
    }
}

// The rows cover zero, halving with a red lift, full scale with offsets that push red above 1 and
// green below 0, and 150 percent; the exact comparison means no clamping is expected.
INSTANTIATE_TEST_SUITE_P(Cases, GammaScale,
                         testing::Values(ScaleCase{0, 0, 0, 0}, ScaleCase{50, 0.25, 0, 0},
                                         ScaleCase{100, 2.0, -1.0, 0.0}, ScaleCase{150, 0, 0, 0}));

// At 0 percent with no offsets, every entry becomes 0.
TEST_F(Gamma, ZeroPercentIsBlack)
{
    const auto id = addDesktop();
    DisplayOverlord::SaveDesktopGamma();
    DisplayOverlord::SetGamma(DisplayOverlord::Device(0), 0, 0, 0, 0);
    EXPECT_THAT(os->display(id)->green, testing::Each(0.0f));
}

// The OS may report fewer samples than asked for: only those are defined,
// and only those are written back.
TEST_F(Gamma, TheSampleCountOfTheOsIsHonoured)
{
    // A display with a single mode whose scripted table reports 3 samples, fewer than the 256
    // requested.
    const auto id = os->addDisplay({os->mode(1024, 768, 32, 60)}, 0, 0, 0, 3);
    const auto saved = *os->display(id);
    ASSERT_TRUE(DisplayOverlord::Capture(0, 1024, 768, 0, 0));
    // The record keeps the count the OS returned, 3, not the 256 that were asked for.
    ASSERT_EQ(DisplayOverlord::gammaSave()->at(id)->samples, 3u);
    // The write-back passes that same count of 3.
    EXPECT_EQ(os->args("CGSetDisplayTransferByTable"), std::to_string(id) + ",3,ptr,ptr,ptr");
    EXPECT_TRUE(sameBits(os->display(id)->red, saved.red));
    DisplayOverlord::Release();
    EXPECT_TRUE(sameBits(os->display(id)->blue, saved.blue));
}

TEST_F(Gamma, NoSamplesMeansNothingToRestore)
{
    const auto id = os->addDisplay({os->mode(1024, 768, 32, 60)}, 0, 0, 0, 0);
    DisplayOverlord::SaveDesktopGamma();
    // A display reporting zero samples has nothing to restore, so no record is kept for it.
    EXPECT_EQ(DisplayOverlord::gammaSave()->count(id), 0u);
}

TEST_F(Gamma, EveryActiveDisplayIsRecordedButOnlyThePassedOneWritten)
{
    // Three displays side by side at x = 0, 1280 and 2560.
    const auto a = addDesktop(), b = addDesktop(1280, 0), c = addDesktop(2560, 0);
    DisplayOverlord::SaveDesktopGamma();
    const auto& store = *DisplayOverlord::gammaSave();
    EXPECT_EQ(store.size(), 3u);
    EXPECT_TRUE(store.count(a) && store.count(b) && store.count(c));
    // Only the device passed, index 1 here, receives a gamma write; the other two stay at zero
    // writes.
    DisplayOverlord::SetGamma(DisplayOverlord::Device(1), 100, 0, 0, 0);
    EXPECT_EQ(os->display(a)->gammaWrites, 0);
    EXPECT_EQ(os->display(b)->gammaWrites, 1);
    EXPECT_EQ(os->display(c)->gammaWrites, 0);
}

TEST_F(Gamma, ADisplayWithoutARecordIsLeftAlone)
{
    const auto a = addDesktop();
    const auto b = addDesktop(1280, 0);
    // The read of b's table fails, so only a gets a record.
    os->display(b)->gammaReadStatus = ds::kCGErrorFailure;
    DisplayOverlord::SaveDesktopGamma();
    EXPECT_EQ(DisplayOverlord::gammaSave()->count(b), 0u);
    os->calls.clear();
    // If SetGamma looked up the write function it would throw here; no exception and no call prove
    // that it returns before the lookup.
    os->missing = {"CGSetDisplayTransferByTable"};
    EXPECT_NO_THROW(DisplayOverlord::SetGamma(DisplayOverlord::Device(1), 50, 0, 0, 0))
        << "nothing is looked up without a record";
    EXPECT_THAT(os->names({"CGSetDisplayTransferByTable"}), IsEmpty());
    EXPECT_EQ(os->display(b)->gammaWrites, 0);
    (void)a;
}

// With no save done, there is no record, so nothing is written.
TEST_F(Gamma, BeforeAnySaveNothingHappens)
{
    addDesktop();
    os->calls.clear();
    DisplayOverlord::SetGamma(DisplayOverlord::Device(0), 100, 0, 0, 0);
    EXPECT_THAT(os->names({"CGSetDisplayTransferByTable"}), IsEmpty());
}

// Each save builds a new store and replaces the previous one, even when the new store ends up
// empty.
TEST_F(Gamma, ASecondSaveDropsTheFirst)
{
    const auto a = addDesktop();
    DisplayOverlord::SaveDesktopGamma();
    const auto first = DisplayOverlord::gammaSave();
    os->display(a)->gammaReadStatus = ds::kCGErrorFailure;
    DisplayOverlord::SaveDesktopGamma();
    // Pointer comparison: a new store object was installed.
    EXPECT_NE(DisplayOverlord::gammaSave(), first);
    EXPECT_THAT(*DisplayOverlord::gammaSave(), IsEmpty());
}

// When the active display list cannot be read, the save still installs a store, but an empty one.
TEST_F(Gamma, AnUnlistableDesktopSavesNothing)
{
    addDesktop();
    os->always["CGGetActiveDisplayList"] = ds::kCGErrorFailure;
    DisplayOverlord::SaveDesktopGamma();
    ASSERT_NE(DisplayOverlord::gammaSave(), nullptr);
    EXPECT_THAT(*DisplayOverlord::gammaSave(), IsEmpty());
}

TEST_F(Gamma, ANilDisplayIsAnError)
{
    // A null device is reported with NilObjectException instead of being ignored.
    EXPECT_THROW(DisplayOverlord::SetGamma(nullptr, 100, 0, 0, 0), plat::NilObjectException);
}

TEST_F(Gamma, AMissingReadEndsTheSaveWithTheEarlierTablesGone)
{
    addDesktop();
    // The first save fills the store, so the emptiness checked at the end comes from the failing
    // second save having dropped it.
    DisplayOverlord::SaveDesktopGamma();
    os->missing = {"CGGetDisplayTransferByTable"};
    try {
        DisplayOverlord::SaveDesktopGamma();
        FAIL();
    } catch (const plat::FunctionNotFoundException& e) {
        // The missing read reaches the caller, with the function and its framework both named.
        EXPECT_EQ(e.function(), "CGGetDisplayTransferByTable");
        EXPECT_EQ(e.library(), "ApplicationServices.framework");
    }
    EXPECT_THAT(*DisplayOverlord::gammaSave(), IsEmpty());
}

} // namespace
