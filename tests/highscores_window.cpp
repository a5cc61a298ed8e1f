// The high-score window: its rows, focus sink, keys, the reader that fills
// it, and clearing the table.
#include "app/Media.h"
#include "highscores_fixture.h"
#include "platform/Controls.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using highscores::nameField;
using highscores::Row;
using highscores::scoreField;

namespace {

using hstest::kClassName;

// Adds two helpers to the shared high-score fixture. The tests below also use its harness h and
// its store, stored, fill, shown, path and windowExists.
class HighscoreWindow : public hstest::HighscoreTest {
protected:
    // Raises the Clear button's "Action" event directly rather than clicking it, so the clearing
    // handler runs at once. Any answer to its question must be queued in h.messages->answers
    // beforehand.
    void pressClear() { ::Highscore().get<plat::PushButton>("Clear").raise("Action"); }
    // Turns a sound handle into its number, or -1 for a null handle, so expected and played sounds
    // compare as plain ints.
    int soundNumber(const plat::SoundPtr& s) { return s ? s->number() : -1; }
};

// ---------------------------------------------------------------- the window

TEST_F(HighscoreWindow, IsASmallFixedWindowOfTenRankedRows)
{
    // Checks the window's title, fixed size and non-full-screen state, then the geometry of the
    // sink, the Clear button and the first and last rows.
    win::Highscore& w = ::Highscore();
    EXPECT_EQ(w.title(), "High Scores");
    EXPECT_EQ(w.width(), 316);
    EXPECT_EQ(w.height(), 415);
    EXPECT_FALSE(w.fullScreen());
    EXPECT_TRUE(w.isVisible());

    struct Geometry {
        std::string name;
        int left, top, width, height;
    };
    // Only ranks 1 and 10 are placed exactly. Their tops, 27 and 333, are 306 pixels apart over
    // nine steps, which is 34 pixels per rank.
    for (const Geometry& g : std::vector<Geometry>{{"TickField2", 301, 36, 1, 13},
                                                   {"Clear", 102, 375, 113, 20},
                                                   {"High1", 126, 27, 170, 30},
                                                   {"Number1", 20, 27, 30, 30},
                                                   {"Score1", 62, 27, 52, 30},
                                                   {"High10", 126, 333, 170, 30},
                                                   {"Number10", 20, 333, 30, 30},
                                                   {"Score10", 62, 333, 52, 30}}) {
        plat::Control* c = w.find(g.name);
        ASSERT_NE(c, nullptr) << g.name;
        EXPECT_EQ(c->left(), g.left) << g.name;
        EXPECT_EQ(c->top(), g.top) << g.name;
        EXPECT_EQ(c->width(), g.width) << g.name;
        EXPECT_EQ(c->height(), g.height) << g.name;
    }
    // Before any reading, each Number field holds its own rank, while the score and name fields
    // are empty.
    for (int r = 1; r <= highscores::kRanks; ++r) {
        EXPECT_EQ(w.text("Number" + std::to_string(r)), std::to_string(r));
        EXPECT_EQ(w.text(scoreField(r)), "");
        EXPECT_EQ(w.text(nameField(r)), "");
    }
    auto& clear = w.get<plat::PushButton>("Clear");
    EXPECT_EQ(clear.caption(), "Delete High Scores");
    EXPECT_FALSE(clear.isDefault()); // Return closes the window, never deletes
}

// Every field of all three columns must give the focus away as soon as it gets it.
TEST_F(HighscoreWindow, EveryTableFieldHandsTheFocusToTheSink)
{
    win::Highscore& w = ::Highscore();
    for (const char* prefix : {"High", "Number", "Score"}) {
        for (int r = 1; r <= highscores::kRanks; ++r) {
            const std::string name = prefix + std::to_string(r);
            // Focus is first moved to Clear, so each GotFocus starts from a control other than the
            // sink and a move to the sink can be seen.
            w.get<plat::PushButton>("Clear").setFocus();
            w.get<plat::TextField>(name).raise("GotFocus");
            EXPECT_TRUE(w.get<plat::TextField>("TickField2").hasFocus()) << name;
        }
    }
}

TEST_F(HighscoreWindow, PointerOverTheSinkIsTheArrow)
{
    auto& sink = ::Highscore().get<plat::TextField>("TickField2");
    // Raising MouseEnter on the sink must set the arrow cursor on it.
    sink.raise("MouseEnter");
    EXPECT_EQ(sink.cursor(), plat::Cursor::Arrow);
}

TEST_F(HighscoreWindow, AKeyClosesItAndTheNextOneStartsEmpty)
{
    // Each of Return, Enter and Escape closes the window. The next ::Highscore() call then gives a
    // window whose score is empty and whose Number10 reads "10" again, so the "250" typed before
    // the key is gone.
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        ::Highscore().setText(scoreField(1), "250");
        QTest::keyClick(::Highscore().widget(), Qt::Key(key));
        // Runs queued events so that a close caused by the key has happened before windowExists is
        // checked.
        QApplication::processEvents();
        EXPECT_FALSE(windowExists()) << key;
        EXPECT_EQ(::Highscore().text(scoreField(1)), "") << key;
        EXPECT_EQ(::Highscore().text("Number10"), "10") << key;
    }
}

