#pragma once
// The real audio seam: one PulseAudio stream of the game's own, fed by the
// mixer from a thread of its own. Platform-internal; the game reaches it
// through plat::services().audio.
#include "platform/Services.h"

#include <memory>
#include <string>

namespace plat {

class Mixer;

// `server`: the sound server to use, as PULSE_SERVER names one ("" for the
// usual one). Nothing is connected before the first sound or note. `mixer`:
// what the stream plays (a mixer of its own when none is given).
std::shared_ptr<Audio> pulseAudio(std::string server = "", std::shared_ptr<Mixer> mixer = nullptr);

} // namespace plat
