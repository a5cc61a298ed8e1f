// The entry frame: the order of what an entry does that can be seen or
// heard, the hand-over, the refusals and the end of a game.
#include "turn_fixture.h"

#include <QEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace turntest {
namespace {

// What an entry does that a player sees or hears, in the order it happens.
enum class Effect {
    Write,         // the score shows in its cell
    Sound,         // the entry's sound plays
    Totals,        // the sums show the sheet as it now is
    HighScores,    // the high-score window shows
    HandOver,      // the next player's turn
    Painted,       // the window is drawn afresh
    AllowThrowing, // the throw button takes throws again
};
using Log = std::vector<Effect>;

// Lets GoogleTest print an Effect by name in failure output. kNames is indexed by the enumerator's
// value, so it must follow the enum's order.
void PrintTo(Effect e, std::ostream* os)
{
    constexpr const char* kNames[] = {"write",     "sound",   "totals",        "high scores",
                                      "hand over", "painted", "allow throwing"};
    *os << kNames[int(e)];
}

// An entry into an open cell: written, heard, summed, passed on, repainted, and then throwing is
// allowed again.
const Log kOpenCell{Effect::Write,    Effect::Sound,   Effect::Totals,
                    Effect::HandOver, Effect::Painted, Effect::AllowThrowing};
// Five of a kind plays its sound once the high-score entry has returned.
const Log kOpenCellFiveOfAKind{Effect::Write,    Effect::Totals,  Effect::Sound,
                               Effect::HandOver, Effect::Painted, Effect::AllowThrowing};
// A refused entry into a filled cell: no write, no sound and no hand-over, only a repaint,
// throwing allowed again, and the sums refreshed.
const Log kFilledCell{Effect::Painted, Effect::AllowThrowing, Effect::Totals};

// Sounds recorded as the harness records them, and heard as they play.
class HeardAudio : public plat::test::RecordingAudio {
public:
    std::function<void()> heard;
    void playSound(const plat::Sound& sound) override
    {
        // The sound is recorded first, so sounds() already counts it when the callback notes it.
        RecordingAudio::playSound(sound);
        if (heard)
            heard();
    }
};

// Paint events of the game window.
class PaintWatch : public QObject {
public:
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && painted)
            painted();
        // Returning false lets the paint event go on to the window, so watching changes nothing
        // that is drawn.
        return false;
    }
};

class Frame : public GameTest {
protected:
    Log log;
    // The same object is given to the harness and to the platform services, so a sound played
    // through either is both recorded and noted.
    std::shared_ptr<HeardAudio> audio = std::make_shared<HeardAudio>();
    PaintWatch paints;
    bool highScoresShown = false;

