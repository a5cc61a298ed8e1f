// The game as a player runs it, the program itself in its own process, on a
// real display and under a real sound server of the test's own: it quits
// with status 0, plays on when its output is unplugged or the server dies,
// and sounds on the output plugged in next; it reads its SoundFont off its
// own thread, drops what a hung server could not play in time, and clips
// nothing.
#include "platform/NoteSynth.h"
#include "platform/TestServices.h"
#include "sound_server.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

namespace {

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStandardPaths::findExecutable("xdotool"), args) == 0;
}

QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The game is drawn full screen at 1024 x 768, scaled to fit and centred:
// where a point of the game lies on the screen.
QPoint onScreen(QPoint inGame)
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    const double scale = std::min(size.width() / 1024.0, size.height() / 768.0);
    const QPointF origin((size.width() - 1024 * scale) / 2, (size.height() - 768 * scale) / 2);
    return (origin + QPointF(inGame) * scale).toPoint();
}
QRect onScreen(QRect inGame)
{
    return QRect(onScreen(inGame.topLeft()), onScreen(inGame.bottomRight()));
}

// Places on the welcome window and the game window (their control tables).
const QPoint kOnePlayer(80, 332), kTwoPlayers(80, 384), kSecondIsComputer(655, 384), kStart(944, 638),
    kQuit(944, 690);
const QPoint kThrow(124, 707), kOnesRow(600, 57);
const QRect kDice(295, 674, 448, 75), kOnesRowArea(219, 45, 780, 26), kStatusLine(28, 681, 193, 53);
constexpr int kDiceLeft[] = {295, 387, 479, 571, 663};
QPoint die(int n)
{
    return {kDiceLeft[n - 1] + 40, 711};
}
QRect dieArea(int n)
{
    return {kDiceLeft[n - 1] + 5, 680, 70, 60};
}
// Where the names of the welcome window's first two rows are typed.
const QRect kFirstName(160, 322, 280, 18), kSecondName(160, 374, 280, 18);
const QRect kSecondIsComputerBox(648, 377, 14, 14);

void click(QPoint inGame)
{
    const QPoint at = onScreen(inGame);
    // A pointer that is there already only clicks: xdotool would wait for
    // it to arrive.
    xdotool({"mousemove", "--sync", "0", "0"});
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

int changedPixels(const QImage& a, const QImage& b, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

int redPixels(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return n;
}

// Waits, a bounded number of looks, until the screen shows what is asked.
bool screenShows(const std::function<bool(const QImage&)>& condition, int looks = 300)
{
    for (int i = 0; i < looks; ++i) {
        if (condition(screen()))
            return true;
        QTest::qWait(100);
    }
    return false;
}

// A click, then the wait until `area` shows it was taken.
bool clickChanges(QPoint at, QRect area, int pixels)
{
    const QImage before = screen();
    click(at);
    return screenShows([&](const QImage& s) { return changedPixels(before, s, onScreen(area)) > pixels; });
}

// Every die shows a face, free (light) or held (red): none rolls, blank on
// the black board.
bool diceSettled(const QImage& image)
{
    for (int n = 1; n <= 5; ++n) {
        const QRect area = onScreen(dieArea(n));
        int lit = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                lit += std::max({c.red(), c.green(), c.blue()}) > 120;
            }
        if (lit < area.width() * area.height() / 2)
            return false;
    }
    return true;
}

// The program, started as a player starts it, under the given server.
class Game {
public:
    explicit Game(const soundserver::Server& server) : before_(screen())
    {
        QProcessEnvironment env = server.environment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        // What it says on its error output is passed on as it comes, and
        // kept.
        process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardError, [this] { takeErrors(); });
        process_.start(TAVRI_GAME, {});
    }
    ~Game()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
        QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    }
    // How many times it has said on its error output that it skipped sounds
    // it could not start in time, up to now: what it wrote before this call
    // is counted, so a line counted only after a click came after it.
    int saidSkipped()
    {
        QCoreApplication::processEvents(); // what waits in the pipe is read
        takeErrors();
        return int(errors_.count("tavri: the sound output could not start sounds within half a second of their "
                                 "click, so they were skipped; the next sounds try again\n"));
    }
    // True once the welcome window is up (its Quit button drawn).
    bool welcomeShown()
    {
        const QRect quit(onScreen(kQuit) - QPoint(40, 10), QSize(80, 20));
        return process_.waitForStarted() &&
               screenShows([&](const QImage& s) { return changedPixels(before_, s, quit) > 100; });
    }
    // From the welcome window into a game of one person.
    bool startOnePlayer() { return clickChanges(kOnePlayer, kFirstName, 1000) && start(); }
    // From the welcome window into a game of a person against a computer.
    bool startAgainstComputer()
    {
        return clickChanges(kTwoPlayers, kSecondName, 1000) &&
               clickChanges(kSecondIsComputer, kSecondIsComputerBox, 10) && start();
    }
    qint64 pid() { return process_.processId(); }
    // A throw: the dice roll and show new faces. `clicked` is done as soon
    // as the click is sent.
    bool throwsDice(const std::function<void()>& clicked = {})
    {
        const QImage before = screen();
        click(kThrow);
        if (clicked)
            clicked();
        return screenShows([&](const QImage& s) { return changedPixels(before, s, onScreen(kDice)) > 1000; });
    }
    // The dice of a throw have stopped rolling.
    bool diceSettle() { return screenShows(diceSettled); }
    // A die held, once the dice have settled: it turns red.
    bool holdsDie(int n)
    {
        if (!diceSettle())
            return false;
        const int before = redPixels(screen(), onScreen(dieArea(n)));
        click(die(n));
        return screenShows([&](const QImage& s) { return redPixels(s, onScreen(dieArea(n))) > before + 500; });
    }
    // The throw entered in the 1's row: a score appears on it.
    bool entersOnes() { return entersRow(1); }
    // ... or in the row of face k.
    bool entersRow(int k)
    {
        const QImage before = screen();
        const QPoint step(0, 34 * (k - 1));
        click(kOnesRow + step);
        return screenShows([&](const QImage& s) {
            return changedPixels(before, s, onScreen(kOnesRowArea.translated(step))) > 20;
        });
    }
    void key(const char* keys) { xdotool({"key", keys}); }
    // How it ended: its exit status, or -1 when it crashed or did not end.
    int exitStatus(int waitMs = 10000)
    {
        if (!process_.waitForFinished(waitMs))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    bool start()
    {
        const QImage welcome = screen();
        click(kStart);
        return screenShows(
            [&](const QImage& s) { return changedPixels(welcome, s, onScreen(kDice)) > 1000; });
    }

    void takeErrors()
    {
        const QByteArray said = process_.readAllStandardError();
        std::cerr << said.toStdString() << std::flush;
        errors_ += said;
    }

    QImage before_; // the screen before the game started
    QTemporaryDir config_;
    QByteArray errors_; // what it said on its error output so far
    QProcess process_;
};

