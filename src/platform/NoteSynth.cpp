#include "platform/NoteSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <omp.h>

namespace plat {

namespace {
// FluidSynth's default gain (0.2) leaves a GM note at velocity 60 on the
// usual SoundFont some 26 dB below the game's sounds, a faint click beside a
// throw; twenty times that puts the notes level with the sounds.
constexpr double kGain = 4.0;
// A note's release rings on after it is let go; rendering goes on that long
// so it is not cut.
constexpr double kReleaseSeconds = 1.0;
} // namespace

// A computer holding five dice at once starts five identical notes in the
// same instant; in phase they add up to some 14 dB above one note, past full
// scale. Rather than let the output clip, the gain falls smoothly over a
// short look-ahead so that it is low enough when such a peak is played, and
// then recovers slowly. A single note stays below the ceiling, untouched.
struct NoteEngine::Limiter {
    static constexpr float kCeiling = 0.9f; // room for the driver's dither

    explicit Limiter(double rate)
        : left(std::size_t(std::max(1.0, rate * 0.0015))), right(left.size()), need(left.size(), 1.0f),
          least(left.size(), 1.0f), recovery(float(1.0 - std::exp(-1.0 / (rate * 0.05))))
    {
    }

    // The rings hold the last frames in (played that much later), the gain
    // each needs and the least gain needed over a look-ahead ending at each.
    // Their mean is a ramp that reaches each frame's gain by the time it is
    // played.
    void process(float* l, float* r, int frames)
    {
        const std::size_t n = need.size();
        for (int i = 0; i < frames; ++i) {
            const float peak = std::max(std::abs(l[i]), std::abs(r[i]));
            const float want = peak > kCeiling ? kCeiling / peak : 1.0f;
            least[at] = std::min(want, *std::min_element(need.begin(), need.end()));
            float ramp = 0;
            for (float g : least)
                ramp += g;
            gain = std::min(ramp / float(n), gain + (1.0f - gain) * recovery);
            const float outL = left[at] * gain, outR = right[at] * gain;
            left[at] = l[i];
            right[at] = r[i];
            need[at] = want;
            l[i] = outL;
            r[i] = outR;
            at = (at + 1) % n;
        }
    }

    std::vector<float> left, right, need, least;
    std::size_t at = 0;
    float gain = 1.0f;
    float recovery;
};

NoteEngine::NoteEngine(const std::string& soundFont)
{
    // FluidSynth's own messages would repeat what the note player says once.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, nullptr, nullptr);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(soundFont, ec) || !fluid_is_soundfont(soundFont.c_str())) {
        problem_ = "no SoundFont at " + soundFont;
        return;
    }
    settings_ = new_fluid_settings();
    if (settings_) {
        fluid_settings_setnum(settings_, "synth.gain", kGain);
        fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
        // A few notes at a time render on the audio output's thread alone.
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    }
    synth_ = settings_ ? new_fluid_synth(settings_) : nullptr;
    if (!synth_ || fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        problem_ = "cannot load the SoundFont " + soundFont;
        return;
    }
    limiter_ = std::make_unique<Limiter>(sampleRate());
}

