/*
 * Tests the platform's sound path in three parts. First, the note synthesizer and the audio output
 * stay silent when they have no SoundFont or no sound server, and they report this on stderr
 * exactly once. Second, notes synthesized with the default SoundFont are compared for loudness
 * with the dice-throw WAV, which is decoded from the resources. Third, note players and sounds
 * hand their events to the test harness's audio seam. The loudness helpers read a Signal of
 * per-channel float samples and take every channel to be as long as the first.
 */
#include "platform/Audio.h"
#include "platform/Media.h"
#include "platform/NoteSynth.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

using namespace plat;

namespace {
int lines(const std::string& text)
{
    // This counts messages by their newlines, so a message that ends without one is not counted.
    return int(std::count(text.begin(), text.end(), '\n'));
}
} // namespace

TEST(PlatformNoteSynth, WithoutSoundFontStaysSilentAndSaysSoOnce)
{
    testing::internal::CaptureStderr();
    {
        NoteSynth synth("/nonexistent/GM.sf2");
        for (int i = 0; i < 20; ++i)
            synth.play(116, 60, 60);
        synth.play(0, -5, 500); // out of range: clamped, still silent
        EXPECT_FALSE(synth.sounding());
    } // waits for the SoundFont's loader, which says it
    const std::string err = testing::internal::GetCapturedStderr();
    // There are 21 plays but only one line, so a missing SoundFont is reported once and not once
    // per play.
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("/nonexistent/GM.sf2"), std::string::npos) << err;
}

TEST(PlatformAudio, WithoutSoundServerStaysSilentSaysSoOnceAndNeverWaits)
{
    testing::internal::CaptureStderr();
    {
        // The socket path does not exist, so every connection attempt fails.
        auto audio = pulseAudio("unix:/nonexistent/tavri-test/native");
        auto sound = builtInResourceFile()->sound(173);
        ASSERT_TRUE(sound);
        // Each try connects anew and fails on the audio thread; the game's
        // thread only hands over.
        for (int round = 0; round < 200; ++round) {
            audio->playNote(113, 70, 60);
            audio->playSound(*sound);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    } // joins the audio thread
    const std::string err = testing::internal::GetCapturedStderr();
    // 400 requests over roughly a second still leave a single message.
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("silent"), std::string::npos) << err;
}

namespace {
constexpr int kThrowSound = 173; // the dice rolling

struct Signal {
    double rate = 0;
    std::vector<std::vector<float>> channels;
};

// The loudest 50 ms (RMS over all channels) in dB of full scale: what a
// listener takes for a short sound's loudness.
double loudestDb(const Signal& s)
{
    // The window is measured in frames: at 44100 Hz it is 2205 frames.
    const std::size_t window = std::size_t(s.rate * 0.05);
    double sum = 0, best = 0;
    // The running sum adds each channel's sample at frame i and drops the one a window earlier, so
    // past the first window it holds the last 50 ms of energy across all channels, and best keeps
    // its largest value.
    for (std::size_t i = 0; i < s.channels[0].size(); ++i)
        for (const auto& c : s.channels) {
            sum += double(c[i]) * c[i];
            if (i >= window)
                sum -= double(c[i - window]) * c[i - window];
            best = std::max(best, sum);
        }
    // Dividing by window times channels gives the mean square. A full-scale square wave gives 0 dB
    // and a full-scale sine about -3 dB. A signal shorter than the window is still divided by the
    // full window. An all-zero signal gives log10(0), which is negative infinity.
    return 10 * std::log10(best / double(window * s.channels.size()));
}

float peak(const Signal& s)
{
    float p = 0;
    for (const auto& c : s.channels)
        for (float v : c)
            p = std::max(p, std::abs(v));
    return p;
}

// The throw's sound as the game plays it: the resource file's WAV (16-bit PCM).
Signal throwSound()
{
    // The returned value is discarded, so only the call itself matters here.
    builtInResourceFile();
    QFile file(QStringLiteral(":/sounds/%1.wav").arg(kThrowSound));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    Signal s;
    int channels = 0;
    // Chunks start at offset 12, past the RIFF id, its size and the WAVE tag. Each chunk is a
    // 4-byte id, a little-endian 4-byte size and then the body.
    for (qsizetype at = 12; at + 8 <= wav.size();) { // RIFF chunks after the header
        const char* body = wav.constData() + at + 8;
        const auto size = qsizetype(qFromLittleEndian<quint32>(wav.constData() + at + 4));
        const QByteArray id = wav.mid(at, 4);
        if (id == "fmt ") {
            // In the fmt body, the channel count is at offset 2, the sample rate at 4 and the bits
            // per sample at 14.
            channels = qFromLittleEndian<quint16>(body + 2);
            s.rate = qFromLittleEndian<quint32>(body + 4);
            EXPECT_EQ(qFromLittleEndian<quint16>(body + 14), 16);
            s.channels.resize(std::size_t(channels));
        } else if (id == "data" && channels > 0) {
            // Samples are interleaved, so k % channels picks the channel. The bound is the smaller
            // of the declared size and the bytes actually left, and dividing by 32768 maps the
            // 16-bit range into -1 up to just under 1.
            for (qsizetype k = 0; 2 * k + 1 < std::min(size, wav.size() - at - 8); ++k)
                s.channels[std::size_t(k % channels)].push_back(
                    float(qFromLittleEndian<qint16>(body + 2 * k)) / 32768.0f);
        }
        // Chunk bodies are padded to an even length, so a 7-byte chunk advances 8 + 7 + 1 = 16
        // bytes.
        at += 8 + size + (size & 1);
    }
    EXPECT_FALSE(s.channels.empty() || s.channels[0].empty()) << "no samples in the throw's sound";
    return s;
}

// One second of `count` notes started in the same instant, through the
// note player's own synthesizer.
Signal notes(int instrument, int note, int count)
{
    NoteEngine engine(NoteSynth::defaultSoundFont());
    EXPECT_EQ(engine.problem(), "");
    EXPECT_EQ(engine.sampleRate(), NoteEngine::kRate);
    for (int i = 0; i < count; ++i)
        engine.noteOn(instrument, note, 60);
    Signal s{engine.sampleRate(), {}};
    const std::size_t frames = std::size_t(s.rate);
    s.channels.assign(2, std::vector<float>(frames, 0.0f));
    // The last block may be shorter: 44100 frames would be 689 full blocks plus 4 frames.
    constexpr std::size_t kPeriod = 64; // as an audio driver asks for it
    for (std::size_t at = 0; at < frames; at += kPeriod)
        engine.render(&s.channels[0][at], &s.channels[1][at], int(std::min(kPeriod, frames - at)));
    return s;
}
} // namespace

