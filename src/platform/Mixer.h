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
    // A sound or note handed over while the server then left a question
    // unanswered this long (a step of the output's opening, a question the
    // output asked, frames it was due to ask for), or one whose output
    // stalled this long while it sounded, is dropped rather than played
    // late. A server that answers each question in time, however long the
    // output takes to open, plays what waits for it; a wait in which nothing
    // was asked (the game's own thread held up) is no stall.
    static constexpr double kLateSeconds = 0.25;
    // A new output may ask for its second frames up to this long after its
    // first, as long as the server answers meanwhile: it fits a new stream
    // into an output that was running on long blocks (two seconds at most)
    // before it follows the stream's latency. That wait is the output's
    // start, not a stall; a question left unanswered a quarter of a second
    // in it is.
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
    // stream), a question the server answers with its steps and the first
    // frames it asks for. What waited for it until now waited on the game.
    void opening();
    // The output's side: the output asked the server something, to learn
    // that it still runs.
    void asked();
    // The output's side: the server answered (a step of the opening, a
    // question); each mix() is an answer too.
    void answered();
    // The output's side: the output is new: it opens, or it has had its
    // first frames and waits for its second. Only the server's answers to
    // questions then tell a slow start from a hung server.
    bool starting() const { return mixes_ < 2; }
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
    bool unanswered(Time now) const;
    void answer(Time now);
    void cut();

    const Clock now_;
    std::mutex mutex_; // guards arrived_ only
    std::vector<Arrival> arrived_;
    // The output's own:
    std::vector<Voice> voices_;
    std::vector<float> left_, right_, need_;
    std::optional<Time> due_; // when the next mix() is wanted, by the frames mixed so far
    // Since when the oldest question the server has not answered waits: an
    // output that never answered owes everything handed over.
    std::optional<Time> asked_ = Time::min();
    int mixes_ = 2; // since the output began to open, counted up to 2
    Time cutoff_ = Time::min(); // what was handed over before it is late
    float gain_ = 1.0f;
    NoteSynth notes_;
};

} // namespace plat