    void SetUp() override
    {
        // Hooked before the game starts, so no sound of the game can pass unnoted.
        audio->heard = [this] { note(Effect::Sound); };
        h.audio = audio;
        plat::services().audio = audio;
        startGame("HHH");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(g.screenWidget()));
        watch();
        GameTest::SetUp();
    }
    void TearDown() override
    {
        // Each handler captures this fixture, so all of them are unbound before it goes away.
        g.widget()->removeEventFilter(&paints);
        for (plat::TextField* f : watchedFields())
            f->bind("TextChange", {});
    }

    // The fields whose changes show an effect: the category cells, the
    // sums, whose turn it is and whether throwing is allowed.
    std::vector<plat::TextField*> watchedFields()
    {
        std::vector<plat::TextField*> out;
        for (int p = 1; p <= sheet::kPlayers; ++p) {
            for (int k = 1; k <= sheet::kCategories; ++k)
                out.push_back(&g.get<plat::TextField>(sheet::categoryCell(k, p)));
            for (int row : {sheet::kSubtotalRow, sheet::kBonusRow, sheet::kTotalARow, sheet::kTotalBRow,
                            sheet::kTotalRow})
                out.push_back(&g.get<plat::TextField>(sheet::cellName(row, p)));
        }
        out.push_back(&g.get<plat::TextField>(sheet::field::kWhichPlayer));
        out.push_back(&g.get<plat::TextField>(sheet::field::kDicingEnabled));
        return out;
    }

    void watch()
    {
        for (plat::TextField* f : watchedFields()) {
            // Sum fields keep Totals; the player field, the dicing field and the category cells
            // each get their own effect.
            Effect e = Effect::Totals;
            if (f->name() == sheet::field::kWhichPlayer)
                e = Effect::HandOver;
            else if (f->name() == sheet::field::kDicingEnabled)
                e = Effect::AllowThrowing;
            else
                for (int p = 1; p <= sheet::kPlayers; ++p)
                    for (int k = 1; k <= sheet::kCategories; ++k)
                        if (f->name() == sheet::categoryCell(k, p))
                            e = Effect::Write;
            f->bind("TextChange", [this, f, e](const plat::EventArgs&) {
                // A category cell counts only when it receives text, so the tests' own clearing of
                // cells logs nothing. The dicing field counts only when throwing is turned on,
                // while any change of the player or of a sum counts.
                if (e == Effect::HandOver || (e == Effect::Write && !f->text().empty()) ||
                    (e == Effect::AllowThrowing && g.dicingEnabled()) || e == Effect::Totals)
                    note(e);
                return false;
            });
        }
        paints.painted = [this] { note(Effect::Painted); };
        g.widget()->installEventFilter(&paints);
    }

    // One entry per effect, however many fields it changes; the high-score
    // window is seen coming up at the next effect, or when the entry returns.
    void note(Effect e)
    {
        seeHighScores();
        // Consecutive equal effects merge, so an entry that changes five sum fields logs a single
        // Totals.
        if (log.empty() || log.back() != e)
            log.push_back(e);
    }
    void seeHighScores()
    {
        auto* high = plat::findWindow("Highscore.Highscore");
        // Logged at most once per test, since highScoresShown is never reset.
        if (!highScoresShown && high && high->isVisible()) {
            highScoresShown = true;
            log.push_back(Effect::HighScores);
        }
    }

    // Player p's turn after a throw of these faces, throwing stopped and the
    // sums not yet showing the sheet, so that an entry shows both.
    void turnOf(int p, const Faces& faces = {2, 2, 3, 3, 3})
    {
        g.setCurrentPlayer(p);
        g.setThrowCounter(3);
        g.setCategoryFlag(scoring::kTavri, 0);
        g.setDicingEnabled(false);
        g.setText(sheet::cellName(sheet::kTotalRow, p), "stale");
        g.CheckKind();
        showDice(faces);
        // The log is cleared after the dice are shown, so only the entry's own effects are
        // compared.
        log.clear();
        settle();
    }
    void score(int k)
    {
        kScorers[k - 1](g);
        seeHighScores();
    }
    void enter(void (win::Game::*scorer)())
    {
        // g is taken as a win::Game reference so that the member pointer can be applied to it.
        win::Game& game = g;
        (game.*scorer)();
        seeHighScores();
    }
    bool diceEmpty() const
    {
        // Empty means no die has a picture and every face is cleared.
        for (int n = 1; n <= 5; ++n)
            if (picture(n) || !gamedriver::faceCleared(n))
                return false;
        return true;
    }
};

TEST_F(Frame, OpenCellInEveryRowPassesTheTurn)
{
    for (int k = 1; k <= 13; ++k) {
        SCOPED_TRACE("category " + std::to_string(k));
        turnOf(2);
        score(k);
        // Category 12 writes and sums before its sound; every other category plays its sound
        // first.
        EXPECT_EQ(log, k == 12 ? kOpenCellFiveOfAKind : kOpenCell);
        EXPECT_NE(cell(k, 2), "");
        EXPECT_EQ(sounds().size(), 1u);
        // In the three-player game the turn passes from player 2 to player 3, and the throw
        // counter starts again at 1.
        EXPECT_EQ(g.currentPlayer(), 3);
        EXPECT_EQ(g.throwCounter(), 1);
        EXPECT_EQ(caption(), "First throw P3");
        EXPECT_TRUE(g.dicingEnabled());
        EXPECT_TRUE(diceEmpty()) << "faces emptied by every scorer";
        // The rest of player 2's column is empty, so the total equals the one score just entered.
        EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 2)), cell(k, 2)) << "totals after the entry";
        // Emptied so the cell is open again for the next category.
        g.setText(sheet::categoryCell(k, 2), "");
    }
}

