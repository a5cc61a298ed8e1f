#pragma once
// Shared by the display module's sources only.
#include "app/DisplayOverlord.h"

#include <memory>

namespace DisplayOverlord::detail {

// The display id of a device, as every OS call takes it.
inline ds::DisplayId displayId(const DisplayOverlordDevice& device)
{
    return static_cast<ds::DisplayId>(device.Handle(1));
}

// Whole hertz from the OS's refresh rate: halves go up, the fraction is
// dropped; a value no 32-bit integer holds reads as 0.
std::int32_t wholeHertz(double refresh);

void dropGammaSave();

// The module's state, of type State, for the display services in force. It
// refers to their objects, which no other services know: when other services
// are installed (another model of the displays), it starts afresh.
template <class State> State& stateForServices()
{
    static State state;
    static std::weak_ptr<ds::Displays> owner;
    const std::shared_ptr<ds::Displays> now = ds::current();
    if (owner.lock() != now) {
        state = State{};
        owner = now;
    }
    return state;
}

} // namespace DisplayOverlord::detail
