// The welcome window: its layout, its controls made from one table, and its
// handlers. It is only ever hidden, never closed, so the kind check of every
// turn reads the boxes the players set here.
#include "setup/Welcome.h"

#include "app/AboutWindow.h"
#include "app/Media.h"
#include "highscores/Highscore.h"
#include "platform/Application.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <array>
#include <vector>

namespace {

using plat::Props;

// One row per player, with a count button, name field and kind boxes, numbered from 1; every
// helper below takes k in 1..kRows.
constexpr int kRows = sheet::kPlayers; // a row per player
// Values start at 1 because each is the last digit of a box's name and also indexes lefts[column -
// 1] in kindBox.
enum Column { kHuman = 1, kComputer = 2, kNetwork = 3 };

std::string rowName(const char* prefix, int k)
{
    return prefix + plat::str(k);
}
std::string boxName(int row, int column)
{
    // Row and column are joined without a separator, so row 3's computer box is "CheckBox32";
    // names stay distinct only while both are single digits.
    return "CheckBox" + plat::str(row) + plat::str(column);
}
int rowTop(int k)
{
    // Rows sit 52 pixels apart: row 1 at 312, row 6 at 572. Count buttons and kind boxes use this
    // top, and name fields sit 7 lower.
    return 312 + 52 * (k - 1);
}

using plat::ControlRecord;

// Shared geometry and the System font; callers override fontSize where they want another size.
Props placed(int left, int top, int width, int height)
{
    Props p;
    p.left = left;
    p.top = top;
    p.width = width;
    p.height = height;
    p.font = "System";
    p.fontSize = 0;
    return p;
}

ControlRecord countButton(int k)
{
    // Indexed by k - 1, so k must be 1..kRows. For example, k = 3 gives "3 Players" and the tag
    // "Click here to play with three players."
    static const std::array<const char*, kRows> words = {"one", "two", "three", "four", "five", "six"};
    Props p = placed(20, rowTop(k), 120, 40);
    p.text = k == 1 ? "1 Player" : plat::str(k) + " Players";
    p.helpTag = std::string("Click here to play with ") + words[k - 1] + (k == 1 ? " player." : " players.");
    p.fontSize = 16;
    p.bold = true;
    p.visible = true;
    p.enabled = true;
    p.buttonType = 0;
    p.bevel = 2;
    p.captionAlign = 3;
    p.captionPlacement = 1;
    p.acceptFocus = false;
    // The name "BevelButtonK" must match the constructor's "BevelButtonK_Action" handler.
    return {rowName("BevelButton", k), plat::ControlKind::BevelButton, p, {"Action"}};
}

ControlRecord nameField(int k)
{
    // Name fields start hidden and empty; chooseCount shows and fills the first k.
    Props p = placed(152, rowTop(k) + 7, 300, 26);
    p.text = "";
    p.fontSize = 20;
    p.bold = true;
    p.visible = false;
    p.enabled = true;
    p.multiline = false;
    p.readOnly = false;
    p.border = true;
    p.focusRing = true;
    p.textColor = plat::Color::rgb(0x000000);
    p.backColor = plat::Color::rgb(0xffffff);
    p.alignment = plat::Align::Default;
    p.limitText = 0;
    // Both events are bound per row in the constructor: KeyDown plays the row's note, and
    // TextChange strips control characters.
    return {rowName("Name", k), plat::ControlKind::TextField, p, {"KeyDown", "TextChange"}};
}

ControlRecord kindBox(int k, int column)
{
    static const std::array<int, 3> lefts = {554, 646, 740};
    Props p = placed(lefts[column - 1], rowTop(k), 18, 40);
    p.text = "";
    p.visible = false;
    // Network boxes are shown only disabled and have no handler; only human and computer can be
    // toggled.
    p.enabled = column != kNetwork;
    // Each row starts with human set and computer clear, the one-choice state that kindChanged
    // keeps.
    p.value = column == kHuman;
    std::vector<std::string> events;
    if (column != kNetwork)
        events = {"Action"};
    // Network boxes list no events, so the constructor defines nothing for them.
    return {boxName(k, column), plat::ControlKind::CheckBox, p, events};
}

ControlRecord columnLabel(int number, int left, const char* caption)
{
    // Disabled captions over the box columns; chooseCount shows only EditField7 and EditField8.
    Props p = placed(left, 278, 80, 22);
    p.text = caption;
    p.visible = false;
    p.enabled = false;
    p.alignment = plat::Align::Center;
    p.border = true;
    p.textColor = plat::Color::rgb(0x000000);
    p.backColor = plat::Color::rgb(0xfffa37);
    return {"EditField" + plat::str(number), plat::ControlKind::TextField, p, {}};
}

ControlRecord pushButton(int number, int top, const char* caption, const char* helpTag, bool visible)
{
    // All push buttons share the right-hand column at left 884, and only Start (PushButton5) is
    // created hidden.
    Props p = placed(884, top, 120, 40);
    p.text = caption;
    p.helpTag = helpTag;
    p.visible = visible;
    p.enabled = true;
    p.isDefault = false;
    p.isCancel = false;
    return {"PushButton" + plat::str(number), plat::ControlKind::PushButton, p, {"Action"}};
}

ControlRecord numberPlayersField()
{
    // Holds the chosen count as text; Start hands that text to the game unparsed.
    Props p = placed(282, 269, 40, 30);
    p.text = "";
    p.visible = false;
    p.enabled = true;
    p.border = false;
    p.alignment = plat::Align::Center;
    return {"numberPlayersField", plat::ControlKind::TextField, p, {}};
}

ControlRecord notePlayer()
{
    Props p;
    p.instrument = 1;
    return {"NotePlayer1", plat::ControlKind::NotePlayer, p, {}};
}

ControlRecord quitTimer()
{
    Props p;
    // Started by Quit; its first tick, 2000 ms later, ends the application.
    p.period = 2000;
    return {"Timer1", plat::ControlKind::Timer, p, {"Action"}};
}

// The 41 controls in creation order, which is also the focus order.
std::vector<ControlRecord> controlRecords()
{
    std::vector<ControlRecord> records;
    for (int k = 1; k <= kRows; ++k)
        records.push_back(countButton(k));
    records.push_back(pushButton(2, 364, "High Scores", "Click here to show the high scores.", true));
    records.push_back(pushButton(3, 670, "Quit", "Click here to quit the game.", true));
    // Start stays hidden until chooseCount shows it once a count has been chosen.
    records.push_back(pushButton(5, 618, "Start", "Click here to start the game.", false));
    for (int k = 1; k <= kRows; ++k)
        records.push_back(nameField(k));
    records.push_back(kindBox(1, kHuman));
    records.push_back(columnLabel(7, 523, "human"));
    records.push_back(kindBox(1, kComputer));
    records.push_back(columnLabel(8, 615, "computer"));
    for (int k = 2; k <= kRows; ++k) {
        records.push_back(kindBox(k, kHuman));
        records.push_back(kindBox(k, kComputer));
    }
    records.push_back(numberPlayersField());
    records.push_back(notePlayer());
    records.push_back(quitTimer());
    records.push_back(kindBox(1, kNetwork));
    records.push_back(columnLabel(9, 709, "network"));
    for (int k = 2; k <= kRows; ++k)
        records.push_back(kindBox(k, kNetwork));
    records.push_back(
        pushButton(6, 312, "About", "Click here to show information about this version.", true));
    records.push_back(pushButton(
        7, 37, "Donate",
        "Click here to donate. Every donation is appreciated! God bless you! Love and peace.", true));
    return records;
}

// A handler that takes nothing from its event and leaves the framework's own
// handling in place.
template <class F> plat::Handler action(F body)
{
    // Copies body into the handler, so the captured row or this pointer travels with it.
    return [body](const plat::EventArgs&) {
        body();
        return false;
    };
}

void playRowNote(plat::Window& w, int k)
{
    auto& notes = w.get<plat::NotePlayer>("NotePlayer1");
    // Sets the instrument on every call because About switches the same note player to another
    // instrument.
    notes.setInstrument(118);
    // Pitch rises 2 per row: row 1 plays 60, row 6 plays 70.
    notes.playNote(58 + 2 * k, 60);
}

} // namespace

