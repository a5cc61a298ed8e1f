// The welcome window: its layout and controls, the player-count buttons,
// the names, the human/computer pairs, Start, High Scores, About, Donate and
// Quit. Driven with real Qt mouse and key events.
#include "input_events.h"

#include "app/AboutWindow.h"
#include "app/Media.h"
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <string>
#include <vector>

using namespace inputtest;
using sheet::PlayerKind;

namespace {

// Sound numbers the window plays, compared against the list that sounds() returns.
constexpr int kChoice2 = 170, kChoice3 = 171, kHello = 175, kQuitSound = 178, kStartSound = 179,
              kTopten = 180;

class WelcomeWindow : public testing::Test {
protected:
    plat::test::Harness h;
    win::Welcome* window = nullptr;

    // Media is released before the window is fetched, so the window the test reads is built under
    // this test's harness, which the missing-picture test depends on.
    WelcomeWindow()
    {
        media::releaseAll();
        window = &::Welcome();
    }

    win::Welcome& w() { return *window; }
    template <class C = plat::Control> C& at(const std::string& name) { return w().get<C>(name); }
    // Box names run row then column: column 1 is human, 2 computer and 3 the disabled network
    // column under EditField9.
    plat::CheckBox& box(int row, int column) { return at<plat::CheckBox>(boxName(row, column)); }
    static std::string boxName(int row, int column)
    {
        return "CheckBox" + std::to_string(row) + std::to_string(column);
    }
    // The count button for k players is named BevelButtonk.
    void count(int k) { click(at("BevelButton" + std::to_string(k))); }
    // Clears the recorded audio and messages so later checks see only what the next action causes.
    void settle()
    {
        h.audio->events.clear();
        h.messages->shown.clear();
    }
    std::vector<int> sounds() { return h.audio->soundsPlayed(); }
    struct Note {
        int instrument, note, velocity;
        bool operator==(const Note&) const = default;
    };
    // Keeps only note events and drops the played sounds.
    std::vector<Note> notes()
    {
        std::vector<Note> n;
        for (const auto& e : h.audio->events)
            if (e.isNote)
                n.push_back({e.instrument, e.note, e.velocity});
        return n;
    }
    // Human 'H', computer 'C', both 'B' or neither '-'.
    char row(int k)
    {
        const bool human = box(k, 1).value(), computer = box(k, 2).value();
        // Both boxes checked reads 'B', so a broken one-box rule shows up in the comparisons.
        return human && computer ? 'B' : human ? 'H' : computer ? 'C' : '-';
    }
    void typeInto(const std::string& field, const std::string& text)
    {
        // Keys go straight to the field's widget, without first activating the window or giving it
        // focus.
        QTest::keyClicks(at(field).widget(), QString::fromStdString(text));
    }
};

// ---- the window and its controls ----

TEST_F(WelcomeWindow, OpensFullScreenOverItsBackdropWithTheStartSound)
{
    EXPECT_EQ(w().title(), "Tavri 5.0");
    EXPECT_EQ(w().width(), 1024);
    EXPECT_EQ(w().height(), 768);
    EXPECT_TRUE(w().fullScreen());
    EXPECT_TRUE(w().isVisible());
    ASSERT_NE(w().backdrop(), nullptr);
    EXPECT_EQ(w().backdrop(), Tavribg());
    // Opening the window plays the start sound exactly once.
    EXPECT_EQ(sounds(), std::vector<int>{kStartSound});
}

TEST(WelcomeBackdrop, WithoutItsPictureTheWindowHasNone)
{
    plat::test::Harness h;
    // With picture 181 missing the window still opens and shows, but without a backdrop.
    h.resources->missingPictures = {181};
    media::releaseAll();
    EXPECT_EQ(::Welcome().backdrop(), nullptr);
    EXPECT_TRUE(::Welcome().isVisible());
}

// Expected geometry, text, help tag and state of one control; a null text skips the text check.
struct ControlRow {
    const char* name;
    int left, top, width, height;
    const char* text; // caption or text; nullptr for controls without one
    const char* helpTag;
    bool visible, enabled;
};

// Order matters: each row is compared with the control at the same index in controls().
const ControlRow kControls[] = {
    {"BevelButton1", 20, 312, 120, 40, "1 Player", "Click here to play with one player.", true, true},
    {"BevelButton2", 20, 364, 120, 40, "2 Players", "Click here to play with two players.", true, true},
    {"BevelButton3", 20, 416, 120, 40, "3 Players", "Click here to play with three players.", true, true},
    {"BevelButton4", 20, 468, 120, 40, "4 Players", "Click here to play with four players.", true, true},
    {"BevelButton5", 20, 520, 120, 40, "5 Players", "Click here to play with five players.", true, true},
    {"BevelButton6", 20, 572, 120, 40, "6 Players", "Click here to play with six players.", true, true},
    {"PushButton2", 884, 364, 120, 40, "High Scores", "Click here to show the high scores.", true, true},
    {"PushButton3", 884, 670, 120, 40, "Quit", "Click here to quit the game.", true, true},
    {"PushButton5", 884, 618, 120, 40, "Start", "Click here to start the game.", false, true},
    {"Name1", 152, 319, 300, 26, "", "", false, true},
    {"Name2", 152, 371, 300, 26, "", "", false, true},
    {"Name3", 152, 423, 300, 26, "", "", false, true},
    {"Name4", 152, 475, 300, 26, "", "", false, true},
    {"Name5", 152, 527, 300, 26, "", "", false, true},
    {"Name6", 152, 579, 300, 26, "", "", false, true},
    {"CheckBox11", 554, 312, 18, 40, "", "", false, true},
    {"EditField7", 523, 278, 80, 22, "human", "", false, false},
    {"CheckBox12", 646, 312, 18, 40, "", "", false, true},
    {"EditField8", 615, 278, 80, 22, "computer", "", false, false},
    {"CheckBox21", 554, 364, 18, 40, "", "", false, true},
    {"CheckBox22", 646, 364, 18, 40, "", "", false, true},
    {"CheckBox31", 554, 416, 18, 40, "", "", false, true},
    {"CheckBox32", 646, 416, 18, 40, "", "", false, true},
    {"CheckBox41", 554, 468, 18, 40, "", "", false, true},
    {"CheckBox42", 646, 468, 18, 40, "", "", false, true},
    {"CheckBox51", 554, 520, 18, 40, "", "", false, true},
    {"CheckBox52", 646, 520, 18, 40, "", "", false, true},
    {"CheckBox61", 554, 572, 18, 40, "", "", false, true},
    {"CheckBox62", 646, 572, 18, 40, "", "", false, true},
    {"numberPlayersField", 282, 269, 40, 30, "", "", false, true},
    {"NotePlayer1", 0, 0, 0, 0, nullptr, "", false, true},
    {"Timer1", 0, 0, 0, 0, nullptr, "", false, true},
    {"CheckBox13", 740, 312, 18, 40, "", "", false, false},
    {"EditField9", 709, 278, 80, 22, "network", "", false, false},
    {"CheckBox23", 740, 364, 18, 40, "", "", false, false},
    {"CheckBox33", 740, 416, 18, 40, "", "", false, false},
    {"CheckBox43", 740, 468, 18, 40, "", "", false, false},
    {"CheckBox53", 740, 520, 18, 40, "", "", false, false},
    {"CheckBox63", 740, 572, 18, 40, "", "", false, false},
    {"PushButton6", 884, 312, 120, 40, "About", "Click here to show information about this version.", true,
     true},
    {"PushButton7", 884, 37, 120, 40, "Donate",
     "Click here to donate. Every donation is appreciated! God bless you! Love and peace.", true, true},
};

// Buttons and check boxes give their caption and text fields their text; anything else, such as
// the note player or the timer, gives an empty string.
std::string textOf(const plat::Control& c)
{
    if (auto* b = dynamic_cast<const plat::Button*>(&c))
        return b->caption();
    if (auto* t = dynamic_cast<const plat::TextField*>(&c))
        return t->text();
    if (auto* x = dynamic_cast<const plat::CheckBox*>(&c))
        return x->caption();
    return "";
}

// kControls has forty-one rows, so the size check also pins the control count.
TEST_F(WelcomeWindow, HasItsFortyOneControlsInCreationOrderAsDesigned)
{
    const auto& controls = w().controls();
    ASSERT_EQ(controls.size(), std::size(kControls));
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlRow& r = kControls[i];
        const plat::Control& c = *controls[i];
        SCOPED_TRACE(r.name);
        ASSERT_EQ(c.name(), r.name);
        // The note player and the timer have no widget, so only their name, text and help tag are
        // checked.
        if (c.widget()) {
            EXPECT_EQ(c.left(), r.left);
            EXPECT_EQ(c.top(), r.top);
            EXPECT_EQ(c.width(), r.width);
            EXPECT_EQ(c.height(), r.height);
            EXPECT_EQ(c.visible(), r.visible);
            EXPECT_EQ(c.enabled(), r.enabled);
        }
        if (r.text) {
            EXPECT_EQ(textOf(c), r.text);
        }
        EXPECT_EQ(c.helpTag(), r.helpTag);
    }
    // Every row starts as human, and no network box is checked.
    for (int k = 1; k <= 6; ++k)
        EXPECT_EQ(row(k), 'H') << k;
    for (int k = 1; k <= 6; ++k)
        EXPECT_FALSE(box(k, 3).value()) << k;
    EXPECT_EQ(at<plat::NotePlayer>("NotePlayer1").instrument(), 1);
    EXPECT_EQ(at<plat::Timer>("Timer1").period(), 2000);
    EXPECT_FALSE(at<plat::Timer>("Timer1").armed());
}