TEST_F(Frame, FilledCellKeepsTheTurn)
{
    for (int k = 1; k <= 13; ++k) {
        SCOPED_TRACE("category " + std::to_string(k));
        turnOf(1);
        // "0" counts as a filled cell, so every scorer refuses the entry.
        g.setText(sheet::categoryCell(k, 1), "0");
        log.clear();
        score(k);
        EXPECT_EQ(log, kFilledCell);
        EXPECT_EQ(cell(k, 1), "0");
        EXPECT_TRUE(sounds().empty());
        EXPECT_EQ(g.currentPlayer(), 1);
        EXPECT_EQ(g.throwCounter(), 3);
        // The dice are left as they were: die 4 still shows face 3 of the default throw 2, 2, 3,
        // 3, 3.
        EXPECT_EQ(picture(4), media::diceup(3));
        EXPECT_TRUE(g.dicingEnabled());
        g.setText(sheet::categoryCell(k, 1), "");
    }
}

TEST_F(Frame, FiveOfAKindNeedsAnEmptyCellAndAnOpenRecord)
{
    struct Case {
        std::string cellBefore, record;
        bool enters;
    };
    // Only an empty cell with a record of exactly "0" takes the 50. A filled cell, a record of 1,
    // or an empty record are all refused.
    for (const Case& c : std::vector<Case>{
             {"", "0", true}, {"50", "0", false}, {"0", "0", false}, {"", "1", false}, {"", "", false}}) {
        SCOPED_TRACE("cell '" + c.cellBefore + "' record '" + c.record + "'");
        turnOf(1, {4, 4, 4, 4, 4});
        // The record as stored: an empty text reads as 0 yet is no open record.
        g.setText(sheet::categoryCell(scoring::kTavri, 1), c.cellBefore);
        g.setText(sheet::field::matrix(scoring::kTavri), c.record);
        log.clear();
        enter(&win::Game::Tavri);
        EXPECT_EQ(log, c.enters ? kOpenCellFiveOfAKind : kFilledCell);
        EXPECT_EQ(cell(scoring::kTavri, 1), c.enters ? "50" : c.cellBefore);
        g.setText(sheet::categoryCell(scoring::kTavri, 1), "");
    }
}

TEST_F(Frame, HandOverWrapsToPlayerOne)
{
    struct Case {
        int players, current, next;
    };
    // The next player is the current one plus 1, wrapping to 1 after the last: 3 of 3 gives 1, and
    // 1 of 1 stays with 1.
    for (const Case& c : std::vector<Case>{{3, 3, 1}, {3, 2, 3}, {1, 1, 1}, {6, 6, 1}, {4, 2, 3}}) {
        SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.players));
        // Naming each player P followed by its number lets the caption show who is next.
        for (int p = 1; p <= sheet::kPlayers; ++p)
            g.setPlayerName(p, std::string("P").append(std::to_string(p)));
        g.setPlayerCountText(std::to_string(c.players));
        turnOf(c.current);
        enter(&win::Game::Chance);
        EXPECT_EQ(g.currentPlayer(), c.next);
        EXPECT_EQ(caption(), "First throw P" + std::to_string(c.next));
        g.setText(sheet::categoryCell(13, c.current), "");
    }
}

TEST_F(Frame, RefusedUnlessEveryDieShowsAFace)
{
    struct Case {
        PlayerKind kind;
        int missing; // die without a picture, 0 = a die still rolling
        bool message;
    };
    constexpr PlayerKind human = PlayerKind::Human, computer = PlayerKind::Computer;
    for (const Case& c : std::vector<Case>{{human, 1, true},
                                           {human, 5, true},
                                           {computer, 1, false},
                                           {PlayerKind::Other, 3, false},
                                           {human, 0, true},
                                           {computer, 0, false}}) {
        SCOPED_TRACE(std::string(c.kind == human      ? "human"
                                 : c.kind == computer ? "computer"
                                                      : "neither") +
                     " missing " + std::to_string(c.missing));
        turnOf(1);
        g.setKind(c.kind);
        // A die is left unfinished either by removing its picture or, when missing is 0, by
        // keeping die 4's timer running.
        if (c.missing)
            die(c.missing).setPicture(nullptr);
        else
            g.get<plat::Timer>("TimerX4").start(); // die 4 still rolling from a throw
        const std::string sumBefore = g.text(sheet::cellName(sheet::kTotalRow, 1));
        // A marker total reveals any totals update, which a refused entry must not make.
        g.setText(sheet::cellName(sheet::kTotalRow, 1), "untouched");
        log.clear();

        enter(&win::Game::Chance);

        EXPECT_TRUE(log.empty());
        EXPECT_EQ(cell(13, 1), "");
        EXPECT_EQ(g.currentPlayer(), 1);
        EXPECT_EQ(g.text(sheet::cellName(sheet::kTotalRow, 1)), "untouched") << "no totals";
        // Only a human player is told to throw first; computer and other kinds are refused without
        // a message.
        ASSERT_EQ(h.messages->shown.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(h.messages->shown[0].text, "Please throw the dice first!");
        }
        // The timer and the total are restored, so the next case starts from the same turn.
        g.get<plat::Timer>("TimerX4").cancel();
        g.setText(sheet::cellName(sheet::kTotalRow, 1), sumBefore);
    }
}

