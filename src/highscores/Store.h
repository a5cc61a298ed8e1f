#pragma once
// The high-score file in the preferences folder, read and replaced whole
// through the file-system seam.
#include "highscores/TopTen.h"
#include "platform/Services.h"

#include <memory>
#include <string>
#include <vector>

namespace highscores {

// Where the file lives: the preferences folder joined with kFileName.
std::string filePath();

enum class ReadStatus {
    None,       // no file, an empty one, a link to a table not made yet or no
                // preferences folder: nothing to show
    Loaded,     // records read
    Unreadable, // the file is there but cannot be read, is no plain file, is
                // too large to be the game's or lies behind a link the game
                // does not follow: leave it alone
};
struct Stored {
    ReadStatus status = ReadStatus::None;
    std::vector<Row> records; // at most kReaderRows
    plat::FileError why;      // for Unreadable
};

// Other games may end, or delete the table, at the same time. Held from
// the re-read of the table to its save, the table's own lock makes their
// changes follow one another, so that none is lost. Empty when another
// game keeps it longer than kLockWaitMs or it cannot be had. Held for no
// longer than the file takes: never across a message box.
using TableLock = std::unique_ptr<plat::FileLock>;
constexpr int kLockWaitMs = 3000;

// The table as stored, read while no game writes it: waits up to `waitMs`
// for a game that writes it.
Stored readStored(int waitMs = kLockWaitMs);
// The same through the lock held: the only way to read the table then.
Stored readStored(const TableLock& lock);

// Why a save did not take place, for the player's message.
struct WhyUnsaved {
    bool noFolder = false; // no preferences folder to save in
    plat::FileError error; // else: what the file system said
};
// Empty, and why in `*why` when given, when the lock cannot be had.
TableLock lockTable(WhyUnsaved* why = nullptr);

// Writes `bytes` as the table while `lock` is held. A failure leaves the
// old table or the new one, never a mix; returns false then, and why and
// which it left in `*why` when given (without the lock, `*why` is left as
// the lock set it).
bool save(const TableLock& lock, const std::string& bytes, WhyUnsaved* why = nullptr);

// Tells the user, in a message box, that the file could not be read, and
// why; `consequence` says what became of the table.
void reportReadFailure(const plat::FileError& why, const std::string& consequence);

// What a failed save is told to have left, in each case known.
struct Consequences {
    std::string kept;       // the file as it was
    std::string noFile;     // no file, and none made
    std::string newContent; // the new table, perhaps not yet on the disk
    std::string unknown;    // behind a link not followed or to nothing, or no folder at all
};
// What the write was to do: save a table, or delete the high scores.
enum class Change { Save, Delete };
// Tells the user, in a message box, that the file could not be written (for
// `change`), why, and what became of it.
void reportWriteFailure(const WhyUnsaved& why, const Consequences& told, Change change = Change::Save);

} // namespace highscores
