// The mixer the audio output pulls from: sounds decoded from the resource
// file's WAVs, sounds and notes mixed into one stereo stream, and what is
// dropped when the output goes away.
#include "platform/Media.h"
#include "platform/Mixer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <thread>

using namespace plat;

namespace {

std::string resourceBytes(int sound)
{
    builtInResourceFile();
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(sound));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// A WAV file's header and samples, made up for a case.
std::string wav(int format, int channels, int rate, int bits, const std::vector<std::int16_t>& samples)
{
    auto put = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s += char((v >> (8 * i)) & 0xFF);
    };
    std::string data;
    for (std::int16_t v : samples)
        put(data, std::uint16_t(v), 2);
    std::string s = "RIFF";
    put(s, std::uint32_t(36 + data.size()), 4);
    s += "WAVEfmt ";
    put(s, 16, 4);
    put(s, std::uint32_t(format), 2);
    put(s, std::uint32_t(channels), 2);
    put(s, std::uint32_t(rate), 4);
    put(s, std::uint32_t(rate * channels * bits / 8), 4);
    put(s, std::uint32_t(channels * bits / 8), 2);
    put(s, std::uint32_t(bits), 2);
    s += "data";
    put(s, std::uint32_t(data.size()), 4);
    return s + data;
}

// The output's clock, set by the test: no mixer here runs on the machine's.
struct Clock {
    Mixer::Time now{};
    void advance(double seconds)
    {
        now += std::chrono::duration_cast<Mixer::Time::duration>(std::chrono::duration<double>(seconds));
    }
    Mixer::Clock read()
    {
        return [this] { return now; };
    }
    // Seconds since the clock's start, and the clock set to `seconds` since it.
    double elapsed() const { return std::chrono::duration<double>(now.time_since_epoch()).count(); }
    void until(double seconds) { advance(seconds - elapsed()); }
};

// `delay`: how long until the first of the frames is heard, if the output
// can tell.
std::vector<float> mixed(Mixer& m, std::size_t frames, bool* busy = nullptr,
                         std::optional<double> delay = 0.0)
{
    std::vector<float> out(frames * Mixer::kChannels);
    const bool b = m.mix(out.data(), frames, delay);
    if (busy)
        *busy = b;
    return out;
}

float peak(const std::vector<float>& v)
{
    float p = 0;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

} // namespace

TEST(PlatformWav, EveryResourceSoundDecodesAtTheOutputRateKeepingItsLevel)
{
    for (int number = 168; number <= 180; ++number) {
        SCOPED_TRACE("sound " + std::to_string(number));
        const std::string bytes = resourceBytes(number);
        // 22050 Hz mono: twice as many frames at 44100, the same peak.
        const auto source = decodeWav(bytes, 22050);
        const auto clip = decodeWav(bytes, Mixer::kRate);
        ASSERT_TRUE(source && clip);
        EXPECT_NEAR(double(clip->size()), 2.0 * double(source->size()), 2.0);
        EXPECT_NEAR(peak(*clip), peak(*source), 0.01f);
        EXPECT_GT(peak(*clip), 0.1f);
    }
}