TEST_F(Frame, LastEntryOfTheLastPlayerEndsTheGame)
{
    // Player 3 is a computer, so the final entry is made on a computer's turn.
    setKinds("HHC");
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    // Players 1 and 2 are complete and player 3 lacks only category 9, so player 3's full house of
    // 2, 2, 3, 3, 3 is the game's last entry and scores 25.
    fillColumnBut(3, 9);
    turnOf(3, {2, 2, 3, 3, 3});

    enter(&win::Game::FullHouse);

    // At the end there is no hand-over, no repaint and no renewed throwing; the high-score window
    // follows the totals.
    EXPECT_EQ(log, (Log{Effect::Write, Effect::Sound, Effect::Totals, Effect::HighScores}));
    EXPECT_EQ(cell(9, 3), "25");
    EXPECT_EQ(caption(), "End of Game!");
    EXPECT_FALSE(g.dicingEnabled());
    // Once the game ends, the throw counter is left at 5.
    EXPECT_EQ(g.throwCounter(), 5);
    EXPECT_EQ(g.currentPlayer(), 3);
    EXPECT_EQ(g.kind(), PlayerKind::Computer) << "the closing totals read the last player's kind";
    EXPECT_TRUE(diceEmpty());
    EXPECT_TRUE(::Highscore().isVisible());
    EXPECT_EQ(sounds(), std::vector<int>{kAchiever});
    // No timer is left armed, so the computer cannot start another turn.
    EXPECT_TRUE(armedTimers().empty()) << "no computer turn after the end";
}

TEST_F(Frame, LastEntryOfAnotherPlayerPassesTheTurn)
{
    // Player 2 completes a column while player 3 still has open cells, so the game goes on.
    fillColumnBut(2, 13);
    turnOf(2);
    enter(&win::Game::Chance);
    EXPECT_EQ(log, kOpenCell);
    EXPECT_EQ(g.currentPlayer(), 3);
    EXPECT_FALSE(::Highscore().isVisible());
}

TEST_F(Frame, FiveOfAKindEndingTheGamePlaysAfterTheHighScoreWindow)
{
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    fillColumnBut(3, 12);
    turnOf(3, {6, 6, 6, 6, 6});
    enter(&win::Game::Tavri);
    // When category 12 ends the game, its sound comes last, after the high-score window.
    EXPECT_EQ(log, (Log{Effect::Write, Effect::Totals, Effect::HighScores, Effect::Sound}));
    EXPECT_EQ(caption(), "End of Game!");
}

TEST_F(Frame, MissingSoundNeverStopsAnEntry)
{
    // Both entry sounds are missing from the resources.
    h.resources->missingSounds = {kAchiever, kLooser};
    media::releaseAll();
    // Ones, category 12 and chance, each entered with five 1s.
    for (int k : {1, 12, 13}) {
        turnOf(1, {1, 1, 1, 1, 1});
        score(k);
        EXPECT_EQ(log, (Log{Effect::Write, Effect::Totals, Effect::HandOver, Effect::Painted,
                            Effect::AllowThrowing}))
            << "all but the sound";
        EXPECT_EQ(g.currentPlayer(), 2);
        EXPECT_TRUE(sounds().empty());
    }
}

TEST_F(Frame, FailedHighScoreSaveNeverStopsTheEnd)
{
    // Saving the high scores fails both when writing and when making its folder.
    h.files->failWrites = true;
    h.files->failMakeFolder = true;
    fillColumnBut(1, 0);
    fillColumnBut(2, 0);
    fillColumnBut(3, 13);
    turnOf(3, {6, 6, 6, 6, 6});

    enter(&win::Game::Chance);

    // Chance with five 6s scores 30.
    EXPECT_EQ(cell(13, 3), "30");
    EXPECT_EQ(log, (Log{Effect::Write, Effect::Sound, Effect::Totals, Effect::HighScores}));
    EXPECT_EQ(caption(), "End of Game!");
    EXPECT_FALSE(g.dicingEnabled());
}

} // namespace
} // namespace turntest
