#include "platform/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace plat {

namespace {

Mixer::Time::duration seconds(double s)
{
    return std::chrono::duration_cast<Mixer::Time::duration>(std::chrono::duration<double>(s));
}

std::uint32_t little(const std::string& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + std::size_t(i)]);
    return v;
}

} // namespace

std::optional<Clip> decodeWav(const std::string& bytes, double rate)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    int channels = 0;
    double sourceRate = 0;
    std::vector<float> mono;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = std::min<std::size_t>(little(bytes, at + 4, 4), bytes.size() - at - 8);
        const std::size_t body = at + 8;
        if (id == "fmt " && size >= 16) {
            if (little(bytes, body, 2) != 1 || little(bytes, body + 14, 2) != 16)
                return std::nullopt; // not 16-bit PCM
            channels = int(little(bytes, body + 2, 2));
            sourceRate = little(bytes, body + 4, 4);
        } else if (id == "data" && channels > 0) {
            const std::size_t frames = size / (2 * std::size_t(channels));
            mono.assign(frames, 0.0f);
            for (std::size_t f = 0; f < frames; ++f) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += float(std::int16_t(
                        little(bytes, body + 2 * (f * std::size_t(channels) + std::size_t(c)), 2)));
                mono[f] = sum / float(channels) / 32768.0f;
            }
        }
        at = body + size + (size & 1);
    }
    if (channels <= 0 || sourceRate <= 0 || rate <= 0 || mono.empty())
        return std::nullopt;
    // Linear interpolation: the sounds are short effects at a lower rate.
    const double step = sourceRate / rate;
    const auto frames = std::size_t(double(mono.size() - 1) / step) + 1;
    Clip out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double pos = double(i) * step;
        const auto k = std::size_t(pos);
        const double frac = pos - double(k);
        const float next = k + 1 < mono.size() ? mono[k + 1] : mono[k];
        out[i] = float(mono[k] * (1 - frac) + next * frac);
    }
    return out;
}

Mixer::Mixer(std::string soundFont, Clock now) : now_(std::move(now)), notes_(std::move(soundFont)) {}

void Mixer::play(std::shared_ptr<const Clip> clip)
{
    if (!clip || clip->empty())
        return;
    const Time at = now_();
    const std::lock_guard lock(mutex_);
    arrived_.push_back({std::move(clip), at});
}

void Mixer::playNote(int instrument, int note, int velocity)
{
    notes_.play(instrument, note, velocity, now_());
}

void Mixer::cut()
{
    voices_.clear();
    notes_.cut();
    // What follows is judged from zero: it keeps no spacing from what was cut,
    // and no output's hold is carried past the stall.
    lag_ = {};
    lagHeld_ = {};
}

// A sound or note dropped because it could not start in time: the first of
// a spell of them is told.
void Mixer::skipped()
{
    skippingBegan_ = skippingBegan_ || !skipping_;
    skipping_ = true;
}

bool Mixer::sounding() const
{
    return !voices_.empty() || notes_.ringing();
}

// How long of the wait of what was handed over at `at` the output's own hold
// of a new stream took.
Mixer::Time::duration Mixer::ownHold(Time at) const
{
    const Time from = std::max(at, heldFrom_);
    return heldUntil_ > from ? heldUntil_ - from : Time::duration{};
}

// Whether what was handed over at `at` would have waited too long when its
// first frame goes out at `start`. The output's own hold is left out once, for
// what came during it: its own wait in it, or that of the first it keeps its
// spacing from. What came after it is judged by its own wait.
bool Mixer::late(Time at, Time start) const
{
    const Time::duration held = at < heldUntil_ ? std::max(ownHold(at), lagHeld_) : Time::duration{};
    return start - at - held > seconds(kLateSeconds);
}