TEST(PlatformWav, OnlySixteenBitPcmIsTaken)
{
    const std::vector<std::int16_t> samples = {0, 16384, -16384, 32767};
    struct Case {
        const char* what;
        std::string bytes;
        bool taken;
    } cases[] = {
        {"16-bit mono", wav(1, 1, 44100, 16, samples), true},
        {"16-bit stereo", wav(1, 2, 44100, 16, samples), true},
        {"8-bit", wav(1, 1, 44100, 8, samples), false},
        {"float", wav(3, 1, 44100, 16, samples), false},
        {"no samples", wav(1, 1, 44100, 16, {}), false},
        {"not a WAV", std::string("RIFX") + std::string(40, '\0'), false},
        {"cut short", wav(1, 1, 44100, 16, samples).substr(0, 20), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeWav(c.bytes, 44100).has_value(), c.taken) << c.what;
    // Stereo is mixed down: (0, 0.5) and (-0.5, 1) give 0.25 and 0.25.
    const auto stereo = decodeWav(wav(1, 2, 44100, 16, samples), 44100);
    ASSERT_TRUE(stereo);
    ASSERT_EQ(stereo->size(), 2u);
    EXPECT_NEAR((*stereo)[0], 0.25f, 1e-3f);
    EXPECT_NEAR((*stereo)[1], 0.25f, 1e-3f);
}

TEST(PlatformMixer, ASoundPlaysWholeOnBothChannelsFromTheNextFrame)
{
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    auto clip = std::make_shared<const Clip>(Clip{0.5f, -0.25f, 0.125f});
    EXPECT_FALSE(m.waiting());
    m.play(clip);
    EXPECT_TRUE(m.waiting()) << "the output is told that a sound came";
    bool busy = false;
    const auto first = mixed(m, 2, &busy);
    EXPECT_FALSE(m.waiting());
    EXPECT_EQ(first, (std::vector<float>{0.5f, 0.5f, -0.25f, -0.25f}));
    EXPECT_TRUE(busy) << "a frame is still to play";
    const auto rest = mixed(m, 3, &busy);
    EXPECT_EQ(rest, (std::vector<float>{0.125f, 0.125f, 0, 0, 0, 0}));
    EXPECT_FALSE(busy);
}

TEST(PlatformMixer, SoundsAtOnceAddUp)
{
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.125f, -0.25f}));
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.125f, -0.25f}));
    EXPECT_EQ(mixed(m, 3), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f, -0.5f, -0.5f}));
}

