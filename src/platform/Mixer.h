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
#include <utility>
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
    // A sound or note starts within this long of being handed over, or not
    // at all: counted to when its first frame goes to an output that plays,
    // past whatever waited for it on the game's side or in a stream the
    // server did not read (a server slow to open it, hung, or a stream not
    // linked yet). What the output then takes by nature (a network sink's
    // latency, the long block another program keeps it on) is not waiting.
    // Sounds and notes that waited start in the order they were handed
    // over, and keep the spacing they were handed over with where each can
    // still start within this long. Where one handed over after the
    // output's hold cannot keep its spacing from what waited through it, it
    // starts at once, and what was handed over before it and still waits
    // starts with it: none starts after one handed over later.
    static constexpr double kLateSeconds = 0.5;
    // What sounds when the output falls this far behind (it stalled, or its
    // server hung) is cut: its rest would be late.
    static constexpr double kStallSeconds = 0.25;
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

    // A stretch before a mix, in seconds before it, in which the output held
    // a new stream unread by its own nature: it played out what it held
    // ahead of the stream first (a long block of its own or another
    // program's, a newly started server's first), as it would for any
    // program. What was handed over in it did not wait on the game for what
    // was left of it, nor for the spacing it keeps from the first of it: that
    // much is left out of its wait, once. What comes after the hold, or after
    // a stall, is judged by its own wait.
    struct Held {
        double from, until;
    };

    // The output's side: `frames` interleaved stereo frames, under
    // kCeiling, the first of them going to an output that plays `delay`
    // seconds from now. While the output cannot tell whether they go to one
    // that plays (a new stream before the server has read any of it),
    // nothing starts: what waits goes on waiting, as long as it still can be
    // in time. True while something sounds or waits to.
    bool mix(float* out, std::size_t frames, std::optional<double> delay = 0.0, Held held = {0, 0});
    // The output's side: whether, since the last ask, sounds or notes began
    // to be dropped because they could not start in time: true once for each
    // spell of them, the first dropped since something last started in time.
    bool skippingBegan() { return std::exchange(skippingBegan_, false); }
    // Whether sounds or notes were handed over and have not started yet.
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
        std::ptrdiff_t at = 0; // the next frame to mix; before 0: still to begin
    };

    void limit(float* out, std::size_t frames);
    void cut();
    void skipped();
    bool sounding() const;
    Time::duration ownHold(Time at) const;
    bool late(Time at, Time start) const;

    const Clock now_;
    std::mutex mutex_; // guards arrived_ only
    std::vector<Arrival> arrived_;
    // The output's own:
    std::vector<Voice> voices_;
    std::vector<Arrival> waiting_; // taken from arrived_, to start in a later mix
    // How far behind their hand-over what sounds started (what waited sets
    // it), so that what follows while it sounds keeps its spacing.
    Time::duration lag_{};
    Time::duration lagHeld_{}; // of it, the output's own hold
    bool deferred_ = false; // something waits for its spacing
    // The output's own hold of the last new stream.
    Time heldFrom_{}, heldUntil_{};
    bool skipping_ = false; // nothing started in time since the last dropped as late
    bool skippingBegan_ = false;
    std::vector<float> left_, right_, need_;
    // When the frame after the last one mixed is heard, if the output keeps
    // time: after all mixed before it, also where the output took more at once
    // than it had played.
    std::optional<Time> next_;
    float gain_ = 1.0f;
    NoteSynth notes_;
};

} // namespace plat