// What a recording holds: its loudest sample (a fraction of full scale), how
// many samples reached full scale, and the loudest 50 ms (RMS) in dB of full
// scale.
struct Heard {
    double peak = 0;
    int clipped = 0;
    double loudestDb = -200;
    int soundedMs = 0; // from the first sample louder than 1% of full scale to the last
    // The loudest 50 ms from a tenth of a second after that first sample on:
    // of a sound that opened a new stream the output's monitor misses the
    // first tenth or so (the server fits the stream in over what it had
    // already played), and this part is there either way.
    double bodyDb = -200;
    // How long it sounded, gaps left out: the 10-ms stretches holding a
    // sample louder than 1% of full scale.
    int loudMs = 0;
    // The sum of its squared samples, full scale 1.
    double energy = 0;
    // When it was first heard (louder than 0.3% of full scale), in ms after
    // the action began, if the recording says.
    std::optional<qint64> arrivedMs;
};

// The loudest 50 ms (RMS) of `samples` (stereo), in dB of full scale.
double loudestDb(const std::int16_t* samples, std::size_t count)
{
    const std::size_t window = 2 * 44100 / 20; // stereo, 50 ms
    double sum = 0, best = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += double(samples[i]) * samples[i];
        if (i >= window)
            sum -= double(samples[i - window]) * samples[i - window];
        best = std::max(best, sum);
    }
    return best > 0 ? 10 * std::log10(best / double(window) / (32768.0 * 32768.0)) : -200;
}

Heard heard(const std::vector<std::int16_t>& samples)
{
    Heard h;
    std::optional<std::size_t> firstLoud;
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int v = std::abs(int(samples[i]));
        h.peak = std::max(h.peak, v / 32768.0);
        h.clipped += v >= 32767;
        h.energy += double(v) * v / (32768.0 * 32768.0);
        if (v > 328) {
            firstLoud = firstLoud.value_or(i);
            lastLoud = i;
        }
    }
    h.loudestDb = loudestDb(samples.data(), samples.size());
    const std::size_t stretch = 2 * 44100 / 100; // stereo, 10 ms
    for (std::size_t from = 0; from < samples.size(); from += stretch) {
        const auto end = samples.begin() + std::ptrdiff_t(std::min(samples.size(), from + stretch));
        h.loudMs += 10 * std::any_of(samples.begin() + std::ptrdiff_t(from), end,
                                     [](std::int16_t v) { return std::abs(int(v)) > 328; });
    }
    if (firstLoud) {
        h.soundedMs = int((lastLoud - *firstLoud) / 2 * 1000 / 44100);
        const std::size_t body = std::min(samples.size(), *firstLoud + 2 * 44100 / 10);
        h.bodyDb = loudestDb(samples.data() + body, samples.size() - body);
    }
    return h;
}

// What `act` makes the game play on `output`, from the moment it begins,
// recorded until quiet follows a sound: on a busy machine a new stream may
// start sounding a while after the game handed its sound over.
// `settled`, `latencyMs`: as Recording::start() takes them.
Heard heardWhile(const soundserver::Server& server, const std::function<void()>& act,
                 const QString& output = "out1", bool settled = true, int latencyMs = 50)
{
    soundserver::Recording recording;
    EXPECT_TRUE(recording.start(server, output, settled, latencyMs)) << "the recorder was handed nothing";
    recording.mark();
    act();
    if (!QTest::qWaitFor([&] { return recording.endedAfterSound(0.003, 500); }, 30000))
        ADD_FAILURE() << "no sound followed by half a second of quiet was recorded within 30 s";
    Heard h = heard(recording.samples());
    h.arrivedMs = recording.arrivedMs();
    return h;
}

