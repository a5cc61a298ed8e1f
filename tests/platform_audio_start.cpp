// The audio output when its thread cannot be had: PulseAudio's threaded main
// loop made to fail here, in the test program, which stands in for the
// library's two calls and passes them on to it unless a test says otherwise.
#include "platform/Audio.h"
#include "platform/Media.h"
#include "platform/Mixer.h"

#include <gtest/gtest.h>

#include <pulse/thread-mainloop.h>

#include <atomic>
#include <filesystem>

#include <dlfcn.h>

namespace {

// This selects which PulseAudio call the wrappers below fail; with Nothing, both go through to the
// library.
enum class Failing { Nothing, MakingTheLoop, StartingItsThread };
std::atomic<Failing> failing{Failing::Nothing};

template <typename F>
F* library(const char* name)
{
    // RTLD_NEXT finds the next definition after this program's own, which is the library's real
    // function.
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Because it is defined in the test program with C linkage, this definition is bound instead of
// the library's.
extern "C" pa_threaded_mainloop* pa_threaded_mainloop_new(void)
{
    if (failing == Failing::MakingTheLoop)
        return nullptr;
    // The library's function is looked up once, on the first call that is not made to fail.
    static auto* made = library<pa_threaded_mainloop*()>("pa_threaded_mainloop_new");
    return made();
}

extern "C" int pa_threaded_mainloop_start(pa_threaded_mainloop* loop)
{
    if (failing == Failing::StartingItsThread)
        return -1;
    static auto* started = library<int(pa_threaded_mainloop*)>("pa_threaded_mainloop_start");
    return started(loop);
}

namespace {

// Open eventfd descriptors are counted by the targets of /proc/self/fd links. A descriptor that
// closes mid-listing sets ec, gives an empty path and so is not counted.
int openEventFds()
{
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        n += std::filesystem::read_symlink(fd.path(), ec).string() == "anon_inode:[eventfd]";
    }
    return n;
}

} // namespace

TEST(PlatformAudio, WithoutItsThreadIsSilentHoldsNothingAndKeepsNoWakeUp)
{
    auto sound = plat::builtInResourceFile()->sound(173);
    ASSERT_TRUE(sound);
    const struct {
        const char* what;
        Failing failure;
    } cases[] = {{"the main loop cannot be made", Failing::MakingTheLoop},
                 {"its thread cannot be started", Failing::StartingItsThread}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int eventFds = openEventFds();
        auto mixer = std::make_shared<plat::Mixer>(plat::NoteSynth::defaultSoundFont());
        testing::internal::CaptureStderr();
        {
            auto audio = plat::pulseAudio("unix:/nonexistent/tavri-test/native", mixer);
            // The failure is set only after the output is made and is cleared before the checks,
            // so only the plays below meet it.
            failing = c.failure;
            for (int i = 0; i < 1000; ++i) {
                audio->playSound(*sound);
                audio->playNote(116, 60, 60);
            }
            failing = Failing::Nothing;
            EXPECT_FALSE(mixer->waiting()) << "sounds or notes were queued for a loop that does not run";
            EXPECT_TRUE(mixer->idle());
            EXPECT_FALSE(mixer->notesReady()) << "the SoundFont was loaded for nothing";
            EXPECT_EQ(openEventFds(), eventFds) << "the wake-up was kept";
        }
        // By this point the output has been destroyed. Two thousand failed plays must still
        // produce exactly one line.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("no audio thread"), std::string::npos) << err;
    }
}
