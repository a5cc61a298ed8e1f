// The game window's input: presses and completed clicks on the rows, dice,
// throw button and command buttons; the help buttons and their texts; the
// focus sink and the pointer cursors. Driven with real Qt mouse events.
#include "game_driver.h"
#include "input_events.h"

#include "app/Media.h"
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "setup/Welcome.h"
#include "sheet/Game.h"
#include "sheet/GameControls.h"
#include "sheet/Sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace inputtest;
using gamedriver::caption;
using gamedriver::cell;
using gamedriver::currentPlayer;
using sheet::PlayerKind;

namespace {

// Sound numbers the tests expect for a throw, Exit, New and the High window, compared against
// soundsPlayed().
constexpr int kDiceSound = 173, kExitSound = 174, kNewGame = 177, kTopten = 180;
// The message a human gets on pressing a row before any throw of the turn.
constexpr const char* kThrowFirst = "Please throw the dice first!";

// Each test gets a fresh harness h, whose audio, messages and files record what the game does.
// media::releaseAll runs first.
class GameInput : public testing::Test {
protected:
    plat::test::Harness h;

    GameInput() { media::releaseAll(); }

    win::Game& g() { return ::Game(); }
    win::Welcome& w() { return ::Welcome(); }
    template <class C = plat::Control> C& at(const std::string& name) { return g().get<C>(name); }

