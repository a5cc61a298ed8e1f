#pragma once
// The one stream the game's sounds and notes share: sounds and notes are
// handed over on the game's thread and mixed on the audio output's own, so
// the game never waits on the audio device. No Qt, no sound server: the
// output pulls frames from mix().
#include "platform/NoteSynth.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// A sound's samples, mono, at Mixer::kRate, full scale at 1.
using Clip = std::vector<float>;

// The samples of a WAV file (16-bit PCM, any rate, mono or stereo mixed
// down), resampled to `rate`; nullopt for anything else.
std::optional<Clip> decodeWav(const std::string& bytes, double rate);

class Mixer {
public:
    static constexpr double kRate = NoteEngine::kRate;
    static constexpr int kChannels = 2;

    explicit Mixer(std::string soundFont = NoteSynth::defaultSoundFont());
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The game's side: start a sound or a note with the next mixed frame.
    void play(std::shared_ptr<const Clip> clip);
    void playNote(int instrument, int note, int velocity);

    // The output's side: `frames` interleaved stereo frames, never past
    // full scale. True while something sounds or waits to.
    bool mix(float* out, std::size_t frames);
    // Whether sounds or notes were handed over since the last mix().
    bool waiting();
    // The output's side: the output went away; what plays or waits is
    // dropped rather than sounding late on the next one.
    void drop();

private:
    struct Voice {
        std::shared_ptr<const Clip> clip;
        std::size_t at = 0;
    };

    std::mutex mutex_; // guards arrived_ only
    std::vector<std::shared_ptr<const Clip>> arrived_;
    std::vector<Voice> voices_; // the output's own
    std::vector<float> left_, right_;
    NoteSynth notes_;
};

} // namespace plat
