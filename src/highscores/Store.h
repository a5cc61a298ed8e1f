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
    None,       // no file, an empty one or no preferences folder: nothing to show
    Loaded,     // records read
    Unreadable, // the file is there but cannot be read, is no plain file or
                // is too large to be the game's: leave it alone
};
struct Stored {
    ReadStatus status = ReadStatus::None;
    std::vector<Row> records; // at most kReaderRows
};
Stored readStored();

// Other games may end, or delete the table, at the same time. Held from
// the re-read of the table to its replacement, the lock beside the file
// replaced (through a link, the file it names) makes their changes follow
// one another, so that none is lost. Empty when
// another game keeps it longer than kLockWaitMs or it cannot be made.
// Held for no longer than the file takes: never across a message box.
using TableLock = std::unique_ptr<plat::FileLock>;
constexpr int kLockWaitMs = 3000;

// Why a save did not take place, for the player's message.
enum class Unsaved {
    NotWritten,    // the file or its folder could not be written, or another
                   // game kept the lock
    LockInTheWay,  // the lock file's path names something that cannot serve
                   // as one: the player has to remove it
    NoFolder,      // there is no preferences folder to save in
    LinkToNothing, // the file is a link to a file that does not exist, and
                   // none is made through a link
};
// The lock's path is kept as it was refused: the table's link may name
// another file by the time the player is told.
struct WhyUnsaved {
    Unsaved reason = Unsaved::NotWritten;
    std::string lockFile; // for LockInTheWay: the lock refused
};
// Empty, and why in `*why` when given, when the lock cannot be had. No
// lock is made for a table that is there but cannot be read.
TableLock lockTable(WhyUnsaved* why = nullptr);

// Replaces the file with `bytes` while `lock` is held, creating the folder
// when missing. The old file stays intact on failure, and without the
// lock; returns false then.
bool save(const TableLock& lock, const std::string& bytes);

// Tells the user, in a message box, that the file could not be read or
// written (and why); `consequence` says what became of the table.
void reportReadFailure(const std::string& consequence);
void reportWriteFailure(const WhyUnsaved& why, const std::string& consequence);
// Whether a file keeps the previous table after a save refused for `why`:
// not without a folder, nor behind a link to nothing.
bool fileKept(const WhyUnsaved& why);

} // namespace highscores