namespace win {

Welcome::Welcome(plat::WindowKey) : plat::Window("Welcome.Welcome")
{
    // Each row's handlers differ only in the row they act on.
    for (int k = 1; k <= kRows; ++k) {
        // Handler names are the control name, "_" and the event, so they must match the names and
        // events in controlRecords. k is captured by value, so each lambda keeps its own row.
        defineMethod(rowName("BevelButton", k) + "_Action", action([this, k] { chooseCount(k); }));
        defineMethod(rowName("Name", k) + "_KeyDown", action([this, k] { nameKey(k); }));
        defineMethod(rowName("Name", k) + "_TextChange", action([this, k] { keepNameClean(k); }));
        // Only human and computer boxes get handlers, matching the events kindBox lists.
        defineMethod(boxName(k, kHuman) + "_Action", action([this, k] { kindChanged(k, kHuman); }));
        defineMethod(boxName(k, kComputer) + "_Action", action([this, k] { kindChanged(k, kComputer); }));
    }
    // These six keep their generated names; each wrapper drops the event arguments and returns
    // false.
    defineMethod("PushButton5_Action", action([this] { PushButton5_Action(); }));
    defineMethod("PushButton2_Action", action([this] { PushButton2_Action(); }));
    defineMethod("PushButton3_Action", action([this] { PushButton3_Action(); }));
    defineMethod("Timer1_Action", action([this] { Timer1_Action(); }));
    defineMethod("PushButton6_Action", action([this] { PushButton6_Action(); }));
    defineMethod("PushButton7_Action", action([this] { PushButton7_Action(); }));
}

void Welcome::Layout()
{
    plat::WindowProps p;
    p.backdrop = Tavribg();
    // Min and max equal the size, so the window stays 1024 by 768.
    p.width = p.minWidth = p.maxWidth = 1024;
    p.height = p.minHeight = p.maxHeight = 768;
    p.fullScreen = true;
    p.menuBarVisible = false;
    p.frame = 9;
    p.closeButton = false;
    p.resizeable = false;
    p.maximizeButton = false;
    p.minimizeButton = false;
    p.title = "Tavri 5.0";
    p.backColor = plat::Color::rgb(0x1f0a36);
    p.hasBackColor = false;
    p.visible = true;
    applyLayout(p);
}

void Welcome::CreateControls()
{
    // Controls are created in the vector's order, which is also the focus order.
    for (const auto& record : controlRecords())
        create(record);
}

void Welcome::Event_Open()
{
    // Plays the Start sound once when the window opens.
    media::play(Start());
}

void Welcome::ClearIt()
{
    // Empties all six rows, hidden ones too, so Start never passes a leftover name for a row
    // beyond the count.
    for (int k = 1; k <= kRows; ++k)
        setText(rowName("Name", k), "");
}

// Count K: rows 1..K shown with their default names, the rest hidden and
// empty, and Name1 ready to be typed over.
void Welcome::chooseCount(int k)
{
    // Clearing first means rows above k keep nothing from an earlier, larger count.
    playRowNote(*this, k);
    ClearIt();
    get<plat::TextField>("EditField7").setVisible(true);
    get<plat::TextField>("EditField8").setVisible(true);
    // Name fields and human and computer boxes follow the count. Network boxes are only ever
    // hidden here, never shown. Every box keeps its value, so kinds chosen earlier survive a new
    // count.
    for (int j = 1; j <= kRows; ++j) {
        const bool shown = j <= k;
        get<plat::TextField>(rowName("Name", j)).setVisible(shown);
        get<plat::CheckBox>(boxName(j, kHuman)).setVisible(shown);
        get<plat::CheckBox>(boxName(j, kComputer)).setVisible(shown);
        if (!shown)
            get<plat::CheckBox>(boxName(j, kNetwork)).setVisible(false);
    }
    get<plat::PushButton>("PushButton5").setVisible(true);
    for (int j = 1; j <= k; ++j)
        setText(rowName("Name", j), rowName("Player", j));
    setText("numberPlayersField", plat::str(k));
    auto& first = get<plat::TextField>("Name1");
    // Focus plus select-all lets the first player type over "Player1" at once.
    first.setFocus();
    first.selectAll();
}

void Welcome::nameKey(int k)
{
    // Every key in row k's name field plays that row's note.
    playRowNote(*this, k);
}

void Welcome::keepNameClean(int k)
{
    auto& field = get<plat::TextField>(rowName("Name", k));
    const std::string text = field.text();
    const std::string clean = setup::withoutControlChars(text);
    // Writes back only when something was removed, so a TextChange raised by this write finds the
    // text already clean and stops.
    if (clean != text)
        field.setText(clean);
}

// Runs once the box's change is complete (click released over it, or a key
// toggle), so the row can never be left with both boxes set or neither.
void Welcome::kindChanged(int row, int column)
{
    auto& box = get<plat::CheckBox>(boxName(row, column));
    auto& partner = get<plat::CheckBox>(boxName(row, column == kHuman ? kComputer : kHuman));
    // The box already holds its new value here; partner is the other toggleable box of the same
    // row.
    const bool on = box.value();
    if (partner.value() != on)
        return; // the row already holds one choice
    // Both set or both clear, so the partner is flipped to leave exactly one set. If setValue
    // raises the partner's Action, that run sees the two boxes differ and returns.
    partner.setValue(!on);
    // True when the row ends human: human switched on, or computer switched off, which sets human.
    // For example, computer clicked on while human is set gives on true and partner human false,
    // so endsHuman is false and Choice2 plays.
    const bool endsHuman = (column == kHuman) == on;
    media::play(endsHuman ? Choice3() : Choice2());
}

bool Welcome::humanChosen(int k) const
{
    // Reads the box itself, which still works while the welcome window is hidden; rows past the
    // count report whatever their boxes hold.
    return get<plat::CheckBox>(boxName(k, kHuman)).value();
}
bool Welcome::computerChosen(int k) const
{
    return get<plat::CheckBox>(boxName(k, kComputer)).value();
}

void Welcome::PushButton5_Action()
{
    media::play(Hello());
    std::vector<std::string> names;
    for (int k = 1; k <= kRows; ++k)
        names.push_back(setup::withoutControlChars(text(rowName("Name", k))));
    auto& game = ::Game();
    // The count is passed as the field's text, not as a number.
    game.takeStart(names, text("numberPlayersField"));
    game.show();
    ::Welcome().hide();
    game.ResetValues();
}

void Welcome::PushButton2_Action()
{
    ::Highscore().show();
    media::play(Topten());
    // Shows the high-score window and plays its sound before GetTheHighScores loads the scores.
    GetTheHighScores();
}

void Welcome::PushButton3_Action()
{
    // The quit sound starts first; the timer then gives it two seconds before Timer1_Action quits.
    media::play(QuitSound());
    ::Welcome().get<plat::Timer>("Timer1").start();
}

void Welcome::Timer1_Action()
{
    // Ends the application with exit status 0.
    plat::quit(0);
}

void Welcome::PushButton6_Action()
{
    auto& notes = get<plat::NotePlayer>("NotePlayer1");
    // Switches the shared note player to another instrument; playRowNote sets its own again before
    // each row note.
    notes.setInstrument(116);
    notes.playNote(30, 60);
    notes.playNote(30, 60);
    ::AboutWindow().show();
}

void Welcome::PushButton7_Action()
{
    // Opens the page named by setup::kDonationPage with the platform's web opener.
    plat::openWebAddress(std::string(setup::kDonationPage));
}

} // namespace win

win::Welcome& Welcome()
{
    // The name must match the one the constructor passes to plat::Window, so every call returns
    // the same window.
    return plat::singleWindow<win::Welcome>("Welcome.Welcome");
}