// ---- player count and names ----

TEST_F(WelcomeWindow, CountButtonShowsThatManyRowsWithDefaultNames)
{
    // The mixed order makes presses both grow and shrink the shown rows from different previous
    // counts.
    for (int k : {6, 1, 4, 2, 5, 3}) {
        SCOPED_TRACE(k);
        settle();
        count(k);
        // Each press plays one note on instrument 118 at velocity 60 with pitch 58 + 2k, so three
        // players play 64, and it plays no sound.
        EXPECT_EQ(notes(), (std::vector<Note>{{118, 58 + 2 * k, 60}}));
        EXPECT_TRUE(sounds().empty());
        for (int j = 1; j <= 6; ++j) {
            const bool shown = j <= k;
            EXPECT_EQ(at("Name" + std::to_string(j)).visible(), shown) << j;
            EXPECT_EQ(box(j, 1).visible(), shown) << j;
            EXPECT_EQ(box(j, 2).visible(), shown) << j;
            EXPECT_FALSE(box(j, 3).visible()) << j;
            // Shown rows get "PlayerN", and hidden rows are emptied.
            EXPECT_EQ(w().text("Name" + std::to_string(j)), shown ? "Player" + std::to_string(j) : "") << j;
        }
        EXPECT_TRUE(at("EditField7").visible());
        EXPECT_TRUE(at("EditField8").visible());
        EXPECT_FALSE(at("EditField9").visible());
        EXPECT_TRUE(at("PushButton5").visible());
        EXPECT_EQ(w().text("numberPlayersField"), std::to_string(k));
        // The default name in Name1 is left selected, so the first typed character replaces it.
        auto* name1 = static_cast<QLineEdit*>(at("Name1").widget());
        EXPECT_EQ(name1->selectedText(), "Player1");
    }
}

