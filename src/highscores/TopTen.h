#pragma once
// The top-ten table as data: the two forms of the high-score file, their
// reader and the insertion of a new total. No window, no file access.
#include "platform/Text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace highscores {

constexpr int kRanks = 10;
// The reader keeps one row more than the table: a saved table ends with a
// record separator, so it splits into ten records and an empty eleventh.
constexpr int kReaderRows = 11;
// Room for any table the window's fields can hold: ten records of a full
// score field, a space, a full name field and a separator. A larger file
// was not written by the game and is not read at all, so that no table is
// ever cut short and saved so.
constexpr std::size_t kMaxFieldBytes = std::size_t(plat::kMaxFieldChars) * plat::kMaxUtf8Bytes;
constexpr std::size_t kMaxFileBytes = kRanks * (2 * kMaxFieldBytes + 2);

constexpr const char* kFileName = "TavriHighScores";
// What ends a record in the file the game writes.
constexpr const char* kRecordEnd = "\r";

struct Row {
    std::string score; // decimal text; "0" or "" for a rank without an entry
    std::string name;
    bool operator==(const Row&) const = default;
};
using Table = std::array<Row, kRanks>; // rank 1 first

// Ten records "score name", each ended by a carriage return. A carriage
// return or line feed inside a text becomes a space, so no text can end its
// record early or add one.
std::string entryForm(const Table& table);

// Ten records "0" joined by carriage returns, no final one (19 bytes).
std::string clearedForm();

// The records of a file's text, at most kReaderRows. Records end at a
// carriage return, a line feed or the pair CR LF; k record ends give k + 1
// records, so an empty text gives none and a final end gives an empty last
// record. The score is the text before the first space, a score of exactly
// "0" reads as empty; the name is the rest, trimmed.
std::vector<Row> parseRecords(std::string_view text);

// The record ends that, put after `text`, make the reader read nothing that
// follows them: it shows ten records.
std::string readersStop(const std::string& text);

// The rank (1..10) that a total takes, or 0 when it stays out: it enters
// only above a tenth score strictly lower, and directly above the first
// score from the top that is strictly lower, so ties stay above it. Scores
// count by their numeric value; an empty score counts 0.
int insertionRank(const Table& old, std::uint16_t total);

// `old` with `entry` at `rank` (1..10): the ranks from there down move one
// lower and the old tenth drops out.
Table withEntry(const Table& old, int rank, const Row& entry);

} // namespace highscores
