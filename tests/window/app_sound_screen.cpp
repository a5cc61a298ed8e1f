// The game as a player runs it, the program itself in its own process, on a
// real display and under a real sound server of the test's own: it quits
// with status 0, plays on when its output is unplugged or the server dies,
// and sounds on the output plugged in next.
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

#include <functional>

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
const QPoint kOnePlayer(80, 332), kStart(944, 638), kQuit(944, 690);
const QPoint kThrow(124, 707), kFirstDie(335, 711), kOnesRow(600, 57);
const QRect kDice(295, 674, 448, 75), kFirstDieArea(300, 680, 70, 60), kOnesRowArea(219, 45, 780, 26);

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

// The program, started as a player starts it, under the given server.
class Game {
public:
    explicit Game(const soundserver::Server& server) : before_(screen())
    {
        QProcessEnvironment env = server.environment();
        env.insert("XDG_CONFIG_HOME", config_.path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(TAVRI_GAME, {});
    }
    ~Game()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // True once the welcome window is up (its Quit button drawn).
    bool welcomeShown()
    {
        const QRect quit(onScreen(kQuit) - QPoint(40, 10), QSize(80, 20));
        return process_.waitForStarted() &&
               screenShows([&](const QImage& s) { return changedPixels(before_, s, quit) > 100; });
    }
    // From the welcome window into a game of one person.
    bool startOnePlayer()
    {
        click(kOnePlayer);
        QTest::qWait(500);
        const QImage welcome = screen();
        click(kStart);
        return screenShows(
            [&](const QImage& s) { return changedPixels(welcome, s, onScreen(kDice)) > 1000; });
    }
    // A throw: the dice roll and show new faces.
    bool throwsDice()
    {
        const QImage before = screen();
        click(kThrow);
        return screenShows([&](const QImage& s) { return changedPixels(before, s, onScreen(kDice)) > 1000; });
    }
    // The first die held: it turns red.
    bool holdsFirstDie()
    {
        QTest::qWait(1000); // the dice have settled
        const int before = redPixels(screen(), onScreen(kFirstDieArea));
        click(kFirstDie);
        return screenShows(
            [&](const QImage& s) { return redPixels(s, onScreen(kFirstDieArea)) > before + 500; });
    }
    // The throw entered in the 1's row: a score appears on it.
    bool entersOnes()
    {
        const QImage before = screen();
        click(kOnesRow);
        return screenShows(
            [&](const QImage& s) { return changedPixels(before, s, onScreen(kOnesRowArea)) > 20; });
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
    QImage before_; // the screen before the game started
    QTemporaryDir config_;
    QProcess process_;
};

// The loudest of what `output` plays while the game throws once.
double throwHeardOn(Game& game, const soundserver::Server& server, const QString& output)
{
    soundserver::Recording recording;
    if (!recording.start(server, output))
        return 0;
    EXPECT_TRUE(game.throwsDice());
    QTest::qWait(1500); // the throw's sound is half a second long
    return recording.loudest();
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
    EXPECT_TRUE(game.holdsFirstDie());
    EXPECT_TRUE(game.entersOnes());
    plat::test::saveScreenScreenshot(screenshot);
}

class GameUnderSoundServer : public testing::Test {
protected:
    void SetUp() override
    {
        if (!soundserver::installed())
            GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed (tools/deps.sh --tests)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_TRUE(server.start()) << "the sound server did not start";
    }
    soundserver::Server server;
};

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

TEST_F(GameUnderSoundServer, AnIdleGameHoldsNoStreamAndItsNextThrowIsHeard)
{
    Game game(server);
    ASSERT_TRUE(game.welcomeShown());
    ASSERT_TRUE(game.startOnePlayer());
    EXPECT_GT(throwHeardOn(game, server, "out1"), 0.05);
    // A few seconds after its last sound the game lets its stream go.
    bool letGo = false;
    for (int looks = 0; looks < 300 && !letGo; ++looks) {
        letGo = server.playingStreams() == 0;
        QTest::qWait(100);
    }
    EXPECT_TRUE(letGo) << "an idle game holds the output";
    EXPECT_GT(throwHeardOn(game, server, "out1"), 0.05) << "the throw after the stream was let go";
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
    EXPECT_GT(throwHeardOn(game, server, "out2"), 0.05) << "the throw was not heard on the output plugged in";

    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

TEST_F(GameUnderSoundServer, ServerDyingMidGameLeavesTheGamePlayingAndOneComingBackIsUsed)
{
    Game game(server);
    playsOnAfter(
        game,
        [&] {
            server.kill();
            return true;
        },
        "sound_server_killed_entered.png");
    if (HasFatalFailure())
        return;

    // Restarted, as an update does: the next throw sounds on it.
    ASSERT_TRUE(server.start());
    EXPECT_GT(throwHeardOn(game, server, "out1"), 0.05)
        << "the throw was not heard on the server that came back";

    game.key("ctrl+q");
    EXPECT_EQ(game.exitStatus(), 0);
}

} // namespace