TEST_F(WelcomeWindow, FirstCharacterTypedReplacesTheDefaultName)
{
    activate(w());
    count(3);
    ASSERT_TRUE(at("Name1").hasFocus());
    // The count press leaves the focus in Name1, so keys sent to the focus widget reach it.
    QTest::keyClicks(QApplication::focusWidget(), "Zoe");
    EXPECT_EQ(w().text("Name1"), "Zoe");
    EXPECT_EQ(w().text("Name2"), "Player2");
}

TEST_F(WelcomeWindow, CountPressDiscardsTypedNamesButKeepsEachRowsKind)
{
    count(4);
    // Clicking the human box of a human row turns it to computer.
    click(box(3, 1));
    ASSERT_EQ(row(3), 'C');
    typeInto("Name1", "Ann");
    typeInto("Name4", "Dan");

    // Shrinking to two resets the names, clears the hidden ones and hides row 3, yet row 3 is
    // still 'C' when it shows again.
    count(2);
    EXPECT_EQ(w().text("Name1"), "Player1");
    EXPECT_EQ(w().text("Name3"), "");
    EXPECT_EQ(w().text("Name4"), "");
    EXPECT_FALSE(box(3, 2).visible());

    count(4);
    EXPECT_EQ(row(3), 'C');
    EXPECT_EQ(w().text("Name4"), "Player4");
}

TEST_F(WelcomeWindow, EveryKeystrokeInANamePlaysItsRowsNote)
{
    count(6);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        settle();
        const std::string field = "Name" + std::to_string(k);
        auto* edit = at(field).widget();
        // End drops the selection so the typed text appends; End, 'x', space and Backspace make
        // four keystrokes and so four notes of the row's pitch.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "x ");
        QTest::keyClick(edit, Qt::Key_Backspace);
        EXPECT_EQ(notes(), std::vector<Note>(4, Note{118, 58 + 2 * k, 60}));
        EXPECT_EQ(w().text(field), "Player" + std::to_string(k) + "x");
    }
}

