#pragma once
// The note player's sound: General MIDI through FluidSynth and a GM
// SoundFont. Without a SoundFont or an audio output it stays silent and says
// so once on standard error; it never fails.
#include <memory>
#include <string>
#include <vector>

namespace plat {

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
