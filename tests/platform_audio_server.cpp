// The audio output against a sound server of the test's own that dies and
// comes back: what the game says of it, and that it is true.
#include "platform/Audio.h"
#include "platform/Media.h"
#include "platform/Mixer.h"
#include "window/sound_server.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The process's error output, into a file of the test's own while it
// lives, readable meanwhile.
class ErrorOutput {
public:
    ErrorOutput()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~ErrorOutput()
    {
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    std::string text() const
    {
        std::ifstream in(path());
        std::stringstream read;
        read << in.rdbuf();
        return read.str();
    }

private:
    std::string path() const { return folder_.filePath("stderr").toStdString(); }
    QTemporaryDir folder_;
    int saved_ = -1;
};

// The test's own process is the server's client here: while it lives, the
// process finds its home, configuration and runtime folders in the
// server's, so the client library leaves the user's (its cookie) alone.
class ClientFolders {
public:
    explicit ClientFolders(const QProcessEnvironment& server)
    {
        for (const char* name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            saved_.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qputenv(name, server.value(name).toLocal8Bit());
        }
    }
    ~ClientFolders()
    {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

// Polls `done` every 50 ms, at most `polls` times (a guard only).
bool waitFor(const std::function<bool()>& done, int polls = 400)
{
    for (int i = 0; i < polls; ++i) {
        if (done())
            return true;
        QTest::qWait(50);
    }
    return false;
}

} // namespace

// The server is killed while the game plays: the game says once that the
// connection was lost and that the next sound tries again, and it does:
// with the server back, the next sound plays on it.
TEST(PlatformAudio, ALostServerIsToldAsLostAndTheNextSoundTriesAgain)
{
    if (!soundserver::installed())
        GTEST_SKIP() << "no PulseAudio server or tools here";
    soundserver::Server server;
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    auto sound = plat::builtInResourceFile()->sound(173);
    ASSERT_TRUE(sound);
    ErrorOutput err;
    {
        const ClientFolders folders(server.environment());
        auto audio = plat::pulseAudio(server.environment().value("PULSE_SERVER").toStdString(),
                                      std::make_shared<plat::Mixer>(plat::NoteSynth::defaultSoundFont()));
        audio->playSound(*sound);
        ASSERT_TRUE(waitFor([&] { return server.playingStreams() == 1; })) << "never played";

        server.kill();
        audio->playSound(*sound);
        EXPECT_TRUE(waitFor([&] { return !err.text().empty(); })) << "nothing said";

        ASSERT_TRUE(server.start()) << server.why().toStdString();
        EXPECT_TRUE(waitFor([&] {
            audio->playSound(*sound);
            return server.playingStreams() == 1;
        })) << "the sounds did not come back";
    } // joins the audio thread
    const std::string said = err.text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("tavri: the connection to the sound server was lost (", 0), 0u) << said;
    EXPECT_NE(said.find("); the next sound tries again\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("silent"), std::string::npos) << said;
}