// What actions make the game play on "out1", one after the other on one
// recording, each from the moment it begins until quiet follows its sound: the
// next follows while the game's stream is still open, so none is the first of
// a new stream, whose start the output's monitor misses.
class HeardInTurn {
public:
    explicit HeardInTurn(const soundserver::Server& server)
    {
        EXPECT_TRUE(recording_.start(server, "out1")) << "the recorder was handed nothing";
    }
    // What `act` played; nothing once the output has played 1.5 s past its
    // end without a sound, the game having skipped it (or lost it).
    std::optional<Heard> next(const std::function<void()>& act)
    {
        recording_.mark();
        QElapsedTimer acting;
        acting.start();
        act();
        const qint64 quietMs = acting.elapsed() + 1500;
        bool quiet = false;
        if (!QTest::qWaitFor(
                [&] {
                    if (recording_.endedAfterSound(0.003, 500))
                        return true;
                    quiet = !recording_.arrivedMs() && recording_.holdsMs(quietMs);
                    return quiet;
                },
                30000))
            ADD_FAILURE() << "neither a sound followed by half a second of quiet nor 1.5 s of quiet after the action "
                             "was recorded within 30 s";
        if (quiet)
            return std::nullopt;
        return heard(recording_.sinceMark());
    }

private:
    soundserver::Recording recording_;
};

// Whether the game lets its stream go (seconds after the last thing it
// played) within some 30 s, beside `others` streams of other programs.
bool letsGo(const soundserver::Server& server, int others = 0)
{
    for (int looks = 0; looks < 300; ++looks) {
        QTest::qWait(100);
        if (server.playingStreams() == others)
            return true;
    }
    return false;
}

// What `act` makes the game play on "out1" when it should play nothing,
// recorded from the moment it begins until the game lets its stream go
// (seconds after the last thing it played): whatever it would still play
// late has played by then.
Heard heardUntilLetGo(const soundserver::Server& server, const std::function<void()>& act)
{
    soundserver::Recording recording;
    EXPECT_TRUE(recording.start(server, "out1")) << "the recorder was handed nothing";
    recording.mark();
    act();
    EXPECT_TRUE(letsGo(server)) << "the game did not let its stream go within 30 s";
    return heard(recording.samples());
}

// How many bytes a process's threads have read: each live thread's by its
// id, and the whole process's under 0 (threads that ended included).
std::map<qint64, qint64> bytesRead(qint64 pid)
{
    std::map<qint64, qint64> read;
    const auto rchar = [](const QString& path) -> qint64 {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1;
    };
    read[0] = rchar(QStringLiteral("/proc/%1/io").arg(pid));
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        read[tid.toLongLong()] = rchar(tasks + "/" + tid + "/io");
    return read;
}

// The threads of a process that bear its own name besides its first: the
// threads started without a name of their own, a pool's or a loader's.
int unnamedThreads(qint64 pid)
{
    const auto name = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QByteArray own = name(QStringLiteral("/proc/%1/comm").arg(pid));
    int n = 0;
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        n += tid.toLongLong() != pid && name(tasks + "/" + tid + "/comm") == own;
    return n;
}

