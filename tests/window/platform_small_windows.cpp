// The small windows under the window managers players run (openbox,
// metacity, GNOME's mutter) and under none: the high-score window, the About
// window and a message box offer a title bar with a close box, a move and
// nothing else; a minimise request leaves them and the full-screen window
// behind them on the screen; and after a box over the high scores or the
// About window, however it is answered, a key closes them without reaching
// the table: also after the boxes of a table that cannot be read or saved,
// as the high scores open, on Delete and at the end of a game.
#include "game_driver.h"
#include "input_real.h"

#include "app/AboutWindow.h"
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "highscores/TopTen.h"
#include "platform/Files.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <array>
#include <functional>
#include <map>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

constexpr const char* kNone = "none";

using realinput::idOf;

// What the window manager lets be done with the window.
QStringList allowedActions(const QWidget* top)
{
    const QString line = realinput::xprop(idOf(top), "_NET_WM_ALLOWED_ACTIONS");
    const int at = line.indexOf('=');
    if (at < 0)
        return {};
    QStringList actions = line.mid(at + 1).split(',', Qt::SkipEmptyParts);
    for (QString& a : actions)
        a = a.trimmed();
    return actions;
}

// The frame round the window: left, right, top, bottom; empty without one.
std::vector<int> frameExtents(const QWidget* top)
{
    const QString line = realinput::xprop(idOf(top), "_NET_FRAME_EXTENTS");
    const int at = line.indexOf('=');
    std::vector<int> sides;
    if (at >= 0) {
        for (const QString& side : line.mid(at + 1).split(',', Qt::SkipEmptyParts))
            sides.push_back(side.trimmed().toInt());
    }
    return sides;
}

// Mapped, with everything it lies in, and not minimised in anyone's eyes.
bool stillOnScreen(const QWidget* top)
{
    QProcess info;
    info.start(QStandardPaths::findExecutable("xwininfo"), {"-id", idOf(top)});
    info.waitForFinished(5000);
    return top->isVisible() && !(top->windowHandle()->windowStates() & Qt::WindowMinimized) &&
           QString::fromLocal8Bit(info.readAllStandardOutput()).contains("IsViewable") &&
           !realinput::xprop(idOf(top), "_NET_WM_STATE").contains("HIDDEN");
}

// The texts of the thirty table fields by name.
std::map<std::string, std::string> table(const win::Highscore& high)
{
    std::map<std::string, std::string> texts;
    for (int rank = 1; rank <= highscores::kRanks; ++rank) {
        for (const std::string& name :
             {highscores::nameField(rank), highscores::scoreField(rank), "Number" + std::to_string(rank)})
            texts[name] = high.text(name);
    }
    return texts;
}

// The welcome window under the window manager a test names, or none.
class ManagedScreen : public realinput::OnScreen {
protected:
    std::unique_ptr<realinput::WindowManager> manager;

    virtual const char* managerName() const = 0;
    bool managed() const { return std::string(managerName()) != kNone; }

