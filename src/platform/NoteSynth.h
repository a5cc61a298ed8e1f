#pragma once
// The note player's sound: General MIDI through FluidSynth and a GM
// SoundFont. Without a SoundFont or an audio output it stays silent and says
// so once on standard error; it never fails.
#include <memory>
#include <string>
#include <vector>

#include <fluidsynth.h>

namespace plat {

// The synthesizer behind the note player, with its settings and its
// SoundFont, but no audio output: the note player feeds a driver from
// render(); tests render into memory and hear what a player hears.
class NoteEngine {
public:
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
    // Fills `frames` frames of both channels (zeroed by the caller) and keeps
    // them under full scale. Runs on the audio driver's thread.
    void render(float* left, float* right, int frames);

private:
    std::string problem_;
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    struct Limiter;
    std::unique_ptr<Limiter> limiter_;
};

class NoteSynth {
public:
    // `drivers`: FluidSynth audio drivers to try in turn (empty: the usual ones).
    explicit NoteSynth(std::string soundFont = defaultSoundFont(), std::vector<std::string> drivers = {});
    ~NoteSynth();
    NoteSynth(const NoteSynth&) = delete;
    NoteSynth& operator=(const NoteSynth&) = delete;

    // General MIDI program 1..128, note 0..127, velocity 0..127 (clamped).
    // The synthesizer starts at the first note.
    void play(int instrument, int note, int velocity);
    // After a first note: true when notes sound for real.
    bool sounding() const;
    // Why notes are silent ("" while sounding or not yet started).
    const std::string& problem() const { return problem_; }

    // Debian's GM SoundFont, or the first GM SoundFont found.
    static std::string defaultSoundFont();

private:
    void start();

    std::string soundFont_;
    std::vector<std::string> drivers_;
    bool started_ = false;
    std::string problem_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
