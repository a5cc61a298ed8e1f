// The mixer the audio output pulls from: sounds decoded from the resource
// file's WAVs, sounds and notes mixed into one stereo stream, and what is
// dropped when the output goes away.
#include "platform/Media.h"
#include "platform/Mixer.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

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

TEST(PlatformMixer, SoundsAtOnceAddUpAndStopAtFullScale)
{
    Mixer m("/nonexistent/GM.sf2");
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.75f, -0.75f}));
    m.play(std::make_shared<const Clip>(Clip{0.25f, 0.75f, -0.75f}));
    EXPECT_EQ(mixed(m, 3), (std::vector<float>{0.5f, 0.5f, 1.0f, 1.0f, -1.0f, -1.0f}));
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

TEST(PlatformMixer, ANoteSoundsIsLetGoAndDropsWithTheOutput)
{
    const std::string font = NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    Mixer m(font);
    m.playNote(118, 60, 60); // the number of players: a sustained tone
    const auto block = [&] { return peak(mixed(m, std::size_t(Mixer::kRate / 10))); };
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