// `seconds` of a tone at -10 dB of full scale, a WAV file for paplay.
bool writeTone(const QString& path, double seconds = 0.5)
{
    const int rate = 44100, frames = int(rate * seconds);
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        const auto v = std::int16_t(10362 * std::sin(2 * M_PI * 440 * i / rate));
        data.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    }
    QByteArray wav("RIFF");
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav.append(char((v >> (8 * i)) & 0xFF));
    };
    put(std::uint32_t(36 + data.size()), 4);
    wav.append("WAVEfmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wav.append("data");
    put(std::uint32_t(data.size()), 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(wav + data) == wav.size() + data.size();
}

// Into a game, one throw heard, then the sound taken away by `lose`: the
// game still throws, holds and enters.
void playsOnAfter(Game& game, const std::function<bool()>& lose, const std::string& screenshot)
{
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    EXPECT_TRUE(game.throwsDice());
    ASSERT_TRUE(lose());
    EXPECT_TRUE(game.throwsDice()) << "a throw without sound";
    EXPECT_TRUE(game.holdsDie(1));
    EXPECT_TRUE(game.entersOnes());
    plat::test::saveScreenScreenshot(screenshot);
}

// What a throw makes the game play on `server`'s "out1", arrivedMs counted
// from when the game shows the throw: it hands the sound over before it
// draws the throw, so what the click's own delivery and the game's turn to
// run take on a busy machine are left out, and only what the sound took from
// the game on is counted.
Heard heardThrow(const soundserver::Server& server, Game& game, bool settled = true, int latencyMs = 50)
{
    QElapsedTimer sinceMark;
    qint64 shownMs = 0;
    Heard h = heardWhile(
        server,
        [&] {
            sinceMark.start();
            EXPECT_TRUE(game.throwsDice());
            shownMs = sinceMark.elapsed();
        },
        "out1", settled, latencyMs);
    if (h.arrivedMs)
        h.arrivedMs = *h.arrivedMs - shownMs;
    return h;
}

class GameUnderSoundServer : public testing::Test {
protected:
    explicit GameUnderSoundServer(soundserver::Kind kind = soundserver::Kind::PulseAudio)
        : server(kind), kind_(kind)
    {
    }
    void SetUp() override
    {
        if (!soundserver::installed(kind_))
            GTEST_SKIP() << (kind_ == soundserver::Kind::PulseAudio
                                 ? "pulseaudio and pulseaudio-utils are"
                                 : "pipewire, wireplumber, pipewire-pulse and pulseaudio-utils are")
                         << " not installed (tools/deps.sh --tests)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(server.start()) << "the sound server did not start:\n" << server.why().toStdString();
    }
    soundserver::Server server;

private:
    soundserver::Kind kind_;
};

// Where the servers differ most, in how they open, time and stop the game's
// stream: under PulseAudio and under PipeWire.
class GameUnderEachSoundServer : public GameUnderSoundServer,
                                 public testing::WithParamInterface<soundserver::Kind> {
protected:
    GameUnderEachSoundServer() : GameUnderSoundServer(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(, GameUnderEachSoundServer,
                         testing::Values(soundserver::Kind::PulseAudio, soundserver::Kind::PipeWire),
                         [](const auto& info) { return std::string(soundserver::name(info.param)); });

TEST_F(GameUnderSoundServer, QuitsWithStatusZero)
{
    struct Case {
        const char* how;
        bool inGame;
        std::function<void(Game&)> quit;
    };
    const Case cases[] = {
        {"Ctrl+Q on the welcome window", false, [](Game& g) { g.key("ctrl+q"); }},
        {"Quit on the welcome window", false, [](Game&) { click(kQuit); }},
        {"Ctrl+Q in a game", true, [](Game& g) { g.key("ctrl+q"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Game game(server);
        ASSERT_TRUE(game.welcomeShown());
        if (c.inGame) {
            ASSERT_TRUE(game.startOnePlayer());
            EXPECT_TRUE(game.throwsDice());
        }
        c.quit(game);
        EXPECT_EQ(game.exitStatus(), 0);
    }
}

TEST_P(GameUnderEachSoundServer, AnIdleGameHoldsNoStreamAndItsNextThrowIsHeard)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    EXPECT_GT(heardWhile(server, [&] { EXPECT_TRUE(game.throwsDice()); }).peak, 0.05);
    // A few seconds after its last sound the game lets its stream go.
    EXPECT_TRUE(letsGo(server)) << "an idle game holds the output";
    // Heard whole, the first sound of a new stream.
    const Heard next = heardWhile(server, [&] { EXPECT_TRUE(game.throwsDice()); });
    EXPECT_GT(next.peak, 0.05) << "the throw after the stream was let go";
    EXPECT_GT(next.soundedMs, 300) << "the throw after the stream was let go was cut short";
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

TEST_F(GameUnderSoundServer, UnpluggedOutputLeavesTheGamePlayingAndTheNextOneSoundsTheThrow)
{
    Game game(server);
    playsOnAfter(
        game, [&] { return server.unplugOutputs(); }, "sound_unplugged_entered.png");
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(server.plugOutput("out2"));
    EXPECT_GT(heardWhile(server, [&] { EXPECT_TRUE(game.throwsDice()); }, "out2").peak, 0.05)
        << "the throw was not heard on the output plugged in";

    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

// As a player meets it: sounds while the server is down, then the very next
// throw once it answers again is heard, at its level, however long the game's
// new connection and stream take to open.
TEST_P(GameUnderEachSoundServer, ServerDyingMidGameLeavesTheGamePlayingAndTheFirstThrowOnItsReturnIsHeard)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    EXPECT_GT(heardWhile(server, [&] { EXPECT_TRUE(game.throwsDice()); }).peak, 0.05);

    server.kill();
    EXPECT_TRUE(game.throwsDice()) << "a throw without sound";
    EXPECT_TRUE(game.holdsDie(1));
    plat::test::saveScreenScreenshot("sound_server_killed_held.png");

    // What a plain paplay needs on the server freshly started, heard as the
    // game's throw is below: a fresh PulseAudio reads the first stream of
    // any program only after the long block its output starts on.
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    ASSERT_TRUE(writeTone(tone));
    QProcess paplay;
    paplay.setProcessEnvironment(server.environment());
    const Heard plain = heardWhile(
        server, [&] { paplay.start(QStandardPaths::findExecutable("paplay"), {tone}); }, "out1", false);
    paplay.waitForFinished();
    ASSERT_TRUE(plain.arrivedMs) << "paplay was not heard";

    // Restarted, as an update does: the throw sounds whole (half a second)
    // on the game's new connection and stream, within half a second of what
    // paplay needed, from when the game shows it. Of a new stream the
    // output's monitor may miss what the server fitted in over what it had
    // already played, so how long it sounded is judged, not how loud.
    server.kill();
    ASSERT_TRUE(server.start()) << server.why().toStdString();
    const Heard back = heardThrow(server, game, false);
    EXPECT_GT(back.peak, 0.05) << "the first throw on the server that came back";
    EXPECT_GT(back.soundedMs, 300) << "the first throw on the server that came back was cut short";
    ASSERT_TRUE(back.arrivedMs) << "the first throw on the server that came back";
    EXPECT_LT(*back.arrivedMs, *plain.arrivedMs + 500)
        << "the first throw on the server that came back, where paplay needed " << *plain.arrivedMs << " ms";
    EXPECT_TRUE(game.entersOnes());

    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

TEST_F(GameUnderSoundServer, ReadsTheSoundFontOffItsOwnThreadAndKeepsNoThreadsForIt)
{
    const std::string font = plat::NoteSynth::defaultSoundFont();
    if (!std::filesystem::exists(font))
        GTEST_SKIP() << "no GM SoundFont at " << font << " (tools/deps.sh installs it)";
    const auto fontBytes = qint64(std::filesystem::file_size(font));
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    const qint64 pid = game.pid();
    const auto before = bytesRead(pid);
    ASSERT_GE(before.at(0), 0) << "the game's reads cannot be counted";
    click(kOnePlayer); // its note: the game's first
    // Until the game has read as much as the SoundFont holds.
    std::map<qint64, qint64> after;
    for (int looks = 0; looks < 200; ++looks) {
        after = bytesRead(pid);
        if (after.at(0) - before.at(0) >= fontBytes)
            break;
        QTest::qWait(100);
    }
    EXPECT_GE(after.at(0) - before.at(0), fontBytes) << "the SoundFont was not read";
    const qint64 mainRead = after.at(pid) - before.at(pid);
    EXPECT_LT(mainRead, fontBytes / 10) << "the game's own thread read " << mainRead << " bytes";
    // The thread that read it ends, and leaves none behind.
    int left = -1;
    for (int looks = 0; looks < 100 && left != 0; ++looks) {
        left = unnamedThreads(pid);
        QTest::qWait(100);
    }
    EXPECT_EQ(left, 0) << "threads kept for the SoundFont";
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

TEST_P(GameUnderEachSoundServer, AServerThatHangsAndWakesPlaysNothingLateAndClipsNothing)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    // What the game's start played has played (a server just started holds
    // a new stream a while, and what came meanwhile keeps its spacing), so
    // that nothing of it is still to sound when the server hangs.
    ASSERT_TRUE(letsGo(server)) << "the game did not let its stream go";
    EXPECT_GT(heardWhile(server, [&] { EXPECT_TRUE(game.throwsDice()); }).peak, 0.05);

    // Throws and holds while the server hangs for some five seconds; it
    // wakes a second after the last of them, so that all of them would be
    // late. What it skipped in the hang, it says it skipped, once: none of it
    // started in time.
    const int saidBefore = game.saidSkipped();
    const Heard hang = heardUntilLetGo(server, [&] {
        ASSERT_TRUE(server.hang());
        EXPECT_TRUE(game.throwsDice());
        for (int n = 1; n <= 3; ++n)
            EXPECT_TRUE(game.holdsDie(n));
        EXPECT_TRUE(game.throwsDice());
        QTest::qWait(1000);
        ASSERT_TRUE(server.wake());
    });
    EXPECT_EQ(hang.clipped, 0);
    EXPECT_LT(hang.peak, 0.01) << "what the game played while the server hung sounded late";
    EXPECT_EQ(game.saidSkipped(), saidBefore + 1) << "what was skipped in the hang was not told once";

    // The sound goes on as before once the server keeps up, at its levels: an
    // entry, a throw about -17 dB of full scale (-20 dB past its first tenth
    // of a second), a held die's note about -20 dB. On a busy machine the
    // server may still not take a sound in time, which the game then skips
    // rather than play late, as it has said; or the output may fall behind
    // within a sound (the game's sound thread held up, its stream run dry),
    // which then sounds with a gap, fainter. What each action played is
    // judged (nothing clipped, nothing louder than it is), and the dice are
    // thrown again (the turn's three throws), and held one by one, until one
    // is heard whole, at its level. A sound not heard passes only as one the
    // game told it skipped: by a line that came after its click, or, where
    // nothing was heard since an earlier one not heard (the line comes once
    // for each spell of skipping), after that one's click; the first after
    // the wake follows those skipped in the hang.
    HeardInTurn after(server);
    std::optional<int> saidBeforeSpell = saidBefore; // the lines before the click the spell began with
    const auto untilHeard = [&](const std::string& what, int tries, const std::function<void(int)>& act,
                                const std::function<bool(const Heard&)>& whole) {
        for (int n = 0; n < tries; ++n) {
            SCOPED_TRACE(what + " " + std::to_string(n + 1));
            if (!saidBeforeSpell)
                saidBeforeSpell = game.saidSkipped();
            if (const std::optional<Heard> h = after.next([&] { act(n); })) {
                saidBeforeSpell.reset();
                EXPECT_EQ(h->clipped, 0);
                if (whole(*h))
                    return true;
                std::cerr << what << " was heard in part (loudest 50 ms at " << h->loudestDb << " dB, past its first "
                          << "tenth " << h->bodyDb << " dB, " << h->soundedMs << " ms): tried again\n";
                continue;
            }
            EXPECT_GT(game.saidSkipped(), *saidBeforeSpell)
                << "not heard, and the game said nothing of it after its click: lost";
        }
        return false;
    };
    untilHeard("the entry", 1, [&](int) { EXPECT_TRUE(game.entersOnes()); },
               [](const Heard& h) {
                   EXPECT_GT(h.peak, 0.05);
                   return true;
               });
    EXPECT_TRUE(untilHeard(
        "the throw", 3, [&](int n) {
            if (n > 0) {
                EXPECT_TRUE(game.diceSettle());
            }
            EXPECT_TRUE(game.throwsDice());
        },
        [](const Heard& h) {
            EXPECT_LE(h.bodyDb, -18); // a gap makes it fainter, never louder
            return h.bodyDb >= -22;
        }))
        << "no throw heard whole after the wake";
    EXPECT_TRUE(untilHeard(
        "the held die", 5, [&](int n) { EXPECT_TRUE(game.holdsDie(n < 2 ? 4 + n : n - 1)); },
        [](const Heard& h) {
            EXPECT_LE(h.loudestDb, -16);
            return h.loudestDb >= -24;
        }))
        << "no held die's note heard whole after the wake";
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

// A throw heard whole, the first sound of a new stream, recorded from the
// mark on: what a throw played late would add. That its stream is told of
// shows that the server's news are listened to.
Heard wholeThrowOnNewStream(const soundserver::Server& server, Game& game, soundserver::Recording& recording,
                            soundserver::StreamEvents& streams)
{
    EXPECT_TRUE(letsGo(server)) << "the game did not let its stream go";
    recording.mark();
    EXPECT_TRUE(game.throwsDice());
    EXPECT_TRUE(streams.newStream()) << "the server told of no new stream";
    EXPECT_TRUE(QTest::qWaitFor([&] { return recording.endedAfterSound(0.003, 500); }, 30000))
        << "the throw was not heard whole";
    return heard(recording.sinceMark());
}

// The throw clicked by `press`, which the caller need not wait for: a hung
// server holds it up. `clicked` is started as the click is sent.
void clickThrowUnwaited(QProcess& press, QElapsedTimer* clicked = nullptr)
{
    const QPoint at = onScreen(kThrow);
    xdotool({"mousemove", "--sync", "0", "0"});
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    if (clicked)
        clicked->start();
    press.start(QStandardPaths::findExecutable("xdotool"), {"click", "1"});
}

// The server hangs just as a throw opens a new stream, before it has played
// much of it. Neither that throw nor one made during the hang is played late
// when it wakes.
TEST_P(GameUnderEachSoundServer, AServerThatHangsAsAThrowOpensItsStreamPlaysNothingLate)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    soundserver::Recording recording;
    ASSERT_TRUE(recording.start(server, "out1")) << "the recorder was handed nothing";
    soundserver::StreamEvents streams;
    ASSERT_TRUE(streams.start(server));
    const Heard whole = wholeThrowOnNewStream(server, game, recording, streams);
    ASSERT_GT(whole.peak, 0.05) << "the throw before the hang";

    // Its stream let go after the quiet that followed, the game opens
    // another for the next throw. 60 ms after the click reached the game
    // (the server tells of the new stream at once) the server hangs for
    // 2.5 s (longer only where the second throw takes longer), and the dice
    // are thrown again meanwhile.
    ASSERT_TRUE(letsGo(server)) << "the game did not let its stream go";
    const QImage before = screen();
    QProcess press; // not waited for before the hang: it ends well after the click
    clickThrowUnwaited(press);
    ASSERT_TRUE(streams.newStream()) << "the throw opened no stream";
    QTest::qWait(60);
    ASSERT_TRUE(server.hang());
    QElapsedTimer hung;
    hung.start();
    press.waitForFinished(); // it may have ended already
    EXPECT_TRUE(screenShows([&](const QImage& s) { return changedPixels(before, s, onScreen(kDice)) > 1000; }))
        << "the throw that opened the stream";
    EXPECT_TRUE(game.diceSettle());
    EXPECT_TRUE(game.throwsDice()) << "the throw during the hang";
    QTest::qWait(int(std::max<qint64>(0, 2500 - hung.elapsed())));
    ASSERT_TRUE(server.wake());
    // What comes in from here on: what the game has played since the wake,
    // besides the last of what the output played before the hang, which the
    // server had not handed to the recorder yet.
    recording.mark();
    EXPECT_TRUE(letsGo(server)) << "the game did not let its stream go";
    const Heard late = heard(recording.samples());
    EXPECT_LT(late.loudMs, whole.loudMs / 2)
        << "after the wake " << late.loudMs << " ms of sound, of a whole throw " << whole.loudMs << " ms";
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

// An output slow by nature, as every program's sound is on it, holds no
// throw up: each is heard whole, delayed only by the output. A network output (a
// PulseAudio tunnel to a second server, with 300 ms and with 500 ms of
// latency) hears each within half a second of what a plain paplay on a
// 50 ms stream needs there, measured right after it under the same load, the
// throw counted from when the game shows it: the click and the tunnel both
// take longer on a busy machine, for every program; beside another program that keeps the output
// on a 2 s buffer (a music player), the first throw after the game let its
// stream go is heard every time.
TEST_F(GameUnderSoundServer, EveryThrowIsHeardOnAnOutputSlowByNature)
{
    soundserver::Server remote;
    ASSERT_TRUE(remote.start()) << "the remote sound server did not start:\n" << remote.why().toStdString();
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    const struct {
        const char* what;
        int tunnelMs; // 0: beside the program on the long buffer
        std::vector<bool> afterQuiet; // each throw of a turn: after the game let its stream go
    } cases[] = {
        {"beside a program that keeps the output on a 2 s buffer", 0, {true, true, true}},
        {"a network output of 300 ms", 300, {true, false, false}},
        {"a network output of 500 ms", 500, {true, false, false}},
    };
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    ASSERT_TRUE(writeTone(tone, 0.1)); // only where it begins counts
    int entries = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess other;
        if (c.tunnelMs == 0) {
            other.setProcessEnvironment(server.environment());
            other.setStandardInputFile("/dev/zero");
            other.start(QStandardPaths::findExecutable("pacat"), {"--raw", "--latency-msec=2000"});
            ASSERT_TRUE(other.waitForStarted());
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.playingStreams() == 1; }, 10000))
                << "the other program's stream did not play";
        }
        if (c.tunnelMs > 0) {
            ASSERT_TRUE(server.tunnelTo(remote, c.tunnelMs)) << "no network output";
        }
        const soundserver::Server& heardOn = c.tunnelMs == 0 ? server : remote;
        for (std::size_t n = 0; n < c.afterQuiet.size(); ++n) {
            SCOPED_TRACE("throw " + std::to_string(n + 1));
            if (c.afterQuiet[n]) {
                ASSERT_TRUE(letsGo(server, c.tunnelMs == 0 ? 1 : 0)) << "the game did not let its stream go";
            }
            if (n > 0) {
                ASSERT_TRUE(game.diceSettle());
            }
            // Beside the other program the recorder keeps to a long buffer
            // too, so as not to take the output off its long blocks.
            const Heard h = heardThrow(heardOn, game, true, c.tunnelMs == 0 ? 2000 : 50);
            EXPECT_GT(h.peak, 0.05) << "not heard";
            EXPECT_GT(h.soundedMs, 300) << "cut short";
            if (c.tunnelMs > 0 && h.arrivedMs) {
                QProcess paplay;
                paplay.setProcessEnvironment(server.environment());
                const Heard plain = heardWhile(remote, [&] {
                    paplay.start(QStandardPaths::findExecutable("paplay"), {"--latency-msec=50", tone});
                });
                paplay.waitForFinished();
                ASSERT_TRUE(plain.arrivedMs) << "paplay was not heard";
                EXPECT_LT(*h.arrivedMs, *plain.arrivedMs + 500)
                    << "heard too late, where paplay needed " << *plain.arrivedMs << " ms";
            }
        }
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished();
        }
        ASSERT_TRUE(game.diceSettle());
        EXPECT_TRUE(game.entersRow(++entries));
    }
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

class GameUnderPipeWire : public GameUnderSoundServer {
protected:
    GameUnderPipeWire() : GameUnderSoundServer(soundserver::Kind::PipeWire) {}
};

// Under PipeWire the stream a throw opens after a quiet while plays only
// once the graph (`pipewire`) runs and the session manager (`wireplumber`)
// has linked it: with either of them stopped for seconds, the throw would
// come seconds after its click, and two throws together. None is played
// late: what the game plays after the wake (or from a second after the
// click, where the wake comes sooner) is under half of what a throw heard
// whole plays. Each case opens a new stream: the game has let the one
// before go.
TEST_F(GameUnderPipeWire, AThrowWhoseStreamOpensLateIsDroppedNotPlayedLate)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    soundserver::Recording recording;
    ASSERT_TRUE(recording.start(server, "out1")) << "the recorder was handed nothing";
    soundserver::StreamEvents streams;
    ASSERT_TRUE(streams.start(server));
    const struct {
        const char* what;
        QString stopped; // the program stopped 0.1 s before the first throw
        int forMs;
        std::vector<int> throwsAtMs; // after it was stopped
        int judgedFromMs;            // after it was stopped, at the wake or before
    } cases[] = {
        {"nothing stopped", "", 0, {100}, 0},
        {"the graph stopped 3 s", "pipewire", 3000, {100}, 3000},
        {"the session manager stopped 1.5 s", "wireplumber", 1500, {100}, 1100},
        {"the session manager stopped 9.5 s, two throws 3.5 s apart", "wireplumber", 9500, {100, 3600}, 9500},
    };
    double whole = 0; // what a throw heard whole plays
    std::size_t thrown = 0, entries = 0; // in this turn, of its three throws
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The game had taken the last click by the time the server told of
        // the stream the throw opened (where it can while a program is
        // stopped) or the dice were seen rolling: a sound it plays after the
        // wake is late only where that was over half a second before the
        // wake. On a busy machine the game may take a click late, and then
        // the case cannot tell: it is tried again.
        bool judged = false;
        for (int attempt = 1; attempt <= 3 && !judged; ++attempt) {
            SCOPED_TRACE("attempt " + std::to_string(attempt));
            if (thrown + c.throwsAtMs.size() > 3) {
                ASSERT_TRUE(game.diceSettle());
                EXPECT_TRUE(game.entersRow(int(++entries)));
                thrown = 0;
            }
            ASSERT_TRUE(letsGo(server)) << "the game did not let its stream go";
            recording.mark();
            QElapsedTimer stopped;
            stopped.start();
            const auto until = [&](int ms) { QTest::qWait(int(std::max<qint64>(0, ms - stopped.elapsed()))); };
            if (!c.stopped.isEmpty()) {
                ASSERT_TRUE(server.hang(c.stopped));
            }
            qint64 takenMs = 0; // by when the game had taken the last click
            for (const int at : c.throwsAtMs) {
                if (thrown++ > 0) {
                    EXPECT_TRUE(game.diceSettle());
                }
                until(at);
                streams.passOver();
                bool told = false;
                EXPECT_TRUE(game.throwsDice([&] {
                    // Only the first throw opens a stream; a stopped graph
                    // tells of none.
                    told = at == c.throwsAtMs.front() && streams.newStream(500);
                    takenMs = stopped.elapsed();
                }));
                if (!told)
                    takenMs = stopped.elapsed();
            }
            if (c.stopped.isEmpty()) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return recording.endedAfterSound(0.003, 500); }, 30000))
                    << "the throw was not heard";
                whole = heard(recording.sinceMark()).energy;
                EXPECT_GT(whole, 0) << "the throw was not heard";
                judged = true;
                continue;
            }
            until(c.judgedFromMs);
            recording.mark();
            until(c.forMs);
            const qint64 wokeMs = stopped.elapsed();
            ASSERT_TRUE(server.wake(c.stopped));
            // Whatever it would play late has played once it lets its stream go.
            EXPECT_TRUE(letsGo(server)) << "the game did not let its stream go";
            judged = wokeMs - takenMs > 550;
            if (!judged) {
                std::cerr << "the game had taken the throw " << takenMs << " ms after the stop, " << wokeMs - takenMs
                          << " ms before the wake: whether it is late cannot be told; tried again\n";
                continue;
            }
            const Heard late = heard(recording.sinceMark());
            EXPECT_LT(late.energy, whole / 2) << "played late: " << late.loudMs << " ms of sound";
        }
        EXPECT_TRUE(judged) << "the game took the throw too late to judge, three times";
    }
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