    void SetUp() override
    {
        // The test dependencies bring all of these: one missing is a fault.
        for (const char* tool : {"xprop", "xwininfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is not installed";
        if (managed()) {
            ASSERT_TRUE(realinput::WindowManager::installed(managerName()))
                << managerName() << " is not installed";
            manager = std::make_unique<realinput::WindowManager>(managerName());
            ASSERT_TRUE(manager->start()) << managerName() << " does not manage the display";
        }
        OnScreen::SetUp();
    }

    // Saves a screenshot named after what it shows and the window manager,
    // once what a compositing window manager draws stands still.
    bool shot(const std::string& what) const
    {
        realinput::screenSettled();
        const std::string name =
            "small_windows_" + what + "_" + QString(managerName()).toLower().toStdString() + ".png";
        return !plat::test::saveScreenScreenshot(name).empty();
    }

    win::Game& startOnePlayer()
    {
        win::Welcome& w = ::Welcome();
        EXPECT_TRUE(realinput::click(w, w.get<plat::BevelButton>("BevelButton1")));
        EXPECT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton5")));
        EXPECT_TRUE(gameShown());
        return ::Game();
    }

    win::Highscore& openHighScores(win::Game& g)
    {
        EXPECT_TRUE(realinput::moveAway());
        EXPECT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
        EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") != nullptr; }));
        win::Highscore& high = ::Highscore();
        EXPECT_TRUE(realinput::waitPlaced(high.widget(), true));
        return high;
    }
};

class SmallWindows : public ManagedScreen, public testing::WithParamInterface<const char*> {
protected:
    const char* managerName() const override { return GetParam(); }

    // A title bar with a close box and a move, nothing else; a minimise
    // request and a new size leave the window and the one behind it as they
    // were. Without a window manager there is nothing to offer, and nothing
    // to refuse a new size a program sets.
    void offersOnlyClosing(QWidget* small, const QWidget* behind)
    {
        if (managed()) {
            const QStringList actions = allowedActions(small);
            const std::string offered = actions.join(' ').toStdString();
            EXPECT_TRUE(actions.contains("_NET_WM_ACTION_CLOSE")) << offered;
            EXPECT_TRUE(actions.contains("_NET_WM_ACTION_MOVE")) << offered;
            for (const char* refused :
                 {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                  "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"}) {
                EXPECT_FALSE(actions.contains(refused)) << refused << " in " << offered;
            }
            const std::vector<int> frame = frameExtents(small);
            ASSERT_EQ(frame.size(), 4u) << "framed";
            EXPECT_GT(frame[2], frame[3]) << "a title bar above, taller than the edge below";
        }
        const QSize size = small->size();
        const std::optional<QPoint> before = realinput::shownAt(small);
        ASSERT_TRUE(before) << "not viewable";
        ASSERT_TRUE(realinput::xdotool({"windowminimize", idOf(small)}));
        if (managed()) {
            ASSERT_TRUE(realinput::xdotool({"windowsize", idOf(small), "700", "700"}));
            // The window manager takes requests in turn: once it has made
            // this move, it has answered the two before.
            ASSERT_TRUE(realinput::xdotool({"windowmove", idOf(small), QString::number(before->x() + 8),
                                            QString::number(before->y() + 8)}));
            EXPECT_TRUE(realinput::waitFor(
                [&] {
                    const std::optional<QPoint> now = realinput::shownAt(small);
                    return now && now != before && realinput::placed(small);
                },
                20000))
                << "it was not moved: " << realinput::waitPlaced(small, false, 0).message();
        }
        realinput::settle();
        EXPECT_TRUE(stillOnScreen(small))
            << "not minimised: " << realinput::xprop(idOf(small), "WM_STATE").toStdString();
        EXPECT_EQ(small->size(), size) << "not resized";
        EXPECT_TRUE(stillOnScreen(behind)) << "the full-screen window stays";
    }
};

TEST_P(SmallWindows, TheHighScoreWindowOverTheGame)
{
    win::Game& g = startOnePlayer();
    win::Highscore& high = openHighScores(g);
    EXPECT_TRUE(shot("highscores"));

    offersOnlyClosing(high.widget(), g.screenWidget());
    if (managed()) {
        EXPECT_TRUE(allowedActions(g.screenWidget()).contains("_NET_WM_ACTION_MINIMIZE"))
            << "the game window itself can be minimised";
    }

    ASSERT_TRUE(realinput::waitPlaced(high.widget(), true));
    ASSERT_TRUE(realinput::key("space"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

TEST_P(SmallWindows, TheAboutWindowOverTheWelcomeWindow)
{
    win::Welcome& w = ::Welcome();
    ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton6"))); // About
    ASSERT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") != nullptr; }));
    win::AboutWindow& about = ::AboutWindow();
    ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));
    EXPECT_TRUE(shot("about"));

    offersOnlyClosing(about.widget(), w.screenWidget());

    ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));
    ASSERT_TRUE(realinput::key("x"));
    EXPECT_TRUE(realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") == nullptr; }))
        << "a key still reaches it";
    EXPECT_TRUE(stillOnScreen(w.screenWidget()));
}

TEST_P(SmallWindows, AMessageBoxOverTheGame)
{
    plat::services().messages = plat::realServices().messages;
    plat::setApplicationName("Tavri");
    win::Game& g = startOnePlayer();

    bool answered = false;
    const testing::AssertionResult gone =
        realinput::withBox([&] { realinput::click(g, g.get<plat::Canvas>("Canvas1")); }, // 1's, no throw yet
                [&](QMessageBox& box) {
                    EXPECT_EQ(box.text(), "Please throw the dice first!");
                    EXPECT_TRUE(shot("message"));
                    offersOnlyClosing(&box, g.screenWidget());
                    answered = realinput::waitPlaced(&box, true) && realinput::key("Return");
                });
    EXPECT_TRUE(gone);
    EXPECT_TRUE(answered) << "Return answers it";
    EXPECT_TRUE(stillOnScreen(g.screenWidget()));
}

// Answers the box with `button`: a real click on it, or Escape.
void answer(QMessageBox& box, QMessageBox::StandardButton button, bool byClick)
{
    if (!byClick) {
        EXPECT_TRUE(realinput::key("Escape"));
        return;
    }
    QAbstractButton* b = box.button(button);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(realinput::clickAt(b, b->mapToGlobal(b->rect().center())));
}

// Delete High Scores asks first; the box lies over the table. Answered by a
// click on Cancel or by Escape, it hands the keyboard back to the high
// scores: the next key closes them and no table field takes it.
TEST_P(SmallWindows, AKeyClosesTheHighScoresAfterTheDeleteBox)
{
    plat::services().messages = plat::realServices().messages;
    h.files->files[highscores::filePath()] = "260 Mira\r240 Jon\r205 Ada\r180 Lee\r150 Sam\r";
    win::Game& g = startOnePlayer();
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "Cancel clicked" : "Escape pressed");
        win::Highscore& high = openHighScores(g);
        ASSERT_EQ(high.text("High5"), "Sam");
        const auto before = table(high);

        const testing::AssertionResult gone =
            realinput::withBox([&] { EXPECT_TRUE(realinput::click(high, high.get<plat::PushButton>("Clear"))); },
                                  [&](QMessageBox& box) {
                                      EXPECT_EQ(box.text(), "Delete all High Scores?");
                                      if (byClick) {
                                          EXPECT_TRUE(shot("delete"));
                                      }
                                      answer(box, QMessageBox::Cancel, byClick);
                                  });
        ASSERT_TRUE(gone);
        ASSERT_EQ(plat::findWindow("Highscore.Highscore"), &high) << "the answer leaves the high scores open";
        EXPECT_EQ(table(high), before) << "Cancel deletes nothing";

        ASSERT_TRUE(realinput::waitPlaced(high.widget(), true)) << "the keyboard back on the high scores";
        ASSERT_TRUE(realinput::key("q"));
        if (!realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; })) {
            ADD_FAILURE() << "a key after the box leaves the high scores open";
            EXPECT_EQ(table(high), before) << "a table field took the key";
            high.close();
        }
        EXPECT_TRUE(stillOnScreen(g.screenWidget()));
    }
}

