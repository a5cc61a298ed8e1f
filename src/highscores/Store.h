#pragma once
// The high-score file in the preferences folder, read and replaced whole
// through the file-system seam.
#include "highscores/TopTen.h"

#include <string>
#include <vector>

namespace highscores {

// Where the file lives: the preferences folder joined with kFileName.
std::string filePath();

enum class ReadStatus {
    None,       // no file, or an empty one: nothing to show
    Loaded,     // records read
    Unreadable, // the file is there but cannot be read, is no plain file or
                // is too large to be the game's: leave it alone
};
struct Stored {
    ReadStatus status = ReadStatus::None;
    std::vector<Row> records; // at most kReaderRows
};
Stored readStored();

// Replaces the file with `bytes`, creating the folder when missing. The
// old file stays intact on failure; returns false then.
bool save(const std::string& bytes);

// Tells the user, in a message box, that the file could not be read or
// written; `consequence` says what became of the table.
void reportReadFailure(const std::string& consequence);
void reportWriteFailure(const std::string& consequence);

} // namespace highscores