// Shift, Ctrl or Alt alone are only the start of a key (Ctrl+Q ends the game
// from here): the window waits for the key itself.
TEST_F(HighscoreWindow, AModifierAloneLeavesItOpen)
{
    QWidget* sink = ::Highscore().get<plat::TextField>("TickField2").widget();
    // Each modifier is sent both to the sink and to the window widget, so neither path may close
    // the window.
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Meta}) {
        QTest::sendKeyEvent(QTest::Click, sink, key, QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Click, ::Highscore().widget(), key, QString(), Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_TRUE(windowExists()) << key;
    }
    // A real key, even with Shift held, closes it.
    QTest::keyClick(sink, Qt::Key_A, Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_FALSE(windowExists());
}

// Unlike closing with a key, hiding and showing again keeps the field texts.
TEST_F(HighscoreWindow, HidingKeepsTheTable)
{
    ::Highscore().setText(scoreField(3), "180");
    ::Highscore().hide();
    ::Highscore().show();
    EXPECT_EQ(::Highscore().text(scoreField(3)), "180");
}

// ---------------------------------------------------------------- the reader

TEST_F(HighscoreWindow, NoFileOrAnEmptyFileDoesNotCreateTheWindow)
{
    // With no file stored the reader creates no window. An empty file does the same, and neither
    // case shows a message.
    GetTheHighScores();
    EXPECT_FALSE(windowExists());
    store("");
    GetTheHighScores();
    EXPECT_FALSE(windowExists());
    EXPECT_TRUE(h.messages->shown.empty());
}

// Expected rows per case: ranks up to top.size() hold top, ranks below rowsWritten are empty, and
// the rest still hold "x". For "250 Ann\r", rank 1 is 250/Ann, rank 2 is empty (the empty record
// after the last "\r"), and ranks 3 to 10 keep "x".
struct ShownCase {
    const char* what;
    std::string file;
    int rowsWritten; // rows from the top taken from the file; the rest keep "x"
    std::vector<Row> top;
};

class ReaderIntoWindow : public HighscoreWindow, public testing::WithParamInterface<ShownCase> {};

TEST_P(ReaderIntoWindow, WritesTheRowsTheFileHoldsAndLeavesTheOthers)
{
    const ShownCase& c = GetParam();
    // Pre-filling every row with "x" shows exactly which rows the reader wrote.
    fill(Row{"x", "x"});
    store(c.file);
    GetTheHighScores();
    const auto rows = shown();
    for (int r = 0; r < highscores::kRanks; ++r) {
        // Picks the expected row for rank r + 1 from the three bands described at ShownCase.
        const Row expected = r < int(c.top.size()) ? c.top[r]
                             : r < c.rowsWritten   ? Row{"", ""}
                                                   : Row{"x", "x"};
        EXPECT_EQ(rows[r], expected) << c.what << ", rank " << r + 1;
    }
}

// In the "entry form" and "cleared form" cases, the "0 " and "0" records show as empty rows, not
// as a score of "0". The "\n"-separated case writes three rows: two records and the empty one
// after the final newline.
INSTANTIATE_TEST_SUITE_P(
    Files, ReaderIntoWindow,
    testing::Values(
        ShownCase{"entry form", "250 Ann\r0 \r0 \r0 \r0 \r0 \r0 \r0 \r0 \r0 \r", 10, {{"250", "Ann"}}},
        ShownCase{"cleared form", "0\r0\r0\r0\r0\r0\r0\r0\r0\r0", 10, {}},
        ShownCase{"one record and its end", "250 Ann\r", 2, {{"250", "Ann"}}},
        ShownCase{"one record, no end", "250 Ann", 1, {{"250", "Ann"}}},
        ShownCase{"edited on Linux", "250 Ann\n240 Bob\n", 3, {{"250", "Ann"}, {"240", "Bob"}}}));

TEST_F(HighscoreWindow, AnUnreadableOrOverLongFileIsToldAndLeftAlone)
{
    // One byte more than any table the game writes: cut short, it would
    // read as a smaller table and be saved so.
    const std::string overLong = "250 Ann\r" + std::string(highscores::kMaxFileBytes - 7, 'x');
    // Both an unreadable file (its path listed in h.files->unreadable) and the over-long one must
    // give exactly one "could not be read" message. The pre-filled rows and the stored bytes must
    // stay untouched. The message and unreadable lists are cleared each round.
    for (const bool unreadable : {true, false}) {
        const std::string bytes = unreadable ? "250 Ann\r" : overLong;
        h.messages->shown.clear();
        h.files->unreadable.clear();
        if (unreadable)
            h.files->unreadable.push_back(path());
        fill(Row{"x", "x"});
        store(bytes);
        GetTheHighScores();
        ASSERT_EQ(h.messages->shown.size(), 1u) << unreadable;
        EXPECT_NE(h.messages->shown[0].text.find("could not be read"), std::string::npos);
        EXPECT_EQ(shown(), std::vector<Row>(10, Row{"x", "x"})) << unreadable;
        EXPECT_EQ(stored(), bytes) << unreadable;
    }
}

// Whatever a file holds, reading it fills at most the ten rows, and only
// with texts that a save writes back as the same records.
TEST_F(HighscoreWindow, ReaderFuzzThroughTheWindow)
{
    // The fixed seed gives the same 300 texts on every run. The alphabet mixes both line ends,
    // spaces, digits and two letters.
    std::mt19937 rng(7);
    const std::string alphabet = "\r\n 0123456789ab";
    for (int i = 0; i < 300; ++i) {
        // Six of the iterations (i = 0, 50, ..., 250) draw lengths up to 299999 bytes; the rest
        // stay below 400.
        std::string text(rng() % (i % 50 == 0 ? 300000 : 400), ' ');
        for (char& c : text)
            c = alphabet[rng() % alphabet.size()];
        store(text);
        GetTheHighScores();
        // A length of 0 can be drawn. Only then may the reader leave the window uncreated.
        if (!windowExists()) {
            ASSERT_TRUE(text.empty());
            continue;
        }
        // Scores hold no space or line end, and names hold no line end, so neither can split into
        // extra records when written back.
        for (const Row& row : shown()) {
            ASSERT_EQ(row.score.find_first_of(" \r\n"), std::string::npos);
            ASSERT_EQ(row.name.find_first_of("\r\n"), std::string::npos);
        }
    }
    // No generated text, long or short, may make the reader show a message.
    EXPECT_TRUE(h.messages->shown.empty());
}

// ---------------------------------------------------------------- clearing

TEST_F(HighscoreWindow, CancelPlaysTheNoteThenAchieverAndChangesNothing)
{
    // Queues answer 2 for the question. The file, the rows and the sounds afterwards show it
    // declines the clear.
    store("250 Ann\r");
    fill(Row{"250", "Ann"});
    h.messages->answers.push_back(2);
    pressClear();

    // One question with this text, style 49 and an empty title. Then exactly two audio events in
    // order: the note first, then the Achiever sound.
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_EQ(h.messages->shown[0].text, "Delete all High Scores?");
    EXPECT_EQ(h.messages->shown[0].style, 49);
    EXPECT_EQ(h.messages->shown[0].title, "");
    ASSERT_EQ(h.audio->events.size(), 2u);
    EXPECT_TRUE(h.audio->events[0].isNote);
    EXPECT_EQ(h.audio->events[0].instrument, 113);
    EXPECT_EQ(h.audio->events[0].note, 90);
    EXPECT_EQ(h.audio->events[0].velocity, 60);
    EXPECT_EQ(h.audio->soundsPlayed(), std::vector<int>{soundNumber(Achiever())});
    EXPECT_EQ(shown(), std::vector<Row>(10, Row{"250", "Ann"}));
    EXPECT_EQ(stored(), "250 Ann\r");
}

TEST_F(HighscoreWindow, AfterTheQuestionAnyKeyStillClosesIt)
{
    // For either answer, Clear holds the focus when pressed, and the handler must hand the focus
    // back to the sink. A Space, which a focused push button would take as a press, then reaches
    // the sink and closes the window.
    for (int answer : {1, 2}) {
        h.messages->answers.push_back(answer);
        ::Highscore().get<plat::PushButton>("Clear").setFocus(); // as a click leaves it
        pressClear();
        EXPECT_TRUE(::Highscore().get<plat::TextField>("TickField2").hasFocus()) << answer;
        QTest::keyClick(::Highscore().get<plat::TextField>("TickField2").widget(), Qt::Key_Space);
        QApplication::processEvents();
        EXPECT_FALSE(windowExists()) << answer;
    }
    // Two messages in all: one question per answer, none from the Space.
    EXPECT_EQ(h.messages->shown.size(), 2u) << "Space asked nothing more";
}

TEST_F(HighscoreWindow, OkWritesTheClearedFormThenEmptiesTheRows)
{
    // No answer is queued. Pressing twice shows that clearing an already cleared table writes the
    // same cleared form again.
    for (int press = 1; press <= 2; ++press) {
        // Rows of "0" and an empty name, so emptying the score column is visible.
        fill(Row{"0", ""});
        pressClear();
        EXPECT_EQ(stored(), highscores::clearedForm()) << press;
        EXPECT_EQ(shown(), std::vector<Row>(10, Row{"", ""})) << press;
        EXPECT_EQ(::Highscore().text("Number1"), "1");
    }
    EXPECT_EQ(h.messages->shown.size(), 2u); // the question, on each press
    // Each successful clear plays the Delete sound and one note.
    EXPECT_EQ(h.audio->soundsPlayed(), (std::vector<int>{soundNumber(Delete()), soundNumber(Delete())}));
    int notes = 0;
    for (const auto& e : h.audio->events)
        notes += e.isNote;
    EXPECT_EQ(notes, 2);
    // Each written under the table's lock, let go of since.
    EXPECT_EQ(h.files->unlockedWrites, 0);
    EXPECT_TRUE(h.files->locked.empty());

    // And the file reads back as ten empty rows.
    fill(Row{"x", "x"});
    // Reading the cleared form back replaces the "x" pre-fill with ten empty rows, as in the
    // "cleared form" reader case.
    GetTheHighScores();
    EXPECT_EQ(shown(), std::vector<Row>(10, Row{"", ""}));
}

TEST_F(HighscoreWindow, AFailedClearLeavesTableAndFileAndSaysWhy)
{
    // make switches on one failure of the in-memory files. why and consequence are texts the
    // second message must contain.
    struct Fault {
        const char* what;
        std::function<void(plat::test::MemoryFiles&)> make;
        const char* why;         // in the message
        const char* consequence; // in the message, after it
    };
    const Fault faults[] = {
        {"disk full", [](auto& f) { f.failWrites = true; }, "(No space left on device)", "not been deleted"},
        {"no folder to be made", [](auto& f) { f.failMakeFolder = true; }, "could not be deleted from",
         "No file has been made."},
        {"another program holding the table", [](auto& f) { f.lockedElsewhere = true; },
         "another program kept it busy", "not been deleted"},
        {"a FIFO in the table's place",
         [](auto& f) { f.refused = plat::FileError::of(plat::FileError::Kind::NotAFile); },
         "it is not a plain file", "not been deleted"},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        // All fault switches are reset every round, so only the current fault is active.
        h.files->failWrites = h.files->failMakeFolder = h.files->lockedElsewhere = false;
        h.files->refused = {};
        fault.make(*h.files);
        h.messages->shown.clear();
        h.audio->events.clear();
        store("250 Ann\r");
        fill(Row{"250", "Ann"});
        pressClear();
        // The question, then the failure message at index 1. Rows and file stay as they were, and
        // no sound plays, not even Delete.
        ASSERT_EQ(h.messages->shown.size(), 2u);
        const std::string& told = h.messages->shown[1].text;
        EXPECT_NE(told.find(fault.consequence), std::string::npos) << told;
        EXPECT_NE(told.find(fault.why), std::string::npos) << told;
        EXPECT_EQ(shown(), std::vector<Row>(10, Row{"250", "Ann"}));
        EXPECT_EQ(stored(), "250 Ann\r");
        EXPECT_TRUE(h.audio->soundsPlayed().empty());
    }
}

} // namespace