TEST_F(WelcomeWindow, PastedOrWrittenNamesLoseTheirControlCharacters)
{
    count(2);
    // The clipboard holds CR, LF, tab and ESC; pasting over a select-all must leave only the
    // letters, and setText strips them the same way.
    QGuiApplication::clipboard()->setText("An\r\nna\tLee\x1b");
    auto* edit = at("Name1").widget();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w().text("Name1"), "AnnaLee");

    w().setText("Name2", "Bo\nb\r");
    EXPECT_EQ(w().text("Name2"), "Bob");
}

// ---- human or computer ----

struct BoxClick {
    // Whether row 2 is computer before the click.
    bool computerBefore;
    int column; // clicked: 1 human, 2 computer
    char after;
    int sound;
};

TEST_F(WelcomeWindow, ACompletedClickOnEitherBoxSwitchesTheRowWithTheSoundOfTheResult)
{
    // Either box flips the row: turning it to computer plays kChoice2, and turning it back to
    // human plays kChoice3.
    const BoxClick cases[] = {
        {false, 1, 'C', kChoice2},
        {false, 2, 'C', kChoice2},
        {true, 1, 'H', kChoice3},
        {true, 2, 'H', kChoice3},
    };
    count(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.computerBefore) + "/" + std::to_string(c.column));
        // Row 2 is brought to the wanted start by clicking its computer box, and settle() then
        // drops that click's sound.
        if ((row(2) == 'C') != c.computerBefore)
            click(box(2, 2));
        ASSERT_EQ(row(2), c.computerBefore ? 'C' : 'H');
        settle();
        click(box(2, c.column));
        EXPECT_EQ(row(2), c.after);
        EXPECT_EQ(sounds(), std::vector<int>{c.sound});
        EXPECT_EQ(row(1), 'H');
        EXPECT_EQ(row(3), 'H');
    }
}

TEST_F(WelcomeWindow, APressReleasedOutsideTheBoxChangesNothing)
{
    count(2);
    settle();
    // A press released off the box changes neither row and plays no sound.
    pressAndSlideOff(box(1, 1));
    pressAndSlideOff(box(2, 2));
    EXPECT_EQ(row(1), 'H');
    EXPECT_EQ(row(2), 'H');
    EXPECT_TRUE(sounds().empty());
}

TEST_F(WelcomeWindow, AKeyboardToggleKeepsExactlyOneBoxOfTheRow)
{
    count(2);
    activate(w());
    box(2, 1).setFocus();
    settle();
    // Space on the human box flips the row just as a click does, so exactly one box stays checked.
    QTest::keyClick(box(2, 1).widget(), Qt::Key_Space);
    EXPECT_EQ(row(2), 'C');
    EXPECT_EQ(sounds(), std::vector<int>{kChoice2});
    QTest::keyClick(box(2, 1).widget(), Qt::Key_Space);
    EXPECT_EQ(row(2), 'H');
    EXPECT_EQ(sounds(), (std::vector<int>{kChoice2, kChoice3}));
}

// ---- Start ----

TEST_F(WelcomeWindow, StartCopiesTypedNamesAndCountIntoTheGameWindow)
{
    activate(w());
    count(2);
    // Name1 holds its selected default after the count press, so "Ann" replaces it; Name2 is
    // selected by hand first.
    QTest::keyClicks(at("Name1").widget(), "Ann");
    auto* name2 = static_cast<QLineEdit*>(at("Name2").widget());
    name2->selectAll();
    QTest::keyClicks(name2, "Bob");
    settle();

    click(at("PushButton5"));
    auto& game = ::Game();
    // The hello sound comes first, before anything the game window plays.
    EXPECT_EQ(sounds().front(), kHello);
    EXPECT_EQ(game.playerName(1), "Ann");
    EXPECT_EQ(game.playerName(2), "Bob");
    for (int p = 3; p <= 6; ++p)
        EXPECT_EQ(game.playerName(p), "") << p;
    EXPECT_EQ(game.playerCount(), 2);
    // The caption is "First throw " followed by player 1's name.
    EXPECT_EQ(game.status(), "First throw Ann");
    EXPECT_TRUE(game.dicingEnabled());
    EXPECT_EQ(game.currentPlayer(), 1);
    EXPECT_EQ(game.kind(), PlayerKind::Human);
    EXPECT_TRUE(game.isVisible());
    EXPECT_FALSE(w().isVisible());
    // The welcome window keeps what it held.
    EXPECT_EQ(w().text("Name2"), "Bob");
}

TEST_F(WelcomeWindow, StartWithAnEmptyFirstNameLeavesTheCaptionWithoutOne)
{
    count(1);
    w().setText("Name1", "");
    click(at("PushButton5"));
    // An empty first name leaves the trailing space at the end of the caption.
    EXPECT_EQ(::Game().status(), "First throw ");
}