NoteEngine::~NoteEngine()
{
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

double NoteEngine::sampleRate() const
{
    double rate = 44100;
    if (settings_)
        fluid_settings_getnum(settings_, "synth.sample-rate", &rate);
    return rate;
}

void NoteEngine::noteOn(int instrument, int note, int velocity)
{
    if (!problem_.empty())
        return;
    fluid_synth_program_change(synth_, 0, std::clamp(instrument, 1, 128) - 1);
    fluid_synth_noteon(synth_, 0, std::clamp(note, 0, 127), std::clamp(velocity, 0, 127));
}

void NoteEngine::noteOff(int note)
{
    if (problem_.empty())
        fluid_synth_noteoff(synth_, 0, std::clamp(note, 0, 127));
}

void NoteEngine::allSoundsOff()
{
    if (problem_.empty())
        fluid_synth_all_sounds_off(synth_, -1);
}

void NoteEngine::render(float* left, float* right, int frames)
{
    if (!problem_.empty())
        return;
    // Reverb and chorus go into the same two channels.
    float* effects[] = {left, right, left, right};
    float* out[] = {left, right};
    fluid_synth_process(synth_, frames, 4, effects, 2, out);
    limiter_->process(left, right, frames);
}

NoteSynth::NoteSynth(std::string soundFont) : soundFont_(std::move(soundFont)) {}

NoteSynth::~NoteSynth()
{
    if (loader_.joinable())
        loader_.join();
}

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

bool NoteSynth::sounding()
{
    const std::lock_guard lock(mutex_);
    return engine_ != nullptr;
}

std::string NoteSynth::problem()
{
    const std::lock_guard lock(mutex_);
    return problem_;
}

void NoteSynth::play(int instrument, int note, int velocity, Time at)
{
    if (!loader_.joinable()) {
        loader_ = std::thread([this] {
            // FluidSynth reads the samples with as many threads as there are
            // cores, which only spin against one another on one file; the
            // pool would end with this thread anyway.
            omp_set_num_threads(1);
            auto engine = std::make_unique<NoteEngine>(soundFont_);
            const std::lock_guard lock(mutex_);
            problem_ = engine->problem();
            if (problem_.empty())
                engine_ = std::move(engine);
            else
                std::fprintf(stderr, "tavri: notes are silent: %s\n", problem_.c_str());
        });
        return;
    }
    const std::lock_guard lock(mutex_);
    if (engine_)
        pending_.push_back({instrument, note, velocity, at});
}

bool NoteSynth::waiting()
{
    const std::lock_guard lock(mutex_);
    return !pending_.empty();
}

std::vector<NoteSynth::Time> NoteSynth::waitingSince()
{
    const std::lock_guard lock(mutex_);
    std::vector<Time> since;
    for (const Pending& p : pending_)
        since.push_back(p.at);
    return since;
}

bool NoteSynth::render(float* left, float* right, int frames, const Start& start)
{
    // The notes that start in these frames, by the frame they start at.
    std::vector<std::pair<long, Pending>> starting;
    {
        const std::lock_guard lock(mutex_);
        rendering_ = engine_.get();
        std::erase_if(pending_, [&](const Pending& p) {
            const long at = start(p.at);
            if (at < 0)
                return true;
            if (at >= frames)
                return false;
            starting.emplace_back(at, p);
            return true;
        });
    }
    if (!rendering_)
        return false;
    std::stable_sort(starting.begin(), starting.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const long length = long(NoteEngine::kRate * kNoteLengthMs / 1000);
    const long release = long(NoteEngine::kRate * kReleaseSeconds);
    for (const auto& [at, p] : starting) {
        releases_.push_back({std::clamp(p.note, 0, 127), at + length});
        ringing_ = std::max(ringing_, at + length + release);
    }
    if (ringing_ <= 0)
        return waiting();
    // Each note is let go in the block where its time runs out.
    for (auto it = releases_.begin(); it != releases_.end();) {
        it->framesLeft -= frames;
        if (it->framesLeft <= 0) {
            rendering_->noteOff(it->note);
            it = releases_.erase(it);
        } else {
            ++it;
        }
    }
    // Rendered up to each note's first frame, so that notes that waited keep
    // their spacing.
    long done = 0;
    for (const auto& [at, p] : starting) {
        if (at > done)
            rendering_->render(left + done, right + done, int(at - done));
        done = std::max(done, at);
        rendering_->noteOn(p.instrument, p.note, p.velocity);
    }
    rendering_->render(left + done, right + done, int(frames - done));
    ringing_ -= frames;
    return ringing_ > 0 || waiting();
}

void NoteSynth::cut()
{
    if (rendering_) {
        for (const Release& r : releases_)
            rendering_->noteOff(r.note);
        rendering_->allSoundsOff();
    }
    releases_.clear();
    ringing_ = 0;
}

void NoteSynth::silence()
{
    {
        const std::lock_guard lock(mutex_);
        pending_.clear();
        rendering_ = engine_.get();
    }
    cut();
}

} // namespace plat
