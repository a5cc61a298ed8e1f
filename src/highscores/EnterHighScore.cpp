// The end-of-sheet entry: once a player's thirteenth category is filled, the
// total enters the top ten, and the game ends after the last player's sheet.
// One routine serves all six columns.
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "highscores/TopTen.h"
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <cstdint>
#include <string>

namespace highscores {

namespace {

bool sheetFull(const win::Game& game, int column)
{
    for (int k = 1; k <= sheet::kCategories; ++k)
        if (game.text(sheet::categoryCell(k, column)).empty())
            return false;
    return true;
}

Table shownTable()
{
    Table table;
    for (int rank = 1; rank <= kRanks; ++rank) {
        const std::string score = ::Highscore().text(scoreField(rank));
        table[rank - 1].score = score.empty() ? "0" : score;
        table[rank - 1].name = ::Highscore().text(nameField(rank));
    }
    return table;
}

void show(const Table& table)
{
    for (int rank = 1; rank <= kRanks; ++rank) {
        ::Highscore().setText(scoreField(rank), table[rank - 1].score);
        ::Highscore().setText(nameField(rank), table[rank - 1].name);
    }
}

enum class Outcome { Done, NotRead, NotSaved };

// Under the table's lock from the re-read to the save, so that a game
// ending at the same time cannot drop this result or lose its own: reloads
// the table and, when the total beats the tenth score, enters it, shows
// the new table and saves it. Without the lock, or when the save fails, the
// old file stays in place.
Outcome enterUnderLock(const std::string& name, std::uint16_t total, WhyUnsaved& why, plat::FileError& unread)
{
    const TableLock lock = lockTable(&why);
    // Without the lock, whoever kept it is let be: what can be read now is
    // read, without waiting for it a second time.
    const Stored stored = lock ? readStored(lock) : readStored(0);
    showStored(stored);
    // Entering into a table that could not be read would overwrite the
    // stored one with whatever the window happens to show.
    if (stored.status == ReadStatus::Unreadable) {
        unread = stored.why;
        return Outcome::NotRead;
    }
    const Table old = shownTable();
    const int rank = insertionRank(old, total);
    if (rank == 0)
        return Outcome::Done;
    const Table updated = withEntry(old, rank, Row{plat::str(total), name});
    show(updated);
    return save(lock, entryForm(updated), &why) ? Outcome::Done : Outcome::NotSaved;
}

void enterHighScore(win::Game& game, int column)
{
    game.Totals();
    if (!sheetFull(game, column))
        return;

    const std::uint8_t player = game.currentPlayer();
    const std::uint8_t players = game.playerCount();
    const std::string name = game.playerName(column);
    const std::uint16_t total = plat::toU16(plat::val(game.text(sheet::cellName(sheet::kTotalRow, column))));

    // Told once the lock is let go: a message box may stay open for long.
    WhyUnsaved why;
    plat::FileError unread;
    switch (enterUnderLock(name, total, why, unread)) {
    case Outcome::Done:
        break;
    case Outcome::NotRead:
        reportReadFailure(unread, "This result has not been entered, and the file has been left as it is.");
        break;
    case Outcome::NotSaved:
        reportWriteFailure(why,
                           {"The file keeps the previous high scores; this result is shown until the high "
                            "scores are read again.",
                            "No file has been made; this result is shown until the high scores are read "
                            "again.",
                            "The file holds the new high scores, but they may not have reached the disk.",
                            "This result is shown until the high scores are read again."});
        break;
    }

    // Whatever became of the table, the sheet is closed: the game ends or
    // play goes on.
    if (player == players)
        game.EndofGame();
    else
        ::Highscore().hide();
}

} // namespace

} // namespace highscores

namespace win {

void Game::EnterHighScore1()
{
    highscores::enterHighScore(*this, 1);
}
void Game::EnterHighScore2()
{
    highscores::enterHighScore(*this, 2);
}
void Game::EnterHighScore3()
{
    highscores::enterHighScore(*this, 3);
}
void Game::EnterHighScore4()
{
    highscores::enterHighScore(*this, 4);
}
void Game::EnterHighScore5()
{
    highscores::enterHighScore(*this, 5);
}
void Game::EnterHighScore6()
{
    highscores::enterHighScore(*this, 6);
}

} // namespace win
