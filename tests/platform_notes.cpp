#include "platform/NoteSynth.h"
#include "platform/TestServices.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {
int lines(const std::string& text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}
} // namespace

TEST(PlatformNoteSynth, WithoutSoundFontStaysSilentAndSaysSoOnce)
{
    NoteSynth synth("/nonexistent/GM.sf2");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i)
        synth.play(116, 60, 60);
    synth.play(0, -5, 500); // out of range: clamped, still silent
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(synth.sounding());
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_NE(err.find("/nonexistent/GM.sf2"), std::string::npos) << err;
}

TEST(PlatformNoteSynth, WithoutAudioOutputStaysSilentAndSaysSoOnce)
{
    NoteSynth synth(NoteSynth::defaultSoundFont(), {"no-such-driver"});
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
        synth.play(113, 70, 60);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(synth.sounding());
    EXPECT_EQ(lines(err), 1) << err;
    EXPECT_FALSE(synth.problem().empty());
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
    ASSERT_EQ(h.audio->events.size(), 2u);
    EXPECT_TRUE(h.audio->events[0].isNote);
    EXPECT_EQ(h.audio->events[0].instrument, 118);
    EXPECT_EQ(h.audio->events[0].note, 62);
    EXPECT_EQ(h.audio->events[1].instrument, 116);
    EXPECT_EQ(h.audio->events[1].note, 50);
    EXPECT_EQ(h.audio->events[1].velocity, 60);
    EXPECT_TRUE(h.audio->soundsPlayed().empty());
}

TEST(PlatformSound, PlaysOnlyThroughTheAudioSeam)
{
    test::Harness h;
    auto sound = builtInResourceFile()->sound(173);
    ASSERT_TRUE(sound);
    sound->play();
    sound->play();
    EXPECT_EQ(h.audio->soundsPlayed(), (std::vector<int>{173, 173}));
}
