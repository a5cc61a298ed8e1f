#include "platform/NoteSynth.h"

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fluidsynth.h>

namespace plat {

namespace {
// A note rings this long before it is released (percussive instruments
// have died away by then; sustained ones must not ring on).
constexpr int kNoteLengthMs = 1200;
// ALSA prints its own complaints when it has no card; ask it only when a
// playback device exists.
bool alsaHasPlayback()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("pcmC", 0) == 0 && !name.empty() && name.back() == 'p')
            return true;
    }
    return false;
}

} // namespace

struct NoteSynth::Impl {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    QObject guard; // note-off timers die with the synthesizer

    ~Impl()
    {
        if (driver)
            delete_fluid_audio_driver(driver);
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
};

NoteSynth::NoteSynth(std::string soundFont, std::vector<std::string> drivers)
    : soundFont_(std::move(soundFont)), drivers_(std::move(drivers))
{
    if (drivers_.empty())
        drivers_ = {"pulseaudio", "pipewire", "alsa"};
}

NoteSynth::~NoteSynth() = default;

std::string NoteSynth::defaultSoundFont()
{
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"}) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec))
            return path;
    }
    return "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

void NoteSynth::start()
{
    started_ = true;
    // FluidSynth's own messages would repeat what the one line below says.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, nullptr, nullptr);

    auto impl = std::make_unique<Impl>();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(soundFont_, ec) || !fluid_is_soundfont(soundFont_.c_str())) {
        problem_ = "no SoundFont at " + soundFont_;
    } else {
        impl->settings = new_fluid_settings();
        impl->synth = impl->settings ? new_fluid_synth(impl->settings) : nullptr;
        if (!impl->synth || fluid_synth_sfload(impl->synth, soundFont_.c_str(), 1) == FLUID_FAILED) {
            problem_ = "cannot load the SoundFont " + soundFont_;
        } else {
            for (const auto& name : drivers_) {
                if (name == "alsa" && !alsaHasPlayback())
                    continue;
                if (fluid_settings_setstr(impl->settings, "audio.driver", name.c_str()) != FLUID_OK)
                    continue;
                impl->driver = new_fluid_audio_driver(impl->settings, impl->synth);
                if (impl->driver)
                    break;
            }
            if (!impl->driver)
                problem_ = "no audio output";
        }
    }
    if (!problem_.empty()) {
        std::fprintf(stderr, "tavri: notes are silent: %s\n", problem_.c_str());
        return;
    }
    impl_ = std::move(impl);
}

bool NoteSynth::sounding() const
{
    return impl_ != nullptr;
}

void NoteSynth::play(int instrument, int note, int velocity)
{
    if (!started_)
        start();
    if (!impl_)
        return;
    instrument = std::clamp(instrument, 1, 128);
    note = std::clamp(note, 0, 127);
    velocity = std::clamp(velocity, 0, 127);
    fluid_synth_program_change(impl_->synth, 0, instrument - 1);
    fluid_synth_noteon(impl_->synth, 0, note, velocity);
    fluid_synth_t* synth = impl_->synth;
    QTimer::singleShot(kNoteLengthMs, &impl_->guard, [synth, note] { fluid_synth_noteoff(synth, 0, note); });
}

} // namespace plat
