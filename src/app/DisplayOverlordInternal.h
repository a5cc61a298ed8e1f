#pragma once
// Shared by the display module's sources only.
#include "app/DisplayOverlord.h"

namespace DisplayOverlord::detail {

// The display id of a device, as every OS call takes it.
inline ds::DisplayId displayId(const DisplayOverlordDevice& device)
{
    return static_cast<ds::DisplayId>(device.Handle(1));
}

// Whole hertz from the OS's refresh rate: halves go up, the fraction is
// dropped; a value no 32-bit integer holds reads as 0.
std::int32_t wholeHertz(double refresh);

void resetCapture();
void dropGammaSave();
void resetGamma();

} // namespace DisplayOverlord::detail