TEST_F(GameUnderSoundServer, AThrowJustAfterAComputersEntryIsNotClipped)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startAgainstComputer());
    const QImage yourTurn = screen().copy(onScreen(kStatusLine));
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(game.throwsDice());
        ASSERT_TRUE(game.diceSettle());
        heardWhile(server, [&] { ASSERT_TRUE(game.entersRow(round)); }); // until its sound is over
        // The computer's turn, heard until its entry hands back, when the
        // status line is as at the start of a turn of the person's; then a
        // throw half a second later, where the entry's sound (either of the
        // two) and the throw's would add up past full scale.
        const Heard both = heardWhile(server, [&] {
            EXPECT_TRUE(screenShows([&](const QImage& s) { return s.copy(onScreen(kStatusLine)) == yourTurn; },
                                    600));
            QTest::qWait(450); // where the two sounds meet
            click(kThrow);
        });
        EXPECT_EQ(both.clipped, 0);
        EXPECT_LE(both.peak, 0.95);
        EXPECT_GT(both.peak, 0.5);
    }
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

} // namespace

namespace {

// The game on a network output, a PulseAudio tunnel of 500 ms to a second
// server, as network speakers or a remote desktop's sound are: what it plays
// is heard on the remote's "out1".
class GameOnNetworkOutput : public GameUnderSoundServer {
protected:
    void SetUp() override
    {
        GameUnderSoundServer::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(remote.start()) << "the remote sound server did not start:\n" << remote.why().toStdString();
        ASSERT_TRUE(server.tunnelTo(remote, 500)) << "no network output";
    }
    soundserver::Server remote;
};

// What the game wrote ahead into its open stream, silence too, never holds
// a throw up: on an output that keeps a long buffer of its own, a throw made
// while the stream is open (each about 2 s after the one before, the sound
// of that one over) is heard within a quarter of a second of when a plain
// paplay on a new 50 ms stream is heard there, the longest of three, taken
// before under the same load. Each counted from when the game shows the
// throw, as a busy machine's slow click is the game's no more than
// paplay's start.
TEST_F(GameOnNetworkOutput, AThrowInTheOpenStreamIsHeardAsSoonAsOneOnANewStream)
{
    QTemporaryDir folder;
    const QString tone = folder.filePath("tone.wav");
    ASSERT_TRUE(writeTone(tone, 0.1)); // only where it begins counts
    qint64 plainMs = 0;
    for (int n = 0; n < 3; ++n) {
        QProcess paplay;
        paplay.setProcessEnvironment(server.environment());
        const Heard plain = heardWhile(remote, [&] {
            paplay.start(QStandardPaths::findExecutable("paplay"), {"--latency-msec=50", tone});
        });
        paplay.waitForFinished();
        ASSERT_TRUE(plain.arrivedMs) << "paplay was not heard";
        plainMs = std::max(plainMs, *plain.arrivedMs);
    }
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    soundserver::Recording recording;
    ASSERT_TRUE(recording.start(remote, "out1")) << "the recorder was handed nothing";
    for (int turn = 1; turn <= 2; ++turn) {
        SCOPED_TRACE("turn " + std::to_string(turn));
        ASSERT_TRUE(letsGo(server)) << "the game did not let its stream go";
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE("throw " + std::to_string(n));
            if (n > 1) {
                ASSERT_TRUE(game.diceSettle());
                ASSERT_EQ(server.playingStreams(), 1) << "the game's stream is not open";
            }
            recording.mark();
            QElapsedTimer clicked;
            clicked.start();
            EXPECT_TRUE(game.throwsDice());
            const qint64 shownMs = clicked.elapsed();
            ASSERT_TRUE(QTest::qWaitFor([&] { return recording.endedAfterSound(0.003, 500); }, 30000))
                << "the throw was not heard";
            ASSERT_TRUE(recording.arrivedMs());
            const qint64 heardMs = *recording.arrivedMs() - shownMs;
            // The first opens the stream.
            if (n > 1) {
                EXPECT_LT(heardMs, plainMs + 250) << "heard " << heardMs << " ms after it was shown, where paplay "
                                                  << "was heard after " << plainMs << " ms";
            }
        }
        ASSERT_TRUE(game.diceSettle());
        EXPECT_TRUE(game.entersRow(turn));
    }
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

// The game's server hangs 0.2 s after a throw that opens a new stream, for
// 1.5 s: the throw is over by the wake, so all it would play after the wake
// is late. Of what a throw heard whole plays (the first, which also shows
// the output to the game) it plays 15% at most after the wake, in each of
// three rounds.
TEST_F(GameOnNetworkOutput, AHangAsAThrowOpensItsStreamPlaysLittleOfTheThrowLate)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    soundserver::Recording recording;
    ASSERT_TRUE(recording.start(remote, "out1")) << "the recorder was handed nothing";
    soundserver::StreamEvents streams;
    ASSERT_TRUE(streams.start(server));
    const Heard whole = wholeThrowOnNewStream(server, game, recording, streams);
    ASSERT_GT(whole.peak, 0.05) << "the throw before the hangs";
    int thrown = 1, entries = 0; // in this turn
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(game.diceSettle());
        if (thrown == 3) {
            EXPECT_TRUE(game.entersRow(++entries));
            thrown = 0;
        }
        ASSERT_TRUE(letsGo(server)) << "the game did not let its stream go";
        streams.passOver();
        const QImage before = screen();
        QElapsedTimer clicked;
        QProcess press;
        clickThrowUnwaited(press, &clicked);
        ASSERT_TRUE(streams.newStream()) << "the throw opened no stream";
        QTest::qWait(int(std::max<qint64>(0, 200 - clicked.elapsed())));
        ASSERT_TRUE(server.hang());
        press.waitForFinished();
        ++thrown;
        QTest::qWait(1500);
        ASSERT_TRUE(server.wake());
        recording.mark();
        EXPECT_TRUE(screenShows([&](const QImage& s) { return changedPixels(before, s, onScreen(kDice)) > 1000; }))
            << "the throw";
        EXPECT_TRUE(letsGo(server)) << "the game did not let its stream go";
        const Heard late = heard(recording.sinceMark());
        EXPECT_LE(late.energy, whole.energy * 0.15)
            << "after the wake " << late.energy / whole.energy * 100 << "% of a whole throw's energy, "
            << late.loudMs << " ms of sound";
    }
    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

} // namespace
