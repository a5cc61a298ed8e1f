// The desktop's gamma tables: recorded at the capture, written back to the
// captured display after each mode switch.
#include "app/DisplayOverlordInternal.h"

#include "platform/Exceptions.h"

#include <algorithm>

using ds::kApplicationServices;
using ds::lookup;
namespace sig = ds::sig;

namespace DisplayOverlord {

namespace {

struct GammaState {
    std::shared_ptr<GammaStore> saved;
    // The working block of SetGamma: made once, then reused.
    std::unique_ptr<GammaTable> working;
};

std::shared_ptr<GammaStore>& store()
{
    return detail::stateForServices<GammaState>().saved;
}

std::unique_ptr<GammaTable>& working()
{
    return detail::stateForServices<GammaState>().working;
}

// Widened exactly, multiplied, then the offset added in a separate step, and
// rounded once to single precision.
float scaled(float saved, double factor, double offset)
{
    const double product = double(saved) * factor;
    const double sum = product + offset;
    return static_cast<float>(sum);
}

} // namespace

void SaveDesktopGamma()
{
    store() = std::make_shared<GammaStore>();
    const std::int32_t n = DeviceCount();
    for (std::int32_t i = 0; i < n; ++i) {
        const DisplayOverlordDevicePtr device = Device(i);
        if (!device)
            continue;
        auto table = std::make_shared<GammaTable>();
        const ds::DisplayId id = detail::displayId(*device);
        const auto read =
            lookup<sig::CGGetDisplayTransferByTable>("CGGetDisplayTransferByTable", kApplicationServices);
        std::uint32_t samples = 0;
        const ds::Status status =
            read(id, kGammaCapacity, table->red.data(), table->green.data(), table->blue.data(), &samples);
        // Only the samples the OS wrote are defined; none means nothing to restore.
        if (status != ds::kSuccess || samples == 0)
            continue;
        table->samples = std::min(samples, kGammaCapacity);
        (*store())[id] = std::move(table);
    }
}

void SetGamma(const DisplayOverlordDevicePtr& display, std::int32_t percent, double redOffset,
              double greenOffset, double blueOffset)
{
    if (!display)
        throw plat::NilObjectException("SetGamma: no display");
    const ds::DisplayId id = detail::displayId(*display);
    const auto& saved = store();
    if (!saved)
        return;
    auto it = saved->find(id);
    if (it == saved->end() || !it->second)
        return;
    const GammaTable& table = *it->second;

    if (!working())
        working() = std::make_unique<GammaTable>();
    GammaTable& out = *working();
    const double factor = double(percent) / 100.0;
    for (std::uint32_t i = 0; i < table.samples; ++i) {
        out.red[i] = scaled(table.red[i], factor, redOffset);
        out.green[i] = scaled(table.green[i], factor, greenOffset);
        out.blue[i] = scaled(table.blue[i], factor, blueOffset);
    }
    out.samples = table.samples;

    const auto write =
        lookup<sig::CGSetDisplayTransferByTable>("CGSetDisplayTransferByTable", kApplicationServices);
    write(id, table.samples, out.red.data(), out.green.data(), out.blue.data());
}

const std::shared_ptr<GammaStore>& gammaSave()
{
    return store();
}

namespace detail {
void dropGammaSave()
{
    store() = nullptr;
}
} // namespace detail

} // namespace DisplayOverlord
