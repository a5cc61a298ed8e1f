// A whole two-player game on a real X display, as a person plays it: the
// program starts as main() starts it (real services, the display stand-in
// capturing the screen, the event loop and its real clock), and the test
// only uses the real pointer and keyboard through xdotool, at the places
// the full-screen presentation puts the controls on the screen. It notes
// each throw as the dice show it, checks every score and the sums against
// the rules, finds the winner in the top-ten file of a fresh configuration
// folder, then leaves through Exit and Quit. Screenshots of the welcome
// window, the middle and the end of the game go to $TAVRI_SCREENSHOTS.
#include "game_driver.h"
#include "game_model.h"
#include "input_real.h"

#include "app/Media.h"
#include "app/Tavri.h"
#include "displayservices/DisplayServices.h"
#include "highscores/TopTen.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "platform/Window.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace gamemodel;
using gamedriver::caption;
using gamedriver::die;

namespace {

constexpr const char* kNames[] = {"Ann Lee", "Bob"};
constexpr int kPlayers = 2;
// A step of play (the set-up, a turn, the end) is taken for hung after this
// long: longer than all the waits inside one on a busy machine.
constexpr int kStepWatchdogMs = 60000;
// The child as a whole, under the 300 s CTest gives a real-window test.
constexpr int kChildMs = 280000;

QPoint centreOnScreen(const plat::Control& c)
{
    return realinput::onScreen(c.window(), c);
}

std::string screenshotFolder()
{
    const QByteArray env = qgetenv("TAVRI_SCREENSHOTS");
    return env.isEmpty() ? QDir::current().filePath("screenshots").toStdString() : env.toStdString();
}

// The whole screen as the user sees it, windows on top of each other.
void saveScreen(const std::string& fileName)
{
    QDir().mkpath(QString::fromStdString(screenshotFolder()));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(
        QDir(QString::fromStdString(screenshotFolder())).filePath(QString::fromStdString(fileName)), "PNG"));
}

class ScreenPlayer {
public:
    explicit ScreenPlayer(std::string highScoreFile) : file_(std::move(highScoreFile)) {}

    bool timedOut = false;
    // Told as each step of play begins, by its name.
    std::function<void(const std::string&)> stepBegins = [](const std::string&) {};
    bool quitPressed = false;
    bool quitByKey = false;
    QElapsedTimer sinceQuit;
    std::vector<std::string> messages; // message boxes that came up

    // Plays from the welcome window to the Quit button. False when it had to
    // stop early.
    bool play()
    {
        stepBegins("the set-up");
        if (!setUp())
            return false;
        for (int turn = 0; turn < kCategories * kPlayers; ++turn) {
            const std::string name = "turn " + std::to_string(turn + 1);
            stepBegins(name);
            SCOPED_TRACE(name);
            if (!playTurn(turn, turn == kCategories * kPlayers - 1))
                return false;
        }
        stepBegins("the end");
        return finish();
    }

    // Closes any message box at once and notes its text: none is expected.
    void dismissMessages()
    {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages.push_back(box->text().toStdString());
            box->done(QMessageBox::Ok);
        }
    }

