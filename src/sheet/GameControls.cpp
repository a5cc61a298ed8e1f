/*
 * Describes every control of the game window as a record and puts them into the window's creation
 * order. allRecords builds all the records into a map keyed by name and rejects any name made
 * twice: sheet labels and cells, the name row, hidden state fields, dice, bevel, push and help
 * buttons, click areas, the focus sink, the note player and the timers. creationOrder lists the
 * names in five batches. gameControlBatches moves each record out of the map into its batch,
 * throwing when a name has no record or a record is never listed. The batches are built once on
 * first use and cached, and timerNames is derived from them.
 */
#include "sheet/GameControls.h"

#include "sheet/Sheet.h"
#include "sheet/State.h"

#include <initializer_list>
#include <map>
#include <stdexcept>

namespace sheet {
namespace {

using plat::Align;
using plat::Color;
using plat::ControlKind;
using plat::Props;

constexpr Color kBlack = Color::rgb(0x000000);
constexpr Color kWhite = Color::rgb(0xffffff);

// ---- Score sheet -----------------------------------------------------------

enum class RowKind { Category, Sum, Total };

// Tops of rows 0..16 and, last, of the TOTAL row (index kTotalRow).
constexpr int kRowTops[kRows + 1] = {40,  74,  108, 142, 176, 210, 245, 279, 314,
                                     349, 383, 417, 451, 485, 519, 553, 588, 624};

// The category on row r, if any.
const scoring::CategoryInfo* categoryOnRow(int row)
{
    // Linear search of the category table; returns nullptr for a row with no category, as for the
    // sum rows and TOTAL.
    for (const scoring::CategoryInfo& c : scoring::kCategoryTable)
        if (c.row == row)
            return &c;
    return nullptr;
}

RowKind rowKind(int row)
{
    // TOTAL is checked first; any other row without a category counts as a sum row.
    if (row == kTotalRow)
        return RowKind::Total;
    return categoryOnRow(row) ? RowKind::Category : RowKind::Sum;
}

std::string rowLabel(int row)
{
    if (const scoring::CategoryInfo* c = categoryOnRow(row))
        return std::string(c->name);
    // Reached only for rows without a category; the default covers kTotalRow and any other row not
    // listed.
    switch (row) {
    case kSubtotalRow:
        return "SUBTOTAL";
    case kBonusRow:
        return "BONUS";
    case kTotalARow:
        return "TOTAL A";
    case kTotalBRow:
        return "TOTAL B";
    default:
        return "TOTAL";
    }
}

constexpr int kLabelLeft = 27, kLabelWidth = 194;
constexpr int kCellWidth = 128, kFieldHeight = 34;
constexpr int columnLeft(int player)
{
    // Columns are 129 apart and 128 wide, leaving one pixel between cells: player 1 at 222, player
    // 6 at 867. The label column, 27 to 220, ends one pixel before player 1.
    return 222 + 129 * (player - 1);
}

Color sheetColor(RowKind kind, int player)
{
    switch (kind) {
    case RowKind::Category:
        // A category row's label (player 0) has its own color; its cells alternate by parity, odd
        // players one shade and even players the other.
        if (player == 0)
            return Color::rgb(0xffd600);
        return player % 2 ? Color::rgb(0x00e80b) : Color::rgb(0x04c404);
    case RowKind::Sum:
        // Sum rows, and below them the total row, use one color across label and cells.
        return Color::rgb(0xff5106);
    case RowKind::Total:
        return Color::rgb(0xcf0002);
    }
    // Reached only for a value outside the three kinds.
    return kBlack;
}

// What every read-only display field of the sheet and the name row shares.
Props displayField()
{
    // The base for sheet, name, state and sink fields, which then override what differs.
    Props p;
    p.visible = true;
    p.enabled = true;
    p.font = "System";
    p.italic = false;
    p.underline = false;
    p.alignment = Align::Center;
    p.border = true;
    p.readOnly = true;
    p.multiline = false;
    p.password = false;
    p.focusRing = false;
    p.acceptTabs = false;
    p.limitText = 0;
    p.text = "";
    return p;
}

// Tab order: labels 2..19 top to bottom, the names 20..25, then the cells
// column by column.
int tabIndex(int row, int player)
{
    // Labels get 2 + row, so rows 0..17 take 2..19. Cells get 26 + 18·(player − 1) + row, so
    // player 1's row 0 is 26 and player 6's row 17 is 133. Name fields take 20..25 and the focus
    // sink takes 1.
    if (player == 0)
        return 2 + row;
    return 26 + 18 * (player - 1) + row;
}

// Player 0 is the row's label field.
ControlRecord sheetField(int row, int player)
{
    // Labels are named through labelNumber(row) and cells through cellName; these names are what
    // creationOrder lists.
    ControlRecord s{player == 0 ? fieldName(labelNumber(row)) : cellName(row, player),
                    ControlKind::TextField,
                    displayField(),
                    {"GotFocus"}};
    Props& p = s.props;
    p.left = player == 0 ? kLabelLeft : columnLeft(player);
    p.top = kRowTops[row];
    p.width = player == 0 ? kLabelWidth : kCellWidth;
    p.height = kFieldHeight;
    p.fontSize = 24;
    p.bold = true;
    p.textColor = kBlack;
    // Color depends on the row's kind and, on category rows, on the column.
    p.backColor = sheetColor(rowKind(row), player);
    p.tabIndex = tabIndex(row, player);
    // Labels get their row's text from rowLabel, while cells start empty.
    if (player == 0)
        p.text = rowLabel(row);
    // TOTAL A of player 6 also has the (empty) cursor handler; it hands the
    // focus on like every other field.
    if (s.name == "EditField70")
        s.events = {"MouseEnter", "GotFocus"};
    return s;
}

ControlRecord nameField(int player)
{
    // One field per player above the sheet at top 20, white on black; tab index 19 + player gives
    // 20..25.
    ControlRecord s{control::playerName(player), ControlKind::TextField, displayField(), {"GotFocus"}};
    Props& p = s.props;
    p.left = columnLeft(player);
    p.top = 20;
    p.width = kCellWidth;
    p.height = 20;
    p.fontSize = 0;
    p.bold = false;
    p.textColor = kWhite;
    p.backColor = kBlack;
    p.tabIndex = 19 + player;
    return s;
}

// ---- Hidden state fields -------------------------------------------------------

struct StateField {
    std::string name;
    const char* text; // at creation
    int left, top, width, height;
    // Selects the die-result style: font size 0 and default alignment, instead of size 10
    // centered.
    bool isResult;
};

const std::vector<StateField>& stateFields()
{
    // Built once on first call; the lambda adds the result and matrix rows in loops after the
    // fixed five.
    static const std::vector<StateField> rows = [] {
        // Created with "1" in the player, turn and player-count fields, an empty kind and "T" in
        // the dicing field.
        std::vector<StateField> r = {
            {field::kWhichPlayer, "1", 227, 684, 18, 18, false},
            {field::kWhichTurn, "1", 248, 684, 18, 18, false},
            {field::kTotalPlayers, "1", 269, 684, 18, 18, false},
            {field::kKind, "", 227, 714, 18, 18, false},
            {field::kDicingEnabled, "T", 269, 714, 18, 18, false},
        };
        for (int n = 1; n <= scoring::kDice; ++n)
            r.push_back({field::result(n), "", 17 + 40 * (n - 1), 19, 30, 20, true});
        constexpr int kMatrixTops[kCategories] = {52,  82,  116, 150, 184, 218, 355,
                                                  392, 429, 463, 493, 526, 563};
        for (int k = 1; k <= kCategories; ++k)
            r.push_back({field::matrix(k), "", 0, kMatrixTops[k - 1], 18, 18, false});
        // Progress starts at "0".
        r.push_back({field::kProgress, "0", 4, 696, 18, 18, false});
        return r;
    }();
    return rows;
}

ControlRecord stateField(const StateField& f)
{
    ControlRecord s{f.name, ControlKind::TextField, displayField(), {}};
    Props& p = s.props;
    // State fields are hidden and, unlike the display base, writable.
    p.visible = false;
    p.readOnly = false;
    p.left = f.left;
    p.top = f.top;
    p.width = f.width;
    p.height = f.height;
    p.bold = true;
    p.textColor = kBlack;
    p.backColor = kWhite;
    p.text = f.text;
    p.fontSize = f.isResult ? 0 : 10;
    p.alignment = f.isResult ? Align::Default : Align::Center;
    return s;
}

// ---- Dice, throw button, command and help buttons --------------------------------

constexpr int kDiceLeft[] = {295, 387, 479, 571, 663};

ControlRecord die(int n)
{
    // Dice are image wells 80 by 75. n indexes kDiceLeft[n − 1], so it must be 1..5; lefts 92
    // apart leave 12-pixel gaps.
    ControlRecord s{"Dice" + std::to_string(n), ControlKind::ImageWell, {}, {"MouseEnter", "MouseDown"}};
    Props& p = s.props;
    p.left = kDiceLeft[n - 1];
    p.top = 674;
    p.width = 80;
    p.height = 75;
    p.visible = true;
    p.enabled = true;
    return s;
}

// Bevel buttons: the throw button and the help buttons.
struct BevelRow {
    std::string name;
    int left, top, width, height;
    const char* caption;
    const char* helpTag;
    int fontSize, bevel;
    bool bold, visible;
    std::vector<std::string> events;
};

// The throw button's first caption is replaced before the window is first
// shown; any start prompt serves.
const std::vector<BevelRow>& bevelRows()
{
    static const std::vector<BevelRow> rows = [] {
        std::vector<BevelRow> r;
        // Only the throw button is visible and bold; the help buttons below start hidden with
        // empty captions.
        r.push_back({control::kThrowButton,
                     28,
                     681,
                     193,
                     53,
                     "Click here to start ",
                     "Click here to roll the dice",
                     12,
                     0,
                     true,
                     true,
                     {"MouseEnter", "Action"}});
        // Help buttons beside the rows 1's..6's, BONUS, 3 OF A KIND..CHANCE.
        const int tops[14] = {42, 76, 110, 144, 178, 211, 281, 351, 385, 419, 453, 487, 521, 555};
        // i runs 1..14 and indexes tops[i − 1]. Help7 and Help8 list the same two events in the
        // other order.
        for (int i = 1; i <= 14; ++i) {
            std::vector<std::string> events = {"MouseEnter", "Action"};
            if (i == 7 || i == 8)
                events = {"Action", "MouseEnter"};
            r.push_back(
                {"Help" + std::to_string(i), 6, tops[i - 1], 15, 30, "", "", 0, 3, false, false, events});
        }
        // Help15 is the wide General Help button at top 8, above the sheet.
        r.push_back(
            {"Help15", 6, 8, 215, 30, "General Help", "", 0, 3, false, false, {"MouseEnter", "Action"}});
        return r;
    }();
    return rows;
}

ControlRecord bevelButton(const BevelRow& b)
{
    ControlRecord s{b.name, ControlKind::BevelButton, {}, b.events};
    Props& p = s.props;
    p.left = b.left;
    p.top = b.top;
    p.width = b.width;
    p.height = b.height;
    p.visible = b.visible;
    p.enabled = true;
    p.text = b.caption;
    p.helpTag = b.helpTag;
    p.font = "System";
    p.fontSize = b.fontSize;
    p.bold = b.bold;
    p.italic = false;
    p.underline = false;
    p.bevel = b.bevel;
    p.buttonType = 0;
    p.captionPlacement = 1;
    p.captionAlign = 3;
    p.captionOffset = 0;
    // Bevel buttons do not take the keyboard focus when clicked.
    p.acceptFocus = false;
    return s;
}

struct CommandButton {
    const char* name;
    int left;
    const char* caption;
    const char* helpTag;
    bool isDefault;
    std::vector<std::string> events;
};

const std::vector<CommandButton>& commandButtons()
{
    // Only Exit lists Action; New, High and Help list MouseDown instead, and those three are
    // marked default.
    static const std::vector<CommandButton> rows = {
        {control::kExit, 945, "Exit", "Click here to exit the game.", false, {"Action", "MouseEnter"}},
        {"PushButton2", 883, "New", "Click here to start a new game.", true, {"MouseEnter", "MouseDown"}},
        {"PushButton3",
         817,
         "High",
         "Click here to show the high scores.",
         true,
         {"MouseEnter", "MouseDown"}},
        {"PushButton4", 755, "Help", "Click here to show the help tags.", true, {"MouseEnter", "MouseDown"}},
    };
    return rows;
}

ControlRecord pushButton(const CommandButton& b)
{
    ControlRecord s{b.name, ControlKind::PushButton, {}, b.events};
    Props& p = s.props;
    p.left = b.left;
    // All four sit in one row at top 680, each 50 by 50.
    p.top = 680;
    p.width = 50;
    p.height = 50;
    p.visible = true;
    p.enabled = true;
    p.text = b.caption;
    p.helpTag = b.helpTag;
    p.font = "System";
    p.fontSize = 0;
    p.bold = true;
    p.italic = false;
    p.underline = false;
    p.isDefault = b.isDefault;
    p.isCancel = false;
    return s;
}

// ---- Click areas, focus sink, note player ----------------------------------------

struct ClickArea {
    int left, top, width, height;
    std::vector<std::string> events;
};

// Canvas1..Canvas16. The areas over the sum rows and the name row take no
// press; Canvas1 binds its two events the other way round.
const std::vector<ClickArea>& clickAreas()
{
    static const std::vector<ClickArea> rows = [] {
        // Areas over category rows take presses; still areas only react to the cursor.
        const std::vector<std::string> row = {"MouseEnter", "MouseDown"};
        const std::vector<std::string> still = {"MouseEnter"};
        // Areas 36 high cover one row each. Canvas7 (244 to 348) spans the rows between 6's and
        // the next category, Canvas15 spans the rows from 588, and Canvas16 covers the name row.
        return std::vector<ClickArea>{
            {27, 39, 976, 36, {"MouseDown", "MouseEnter"}},
            {27, 73, 976, 36, row},
            {27, 107, 976, 36, row},
            {27, 141, 976, 36, row},
            {27, 175, 976, 36, row},
            {27, 209, 976, 36, row},
            {27, 244, 976, 104, still},
            {27, 348, 976, 36, row},
            {27, 382, 976, 36, row},
            {27, 416, 976, 36, row},
            {27, 450, 976, 36, row},
            {27, 484, 976, 36, row},
            {27, 518, 976, 36, row},
            {27, 552, 976, 36, row},
            {27, 588, 976, 70, still},
            {219, 19, 784, 22, still},
        };
    }();
    return rows;
}

ControlRecord canvas(int n, const ClickArea& a)
{
    // Numbered by the caller's counter from 1 in list order.
    ControlRecord s{"Canvas" + std::to_string(n), ControlKind::Canvas, {}, a.events};
    Props& p = s.props;
    p.left = a.left;
    p.top = a.top;
    p.width = a.width;
    p.height = a.height;
    p.visible = true;
    p.enabled = true;
    p.eraseBackground = false; // the sheet shows through
    // Canvases take the focus and show a focus ring.
    p.acceptFocus = true;
    p.focusRing = true;
    p.acceptTabs = false;
    return s;
}

// The invisible field that holds the keyboard focus. Typed keys land in it
// and nothing reads them, so it keeps at most one character instead of
// growing without end.
ControlRecord tickField()
{
    ControlRecord s{control::kFocusSink, ControlKind::TextField, displayField(), {"MouseEnter"}};
    Props& p = s.props;
    // Placed inside Canvas16, the name-row area; 2 pixels wide and black on black, so it cannot be
    // seen.
    p.parent = "Canvas16";
    p.left = 993;
    p.top = 20;
    p.width = 2;
    p.height = 13;
    p.fontSize = 1;
    p.bold = false;
    p.alignment = Align::Default;
    p.textColor = kBlack;
    p.backColor = kBlack;
    p.border = false;
    p.readOnly = false;
    p.acceptTabs = true;
    p.limitText = 1;
    // First in tab order, ahead of the labels that start at 2.
    p.tabIndex = 1;
    return s;
}

ControlRecord notePlayer()
{
    ControlRecord s{control::kNotes, ControlKind::NotePlayer, {}, {}};
    s.props.instrument = 1;
    return s;
}

// ---- Timers ----------------------------------------------------------------------

struct TimerRow {
    const char* name;
    int periodMs;
};

// Rolls and delayed holds take 500 ms, every other step of a turn 1000 ms.
constexpr TimerRow kTimers[] = {
    {"Decision", 1000},    {"TimerDiceIT", 1000}, {"Timer1s", 1000},      {"Timer2s", 1000},
    {"Timer3s", 1000},     {"Timer4s", 1000},     {"Timer5s", 1000},      {"Timer6s", 1000},
    {"Timer3Kind", 1000},  {"TimerFull", 1000},   {"TimerSStreet", 1000}, {"TimerStreet", 1000},
    {"TimerChance", 1000}, {"Timer4Kind", 1000},  {"TimerTavri", 1000},   {"TimerDice1", 500},
    {"TimerDice2", 500},   {"TimerDice3", 500},   {"TimerDice4", 500},    {"TimerDice5", 500},
    {"TimerThrow", 1000},  {"TimerRun", 1000},    {"TimerComDice", 1000}, {"Timer2Kind", 1000},
    {"Timer22Kind", 1000}, {"TimerX1", 500},      {"TimerX2", 500},       {"TimerX3", 500},
    {"TimerX4", 500},      {"TimerX5", 500},
};

ControlRecord timer(const TimerRow& t)
{
    // Each timer lists only Action; the constructor binds it to the Game method in kMethods named
    // after the timer plus "_Action".
    ControlRecord s{t.name, ControlKind::Timer, {}, {"Action"}};
    s.props.period = t.periodMs;
    return s;
}

// ---- All records, and the creation order -----------------------------------------

std::map<std::string, ControlRecord> allRecords()
{
    std::map<std::string, ControlRecord> all;
    // The name is copied first because s is moved into emplace, and the error message still needs
    // it.
    auto put = [&all](ControlRecord s) {
        const std::string name = s.name;
        if (!all.emplace(name, std::move(s)).second)
            throw std::logic_error("control made twice: " + name);
    };
    // Rows 0..kTotalRow times columns 0..kPlayers, where column 0 holds the labels.
    for (int row = 0; row <= kTotalRow; ++row)
        for (int player = 0; player <= kPlayers; ++player)
            put(sheetField(row, player));
    for (int player = 1; player <= kPlayers; ++player)
        put(nameField(player));
    for (const StateField& f : stateFields())
        put(stateField(f));
    for (int n = 1; n <= scoring::kDice; ++n)
        put(die(n));
    for (const BevelRow& b : bevelRows())
        put(bevelButton(b));
    for (const CommandButton& b : commandButtons())
        put(pushButton(b));
    int area = 0;
    // The counter is incremented before use, so the first area is Canvas1.
    for (const ClickArea& a : clickAreas())
        put(canvas(++area, a));
    put(tickField());
    put(notePlayer());
    for (const TimerRow& t : kTimers)
        put(timer(t));
    // Map order is alphabetical and irrelevant here; creationOrder decides the real order.
    return all;
}

// Builds name lists: single names, and runs of numbered names either way.
class Names {
public:
    Names& add(const std::string& name)
    {
        list_.push_back(name);
        return *this;
    }
    Names& fields(std::initializer_list<int> numbers)
    {
        for (int n : numbers)
            add(fieldName(n));
        return *this;
    }
    Names& run(const std::string& prefix, int from, int to, const std::string& suffix = "")
    {
        // run is inclusive at both ends and counts toward `to` in either direction: run("Canvas",
        // 15, 13) gives Canvas15, Canvas14 and Canvas13, and from == to gives one name.
        const int step = from <= to ? 1 : -1;
        for (int n = from;; n += step) {
            add(prefix + std::to_string(n) + suffix);
            // The end test comes after the add, so `to` itself is included.
            if (n == to)
                break;
        }
        return *this;
    }
    Names& numbered(std::string (*name)(int), int from, int to)
    {
        // Counts upward only and adds nothing when from > to.
        for (int n = from; n <= to; ++n)
            add(name(n));
        return *this;
    }
    Names& fieldRuns(std::initializer_list<std::pair<int, int>> runs)
    {
        // Each pair is an inclusive EditField run, so {1, 1} adds only EditField1.
        for (auto [from, to] : runs)
            run("EditField", from, to);
        return *this;
    }
    std::vector<std::string> list_;
};

std::vector<std::vector<std::string>> creationOrder()
{
    // Five batches, one per _CreateControls call; every control name must appear exactly once
    // across them, which gameControlBatches checks.
    Names b0, b1, b2, b3, b4;
    // Order within a batch is the creation order, so these lists decide it, not allRecords.
    b0.fields({21, 28,  35,  42,  49,  54,  55,  56,  61,  62,  63, 68, 69, 70, 77,  84, 91,
               98, 105, 112, 119, 124, 125, 126, 130, 131, 132, 14, 12, 13, 19, 20,  26, 27,
               33, 34,  40,  41,  47,  48,  75,  76,  82,  83,  89, 90, 96, 97, 103, 104});
    b1.fields({110, 111, 117, 118})
        .numbered(control::playerName, 1, 5)
        .fieldRuns({{50, 53}, {57, 60}, {64, 67}, {120, 123}, {1, 1}, {127, 129}})
        .add(control::kExit)
        .add("PushButton2")
        .add("Dice3")
        .add("Dice2")
        .add("Dice4")
        .add("Dice5")
        .add(control::kThrowButton)
        .add(field::kWhichPlayer)
        .add(field::kWhichTurn)
        .add(field::kTotalPlayers)
        .add("Dice1")
        .numbered(field::result, 1, 5)
        .fieldRuns({{8, 11}, {15, 15}});
    b2.fieldRuns({{16, 18},
                  {22, 25},
                  {29, 32},
                  {36, 39},
                  {43, 46},
                  {71, 74},
                  {78, 81},
                  {85, 88},
                  {92, 95},
                  {99, 102},
                  {106, 109},
                  {113, 116}})
        .run("Canvas", 15, 13);
    // Canvas16 is created just before the focus sink, which is placed inside it.
    b3.run("Canvas", 12, 1)
        .add("Canvas16")
        .add(control::kFocusSink)
        .add(control::playerName(6))
        .add(field::kDicingEnabled)
        .add("PushButton3")
        .add(control::kNotes)
        .add(field::kKind)
        .add("Decision")
        .add("TimerDiceIT")
        .numbered(field::matrix, 1, kCategories)
        .run("Timer", 1, 6, "s")
        .add("Timer3Kind")
        .add("TimerFull")
        .add("TimerSStreet")
        .add("TimerStreet")
        .add("TimerChance")
        .add("Timer4Kind")
        .add("TimerTavri")
        .add(field::kProgress)
        .run("TimerDice", 1, 2);
    // Continues the timers with TimerDice3..5 after b3's TimerDice1..2.
    b4.run("TimerDice", 3, 5)
        .add("TimerThrow")
        .add("TimerRun")
        .add("TimerComDice")
        .add("Timer2Kind")
        .add("Timer22Kind")
        .run("TimerX", 1, 5)
        .add("Help1")
        .add("PushButton4")
        .run("Help", 2, 15);
    return {b0.list_, b1.list_, b2.list_, b3.list_, b4.list_};
}

} // namespace

const std::vector<std::vector<ControlRecord>>& gameControlBatches()
{
    // Built once on first call; if a check throws, the static stays uninitialized and the next
    // call tries again.
    static const std::vector<std::vector<ControlRecord>> batches = [] {
        std::map<std::string, ControlRecord> records = allRecords();
        std::vector<std::vector<ControlRecord>> out;
        for (const auto& names : creationOrder()) {
            auto& batch = out.emplace_back();
            for (const auto& name : names) {
                auto it = records.find(name);
                if (it == records.end())
                    throw std::logic_error("no record for control " + name);
                // Moving out and erasing means a name listed twice finds no record the second time
                // and throws.
                batch.push_back(std::move(it->second));
                records.erase(it);
            }
        }
        // Any record never listed throws, naming the first one left in the map's alphabetical
        // order.
        if (!records.empty())
            throw std::logic_error("control never created: " + records.begin()->first);
        return out;
    }();
    return batches;
}

const std::vector<std::string>& timerNames()
{
    // Collected in creation order across the batches, which here matches the order of kTimers.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& batch : gameControlBatches())
            for (const ControlRecord& r : batch)
                if (r.kind == ControlKind::Timer)
                    n.push_back(r.name);
        return n;
    }();
    return names;
}

} // namespace sheet
