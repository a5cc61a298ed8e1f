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

std::vector<float> mixed(Mixer& m, std::size_t frames, bool* busy = nullptr)
{
    std::vector<float> out(frames * Mixer::kChannels);
    const bool b = m.mix(out.data(), frames);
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
    Mixer m("/nonexistent/GM.sf2");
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
    Mixer m("/nonexistent/GM.sf2");
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.125f, -0.25f}));
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.125f, -0.25f}));
    EXPECT_EQ(mixed(m, 3), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.25f, -0.5f, -0.5f}));
}

// A throw half a second into an entry's sound (both near -3 dB of full
// scale), mixed as the output asks for it, in blocks.
TEST(PlatformMixer, SoundsThatMeetAtAPeakStayUnderTheCeilingUnclippedAndOneAlonePassesUntouched)
{
    const auto entry = std::make_shared<const Clip>(*decodeWav(resourceBytes(168), Mixer::kRate));
    const auto dice = std::make_shared<const Clip>(*decodeWav(resourceBytes(173), Mixer::kRate));
    ASSERT_GT(peak(*entry) + peak(*dice), 1.2f) << "the two sounds would not reach full scale together";
    constexpr std::size_t kBlock = 512;
    const auto half = std::size_t(Mixer::kRate / 2);

    Mixer alone("/nonexistent/GM.sf2");
    alone.play(dice);
    std::vector<float> out;
    for (std::size_t at = 0; at < dice->size(); at += kBlock) {
        const auto block = mixed(alone, kBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (std::size_t i = 0; i < dice->size(); ++i)
        ASSERT_EQ(out[2 * i], (*dice)[i]) << "the throw alone was changed at frame " << i;

    Mixer m("/nonexistent/GM.sf2");
    m.play(entry);
    std::vector<float> sum(std::max(entry->size(), half + dice->size()), 0.0f);
    out.clear();
    for (std::size_t at = 0; at < sum.size(); at += kBlock) {
        if (at == half / kBlock * kBlock)
            m.play(dice);
        const auto block = mixed(m, kBlock);
        out.insert(out.end(), block.begin(), block.end());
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

// The output's clock, set by the test.
struct Clock {
    Mixer::Time now{};
    void advance(double seconds)
    {
        now += std::chrono::duration_cast<Mixer::Time::duration>(std::chrono::duration<double>(seconds));
    }
};

TEST(PlatformMixer, ASoundNotStartedSoonAfterItWasHandedOverIsDroppedNotPlayedLate)
{
    const struct {
        double waited;
        bool heard;
    } cases[] = {{0, true}, {0.1, true}, {Mixer::kLateSeconds - 0.01, true}, {Mixer::kLateSeconds + 0.01, false},
                 {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("started " + std::to_string(c.waited) + " s after it was handed over");
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", [&] { return clock.now; });
        m.play(std::make_shared<const Clip>(Clip(100, 0.5f)));
        clock.advance(c.waited);
        bool busy = true;
        EXPECT_EQ(peak(mixed(m, 10, &busy)), c.heard ? 0.5f : 0.0f);
        EXPECT_EQ(busy, c.heard);
        EXPECT_FALSE(m.waiting());
    }
}

TEST(PlatformMixer, ASoundWhoseOutputStalledIsDroppedNotFinishedLate)
{
    const struct {
        double stalled;
        bool goesOn;
    } cases[] = {{0.01, true}, {Mixer::kLateSeconds - 0.05, true}, {Mixer::kLateSeconds + 0.05, false}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("the output asked again " + std::to_string(c.stalled) + " s after it was due");
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", [&] { return clock.now; });
        const auto tenMs = std::size_t(Mixer::kRate / 100);
        m.play(std::make_shared<const Clip>(Clip(10 * tenMs, 0.5f)));
        EXPECT_EQ(peak(mixed(m, tenMs)), 0.5f);
        // Handed over as the output stalls: late with it.
        m.play(std::make_shared<const Clip>(Clip(tenMs, 0.125f)));
        clock.advance(0.01 + c.stalled);
        // What was handed over meanwhile but is still fresh plays.
        m.play(std::make_shared<const Clip>(Clip(tenMs, 0.25f)));
        EXPECT_EQ(peak(mixed(m, tenMs)), c.goesOn ? 0.875f : 0.25f);
    }
}

// A new output takes its first frames, and the server asks for more only
// when the output it joined next wants them (up to its long block): the
// sound goes on from where it was as long as the server answers each
// question the output asks meanwhile in time, however slowly and however
// seldom the output gets to ask. A server that hangs in that pause leaves a
// question unanswered, and what sounded or was handed over before or during
// the hang is not played when it wakes, whether its first news is an answer
// or a request. Only the first pause is a start; a later one as long is a
// stall, answers or not.
TEST(PlatformMixer, ANewOutputsFirstPauseIsItsStartWhileTheServerAnswersAndAStallWhenItDoesNot)
{
    enum Step { Question, Answer, HandOver, Request };
    struct Timed {
        double after;
        Step step;
    };
    // For `seconds`, a question every `every` seconds, each answered
    // `answeredAfter` later.
    const auto answering = [](double seconds, double every = 0.1, double answeredAfter = 0.01) {
        std::vector<Timed> steps;
        for (long i = 0; i < std::lround(seconds / every); ++i)
            steps.insert(steps.end(), {{every - answeredAfter, Question}, {answeredAfter, Answer}});
        return steps;
    };
    const auto then = [](std::vector<Timed> steps, const std::vector<Timed>& more) {
        steps.insert(steps.end(), more.begin(), more.end());
        return steps;
    };
    const double pastStart = Mixer::kStartSeconds + 0.2;
    const double slow = Mixer::kLateSeconds - 0.05, hung = Mixer::kLateSeconds + 0.05;
    const struct {
        const char* what;
        std::vector<Timed> steps; // after the first frames; the last one asks
        float heard;              // the first sound 0.5, the one handed over 0.25
    } cases[] = {
        {"answering, asked again 1.7 s later", then(answering(1.7), {{0.01, Request}}), 0.5f},
        {"answering, a sound handed over in the pause",
         then(answering(0.8), {{0.05, HandOver}, {0.05, Question}, {0.01, Answer}, {0.05, Request}}), 0.75f},
        {"answering each question just in time, asked again 1.7 s later",
         then(answering(1.7, 0.1 + slow, slow), {{0.01, Request}}), 0.5f},
        {"answering, questions asked seldom (the game's thread held up), asked again 1.7 s later",
         then(answering(1.7, 0.85), {{0.01, Request}}), 0.5f},
        {"nothing asked (the game's thread held up), asked again 1.7 s later", {{1.7, Request}}, 0.5f},
        {"answering, asked again just under the start's limit", then(answering(2.9), {{0.05, Request}}), 0.5f},
        {"answering, asked again past the start's limit", then(answering(pastStart), {{0.01, Request}}), 0.0f},
        {"a question unanswered, asked again 1.7 s later", {{0.01, Question}, {1.7, Request}}, 0.0f},
        {"a question answered too late, then answering, asked again 1.7 s later",
         then({{0.01, Question}, {hung, Answer}}, then(answering(1.4), {{0.01, Request}})), 0.0f},
        {"hung just after the first frames, a sound handed over in the hang, an answer first on waking",
         {{0.05, Question}, {0.01, Answer}, {0.05, Question}, {1.3, HandOver}, {1.2, Answer}, {0.01, Request}},
         0.0f},
        {"hung just after the first frames, a sound handed over in the hang, a request first on waking",
         {{0.05, Question}, {0.01, Answer}, {0.05, Question}, {1.3, HandOver}, {1.2, Request}}, 0.0f},
        {"asked again at once, then answering for 1.7 s",
         then({{0.01, Request}}, then(answering(1.7), {{0.01, Request}})), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", [&] { return clock.now; });
        const auto tenMs = std::size_t(Mixer::kRate / 100);
        m.play(std::make_shared<const Clip>(Clip(10 * tenMs, 0.5f)));
        m.opening();
        clock.advance(0.01);
        m.answered();
        EXPECT_EQ(peak(mixed(m, tenMs)), 0.5f) << "the first frames";
        float last = -1;
        for (const Timed& t : c.steps) {
            clock.advance(t.after);
            if (t.step == Question)
                m.asked();
            else if (t.step == Answer)
                m.answered();
            else if (t.step == HandOver)
                m.play(std::make_shared<const Clip>(Clip(tenMs, 0.25f)));
            else
                last = peak(mixed(m, tenMs));
        }
        EXPECT_EQ(last, c.heard);
    }
}

// The output (a server that came back, or a stream closed after a quiet
// while) opens anew in steps, each a move, and asks for its first frames a
// second after the sound was handed over: what waited plays unless the
// output stood still past the limit on the way.
TEST(PlatformMixer, ASoundWaitsForAnOutputThatOpensSlowlyButNotForOneThatStandsStill)
{
    const double step = Mixer::kLateSeconds - 0.05, still = Mixer::kLateSeconds + 0.05;
    const struct {
        const char* what;
        std::vector<double> gaps; // before each move, the first frames last
        bool heard;
    } cases[] = {
        {"opened at once", {0.01}, true},
        {"a second in short steps", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, true},
        {"a second in steps just under the limit", {step, step, step, step, 1.0 - 4 * step}, true},
        {"seven seconds in short steps (a session manager slow to link the stream, the server answering)",
         std::vector<double>(70, 0.1), true},
        {"standing still on the way", {0.1, still, 0.1}, false},
        {"standing still before the first frames", {0.1, 0.1, still}, false},
        {"a second without a move", {1.0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clock clock;
        Mixer m("/nonexistent/GM.sf2", [&] { return clock.now; });
        const auto tenMs = std::size_t(Mixer::kRate / 100);
        m.play(std::make_shared<const Clip>(Clip(tenMs, 0.5f)));
        mixed(m, tenMs); // the previous output, then quiet for long
        clock.advance(10);
        m.play(std::make_shared<const Clip>(Clip(tenMs, 0.5f)));
        m.opening();
        for (std::size_t i = 0; i + 1 < c.gaps.size(); ++i) {
            clock.advance(c.gaps[i]);
            m.answered();
        }
        clock.advance(c.gaps.back());
        EXPECT_EQ(peak(mixed(m, tenMs)), c.heard ? 0.5f : 0.0f);
    }
}

TEST(PlatformMixer, WhatPlaysOrWaitsIsDroppedWithTheOutput)
{
    Mixer m("/nonexistent/GM.sf2");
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
} // namespace

TEST(PlatformMixer, ANoteSoundsIsLetGoAndDropsWithTheOutput)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    Mixer m(font);
    m.playNote(118, 60, 60); // the number of players: a sustained tone
    const auto block = [&] { return peak(mixed(m, std::size_t(Mixer::kRate / 10))); };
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

TEST(PlatformMixer, ANoteIsDroppedNotPlayedLate)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    Clock clock;
    Mixer m(font, [&] { return clock.now; });
    m.playNote(118, 60, 60);
    ASSERT_TRUE(notesLoaded(m));
    const auto tenth = std::size_t(Mixer::kRate / 10);
    const auto block = [&] {
        clock.advance(0.1);
        return peak(mixed(m, tenth));
    };
    block();

    m.playNote(118, 60, 60); // handed over, then not asked for in time
    clock.advance(Mixer::kLateSeconds + 0.01);
    EXPECT_EQ(block(), 0.0f) << "a note started late";

    m.playNote(118, 60, 60);
    EXPECT_GT(block(), 0.05f);
    clock.advance(5); // the output stalls while it rings
    EXPECT_EQ(block(), 0.0f) << "a note rang on late";
}

TEST(PlatformMixer, ANoteWaitsForAnOutputThatOpensSlowlyButNotForOneThatStandsStill)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "opening in steps" : "standing still");
        Clock clock;
        Mixer m(font, [&] { return clock.now; });
        m.playNote(118, 60, 60);
        ASSERT_TRUE(notesLoaded(m));
        const auto tenth = std::size_t(Mixer::kRate / 10);
        mixed(m, tenth);
        clock.advance(10);
        m.playNote(118, 60, 60);
        m.opening();
        for (int i = 0; i < 5; ++i) {
            clock.advance(moving ? 0.2 : 0.3);
            if (i < 4)
                m.answered();
        }
        const float first = peak(mixed(m, tenth));
        if (moving)
            EXPECT_GT(first, 0.05f);
        else
            EXPECT_EQ(first, 0.0f) << "a note started late";
    }
}

TEST(PlatformMixer, IsIdleOnlyWhenNothingSoundsOrWaits)
{
    Mixer m("/nonexistent/GM.sf2");
    EXPECT_TRUE(m.idle());
    m.play(std::make_shared<const Clip>(Clip(100, 0.5f)));
    EXPECT_FALSE(m.idle()) << "a sound waits";
    mixed(m, 10);
    EXPECT_FALSE(m.idle()) << "a sound plays";
    mixed(m, 90);
    EXPECT_TRUE(m.idle());
}