// The About window's web address, with no browser to open it, brings up a
// box; answered by a click on OK or by Escape, the next key closes the
// About window.
TEST_P(SmallWindows, AKeyClosesTheAboutWindowAfterItsBox)
{
    plat::services().messages = plat::realServices().messages;
    h.urls->noBrowser = true;
    win::Welcome& w = ::Welcome();
    for (const bool byClick : {true, false}) {
        SCOPED_TRACE(byClick ? "OK clicked" : "Escape pressed");
        ASSERT_TRUE(realinput::moveAway());
        ASSERT_TRUE(realinput::click(w, w.get<plat::PushButton>("PushButton6"))); // About
        ASSERT_TRUE(
            realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") != nullptr; }));
        win::AboutWindow& about = ::AboutWindow();
        ASSERT_TRUE(realinput::waitPlaced(about.widget(), true));

        const testing::AssertionResult gone =
            realinput::withBox([&] { EXPECT_TRUE(realinput::click(about, about.get<plat::StaticText>("StaticText12"))); },
                    [&](QMessageBox& box) {
                        EXPECT_TRUE(box.text().startsWith("No web browser could open this address"));
                        answer(box, QMessageBox::Ok, byClick);
                    });
        ASSERT_TRUE(gone);
        ASSERT_EQ(plat::findWindow("AboutWindow.AboutWindow"), &about);

        ASSERT_TRUE(realinput::waitPlaced(about.widget(), true)) << "the keyboard back on the About window";
        ASSERT_TRUE(realinput::key("x"));
        if (!realinput::waitFor([] { return plat::findWindow("AboutWindow.AboutWindow") == nullptr; })) {
            ADD_FAILURE() << "a key after the box leaves the About window open";
            about.close();
        }
        EXPECT_TRUE(stillOnScreen(w.screenWidget()));
    }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SmallWindows,
                         testing::Values(kNone, "Openbox", "Metacity", "Mutter"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// ---- The keyboard after each box that comes over the high scores ----

// What the player does that brings the boxes up.
enum class Step {
    Open,    // High on the game window
    Delete,  // Delete High Scores, answered OK
    EndGame, // the last category of a one-player game
};

// A box the step brings up: how its text begins, and the key that answers
// it ("OK": a click on that button).
struct Answer {
    const char* startsWith;
    const char* press;
};

struct StepBoxes {
    Step step;
    std::vector<Answer> boxes;
};

// What lies where the table belongs.
enum class Table {
    Folder,   // a folder: the game can neither read nor write it, root included
    DiskFull, // a table that reads, on a disk where every write fails
};

struct BoxCase {
    const char* name;
    Table table;
    std::vector<StepBoxes> steps;
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr const char* kUnread = "The high scores could not be read from ";

const BoxCase kBoxCases[] = {
    {"ReadFailsAsTheyOpen", Table::Folder, {{Step::Open, {{kUnread, "Return"}}}}},
    {"DeleteFails",
     Table::Folder,
     {{Step::Open, {{kUnread, "Escape"}}},
      {Step::Delete,
       {{"Delete all High Scores?", "OK"}, {"The high scores could not be deleted from ", "Return"}}}}},
    {"GameEndsUnread", Table::Folder, {{Step::EndGame, {{kUnread, "Return"}}}}},
    {"GameEndsUnsaved",
     Table::DiskFull,
     {{Step::EndGame, {{"The high scores could not be saved to ", "Return"}}}}},
};

// The thirteen scorers in row order.
const std::array<void (win::Game::*)(), 13> kScorers = {
    &win::Game::EntryOne,  &win::Game::EntryTwo,    &win::Game::EntryThree, &win::Game::EntryFour,
    &win::Game::EntryFive, &win::Game::EntrySix,    &win::Game::ThreeEach,  &win::Game::FourEach,
    &win::Game::FullHouse, &win::Game::SmallStreet, &win::Game::Street,     &win::Game::Tavri,
    &win::Game::Chance};

// Brings boxes up with `open` and answers each as `boxes` says in turn.
testing::AssertionResult answerBoxes(const std::function<void()>& open, const std::vector<Answer>& boxes)
{
    std::vector<std::function<void(QMessageBox&)>> looks;
    for (const Answer& a : boxes)
        looks.push_back([a](QMessageBox& box) {
            EXPECT_TRUE(box.text().startsWith(a.startsWith)) << box.text().toStdString();
            if (std::string(a.press) == "OK")
                answer(box, QMessageBox::Ok, true);
            else
                EXPECT_TRUE(realinput::key(a.press));
        });
    return realinput::withBoxes(open, looks);
}

class BoxesOverHighScores : public ManagedScreen,
                            public testing::WithParamInterface<std::tuple<const char*, BoxCase>> {
protected:
    QTemporaryDir folder;

    const char* managerName() const override { return std::get<0>(GetParam()); }
    const BoxCase& boxCase() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        ManagedScreen::SetUp();
        plat::services().messages = plat::realServices().messages;
        plat::setApplicationName("Tavri");
        if (boxCase().table == Table::Folder) {
            ASSERT_TRUE(folder.isValid());
            plat::services().files = plat::posixFiles();
            plat::services().preferencesFolder = folder.path().toStdString();
            ASSERT_TRUE(QDir(folder.path()).mkdir(highscores::kFileName));
        } else {
            h.files->files[highscores::filePath()] = "260 Mira\r240 Jon\r";
            h.files->failWrites = true;
        }
    }

    void bringUp(Step step, win::Game& g)
    {
        switch (step) {
        case Step::Open:
            EXPECT_TRUE(realinput::moveAway());
            EXPECT_TRUE(realinput::click(g, g.get<plat::PushButton>("PushButton3"))); // High
            break;
        case Step::Delete:
            EXPECT_TRUE(realinput::click(::Highscore(), ::Highscore().get<plat::PushButton>("Clear")));
            break;
        case Step::EndGame:
            // Twelve categories as the game's own calls fill them; the last by
            // a click on its row, as the player ends the game.
            for (int k = 0; k < 13; ++k) {
                g.Brain();
                gamedriver::showDice({6, 6, 5, 5, 4});
                if (k < 12)
                    (g.*kScorers[k])();
            }
            EXPECT_TRUE(realinput::click(g, gamedriver::row(13)));
            break;
        }
    }
};

// Whatever the boxes said and however they were answered, the keyboard is
// back on the high scores once the last has gone: a key closes them.
TEST_P(BoxesOverHighScores, AKeyClosesTheHighScoresAfterTheLastBox)
{
    win::Game& g = startOnePlayer();
    int n = 0;
    for (const StepBoxes& s : boxCase().steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        ASSERT_TRUE(answerBoxes([&] { bringUp(s.step, g); }, s.boxes));
        ASSERT_TRUE(realinput::waitFor([] {
            return plat::findWindow("Highscore.Highscore") && ::Highscore().isVisible();
        })) << "the high scores are up";
        const testing::AssertionResult back = realinput::waitPlaced(::Highscore().widget(), true);
        EXPECT_TRUE(shot(std::string("keys_") + boxCase().name + "_" + std::to_string(n)));
        ASSERT_TRUE(back) << "the keyboard back on the high scores";
    }
    ASSERT_TRUE(realinput::key("q"));
    if (!realinput::waitFor([] { return plat::findWindow("Highscore.Highscore") == nullptr; })) {
        ADD_FAILURE() << "a key after the boxes leaves the high scores open";
        ::Highscore().close();
    }
    EXPECT_TRUE(g.isVisible());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, BoxesOverHighScores,
                         testing::Combine(testing::Values(kNone, "Openbox", "Metacity", "Mutter"),
                                          testing::ValuesIn(kBoxCases)),
                         [](const testing::TestParamInfo<std::tuple<const char*, BoxCase>>& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
