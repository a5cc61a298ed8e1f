#pragma once
// The one stream the game's sounds and notes share: sounds and notes are
// handed over on the game's thread and mixed on the audio output's own, so
// the game never waits on the audio device. No Qt, no sound server: the
// output pulls frames from mix().
#include "platform/NoteSynth.h"

#include <cstddef>
#include <functional>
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
    // A sound or note handed over while the server then answered nothing
    // this long (no step of the output's opening, no timing, no frames asked
    // for), or one whose output stalled this long while it sounded, is
    // dropped rather than played late. A server that keeps answering, however
    // long the output takes to open, plays what waits for it.
    static constexpr double kLateSeconds = 0.25;
    // A new output may ask for its second frames up to this long after its
    // first, as long as the server keeps answering meanwhile: it fits a new
    // stream into an output that was running on long blocks (two seconds at
    // most) before it follows the stream's latency. That wait is the output's
    // start, not a stall; a quarter of a second without an answer in it is.
    static constexpr double kStartSeconds = 3.0;
    // What sounds that meet are kept under, with room for the output's
    // resampling.
    static constexpr float kCeiling = 0.9f;

    using Time = NoteSynth::Time;
    using Clock = std::function<Time()>;

    explicit Mixer(std::string soundFont = NoteSynth::defaultSoundFont(),
                   Clock now = [] { return std::chrono::steady_clock::now(); });
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The game's side: start a sound or a note with the next mixed frame.
    void play(std::shared_ptr<const Clip> clip);
    void playNote(int instrument, int note, int velocity);

    // The output's side: `frames` interleaved stereo frames, under
    // kCeiling. True while something sounds or waits to.
    bool mix(float* out, std::size_t frames);
    // The output's side: a new output begins to open (the connection or the
    // stream); its first frames are no stall.
    void opening();
    // The output's side: the server answered (a step of the opening, the
    // stream's timing); each mix() is an answer too.
    void answered();
    // The output's side: the new output has had its first frames and waits
    // for its second, a pause in which only the server's answers tell a slow
    // start from a hung server.
    bool starting() const { return mixes_ == 1; }
    // Whether sounds or notes were handed over since the last mix().
    bool waiting();
    // Whether notes can sound: the SoundFont is in.
    bool notesReady() { return notes_.sounding(); }
    // The output's side: nothing sounds or waits, so the output can go
    // without cutting anything.
    bool idle();
    // The output's side: the output went away; what plays or waits is
    // dropped rather than sounding late on the next one.
    void drop();

private:
    struct Arrival {
        std::shared_ptr<const Clip> clip;
        Time at;
    };
    struct Voice {
        std::shared_ptr<const Clip> clip;
        std::size_t at = 0;
    };

    void limit(float* out, std::size_t frames);
    bool silentSince(Time now) const;
    void answer(Time now);
    void cut();

    const Clock now_;
    std::mutex mutex_; // guards arrived_ only
    std::vector<Arrival> arrived_;
    // The output's own:
    std::vector<Voice> voices_;
    std::vector<float> left_, right_, need_;
    std::optional<Time> due_; // when the next mix() is wanted, by the frames mixed so far
    std::optional<Time> lastAnswer_;
    int mixes_ = 2; // since the output began to open, counted up to 2
    Time cutoff_ = Time::min(); // what was handed over before it is late
    float gain_ = 1.0f;
    NoteSynth notes_;
};

} // namespace plat
