#pragma once
// The note player's sound: General MIDI through FluidSynth and a GM
// SoundFont, rendered into memory and mixed with the sounds by the audio
// output. Without a SoundFont it stays silent and says so once on standard
// error; it never fails.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fluidsynth.h>

namespace plat {

// The synthesizer behind the note player, with its settings and its
// SoundFont, but no audio output: the audio output pulls from render();
// tests render into memory and hear what a player hears.
class NoteEngine {
public:
    // The rate it renders at, the audio output's.
    static constexpr double kRate = 44100;

    explicit NoteEngine(const std::string& soundFont);
    ~NoteEngine();
    NoteEngine(const NoteEngine&) = delete;
    NoteEngine& operator=(const NoteEngine&) = delete;

    // Why it cannot play ("" when it can).
    const std::string& problem() const { return problem_; }
    fluid_settings_t* settings() const { return settings_; }
    double sampleRate() const;

    // General MIDI program 1..128, note 0..127, velocity 0..127 (clamped).
    void noteOn(int instrument, int note, int velocity);
    void noteOff(int note);
    // Cuts every note at once, release and all.
    void allSoundsOff();
    // Fills `frames` frames of both channels (zeroed by the caller) and keeps
    // them under full scale. Runs on the audio output's thread.
    void render(float* left, float* right, int frames);

private:
    std::string problem_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    struct Limiter;
    std::unique_ptr<Limiter> limiter_;
};

// The note player: notes asked for on the game's thread, sounded by whoever
// renders them (the audio output's own thread). The SoundFont is loaded on a
// thread of its own from the first note on, so the game never waits for it;
// the notes asked for before it is in are skipped. Without one the notes stay
// silent, said once on standard error. Each note is let go kNoteLengthMs
// after it starts, counted in rendered frames, so nothing here needs the
// event loop.
class NoteSynth {
public:
    static constexpr int kNoteLengthMs = 1200;
    using Time = std::chrono::steady_clock::time_point;

    explicit NoteSynth(std::string soundFont = defaultSoundFont());
    ~NoteSynth();
    NoteSynth(const NoteSynth&) = delete;
    NoteSynth& operator=(const NoteSynth&) = delete;

    // General MIDI program 1..128, note 0..127, velocity 0..127 (clamped),
    // asked for at `at`. Never waits on the renderer or the SoundFont beyond
    // handing the note over.
    void play(int instrument, int note, int velocity, Time at = std::chrono::steady_clock::now());
    // After a first note: true once the SoundFont is in and notes can sound.
    bool sounding();
    // Why notes are silent ("" while sounding or not yet loaded).
    std::string problem();

    // Whether notes were handed over and not yet started.
    bool waiting();
    // When each note handed over and not yet started was asked for.
    std::vector<Time> waitingSince();
    // Where a note asked for at a time starts in the frames rendered next:
    // the frame, at or past their end while it waits on, or before 0 when it
    // is dropped rather than started late.
    using Start = std::function<long(Time)>;
    // The renderer's side: fills `frames` frames of both channels (zeroed by
    // the caller) with the notes, at NoteEngine::kRate, each started where
    // `start` says. True while a note still sounds, its release included, or
    // waits to start; nothing is rendered while none sounds.
    bool render(float* left, float* right, int frames, const Start& start = [](Time) { return 0L; });
    // The renderer's side: whether a note still sounds.
    bool ringing() const { return ringing_ > 0; }
    // The renderer's side: what rings is cut, as it would sound late.
    void cut();
    // The renderer's side: the output went away; what rings or waits is
    // dropped, so nothing sounds late on the next output.
    void silence();

    // Debian's GM SoundFont, or the first GM SoundFont found.
    static std::string defaultSoundFont();

private:
    struct Pending {
        int instrument, note, velocity;
        Time at;
    };
    struct Release {
        int note;
        long framesLeft;
    };

    std::string soundFont_;
    std::thread loader_; // the game's side: started at the first note
    std::mutex mutex_;   // guards problem_, pending_ and the engine's hand-over only
    std::string problem_;
    std::vector<Pending> pending_;
    std::unique_ptr<NoteEngine> engine_;
    NoteEngine* rendering_ = nullptr; // the renderer's copy of engine_
    std::vector<Release> releases_;   // the renderer's own
    long ringing_ = 0;                // frames the last note may still sound; the renderer's own
};

} // namespace plat