// A throw half a second into an entry's sound (both near -3 dB of full
// scale), mixed as the output asks for it, in blocks, each in its time.
TEST(PlatformMixer, SoundsThatMeetAtAPeakStayUnderTheCeilingUnclippedAndOneAlonePassesUntouched)
{
    const auto entry = std::make_shared<const Clip>(*decodeWav(resourceBytes(168), Mixer::kRate));
    const auto dice = std::make_shared<const Clip>(*decodeWav(resourceBytes(173), Mixer::kRate));
    ASSERT_GT(peak(*entry) + peak(*dice), 1.2f) << "the two sounds would not reach full scale together";
    constexpr std::size_t kBlock = 512;
    const auto half = std::size_t(Mixer::kRate / 2);
    Clock clock;
    const auto block = [&](Mixer& m) {
        const auto out = mixed(m, kBlock);
        clock.advance(double(kBlock) / Mixer::kRate);
        return out;
    };

    Mixer alone("/nonexistent/GM.sf2", clock.read());
    alone.play(dice);
    std::vector<float> out;
    for (std::size_t at = 0; at < dice->size(); at += kBlock) {
        const auto b = block(alone);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (std::size_t i = 0; i < dice->size(); ++i)
        ASSERT_EQ(out[2 * i], (*dice)[i]) << "the throw alone was changed at frame " << i;

    Mixer m("/nonexistent/GM.sf2", clock.read());
    m.play(entry);
    std::vector<float> sum(std::max(entry->size(), half + dice->size()), 0.0f);
    out.clear();
    for (std::size_t at = 0; at < sum.size(); at += kBlock) {
        if (at == half / kBlock * kBlock)
            m.play(dice);
        const auto b = block(m);
        out.insert(out.end(), b.begin(), b.end());
    }
    for (std::size_t i = 0; i < entry->size(); ++i)
        sum[i] += (*entry)[i];
    for (std::size_t i = 0; i < dice->size(); ++i)
        sum[half / kBlock * kBlock + i] += (*dice)[i];
    ASSERT_GT(peak(sum), 1.0f) << "the sounds do not meet past full scale";
    EXPECT_LE(peak(out), Mixer::kCeiling);
    // Turned down, not cut: each frame is the sum times a gain that moves
    // smoothly, never a run of samples flattened at the top.
    float lowest = 1, steepest = 0, before = 1;
    for (std::size_t i = 0; i < sum.size(); ++i) {
        EXPECT_EQ(out[2 * i], out[2 * i + 1]);
        if (std::abs(sum[i]) < 0.05f)
            continue;
        const float gain = out[2 * i] / sum[i];
        lowest = std::min(lowest, gain);
        steepest = std::max(steepest, std::abs(gain - before));
        before = gain;
    }
    EXPECT_GT(lowest, 0.5f);
    EXPECT_LE(lowest, Mixer::kCeiling / peak(sum) + 1e-4f);
    EXPECT_LT(steepest, 0.05f) << "the gain jumps";
}

// One rule, whatever held the sound up: a sound is started only where its
// first frame goes to an output that plays within kLateSeconds of its
// hand-over. The output asks for frames after a while (a new stream the
// server opens late, a server that hung), holds frames in a stream it does
// not read yet, or cannot yet tell whether it reads them (a new stream
// before the server has read any of it). What the output held a new stream
// by its own nature (a long block it played out first) is not waiting.
TEST(PlatformMixer, ASoundStartsWithinHalfASecondOfItsHandOverAsItGoesOutOrNotAtAll)
{
    struct Mix {
        double after;                // since the hand-over or the mix before
        std::optional<double> delay; // until its first frame goes to an output that plays
        Mixer::Held held{0, 0};      // the output's own hold of its new stream, before this mix
    };
    const double late = Mixer::kLateSeconds;
    const std::optional<double> unknown;
    const struct {
        const char* what;
        std::vector<Mix> mixes;
        bool heard;
    } cases[] = {
        {"at once", {{0, 0.0}}, true},
        {"asked for just in time", {{late - 0.01, 0.0}}, true},
        {"asked for too late", {{late + 0.01, 0.0}}, false},
        {"asked for seconds later (a server that opened the stream late, or hung)", {{2.9, 0.0}}, false},
        {"going out just in time", {{0.2, late - 0.21}}, true},
        {"going out too late", {{0.2, late - 0.19}}, false},
        {"held 1.6 s in a stream the server does not read", {{0.01, 1.6}}, false},
        {"read in time", {{0.01, unknown}, {0.02, unknown}, {0.3, 0.05}}, true},
        {"read too late", {{0.01, unknown}, {late - 0.01, 0.05}}, false},
        {"never read", {{0.01, unknown}, {0.3, unknown}, {5, unknown}}, false},
        {"read 1.6 s late, all of it the output's own hold", {{0.01, unknown}, {1.6, 0.0, {1.6, 0}}}, true},
        {"read 2 s late, 1.6 s of it the output's own hold", {{0.01, unknown}, {2.0, 0.0, {2.0, 0.4}}}, true},
        {"read 2.2 s late, 1.6 s of it the output's own hold",
         {{0.01, unknown}, {2.2, 0.0, {2.2, 0.6}}},
         false},
        {"handed over after the output's own hold", {{0.01, 0.0, {1.6, 0.1}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", clock.read());
        m.play(std::make_shared<const Clip>(Clip(100, 0.5f)));
        float loudest = 0;
        bool busy = true;
        for (const Mix& mix : c.mixes) {
            clock.advance(mix.after);
            std::vector<float> out(10 * Mixer::kChannels);
            busy = m.mix(out.data(), 10, mix.delay, mix.held);
            loudest = std::max(loudest, peak(out));
        }
        EXPECT_EQ(loudest, c.heard ? 0.5f : 0.0f);
        EXPECT_EQ(busy, c.heard);
    }
}

// What was dropped for being late is told once for each spell of it: the
// first dropped since something last started in time, or since the start.
TEST(PlatformMixer, SkippingIsToldOnceForEachSpellOfIt)
{
    const std::optional<double> unknown;
    const struct {
        const char* what;
        int sounds;                  // handed over
        double after;                // then this long until the output asks
        std::optional<double> delay; // until what it asks for goes to an output that plays
        bool played, told;
    } steps[] = {
        {"one played in time", 1, 0, 0.0, true, false},
        {"one asked for too late", 1, 0.6, 0.0, false, true},
        {"two more asked for too late, none played in time since", 2, 0.6, 0.0, false, false},
        {"one played in time after them", 1, 0, 0.0, true, false},
        {"two going out too late in one buffer", 2, 0, 0.6, false, true},
        {"one played in time after them", 1, 0, 0.0, true, false},
        {"one not read in time by an output that cannot tell", 1, 0.6, unknown, false, true},
    };
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        for (int n = 0; n < step.sounds; ++n)
            m.play(std::make_shared<const Clip>(Clip(100, 0.5f)));
        clock.advance(step.after);
        std::vector<float> out(200 * Mixer::kChannels);
        m.mix(out.data(), 200, step.delay);
        EXPECT_EQ(peak(out), step.played ? 0.5f : 0.0f);
        EXPECT_EQ(m.skippingBegan(), step.told);
        EXPECT_FALSE(m.skippingBegan()) << "told twice";
        clock.advance(0.01);
    }
}

// Sounds that wait for the output together start as far apart as they were
// handed over, never at once; one that cannot be in time any more is
// dropped, not started with the others.
TEST(PlatformMixer, SoundsThatWaitedTogetherKeepTheirSpacing)
{
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    const auto tenMs = std::size_t(Mixer::kRate / 100);
    m.play(std::make_shared<const Clip>(Clip(tenMs, 0.5f)));
    clock.advance(0.4);
    EXPECT_EQ(peak(mixed(m, tenMs, nullptr, std::nullopt)), 0.0f);
    m.play(std::make_shared<const Clip>(Clip(tenMs, 0.25f)));
    clock.advance(0.2);
    m.play(std::make_shared<const Clip>(Clip(tenMs, 0.125f)));
    clock.advance(0.05);
    // The first, 0.65 s old, is late; the others start 0.2 s apart.
    const auto out = mixed(m, 30 * tenMs, nullptr, 0.01);
    const auto stretch = [&](std::size_t from) {
        return peak(std::vector<float>(out.begin() + std::ptrdiff_t(2 * from),
                                       out.begin() + std::ptrdiff_t(2 * (from + tenMs))));
    };
    EXPECT_EQ(stretch(0), 0.25f);
    EXPECT_EQ(stretch(10 * tenMs), 0.0f);
    EXPECT_EQ(stretch(20 * tenMs), 0.125f);
}

// What waited keeps its spacing in the buffers that follow too, while what
// it keeps it from sounds, and is held to the half second as it really
// starts: a sound the output then falls behind is dropped rather than
// started late. The first sound (a second long) waits 0.4 s for a new
// output and starts in a first buffer of 10 ms; two buffers follow.
TEST(PlatformMixer, WhatWaitedKeepsItsSpacingAcrossBuffersAndIsHeldToTheHalfSecondAsItStarts)
{
    const auto tenMs = std::size_t(Mixer::kRate / 100);
    struct Buffer {
        double at;    // when it is mixed, since the first hand-over
        double delay; // until it goes to an output that plays
        double length;
    };
    const struct {
        const char* what;
        double second; // when the second sound is handed over
        Buffer buffers[2];
        std::optional<double> starts; // the second, into the last buffer
    } cases[] = {
        {"handed over while the first waited", 0.3, {{0.41, 0, 0.01}, {0.42, 0, 0.6}}, 0.28},
        {"handed over after the first started", 0.45, {{0.41, 0, 0.01}, {0.45, 0, 0.6}}, 0.4},
        {"its start put off past the half second", 0.35, {{0.41, 0.2, 0.1}, {0.51, 0.36, 0.3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", clock.read());
        const auto until = [&](double t) { clock.until(t); };
        const auto second = [&] { m.play(std::make_shared<const Clip>(Clip(tenMs, 0.25f))); };
        m.play(std::make_shared<const Clip>(Clip(100 * tenMs, 0.5f)));
        if (c.second < 0.4) {
            until(c.second);
            second();
        }
        until(0.4);
        EXPECT_EQ(peak(mixed(m, tenMs, nullptr, std::nullopt)), 0.0f);
        EXPECT_EQ(peak(mixed(m, tenMs)), 0.5f) << "the first did not start once the output played";
        std::vector<float> out;
        for (const Buffer& b : c.buffers) {
            if (c.second >= 0.4 && c.second > clock.elapsed() && c.second <= b.at) {
                until(c.second);
                second();
            }
            until(b.at);
            out = mixed(m, std::size_t(b.length * Mixer::kRate), nullptr, b.delay);
        }
        const auto both = std::find_if(out.begin(), out.end(), [](float v) { return v > 0.6f; });
        if (!c.starts) {
            EXPECT_EQ(both, out.end()) << "started late";
            continue;
        }
        ASSERT_NE(both, out.end()) << "never started";
        EXPECT_NEAR(double(both - out.begin()) / Mixer::kChannels / Mixer::kRate, *c.starts, 0.001);
    }
}

// What comes while a new output holds its stream unread by its own nature
// keeps its spacing from what came before, as late as that by the output's
// doing, and plays, also where that spacing puts its start into a later
// buffer, or into a buffer asked for a little late (a busy machine): only that
// little counts as its waiting. The hold is left out once, for what came
// during it: what comes after it is judged by its own wait, and starts at once
// where keeping its spacing would make it late, and what came before it and
// still waits starts with it, never after it; after a stall nothing is left
// out. The first (a second long) waits 1.6 s, 1.59 s of it the output's own
// hold, and plays whole unless the output stalls, also where the output takes
// more than it plays at once and asks again only once it has played some of
// it (a network output filling its buffer as the stream starts). The first
// sounds at 0.5, those after it at 0.25 and 0.125: what sounds at a frame
// reads off its sum.
TEST(PlatformMixer, WhatCameDuringTheOutputsOwnHoldKeepsItsSpacingAndOrderAndPlays)
{
    const auto tenMs = std::size_t(Mixer::kRate / 100);
    struct Buffer {
        double at, length; // since the first hand-over
    };
    const std::optional<double> dropped;
    const struct {
        const char* what;
        std::vector<double> later; // when those after the first are handed over
        std::vector<Buffer> buffers;
        std::vector<std::optional<double>> starts; // each of them, into the last buffer
        double firstFor;                           // how long the first sounds in the last buffer
    } cases[] = {
        {"in the buffer the first starts in", {0.6}, {{1.6, 1.0}}, {0.6}, 1.0},
        {"in the buffer after it", {0.6}, {{1.6, 0.3}, {1.9, 0.6}}, {0.3}, 0.6},
        {"its turn 20 ms before its buffer", {1.5}, {{1.6, 0.1}, {1.7, 1.38}, {3.12, 0.1}}, {0.0}, 0},
        {"handed over after the hold, at once rather than a hold behind",
         {1.7},
         {{1.6, 0.1}, {1.7, 0.2}},
         {0.0},
         0.2},
        {"one waiting for its spacing, then a hang of 2.3 s, and one handed over in it",
         {0.5, 2.5},
         {{1.6, 0.3}, {1.9, 0.1}, {4.3, 0.1}},
         {dropped, dropped},
         0},
        {"the output taking 0.65 s at once and asking again 0.35 s after a short buffer",
         {0.7, 0.9},
         {{1.6, 0.65}, {1.7, 0.05}, {2.1, 0.6}},
         {0.2, 0.4},
         0.3},
        {"one in the hold waiting for its spacing, and one after the hold, in the order of their clicks",
         {1.0, 1.7},
         {{1.6, 0.1}, {1.7, 1.0}},
         {0.0, 0.0},
         0.9},
        {"the output taking 0.65 s at once, then falling 0.2 s behind, one handed over in that",
         {1.0, 2.3},
         {{1.6, 0.65}, {2.45, 1.0}},
         {0.0, 0.0},
         0.35},
        {"the output taking 0.65 s at once, then falling 0.35 s behind, one handed over in that",
         {1.0, 2.3},
         {{1.6, 0.65}, {2.6, 0.5}},
         {dropped, 0.0},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", clock.read());
        const auto until = [&](double t) { clock.until(t); };
        std::size_t handed = 0;
        const auto later = [&](double before) {
            for (; handed < c.later.size() && c.later[handed] <= before; ++handed) {
                until(c.later[handed]);
                m.play(std::make_shared<const Clip>(Clip(tenMs, 0.25f / float(1 << handed))));
            }
        };
        m.play(std::make_shared<const Clip>(Clip(100 * tenMs, 0.5f)));
        until(0.01);
        EXPECT_EQ(peak(mixed(m, tenMs, nullptr, std::nullopt)), 0.0f);
        std::vector<float> out;
        for (const Buffer& b : c.buffers) {
            later(b.at);
            until(b.at);
            out.assign(std::size_t(b.length * Mixer::kRate) * Mixer::kChannels, 0.0f);
            if (b.at == c.buffers[0].at) {
                m.mix(out.data(), out.size() / Mixer::kChannels, 0.0, {1.59, 0});
                EXPECT_EQ(out[0], 0.5f) << "the first did not start";
            } else {
                m.mix(out.data(), out.size() / Mixer::kChannels);
            }
        }
        // Whether the sound of `level` sounds at the frame at `i`.
        const auto sounds = [&](std::size_t i, float level) {
            return (std::lround(out[i] / 0.125f) & std::lround(level / 0.125f)) != 0;
        };
        std::size_t first = 0;
        while (2 * first < out.size() && sounds(2 * first, 0.5f))
            ++first;
        EXPECT_NEAR(double(first) / Mixer::kRate, c.firstFor, 0.001) << "how long the first sounds";
        for (std::size_t n = 0; n < c.starts.size(); ++n) {
            SCOPED_TRACE("the one handed over at " + std::to_string(c.later[n]));
            std::size_t i = 0;
            while (i < out.size() && !sounds(i, 0.25f / float(1 << n)))
                i += 2;
            if (!c.starts[n]) {
                EXPECT_EQ(i, out.size()) << "started late";
                continue;
            }
            ASSERT_NE(i, out.size()) << "dropped";
            EXPECT_NEAR(double(i) / Mixer::kChannels / Mixer::kRate, *c.starts[n], 0.001);
        }
    }
}

// A sound that has begun is cut when the output falls kStallSeconds behind
// it, whether the output asks for frames late or holds more ahead; one
// handed over in the stall starts if it still can in time. Each lasts a
// second, so that all that sound meet at the end of the frames judged.
TEST(PlatformMixer, ASoundWhoseOutputFellBehindIsCutNotFinishedLate)
{
    const double stall = Mixer::kStallSeconds, late = Mixer::kLateSeconds;
    const struct {
        const char* what;
        double askedLate; // after the frames mixed so far were heard
        double heldAhead; // frames held ahead of what is heard, more than before
        float heard;      // the first 0.5, the one handed over at the stall 0.125, the fresh one 0.25
    } cases[] = {
        {"asked for on time", 0, 0, 0.875f},
        {"asked for a little late", stall - 0.05, 0, 0.875f},
        {"asked for too late to go on", stall + 0.05, 0, 0.375f},
        {"asked for too late to start even what came in the stall", late + 0.05, 0, 0.25f},
        {"held ahead a little", 0, stall - 0.05, 0.875f},
        {"held ahead too far to go on", 0, stall + 0.05, 0.375f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", clock.read());
        const auto tenMs = std::size_t(Mixer::kRate / 100);
        const auto second = [](float level) {
            return std::make_shared<const Clip>(Clip(100 * tenMs, level));
        };
        m.play(second(0.5f));
        EXPECT_EQ(peak(mixed(m, tenMs, nullptr, 0.02)), 0.5f);
        m.play(second(0.125f));
        clock.advance(0.01 + c.askedLate);
        m.play(second(0.25f));
        EXPECT_EQ(peak(mixed(m, 60 * tenMs, nullptr, 0.02 + c.heldAhead)), c.heard);
    }
}

TEST(PlatformMixer, WhatPlaysOrWaitsIsDroppedWithTheOutput)
{
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    auto clip = std::make_shared<const Clip>(Clip(100, 0.5f));
    m.play(clip);
    mixed(m, 10); // playing
    m.play(clip); // waiting
    m.drop();
    bool busy = true;
    EXPECT_EQ(peak(mixed(m, 200, &busy)), 0.0f);
    EXPECT_FALSE(busy);
    m.play(clip); // the next output plays what comes after
    EXPECT_EQ(peak(mixed(m, 10)), 0.5f);
}

namespace {
// The SoundFont loads on a thread of its own from the first note on: true
// once it is in (a bounded number of looks).
bool notesLoaded(Mixer& m)
{
    for (int looks = 0; looks < 1000 && !m.notesReady(); ++looks)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m.notesReady();
}

// A first note, which starts the SoundFont loading, then the wait for it.
bool notesLoadedAfterANote(Mixer& m)
{
    m.playNote(118, 60, 60);
    return notesLoaded(m);
}

// A sound that a note shows over.
constexpr float kFaint = 0.02f;
} // namespace

TEST(PlatformMixer, ANoteSoundsIsLetGoAndDropsWithTheOutput)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    Clock clock;
    Mixer m(font, clock.read());
    m.playNote(118, 60, 60); // the number of players: a sustained tone
    const auto block = [&] {
        const float loudest = peak(mixed(m, std::size_t(Mixer::kRate / 10)));
        clock.advance(0.1);
        return loudest;
    };
    EXPECT_EQ(block(), 0.0f) << "a note before the SoundFont is in is skipped";
    ASSERT_TRUE(notesLoaded(m));
    m.playNote(118, 60, 60);
    float loudestHeld = 0;
    for (int i = 0; i < 10; ++i) // the first second
        loudestHeld = std::max(loudestHeld, block());
    EXPECT_GT(loudestHeld, 0.05f);
    EXPECT_LE(loudestHeld, 1.0f);
    for (int i = 0; i < 20; ++i) // let go at 1.2 s, its release over by 3 s
        block();
    bool busy = true;
    EXPECT_LT(peak(mixed(m, 64, &busy)), loudestHeld / 100);
    EXPECT_FALSE(busy);

    m.playNote(118, 60, 60);
    block();
    m.drop();
    EXPECT_EQ(block(), 0.0f) << "a note rings on after the output went away";
}

// Notes keep the sounds' rule: started within kLateSeconds of their
// hand-over as they are heard, or not at all, and cut when the output falls
// behind them.
TEST(PlatformMixer, ANoteStartsWithinHalfASecondAsItIsHeardOrNotAtAllAndIsCutWhenTheOutputFallsBehind)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    Clock clock;
    Mixer m(font, clock.read());
    m.playNote(118, 60, 60);
    ASSERT_TRUE(notesLoaded(m));
    const auto tenth = std::size_t(Mixer::kRate / 10);
    const auto block = [&](std::optional<double> delay = 0.0) {
        clock.advance(0.1);
        return peak(mixed(m, tenth, nullptr, delay));
    };
    block();

    m.playNote(118, 60, 60); // handed over, then not asked for in time
    clock.advance(Mixer::kLateSeconds + 0.01);
    EXPECT_EQ(block(), 0.0f) << "a note started late";

    m.playNote(118, 60, 60); // heard too late
    EXPECT_EQ(block(Mixer::kLateSeconds), 0.0f) << "a note started late";

    m.playNote(118, 60, 60); // waiting for the output to tell, in time
    EXPECT_EQ(block(std::nullopt), 0.0f);
    EXPECT_GT(block(0.1), 0.05f);
    clock.advance(5); // the output stalls while it rings
    EXPECT_EQ(block(), 0.0f) << "a note rang on late";

    m.playNote(118, 60, 60); // waiting for the output to tell, too long
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(block(std::nullopt), 0.0f);
    EXPECT_EQ(block(0.05), 0.0f) << "a note started late";
}

// Notes keep the spacing of their hand-over from the sounds and notes that
// waited with them, within a buffer and across buffers: a faint sound (a
// second long) waits 0.4 s for a new output, and a note comes 0.2 s after
// it, or after its first buffer of 10 ms.
TEST(PlatformMixer, ANoteThatWaitedKeepsItsSpacing)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    const auto tenMs = std::size_t(Mixer::kRate / 100);
    const struct {
        const char* what;
        double note;   // when the note is handed over, since the sound
        double starts; // the note, into the buffer after the first (mixed at 0.41, or as the note comes)
    } cases[] = {
        {"in the same buffer", 0.2, 0.2 - 0.01},
        {"in a later buffer", 0.45, 0.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m(font, clock.read());
        ASSERT_TRUE(notesLoadedAfterANote(m));
        const auto until = [&](double t) { clock.until(t); };
        m.play(std::make_shared<const Clip>(Clip(100 * tenMs, kFaint)));
        if (c.note < 0.4) {
            until(c.note);
            m.playNote(118, 60, 60);
        }
        until(0.4);
        EXPECT_EQ(peak(mixed(m, tenMs, nullptr, std::nullopt)), 0.0f);
        EXPECT_EQ(peak(mixed(m, tenMs)), kFaint) << "the sound did not start once the output played";
        if (c.note > 0.4) {
            until(c.note);
            m.playNote(118, 60, 60);
        }
        until(std::max(clock.elapsed(), 0.41));
        const auto out = mixed(m, std::size_t(0.6 * Mixer::kRate));
        const auto note =
            std::find_if(out.begin(), out.end(), [](float v) { return std::abs(v - kFaint) > 0.01f; });
        ASSERT_NE(note, out.end()) << "the note never started";
        EXPECT_NEAR(double(note - out.begin()) / Mixer::kChannels / Mixer::kRate, c.starts, 0.01);
    }
}

// A note keeps the order of the clicks with the sounds: a faint sound (a
// second long) waits 1.6 s, 1.59 s of it the output's own hold, a sound of 0.5
// handed over 1 s after it waits for its spacing, and a note handed over once
// the hold is over starts at once, that sound with it, not 0.9 s after it.
TEST(PlatformMixer, ANoteStartsNeverBeforeASoundClickedBeforeIt)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    const auto tenMs = std::size_t(Mixer::kRate / 100);
    Clock clock;
    Mixer m(font, clock.read());
    ASSERT_TRUE(notesLoadedAfterANote(m));
    const auto until = [&](double t) { clock.until(t); };
    m.play(std::make_shared<const Clip>(Clip(100 * tenMs, kFaint)));
    until(0.01);
    EXPECT_EQ(peak(mixed(m, tenMs, nullptr, std::nullopt)), 0.0f);
    until(1.0);
    m.play(std::make_shared<const Clip>(Clip(100 * tenMs, 0.5f)));
    until(1.6);
    std::vector<float> out(10 * tenMs * Mixer::kChannels);
    m.mix(out.data(), 10 * tenMs, 0.0, {1.59, 0});
    EXPECT_EQ(peak(out), kFaint) << "the faint sound did not start alone";
    until(1.7);
    m.playNote(118, 60, 60);
    out = mixed(m, 10 * tenMs);
    EXPECT_NEAR(out[0], 0.5f + kFaint, 0.01f) << "the sound clicked before the note did not start with it";
    const auto note = std::find_if(out.begin() + 2 * std::ptrdiff_t(tenMs), out.end(),
                                   [](float v) { return std::abs(v - 0.5f - kFaint) > 0.01f; });
    EXPECT_NE(note, out.end()) << "the note did not start";
}

TEST(PlatformMixer, IsIdleOnlyWhenNothingSoundsOrWaits)
{
    Clock clock;
    Mixer m("/nonexistent/GM.sf2", clock.read());
    EXPECT_TRUE(m.idle());
    m.play(std::make_shared<const Clip>(Clip(100, 0.5f)));
    EXPECT_FALSE(m.idle()) << "a sound waits";
    mixed(m, 10);
    EXPECT_FALSE(m.idle()) << "a sound plays";
    mixed(m, 90);
    EXPECT_TRUE(m.idle());
}