    // A game of `players` humans, begun from the welcome window.
    void start(int players)
    {
        // One 'H' per player, so start(2) passes "HH". settle then drops the start's sounds and
        // messages, so checks see only the test's own.
        gamedriver::startFromWelcome(std::string(players, 'H'));
        settle();
    }
    void settle()
    {
        h.audio->events.clear();
        h.messages->shown.clear();
    }
    void throwDice(const std::vector<int>& faces) { gamedriver::throwDice(h, faces); }
    std::vector<int> sounds() { return h.audio->soundsPlayed(); }
    // Scans the whole list, so the result does not depend on where the sound falls in it.
    bool played(int sound)
    {
        for (int s : sounds())
            if (s == sound)
                return true;
        return false;
    }
};

// ---- rows ----

struct RowArea {
    const char* canvas;
    int category;
};

// Canvas7 is skipped: categories 1 to 6 sit on Canvas1 to Canvas6, and categories 7 to 13 sit one
// number higher on Canvas8 to Canvas14.
const RowArea kRowAreas[] = {
    {"Canvas1", 1},   {"Canvas2", 2},   {"Canvas3", 3},   {"Canvas4", 4},  {"Canvas5", 5},
    {"Canvas6", 6},   {"Canvas8", 7},   {"Canvas9", 8},   {"Canvas10", 9}, {"Canvas11", 10},
    {"Canvas12", 11}, {"Canvas13", 12}, {"Canvas14", 13},
};

// With two players the turn alternates, so each of the 13 rows is entered by whoever's turn it is.
TEST_F(GameInput, PressOverAnyColumnOfARowEntersThatRowForTheCurrentPlayer)
{
    start(2);
    for (const RowArea& row : kRowAreas) {
        SCOPED_TRACE(row.canvas);
        const int current = currentPlayer();
        const int other = current == 1 ? 2 : 1;
        // Five fives, so every category has a throw to score.
        throwDice({5, 5, 5, 5, 5});
        // Pressed over the other player's cell of the row.
        const auto& otherCell = at<plat::TextField>(sheet::categoryCell(row.category, other));
        // The press lands at the centre of the other player's cell, and the row's canvas must be
        // the widget in front there.
        QWidget* hit = pressAt(g(), centreInWindow(otherCell));
        ASSERT_EQ(hit, at(row.canvas).widget());
        // The current player's cell gets the score, the other player's stays empty, and the turn
        // passes.
        EXPECT_NE(cell(row.category, current), "");
        EXPECT_EQ(cell(row.category, other), "");
        EXPECT_EQ(currentPlayer(), other);
    }
}

TEST_F(GameInput, PressOverLabelEntersTheRow)
{
    start(1);
    throwDice({6, 6, 6, 2, 1});
    // The row label for category 6. With 6 6 6 2 1 the sixes sum to 18.
    const auto& label = at<plat::TextField>(sheet::fieldName(sheet::labelNumber(sheet::categoryRow(6))));
    pressAt(g(), centreInWindow(label));
    EXPECT_EQ(cell(6, 1), "18");
}

TEST_F(GameInput, PressesOnSumRowsAndNameRowDoNothing)
{
    start(1);
    throwDice({2, 2, 2, 3, 3});
    // The bonus, two total cells and the name field, none of which enters a score when pressed.
    const std::vector<std::string> points = {
        sheet::cellName(sheet::kBonusRow, 1), sheet::cellName(sheet::kTotalBRow, 1),
        sheet::cellName(sheet::kTotalRow, 1), sheet::control::playerName(1)};
    for (const auto& name : points) {
        SCOPED_TRACE(name);
        pressAt(g(), centreInWindow(at(name)));
    }
    for (int k = 1; k <= sheet::kCategories; ++k)
        EXPECT_EQ(cell(k, 1), "") << k;
    // The counter starts at 1 and reads 2 after the one throw, so no press here started a new
    // throw or turn.
    EXPECT_EQ(g().throwCounter(), 2);
    EXPECT_TRUE(h.messages->shown.empty());
}

struct RowGuardCase {
    const char* kind;
    const char* caption;
    bool reachesScorer;
};

TEST_F(GameInput, RowReachesItsScorerOnlyForAHumanWhileTheGameRuns)
{
    // Only a human kind while the game runs reaches the scorer. Computer, "Z", or the "End of
    // Game!" caption block it.
    const RowGuardCase cases[] = {
        {"H", "First throw Player1", true},  {"C", "First throw Player1", false},
        {"Z", "First throw Player1", false}, {"H", "End of Game!", false},
        {"C", "End of Game!", false},
    };
    start(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " / " + c.caption);
        settle();
        g().setText(sheet::field::kKind, c.kind);
        g().setStatus(c.caption);
        // Row 4 is pressed before any throw, so the only visible effect is the kThrowFirst
        // message.
        press(gamedriver::row(4));
        // Before any throw the scorer's only effect is its message to a human.
        const std::vector<std::string> expected =
            c.reachesScorer ? std::vector<std::string>{kThrowFirst} : std::vector<std::string>{};
        std::vector<std::string> shown;
        for (const auto& m : h.messages->shown)
            shown.push_back(m.text);
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(GameInput, RowActsOnThePressItself)
{
    start(1);
    throwDice({4, 4, 4, 1, 2});
    // The score of 12 (three fours) is entered on the press, even though the button comes up off
    // the row.
    pressAndSlideOff(gamedriver::row(4));
    EXPECT_EQ(cell(4, 1), "12");
}

// ---- dice and the throw button ----

TEST_F(GameInput, DiePressHoldsAndReleasesForAHumanOnly)
{
    start(1);
    throwDice({1, 2, 3, 4, 5});
    auto& die3 = gamedriver::die(3);
    // Each press toggles die 3 between dicedown and diceup.
    press(die3);
    EXPECT_EQ(die3.picture(), media::dicedown(3));
    press(die3);
    EXPECT_EQ(die3.picture(), media::diceup(3));

    // During a computer turn the die ignores the press and makes no audio event.
    g().setKind(PlayerKind::Computer);
    settle();
    press(die3);
    EXPECT_EQ(die3.picture(), media::diceup(3));
    EXPECT_TRUE(h.audio->events.empty());
}

TEST_F(GameInput, ThrowButtonThrowsOnACompletedClickOnly)
{
    start(1);
    // Releasing off the button neither plays the dice sound nor moves the counter from 1.
    pressAndSlideOff(g().throwButton());
    EXPECT_FALSE(played(kDiceSound));
    EXPECT_EQ(g().throwCounter(), 1);

    click(g().throwButton());
    EXPECT_TRUE(played(kDiceSound));
    EXPECT_EQ(g().throwCounter(), 2);
}

TEST_F(GameInput, ThrowButtonDoesNothingDuringAComputerTurn)
{
    start(1);
    g().setKind(PlayerKind::Computer);
    // A computer turn blocks even a completed click: no sound at all, and the counter stays at 1.
    click(g().throwButton());
    EXPECT_TRUE(sounds().empty());
    EXPECT_EQ(g().throwCounter(), 1);
}

// ---- New, High, Exit ----

TEST_F(GameInput, NewActsOnThePressEvenWhenReleasedElsewhere)
{
    start(2);
    // Player 1 enters 12 in threes (four threes), so the turn is with player 2 before New.
    throwDice({3, 3, 3, 3, 1});
    press(gamedriver::row(3));
    ASSERT_EQ(cell(3, 1), "12");
    ASSERT_EQ(currentPlayer(), 2);
    settle();

    // New acts on the press alone. It clears the sheet and gives the turn to player 1, but keeps
    // the names and player count.
    pressAndSlideOff(gamedriver::newButton());
    EXPECT_EQ(sounds().front(), kNewGame);
    EXPECT_EQ(cell(3, 1), "");
    EXPECT_EQ(currentPlayer(), 1);
    EXPECT_EQ(caption(), "First throw Player1");
    EXPECT_EQ(g().playerName(2), "Player2");
    EXPECT_EQ(g().playerCount(), 2);
}

TEST_F(GameInput, HighActsOnThePressAndReadsTheFile)
{
    // Puts a two-record table at the high-score path before the game starts.
    h.files->files[highscores::filePath()] = "120 Ann\r95 Bob\r";
    start(1);
    // High acts on the press. It plays only kTopten and shows the file's records, Ann at rank 1
    // and 95 at rank 2.
    pressAndSlideOff(gamedriver::highButton());
    EXPECT_TRUE(::Highscore().isVisible());
    EXPECT_EQ(sounds(), std::vector<int>{kTopten});
    EXPECT_EQ(::Highscore().text(highscores::nameField(1)), "Ann");
    EXPECT_EQ(::Highscore().text(highscores::scoreField(2)), "95");
}

TEST_F(GameInput, ExitActsOnlyOnACompletedClick)
{
    start(3);
    throwDice({1, 1, 2, 2, 2});
    // Exit needs the release over the button, so the game stays up and silent.
    pressAndSlideOff(gamedriver::exitButton());
    EXPECT_TRUE(g().isVisible());
    EXPECT_FALSE(played(kExitSound));

    // A completed click exits even during a computer turn. It returns to the welcome window, and
    // the game is reset to a human Player1 with no second name.
    g().setKind(PlayerKind::Computer);
    settle();
    click(gamedriver::exitButton());
    EXPECT_EQ(sounds().front(), kExitSound);
    EXPECT_FALSE(g().isVisible());
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(g().kind(), PlayerKind::Human);
    EXPECT_EQ(g().playerName(1), "Player1");
    EXPECT_EQ(g().playerName(2), "");
    EXPECT_EQ(caption(), "First throw Player1");
    // The welcome window comes back with the last setup.
    EXPECT_EQ(w().text("Name3"), "Player3");
    EXPECT_EQ(w().text("numberPlayersField"), "3");
}

// ---- help ----

std::vector<bool> helpVisibility(win::Game& g)
{
    std::vector<bool> v;
    // The visibility of Help1 to Help15, in order.
    for (int n = 1; n <= 15; ++n)
        v.push_back(g.get<plat::BevelButton>("Help" + std::to_string(n)).visible());
    return v;
}

TEST_F(GameInput, HelpPressShowsAndHidesAllFifteenWithItsNote)
{
    start(1);
    const std::vector<bool> all(15, true), none(15, false);
    ASSERT_EQ(helpVisibility(g()), none);
    // Each press of the help button toggles all fifteen together and makes exactly one note event.
    for (const auto& expected : {all, none, all}) {
        settle();
        pressAndSlideOff(gamedriver::helpButton());
        EXPECT_EQ(helpVisibility(g()), expected);
        ASSERT_EQ(h.audio->events.size(), 1u);
        const auto& note = h.audio->events.front();
        EXPECT_TRUE(note.isNote);
        EXPECT_EQ(note.instrument, 113);
        EXPECT_EQ(note.note, 60);
        EXPECT_EQ(note.velocity, 60);
    }
    // New does not hide them.
    press(gamedriver::newButton());
    EXPECT_EQ(helpVisibility(g()), all);
}

// The texts as the rules give them; "\r" is the line break.
const char* const kHelpTexts[15] = {
    "1's: Only dice with 1 are counted.\r\rExample: 1 1 4 3 1 will result to 3 points in 1's.\r"
    "Try to enter at least three 1's for your bonus.",
    "2's: Only dice with 2 are counted.\r\rExample: 2 2 4 3 2 will result to 6 points in 2's.\r"
    "Try to enter at least three 2's for your bonus.",
    "3's: Only dice with 3 are counted.\r\rExample: 6 3 3 3 1 will result to 9 points in 3's.\r"
    "Try to enter at least three 3's for your bonus.",
    "4's: Only dice with 4 are counted.\r\rExample: 4 1 4 3 4 will result to 12 points in 4's.\r"
    "Try to enter at least three 4's for your bonus.",
    "5's: Only dice with 5 are counted.\r\rExample: 1 5 5 3 5 will result to 15 points in 5's.\r"
    "Try to enter at least three 5's for your bonus.",
    "6's: Only dice with 6 are counted.\r\rExample: 6 6 4 3 6 will result to 18 points in 6's.\r"
    "Try to enter at least three 6's for your bonus.",
    "Bonus of 35 points when reaching 63 points.\r\r(3*1)+(3*2)+(3*3)+(3*4)+(3*5)+(3*6) = 63",
    "3 OF A KIND: Three dice of the same kind, all dice are counted.\r\r"
    "Example: 5 5 4 5 1 will result to 20 points in 3 OF A KIND.",
    "4 OF A KIND: Four dice of the same kind, all dice are counted.\r\r"
    "Example: 5 5 5 5 1 will result to 21 points in 4 OF A KIND.",
    "FULL HOUSE: Three dice of the same kind plus two dice of the same kind.\r\r"
    "Example: 5 4 5 4 4 will result to 25 points in FULL HOUSE.",
    "SMALL STREET: Four dice in numeric sequence.\r\r"
    "Example: 2 1 4 3 1 (= 1234 sequence) will result to 30 points in SMALL STREET.",
    "STREET: Five dice in numeric sequence.\r\r"
    "Example: 2 6 3 5 4 (= 23456 sequence) will result to 40 points in STREET.",
    "TAVRI: Five dice of the same kind.\r\rExample: 5 5 5 5 5 will result to 50 points in TAVRI.",
    "CHANCE: Anything, all dice are counted.\r\rExample: 3 6 5 1 1 will result to 16 points in CHANCE.",
    "Each player has 3 throws per round.\r\r"
    "Fill all 13 empty fields with values according to the rules of the help tags on the left.\r\r"
    "Click the dice to select or deselect them. Selected dice (indicated by red color) will be locked and "
    "NOT "
    "thrown again with the next throw.\r\r"
    "To close the 'High Scores' window press <return> or <enter> or <escape> key.\r\r"
    "Enjoy the game!",
};

TEST_F(GameInput, EachHelpButtonShowsItsTextAfterItsNote)
{
    start(1);
    throwDice({1, 2, 3, 4, 5});
    press(gamedriver::die(2)); // a hold note on another instrument first
    press(gamedriver::helpButton());
    // settle clears each round, so every click must give exactly one message, of style 0, and one
    // note event. All fifteen stay visible afterwards.
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE(n);
        settle();
        click(at("Help" + std::to_string(n)));
        ASSERT_EQ(h.messages->shown.size(), 1u);
        EXPECT_EQ(h.messages->shown[0].text, kHelpTexts[n - 1]);
        EXPECT_EQ(h.messages->shown[0].style, 0);
        ASSERT_EQ(h.audio->events.size(), 1u);
        EXPECT_EQ(h.audio->events[0].instrument, 113);
        EXPECT_EQ(h.audio->events[0].note, 70);
        EXPECT_EQ(h.audio->events[0].velocity, 60);
    }
    EXPECT_EQ(helpVisibility(g()), std::vector<bool>(15, true));
}

TEST_F(GameInput, HelpButtonNeedsACompletedClick)
{
    start(1);
    press(gamedriver::helpButton());
    settle();
    // A press released off Help13 gives no message and no note.
    pressAndSlideOff(at("Help13"));
    EXPECT_TRUE(h.messages->shown.empty());
    EXPECT_TRUE(h.audio->events.empty());
}

// ---- focus and cursors ----

TEST_F(GameInput, OpeningRecomputesTheTotalsAndParksTheFocus)
{
    auto& game = g(); // first reference: built and opened here
    activate(game);
    // The total row reads "0" right after the window is opened.
    EXPECT_EQ(game.text(sheet::cellName(sheet::kTotalRow, 1)), "0");
    EXPECT_EQ(game.kind(), PlayerKind::Human);
    // Shown and activated again, the window must leave the focus on its sink.
    game.show();
    activate(game);
    EXPECT_TRUE(game.focusSink().hasFocus());
}

// The controls whose records list the event.
std::vector<std::string> controlsWith(const std::string& event)
{
    // Collects, in batch order, the names of all controls whose event list holds the given event.
    std::vector<std::string> names;
    for (const auto& batch : sheet::gameControlBatches())
        for (const auto& r : batch)
            if (std::find(r.events.begin(), r.events.end(), event) != r.events.end())
                names.push_back(r.name);
    return names;
}
// Both lists are built from the control records once, before any test runs.
const std::vector<std::string> kFocusHandlers = controlsWith("GotFocus");
const std::vector<std::string> kCursorHandlers = controlsWith("MouseEnter");

TEST_F(GameInput, EveryDisplayFieldHandsTheFocusToTheSink)
{
    // The count is fixed, so a record gaining or losing GotFocus makes this test fail.
    ASSERT_EQ(kFocusHandlers.size(), 132u);
    start(2);
    activate(g());
    auto& sink = g().focusSink();
    for (const auto& name : kFocusHandlers) {
        SCOPED_TRACE(name);
        at(sheet::control::playerName(1)).setFocus(); // a first move, so that every field really gets it
        // Moving the focus onto any listed field must end with the sink holding it, not the field.
        at(name).setFocus();
        EXPECT_TRUE(sink.hasFocus());
        EXPECT_FALSE(at(name).hasFocus());
    }
}

TEST_F(GameInput, PointerShowsTheFingerOverWhatReactsAndTheArrowElsewhere)
{
    // The count is fixed, like the GotFocus one. The help buttons are shown first so they are
    // among the controls entered.
    ASSERT_EQ(kCursorHandlers.size(), 43u);
    start(1);
    press(gamedriver::helpButton());
    for (const auto& name : kCursorHandlers) {
        SCOPED_TRACE(name);
        auto& c = at(name);
        enter(c);
        if (name == "EditField70") {
            // Under the sum rows' area: the pointer never reaches it there.
            EXPECT_EQ(c.cursor(), plat::Cursor::Standard);
        } else if (name == "Canvas7" || name == "Canvas15" || name == "Canvas16" || name == "TickField") {
            EXPECT_EQ(c.cursor(), plat::Cursor::Arrow);
            EXPECT_EQ(c.widget()->cursor().shape(), Qt::ArrowCursor);
        } else {
            // Every other listed control shows the pointing hand.
            EXPECT_EQ(c.cursor(), plat::Cursor::PointingFinger);
            EXPECT_EQ(c.widget()->cursor().shape(), Qt::PointingHandCursor);
        }
    }
    // After the end of a game the rows keep the finger.
    g().showEnded();
    // Row 11 still sets the finger after showEnded.
    enter(gamedriver::row(11));
    EXPECT_EQ(gamedriver::row(11).cursor(), plat::Cursor::PointingFinger);
}

} // namespace