TEST_F(WelcomeWindow, AComputerFirstPlayerBeginsByItselfAfterStart)
{
    count(2);
    // Making player 1 a computer arms the game's Decision timer as soon as Start is pressed.
    click(box(1, 2));
    click(at("PushButton5"));
    EXPECT_EQ(::Game().kind(), PlayerKind::Computer);
    EXPECT_TRUE(::Game().get<plat::Timer>("Decision").armed());
}

TEST_F(WelcomeWindow, StartAfterExitReusesTheGameWindowWithTheNamesAsEdited)
{
    count(2);
    click(at("PushButton5"));
    win::Game* first = &::Game();
    // Exit shows the welcome window again; the second Start reuses the same game window, takes the
    // edited name and does not replay the start sound.
    click(first->get<plat::PushButton>(sheet::control::kExit));
    ASSERT_TRUE(w().isVisible());
    settle();

    w().setText("Name2", "Cy");
    click(at("PushButton5"));
    EXPECT_EQ(&::Game(), first);
    EXPECT_EQ(first->playerName(2), "Cy");
    EXPECT_EQ(first->status(), "First throw Player1");
    EXPECT_EQ(sounds().front(), kHello);
    for (int s : sounds())
        EXPECT_NE(s, kStartSound);
}

// ---- High Scores, About, Donate, Quit ----

TEST_F(WelcomeWindow, HighScoresShowsTheTableReadFromTheFile)
{
    // The high score file line "230 Kim\r" becomes the score and name of row 1.
    h.files->files[highscores::filePath()] = "230 Kim\r";
    settle();
    click(at("PushButton2"));
    EXPECT_TRUE(::Highscore().isVisible());
    EXPECT_EQ(sounds(), std::vector<int>{kTopten});
    EXPECT_EQ(::Highscore().text(highscores::scoreField(1)), "230");
    EXPECT_EQ(::Highscore().text(highscores::nameField(1)), "Kim");
}

TEST_F(WelcomeWindow, AboutPlaysTwoNotesAndShowsTheAboutWindow)
{
    settle();
    click(at("PushButton6"));
    // About plays instrument 116, pitch 30, twice, and the welcome window stays shown.
    EXPECT_EQ(notes(), (std::vector<Note>{{116, 30, 60}, {116, 30, 60}}));
    EXPECT_TRUE(::AboutWindow().isVisible());
    EXPECT_TRUE(w().isVisible());
}

TEST_F(WelcomeWindow, DonateOpensOurDonationPageOnly)
{
    settle();
    click(at("PushButton7"));
    // Donate only opens the page: no sound, note or message.
    EXPECT_EQ(h.urls->opened, std::vector<std::string>{std::string(setup::kDonationPage)});
    EXPECT_TRUE(h.audio->events.empty());
    EXPECT_TRUE(h.messages->shown.empty());
}

TEST_F(WelcomeWindow, DonateWithoutABrowserShowsTheAddressToCopy)
{
    settle();
    // Without a browser, one message carries the page address and the welcome window stays shown.
    h.urls->noBrowser = true;
    click(at("PushButton7"));
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find(setup::kDonationPage), std::string::npos)
        << h.messages->shown[0].text;
    EXPECT_TRUE(w().isVisible());
}

TEST_F(WelcomeWindow, QuitEndsTheProgramTwoSecondsLater)
{
    settle();
    click(at("PushButton3"));
    EXPECT_EQ(sounds(), std::vector<int>{kQuitSound});
    // Quit fires at exactly 2000 ms with exit value 0, and only once even as time runs on.
    h.advance(1999);
    EXPECT_TRUE(h.quitter->values.empty());
    EXPECT_TRUE(w().isVisible());
    h.advance(1);
    EXPECT_EQ(h.quitter->values, std::vector<int>{0});
    h.advance(5000);
    EXPECT_EQ(h.quitter->values.size(), 1u);
}

TEST_F(WelcomeWindow, StartWithinTheQuitDelayStillEndsOnTime)
{
    // Pressing Start during the delay does not cancel it; the end still comes 2000 ms after Quit.
    click(at("PushButton3"));
    h.advance(1000);
    count(1);
    click(at("PushButton5"));
    EXPECT_TRUE(::Game().isVisible());
    h.advance(999);
    EXPECT_TRUE(h.quitter->values.empty());
    h.advance(1);
    EXPECT_EQ(h.quitter->values, std::vector<int>{0});
}

} // namespace