private:
    std::string file_;
    QString xdotool_ = QStandardPaths::findExecutable("xdotool");
    std::array<Column, kPlayers> columns_;
    Faces faces_{};

    win::Game& g() { return ::Game(); }
    win::Welcome& welcome() { return ::Welcome(); }

    bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired() || timedOut)
                return false;
            QTest::qWait(10);
        }
        return true;
    }

    bool xdo(const QStringList& args)
    {
        const bool ok = QProcess::execute(xdotool_, args) == 0;
        EXPECT_TRUE(ok) << "xdotool " << args.join(' ').toStdString();
        return ok;
    }

    // Moves the pointer (unless it is there already: a synchronous move to
    // where it stands waits for a motion that never comes).
    bool pointTo(QPoint at)
    {
        if (at == QCursor::pos())
            return true;
        return xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    }
    bool click(const plat::Control& c) { return realinput::click(c.window(), c); }
    // The screen shows something at the point (the full-screen windows
    // have black only around them).
    static bool drawnAt(QPoint at)
    {
        const QImage pixel = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return !pixel.isNull() && pixel.pixelColor(0, 0) != QColor(Qt::black);
    }
    bool type(const std::string& text) { return realinput::type(text); }
    bool key(const char* name) { return realinput::key(name); }

    // --- The welcome window ---------------------------------------------

    bool setUp()
    {
        if (!waitFor([] { return plat::findWindow("Welcome.Welcome") && ::Welcome().isVisible(); }, 10000)) {
            ADD_FAILURE() << "the welcome window did not come up";
            return false;
        }
        if (!QTest::qWaitForWindowExposed(welcome().screenWidget()) ||
            !realinput::waitPlaced(welcome().screenWidget()))
            return false;

        click(welcome().get<plat::BevelButton>("BevelButton2"));
        if (!waitFor([&] { return welcome().get<plat::PushButton>("PushButton5").visible(); })) {
            ADD_FAILURE() << "the count button did not offer Start";
            return false;
        }
        // The count button leaves the first name selected: typing replaces it.
        type(kNames[0]);
        auto& second = welcome().get<plat::TextField>("Name2");
        click(second);
        key("ctrl+a");
        type(kNames[1]);
        for (int row = 1; row <= kPlayers; ++row) {
            const std::string name = kNames[row - 1];
            if (!waitFor([&] { return welcome().text("Name" + std::to_string(row)) == name; })) {
                ADD_FAILURE() << "name " << row << " reads \"" << welcome().text("Name" + std::to_string(row))
                              << "\"";
                return false;
            }
        }
        realinput::settle();
        EXPECT_FALSE(plat::test::saveScreenshot(welcome(), "game_on_screen_welcome.png").empty());

        click(welcome().get<plat::PushButton>("PushButton5"));
        if (!waitFor([&] { return g().isVisible() && !welcome().isVisible(); })) {
            ADD_FAILURE() << "Start did not show the game";
            return false;
        }
        if (!QTest::qWaitForWindowExposed(g().screenWidget()) || !realinput::waitPlaced(g().screenWidget()))
            return false;
        EXPECT_EQ(caption(), std::string("First throw ") + kNames[0]);
        EXPECT_EQ(g().playerName(1), kNames[0]);
        EXPECT_EQ(g().playerName(2), kNames[1]);
        return true;
    }

    // --- A turn ---------------------------------------------------------

    bool diceLanded()
    {
        for (int n = 1; n <= 5; ++n)
            if (!die(n).picture() || g().get<plat::Timer>("TimerX" + std::to_string(n)).armed())
                return false;
        return true;
    }

    // The faces the dice show, each checked against its picture.
    void readDice(const std::array<bool, 5>& held)
    {
        for (int n = 1; n <= 5; ++n) {
            const int v = g().face(n);
            ASSERT_GE(v, 1);
            ASSERT_LE(v, 6);
            faces_[n - 1] = v;
            EXPECT_EQ(die(n).picture(), held[n - 1] ? media::dicedown(v) : media::diceup(v)) << "die " << n;
        }
    }

    bool throwDice(int p, int t, const std::array<bool, 5>& held)
    {
        click(g().throwButton());
        if (!waitFor([&] { return g().throwCounter() == t + 1; })) {
            ADD_FAILURE() << "the throw button did not throw";
            return false;
        }
        if (!waitFor([&] { return diceLanded(); })) {
            ADD_FAILURE() << "the dice did not land";
            return false;
        }
        static const char* prompts[] = {"", "Second throw ", "Last throw ", "Take your selection "};
        EXPECT_EQ(caption(), prompts[t] + std::string(kNames[p - 1]));
        readDice(held);
        return !testing::Test::HasFailure();
    }

    // Holds the dice of the face seen most often, releases the others.
    bool hold(std::array<bool, 5>& held)
    {
        const int best = mostSeenFace(faces_);
        for (int n = 1; n <= 5; ++n) {
            const bool want = faces_[n - 1] == best;
            if (want == held[n - 1])
                continue;
            click(die(n));
            held[n - 1] = want;
            const auto shows = want ? media::dicedown(faces_[n - 1]) : media::diceup(faces_[n - 1]);
            if (!waitFor([&] { return die(n).picture() == shows; })) {
                ADD_FAILURE() << "die " << n << " did not " << (want ? "hold" : "let go");
                return false;
            }
        }
        return true;
    }

    bool playTurn(int turn, bool last)
    {
        const int p = turn % kPlayers + 1;
        if (gamedriver::currentPlayer() != p) {
            ADD_FAILURE() << "player " << p << " should be throwing";
            return false;
        }
        EXPECT_EQ(caption(), std::string("First throw ") + kNames[p - 1]);
        std::array<bool, 5> held{};
        const int throws = turn % 3 == 1 ? 1 : 3;
        for (int t = 1; t <= throws; ++t) {
            if (!throwDice(p, t, held))
                return false;
            if (t < throws && !hold(held))
                return false;
            if (turn == 12 && t == 2) { // player 1's seventh turn, dice held
                realinput::settle();
                EXPECT_FALSE(plat::test::saveScreenshot(g(), "game_on_screen_middle.png").empty());
            }
        }

        // The player presses on the own cell of the chosen row.
        const int k = bestRow(columns_[p - 1], faces_);
        const std::string cellName = sheet::categoryCell(k, p);
        click(g().get<plat::TextField>(cellName));
        if (!waitFor([&] { return !g().text(cellName).empty(); })) {
            ADD_FAILURE() << "the press on row " << k << " entered nothing";
            return false;
        }
        columns_[p - 1].cells[k] = score(k, faces_);
        EXPECT_EQ(g().text(cellName), std::to_string(score(k, faces_)))
            << "row " << k << ", dice " << faces_[0] << faces_[1] << faces_[2] << faces_[3] << faces_[4];
        if (!last) {
            const int next = p % kPlayers + 1;
            if (!waitFor([&] { return caption() == std::string("First throw ") + kNames[next - 1]; })) {
                ADD_FAILURE() << "the turn did not pass on: " << caption();
                return false;
            }
            EXPECT_EQ(die(1).picture(), nullptr);
        }
        return !testing::Test::HasFailure();
    }

    // --- The end --------------------------------------------------------

    bool finish()
    {
        if (!waitFor([&] { return caption() == "End of Game!"; })) {
            ADD_FAILURE() << "no end of game: " << caption();
            return false;
        }
        plat::Window* high = nullptr;
        if (!waitFor([&] { return (high = plat::findWindow("Highscore.Highscore")) && high->isVisible(); })) {
            ADD_FAILURE() << "the high scores did not show";
            return false;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(high->screenWidget()));
        EXPECT_TRUE(realinput::waitPlaced(high->screenWidget(), true));

        TopTen table;
        for (int p = 1; p <= kPlayers; ++p) {
            const Column& c = columns_[p - 1];
            EXPECT_EQ(g().text(sheet::cellName(sheet::kSubtotalRow, p)), std::to_string(c.upper()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kBonusRow, p)), std::to_string(c.bonus()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalARow, p)), std::to_string(c.totalA()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalBRow, p)), std::to_string(c.totalB()));
            EXPECT_EQ(g().text(sheet::cellName(sheet::kTotalRow, p)), std::to_string(c.total()));
            table.enter(c.total(), kNames[p - 1]);
        }
        const int winner = columns_[1].total() > columns_[0].total() ? 1 : 0;
        QFile stored(QString::fromStdString(file_));
        EXPECT_TRUE(stored.open(QIODevice::ReadOnly)) << file_;
        const std::string text = stored.readAll().toStdString();
        EXPECT_EQ(text, table.fileText());
        EXPECT_NE(text.find(std::to_string(columns_[winner].total()) + " " + kNames[winner] + "\r"),
                  std::string::npos)
            << "the winner is not in the top ten";

        EXPECT_FALSE(plat::test::saveScreenshot(g(), "game_on_screen_end.png").empty());
        saveScreen("game_on_screen_end_screen.png");

        // A key closes the high scores; Exit goes back to the welcome window,
        // and Quit ends the program two seconds later.
        pointTo(centreOnScreen(high->get<plat::TextField>("High1")));
        key("Return");
        if (!waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; })) {
            ADD_FAILURE() << "a key did not close the high scores";
            return false;
        }
        click(gamedriver::exitButton());
        if (!waitFor([&] { return welcome().isVisible() && !g().isVisible(); })) {
            ADD_FAILURE() << "Exit did not go back to the welcome window";
            return false;
        }
        if (!QTest::qWaitForWindowExposed(welcome().screenWidget()))
            return false;
        const auto& quit = welcome().get<plat::PushButton>("PushButton3");
        if (!waitFor([&] { return drawnAt(centreOnScreen(quit)); }, 10000)) {
            // Nothing to click: end the program with its Quit command key
            // so the rest of the run is still checked.
            ADD_FAILURE()
                << "after Exit the welcome window is shown black: its Quit button is not on the screen";
            saveScreen("game_on_screen_after_exit.png");
            key("ctrl+q");
            quitByKey = true;
            return true;
        }
        click(quit);
        sinceQuit.start();
        if (!waitFor([&] { return welcome().get<plat::Timer>("Timer1").armed(); }, 1000)) {
            ADD_FAILURE() << "Quit did not start its count-down";
            return false;
        }
        quitPressed = true;
        return true;
    }
};

