/*
 * Builds the High Scores window and fills it from the stored table. The window is a fixed-size
 * black panel: ten colored rows, each with a rank, a score field and a name field, plus a delete
 * button and a note player. The row fields name their data with the same prefixes that scoreField
 * and nameField produce, so code elsewhere can read and write the table by rank. Focus is kept on
 * a one-pixel sink field: any row field that gets focus hands it back, and a key pressed in the
 * sink closes the window. Delete writes the cleared table to the file first and only then empties
 * the rows on screen.
 */
#include "highscores/Highscore.h"

#include "app/Media.h"
#include "highscores/Store.h"
#include "highscores/TopTen.h"
#include "platform/Services.h"

#include <algorithm>
#include <array>

namespace highscores {
// Rank 3 gives "Score3", the same name rowFieldName builds from the "Score" column, so the
// window's field and the table code agree.
std::string scoreField(int rank)
{
    return "Score" + std::to_string(rank);
}
// Uses the "High" prefix of the name column, so rank 1 gives "High1".
std::string nameField(int rank)
{
    return "High" + std::to_string(rank);
}
} // namespace highscores

namespace win {

namespace {

using highscores::kRanks;

constexpr int kWidth = 316;
constexpr int kHeight = 415;
constexpr int kFrameType = 9;
constexpr int kRowFontSize = 20;

// Row backgrounds from rank 1 down, deepening to red-orange.
constexpr std::array<plat::Color, kRanks> kRowColors = {
    plat::Color::rgb(0xffffff), plat::Color::rgb(0xffdfd7), plat::Color::rgb(0xffd1c5),
    plat::Color::rgb(0xffc7b6), plat::Color::rgb(0xffbca4), plat::Color::rgb(0xffa287),
    plat::Color::rgb(0xff9375), plat::Color::rgb(0xff8360), plat::Color::rgb(0xff6a46),
    plat::Color::rgb(0xff3917)};

// Rows are 30 pixels tall and 34 apart, leaving 4-pixel gaps: rank 1 starts at 27, and rank 10
// starts at 333 and ends at 363, above the button at 375.
int rowTop(int rank)
{
    return 27 + 34 * (rank - 1);
}

// The three fields of a row, in creation order; `firstTab` is the tab
// position of rank 1.
struct RowColumn {
    const char* prefix;
    int left;
    int width;
    plat::Align alignment;
    bool showsRank;
    int firstTab;
};
// The tab positions run as names 2..11, ranks 12..21 and scores 22..31, after the button at 0 and
// the sink at 1.
constexpr std::array<RowColumn, 3> kRowColumns = {{
    {"High", 126, 170, plat::Align::Left, false, 2},
    {"Number", 20, 30, plat::Align::Center, true, 12},
    {"Score", 62, 52, plat::Align::Center, false, 22},
}};

constexpr const char* kSink = "TickField2";
constexpr const char* kClear = "Clear";
constexpr const char* kNotePlayer = "NotePlayer1";

constexpr int kClearInstrument = 113;
constexpr int kClearNote = 90;
constexpr int kVelocity = 60;
constexpr int kStyleOkCancelCaution = 49;
constexpr int kAnswerOk = 1;

// The sink is black on black, 1 pixel wide and written in a 1-point font, so its focus and any
// keys it takes stay out of sight.
plat::Props sinkProps()
{
    plat::Props p;
    p.left = 301, p.top = 36, p.width = 1, p.height = 13;
    p.text = "";
    p.font = "System", p.fontSize = 1, p.bold = false;
    p.textColor = plat::Color::rgb(0x000000), p.backColor = plat::Color::rgb(0x000000);
    p.border = false, p.focusRing = false, p.acceptTabs = true, p.readOnly = false;
    p.tabIndex = 1;
    return p;
}

plat::Props clearProps()
{
    plat::Props p;
    p.left = 102, p.top = 375, p.width = 113, p.height = 20;
    p.text = "Delete High Scores";
    p.font = "System", p.fontSize = 10, p.bold = true;
    p.helpTag = "Click here to delete all high scores. You can not undo this action!";
    p.isDefault = false, p.isCancel = false;
    p.tabIndex = 0;
    return p;
}

// For rank 4 in the Score column, the field gets left 62, top 129, tab position 25 and the
// background kRowColors[3].
plat::Props rowFieldProps(const RowColumn& column, int rank)
{
    plat::Props p;
    p.left = column.left, p.top = rowTop(rank), p.width = column.width, p.height = 30;
    p.text = column.showsRank ? std::to_string(rank) : std::string();
    p.font = "System", p.fontSize = kRowFontSize, p.bold = true;
    p.alignment = column.alignment;
    p.textColor = plat::Color::rgb(0x000000), p.backColor = kRowColors[rank - 1];
    p.border = true, p.readOnly = false, p.multiline = false, p.limitText = 0;
    // Nothing is ever typed into the table: a long name shows its beginning.
    p.fitText = true;
    p.tabIndex = column.firstTab + rank - 1;
    return p;
}

std::string rowFieldName(const RowColumn& column, int rank)
{
    return column.prefix + std::to_string(rank);
}

} // namespace

// Each handler's name is the control name, an underscore and the event name; it must match the
// events listed for that control in _CreateControls0.
Highscore::Highscore(plat::WindowKey) : plat::Window("Highscore.Highscore")
{
    defineMethod("TickField2_MouseEnter", [this](const plat::EventArgs&) {
        TickField2_MouseEnter();
        return false;
    });
    // The sink hands every key to the window, which closes: the focus rests
    // there from the start, so any key closes the window.
    defineMethod("TickField2_KeyDown", [this](const plat::EventArgs& e) {
        Event_KeyDown(e);
        return true;
    });
    defineMethod("Clear_Action", [this](const plat::EventArgs&) {
        Clear_Action();
        return false;
    });
    // Thirty focus handlers, one per table field, all handing the focus on.
    for (const RowColumn& column : kRowColumns)
        for (int rank = 1; rank <= kRanks; ++rank)
            defineMethod(rowFieldName(column, rank) + "_GotFocus", [this](const plat::EventArgs&) {
                // A table field therefore never keeps the focus, and nothing can be typed into it.
                giveFocusToSink();
                return false;
            });
}

void Highscore::Layout()
{
    plat::WindowProps p;
    p.title = "High Scores";
    p.width = p.minWidth = p.maxWidth = kWidth;
    p.height = p.minHeight = p.maxHeight = kHeight;
    p.frame = kFrameType;
    p.hasBackColor = true;
    p.backColor = plat::Color::rgb(0x000000);
    p.closeButton = true;
    p.resizeable = false;
    p.minimizeButton = false, p.maximizeButton = false;
    p.fullScreen = false;
    p.menuBarVisible = false;
    p.visible = true;
    p.helpTag = "";
    applyLayout(p);
}

// Focus goes to the sink only after every control exists, so the first key pressed already closes
// the window.
void Highscore::CreateControls()
{
    _CreateControls0();
    giveFocusToSink();
}

void Highscore::_CreateControls0()
{
    using plat::ControlKind;
    create({kSink, ControlKind::TextField, sinkProps(), {"MouseEnter", "KeyDown"}});
    create({kClear, ControlKind::PushButton, clearProps(), {"Action"}});
    for (const RowColumn& column : kRowColumns)
        for (int rank = 1; rank <= kRanks; ++rank)
            create({rowFieldName(column, rank),
                    ControlKind::TextField,
                    rowFieldProps(column, rank),
                    {"GotFocus"}});
    plat::Props notes;
    notes.instrument = 1;
    // The instrument is changed to the delete sound's instrument only when Delete is clicked.
    create({kNotePlayer, ControlKind::NotePlayer, notes, {}});
}

void Highscore::AddMenuHandlers() {}

void Highscore::giveFocusToSink()
{
    get<plat::TextField>(kSink).setFocus();
}

void Highscore::TickField2_MouseEnter()
{
    get<plat::TextField>(kSink).setCursor(plat::Cursor::Arrow);
}

// The window is closed through the shared accessor rather than through this instance.
bool Highscore::Event_KeyDown(const plat::EventArgs&)
{
    ::Highscore().close();
    return false;
}

void Highscore::Clear_Action()
{
    // Whatever the answer, the window goes on closing at any key.
    giveFocusToSink();
    auto& notes = get<plat::NotePlayer>(kNotePlayer);
    notes.setInstrument(kClearInstrument);
    notes.playNote(kClearNote, kVelocity);

    // Any answer other than OK plays the Achiever sound and leaves both the file and the screen
    // untouched.
    const int answer = plat::services().messages->show("Delete all High Scores?", kStyleOkCancelCaution, "");
    if (answer != kAnswerOk) {
        media::play(Achiever());
        return;
    }
    // The file first: a table emptied on screen but kept on disk would come
    // back at the next read, and the user was told it was gone. The lock
    // goes with the statement, before any message.
    highscores::WhyUnsaved why;
    // On failure, reportWriteFailure is given one text for each way a save can end, and the change
    // is marked as a delete.
    if (!highscores::save(highscores::lockTable(&why), highscores::clearedForm(), &why)) {
        highscores::reportWriteFailure(why,
                                       {"The high scores have not been deleted.", "No file has been made.",
                                        "The high scores have been deleted, but the change may not have "
                                        "reached the disk.",
                                        "The high scores have not been deleted."},
                                       highscores::Change::Delete);
        // Every reader sees the empty table now: so does the window.
        if (why.noFolder || why.error.left != plat::FileError::Left::NewContent)
            return;
    }
    // This line is reached after a good save, or when the file already holds the emptied table, so
    // the screen always matches the file.
    media::play(Delete());
    // Scores are left empty here, not set to "0"; shownTable reads an empty score as "0".
    for (int rank = 1; rank <= kRanks; ++rank) {
        setText(highscores::nameField(rank), "");
        setText(highscores::scoreField(rank), "");
    }
}

} // namespace win

// One window under the key "Highscore.Highscore" serves every caller, including the entry code in
// highscores.
win::Highscore& Highscore()
{
    return plat::singleWindow<win::Highscore>("Highscore.Highscore");
}

namespace highscores {

// Reads the file without holding the lock, unlike entering a score, which reads under it.
Stored loadIntoWindow()
{
    const Stored stored = readStored();
    showStored(stored);
    return stored;
}

void showStored(const Stored& stored)
{
    // At most ten rows are written; with 3 stored records, ranks 4 to 10 keep whatever the window
    // already shows.
    const int shown = std::min<int>(int(stored.records.size()), kRanks);
    for (int rank = 1; rank <= shown; ++rank) {
        const Row& row = stored.records[rank - 1];
        ::Highscore().setText(nameField(rank), row.name);
        ::Highscore().setText(scoreField(rank), row.score);
    }
}

} // namespace highscores

// Only an unreadable file is reported; any other status just shows what was read.
void GetTheHighScores()
{
    if (const highscores::Stored stored = highscores::loadIntoWindow();
        stored.status == highscores::ReadStatus::Unreadable)
        highscores::reportReadFailure(stored.why, "The file has been left as it is.");
}