TEST(PlatformNoteEngine, NotesAreAsLoudAsTheThrowAndFiveAtOnceStayUnderFullScale)
{
    const std::string font = NoteSynth::defaultSoundFont();
    // The test needs a real SoundFont file, so it is skipped rather than failed when the file is
    // missing.
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    const Signal dice = throwSound();
    ASSERT_FALSE(dice.channels.empty());
    const double throwDb = loudestDb(dice);
    for (int instrument : {113, 116, 118}) { // Help, a held die, the number of players
        SCOPED_TRACE("instrument " + std::to_string(instrument));
        const Signal one = notes(instrument, 60, 1);
        // A single note must land within 6 dB of the throw's loudest 50 ms.
        EXPECT_NEAR(loudestDb(one), throwDb, 6.0);
        const Signal five = notes(instrument, 60, 5);
        EXPECT_LE(peak(five), 1.0f);
        // Five equal notes added in phase would be about 14 dB louder (20·log10 5), yet the peak
        // must stay at or below 1. Only more than 3 dB is required.
        EXPECT_GT(loudestDb(five), loudestDb(one) + 3) << "five notes sound louder than one";
    }
}

namespace {
class NoteWindow : public Window {
public:
    explicit NoteWindow(WindowKey) : Window("Test.NoteWindow") {}

protected:
    void CreateControls() override
    {
        Props p;
        p.instrument = 118;
        // The instrument is set through Props before any note is played.
        add<NotePlayer>("NotePlayer1").apply(p);
    }
};
} // namespace

TEST(PlatformNotePlayer, PlaysThroughTheAudioSeamWithItsInstrument)
{
    test::Harness h;
    auto& player = singleWindow<NoteWindow>("Test.NoteWindow").get<NotePlayer>("NotePlayer1");
    EXPECT_EQ(player.instrument(), 118);
    player.playNote(62, 60);
    player.setInstrument(116);
    player.playNote(50, 60);
    // Each play becomes one note event, recorded in order and carrying the instrument in force
    // when it was played.
    ASSERT_EQ(h.audio->events.size(), 2u);
    EXPECT_TRUE(h.audio->events[0].isNote);
    EXPECT_EQ(h.audio->events[0].instrument, 118);
    EXPECT_EQ(h.audio->events[0].note, 62);
    EXPECT_EQ(h.audio->events[1].instrument, 116);
    EXPECT_EQ(h.audio->events[1].note, 50);
    EXPECT_EQ(h.audio->events[1].velocity, 60);
    // Notes are kept apart from sounds, so none appear among the sounds played.
    EXPECT_TRUE(h.audio->soundsPlayed().empty());
}

TEST(PlatformSound, PlaysOnlyThroughTheAudioSeam)
{
    test::Harness h;
    auto sound = builtInResourceFile()->sound(173);
    ASSERT_TRUE(sound);
    sound->play();
    sound->play();
    // Each play adds its sound id once, so two plays give two entries.
    EXPECT_EQ(h.audio->soundsPlayed(), (std::vector<int>{173, 173}));
}