constexpr const char* kChildVariable = "TAVRI_GAME_ON_SCREEN_CHILD";

} // namespace

// Runs in a process of its own, started the way the program starts, so that
// nothing another test of this executable left behind (a window, a timer, a
// service) can touch it.
TEST(WholeGameOnScreen, TwoPlayersPlayAWholeGameWithTheRealMouseAndKeyboard)
{
    ASSERT_TRUE(plat::displayAvailable());
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        // A fresh configuration folder, and the sound output's files kept
        // out of the user's.
        const realinput::OwnFolders folders;
        QProcess child;
        QProcessEnvironment env = folders.environment();
        const QDir config(env.value("XDG_CONFIG_HOME"));
        env.insert(kChildVariable, "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=WholeGameOnScreen.TwoPlayersPlayAWholeGameWithTheRealMouseAndKeyboard"});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(kChildMs))
            << "the whole game took longer than " << kChildMs / 1000 << " s, though no step of it hung";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << "the game in its own process failed (its output is above)";
        // The top ten outlive the program: two named entries.
        QFile stored(config.filePath(highscores::kFileName));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QList<QByteArray> records = stored.readAll().split('\r');
        ASSERT_GE(records.size(), 2);
        EXPECT_TRUE(records[0].endsWith(kNames[0]) || records[0].endsWith(kNames[1]))
            << records[0].toStdString();
        EXPECT_TRUE(records[1].endsWith(kNames[0]) || records[1].endsWith(kNames[1]))
            << records[1].toStdString();
        return;
    }

    // The child: from here on as main() runs the program.
    ds::install(ds::realDisplays());
    const std::string file = plat::joinPath(plat::preferencesFolder(), highscores::kFileName);
    ASSERT_FALSE(QFile::exists(QString::fromStdString(file))) << "the configuration folder is not fresh";
    ScreenPlayer player(file);
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] { player.dismissMessages(); });
    boxes.start(50);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    std::string step;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        player.timedOut = true;
        ADD_FAILURE() << "hung: " << step << " took longer than " << kStepWatchdogMs / 1000 << " s";
        QCoreApplication::exit(2);
    });
    player.stepBegins = [&](const std::string& name) {
        step = name;
        watchdog.start(kStepWatchdogMs);
    };
    player.stepBegins("the start");
    // Runs once the event loop has started, beside the program's own start.
    QTimer driver;
    driver.setSingleShot(true);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!player.play())
            QCoreApplication::exit(3);
    });
    driver.start(0);

    const int status = app::run();
    boxes.stop();
    watchdog.stop();
    // As the program ends: its services (the sound output's thread) and its
    // displays go with it.
    plat::installServices({});
    ds::install(nullptr);

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(player.quitPressed || player.quitByKey);
    if (player.quitPressed) { // Quit ends the program after its sound, not at once
        EXPECT_GE(player.sinceQuit.elapsed(), 1900);
    }
    EXPECT_TRUE(player.messages.empty()) << "message box: " << player.messages.front();
    EXPECT_EQ(plat::findWindow("Game.Game"), nullptr) << "the windows are released at exit";
}