bool Mixer::mix(float* out, std::size_t frames, std::optional<double> delay, Held held)
{
    const Time now = now_();
    const Time heard = now + seconds(delay.value_or(0));
    const Time end = heard + seconds(double(frames) / kRate);
    if (held.from > held.until) {
        heldFrom_ = now - seconds(held.from);
        heldUntil_ = now - seconds(held.until);
    }
    {
        const std::lock_guard lock(mutex_);
        std::move(arrived_.begin(), arrived_.end(), std::back_inserter(waiting_));
        arrived_.clear();
    }
    if (!delay) {
        // Whether these frames go out in time is not known: nothing starts
        // in them, and nothing is judged by them.
        if (std::erase_if(waiting_, [&](const Arrival& a) { return late(a.at, heard); }) > 0)
            skipped();
        std::fill(out, out + frames * kChannels, 0.0f);
        next_.reset();
        return !waiting_.empty() || sounding() || notes_.waiting();
    }
    // Fallen behind while something sounds (a stall, a server that hung):
    // the rest would be late.
    if (next_ && heard > *next_ + seconds(kStallSeconds))
        cut();
    // These frames are heard after all that went before them: an output that
    // takes more than it plays at once (a network output filling its buffer)
    // asks again only once it has played some of it, which is no stall.
    next_ = std::max(heard, next_.value_or(heard)) + (end - heard);
    if (!sounding() && !deferred_) {
        lag_ = {};
        lagHeld_ = {};
    }
    // The first of what waits and can still be in time starts at once; what
    // follows keeps its spacing from it, whichever buffer it falls in.
    std::vector<Time> since = notes_.waitingSince();
    for (const Arrival& a : waiting_)
        since.push_back(a.at);
    std::optional<Time> first;
    for (const Time at : since)
        if (!late(at, std::max(heard, at + lag_)) && (!first || at < *first))
            first = at;
    if (first && heard - *first > lag_) {
        // A first that keeps its spacing from one before it has the output's
        // hold of that one behind it too: only what the lag grows by beyond
        // that is waiting.
        lag_ = heard - *first;
        lagHeld_ = std::max(lagHeld_, ownHold(*first));
    }
    // What came once the output's hold was over did not wait for it: where
    // keeping its spacing from what did would make it late, it starts at
    // once rather than not at all, judged by its own wait. What was handed
    // over before one of those and still waits for its spacing starts with
    // it, so that none starts after one handed over later.
    const auto atOnce = [&](Time at) {
        return at >= heldUntil_ && late(at, std::max(heard, at + lag_)) && !late(at, heard);
    };
    std::optional<Time> lastAtOnce;
    for (const Time at : since)
        if (atOnce(at) && (!lastAtOnce || at > *lastAtOnce))
            lastAtOnce = at;
    // Where what was handed over at `at` starts in these frames: checked
    // against the half second as it really starts.
    deferred_ = false;
    const auto startFrame = [&](Time at) -> long {
        const Time start = lastAtOnce && at <= *lastAtOnce ? heard : std::max(heard, at + lag_);
        if (late(at, start)) {
            skipped();
            return -1;
        }
        if (start >= end) {
            deferred_ = true;
            return long(frames);
        }
        skipping_ = false;
        const double after = std::chrono::duration<double>(start - heard).count();
        return std::min(long(frames) - 1, std::lround(after * kRate));
    };
    std::erase_if(waiting_, [&](Arrival& a) {
        const long at = startFrame(a.at);
        if (at >= long(frames))
            return false;
        if (at >= 0)
            voices_.push_back({std::move(a.clip), -std::ptrdiff_t(at)});
        return true;
    });
    // The sounds are mixed a little beyond the frames asked for, so that the
    // limiter sees their peaks coming.
    const auto ahead = std::size_t(kRate * 0.0015);
    left_.assign(frames + ahead, 0.0f);
    right_.assign(frames + ahead, 0.0f);
    const bool notesBusy = notes_.render(left_.data(), right_.data(), int(frames), startFrame);
    for (Voice& v : voices_) {
        const auto size = std::ptrdiff_t(v.clip->size());
        for (std::ptrdiff_t i = std::max<std::ptrdiff_t>(0, -v.at);
             i < std::ptrdiff_t(frames + ahead) && v.at + i < size; ++i) {
            left_[std::size_t(i)] += (*v.clip)[std::size_t(v.at + i)];
            right_[std::size_t(i)] += (*v.clip)[std::size_t(v.at + i)];
        }
        v.at += std::ptrdiff_t(frames);
    }
    std::erase_if(voices_, [](const Voice& v) { return v.at >= std::ptrdiff_t(v.clip->size()); });
    limit(out, frames);
    return !voices_.empty() || notesBusy || !waiting_.empty();
}

// Sounds that meet at a peak past kCeiling: the gain falls along a short ramp
// that reaches what the peak needs by the time it is played, and then comes
// back slowly. A sound alone stays below the ceiling and passes untouched.
void Mixer::limit(float* out, std::size_t frames)
{
    const std::size_t span = left_.size();
    const std::size_t ahead = span - frames;
    need_.resize(span);
    for (std::size_t i = 0; i < span; ++i) {
        const float peak = std::max(std::abs(left_[i]), std::abs(right_[i]));
        need_[i] = peak > kCeiling ? kCeiling / peak : 1.0f;
    }
    const float recovery = float(1.0 - std::exp(-1.0 / (kRate * 0.05)));
    for (std::size_t i = 0; i < frames; ++i) {
        float gain = gain_ + (1.0f - gain_) * recovery;
        for (std::size_t k = i; k <= i + ahead && k < span; ++k)
            if (need_[k] < 1.0f)
                gain = std::min(gain, need_[k] + (1.0f - need_[k]) * float(k - i) / float(ahead + 1));
        gain_ = gain;
        out[2 * i] = left_[i] * gain;
        out[2 * i + 1] = right_[i] * gain;
    }
}

bool Mixer::waiting()
{
    {
        const std::lock_guard lock(mutex_);
        if (!arrived_.empty())
            return true;
    }
    return !waiting_.empty() || notes_.waiting();
}

bool Mixer::idle()
{
    return voices_.empty() && !notes_.ringing() && !waiting();
}

void Mixer::drop()
{
    {
        const std::lock_guard lock(mutex_);
        arrived_.clear();
    }
    waiting_.clear();
    voices_.clear();
    notes_.silence();
    deferred_ = false;
    lag_ = {};
    lagHeld_ = {};
}

} // namespace plat
