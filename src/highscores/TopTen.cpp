/*
 * Turns the top-ten table into the file's text and back, and places a new total in it. A save
 * writes entryForm's text followed by readersStop's padding, and a clear writes clearedForm;
 * parseRecords reads either form back into rows. To add a total, a caller asks insertionRank for
 * the rank and, when it is not 0, passes that rank to withEntry.
 */
#include "highscores/TopTen.h"

#include "platform/Text.h"

namespace highscores {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

std::string oneLine(std::string text)
{
    // Replacing rather than removing keeps the text's length, and no CR or LF can survive to split
    // a record.
    for (char& c : text)
        if (c == kCR || c == kLF)
            c = ' ';
    return text;
}

Row parseRecord(std::string_view record)
{
    // With no space, find gives npos and the whole record becomes the score with an empty name:
    // "0" reads as score "" and name "".
    const std::size_t space = record.find(' ');
    const std::string_view score = record.substr(0, space);
    Row row;
    row.score = score == "0" ? std::string() : std::string(score);
    // The rest starts at the space itself, or is empty when there was none; trim drops that
    // leading space.
    row.name = plat::trim(std::string(record.substr(score.size())));
    return row;
}

} // namespace

std::string entryForm(const Table& table)
{
    std::string text;
    for (const Row& row : table) {
        text += oneLine(row.score);
        text += ' ';
        text += oneLine(row.name);
        text += kCR;
    }
    return text;
}

std::string clearedForm()
{
    std::string text = "0";
    for (int i = 1; i < kRanks; ++i) {
        text += kCR;
        text += '0';
    }
    return text;
}

std::vector<Row> parseRecords(std::string_view text)
{
    std::vector<Row> rows;
    if (text.empty())
        return rows;
    std::size_t start = 0;
    while (rows.size() < std::size_t(kReaderRows)) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            rows.push_back(parseRecord(text.substr(start)));
            break;
        }
        rows.push_back(parseRecord(text.substr(start, end - start)));
        start = end + 1;
        // A CR directly followed by LF is one record end, so "a\r\nb" gives two records, not
        // three.
        if (text[end] == kCR && start < text.size() && text[start] == kLF)
            ++start;
    }
    return rows;
}

std::string readersStop(const std::string& text)
{
    int ends = 0;
    // Counts ends the way parseRecords does, a CR LF pair once. For "a\r\nb" that is 1, so 9 CRs
    // follow: 10 ends, whose eleventh record is empty.
    for (std::size_t i = 0; i < text.size() && ends < kRanks; ++i)
        if (text[i] == kLF || (text[i] == kCR && !(i + 1 < text.size() && text[i + 1] == kLF)))
            ++ends;
    return std::string(std::size_t(kRanks - ends), kCR);
}

int insertionRank(const Table& old, std::uint16_t total)
{
    const double t = total;
    // A total equal to the tenth score stays out: with a tenth of "40", a total of 40 gives 0.
    if (!(plat::val(old[kRanks - 1].score) < t))
        return 0;
    for (int rank = 1; rank < kRanks; ++rank)
        if (plat::val(old[rank - 1].score) < t)
            return rank;
    // None of ranks 1..9 is lower, but the tenth is, as checked above.
    return kRanks;
}

Table withEntry(const Table& old, int rank, const Row& entry)
{
    Table result;
    for (int r = 1; r <= kRanks; ++r) {
        if (r < rank)
            result[r - 1] = old[r - 1];
        else if (r == rank)
            result[r - 1] = entry;
        else
            result[r - 1] = old[r - 2];
    }
    return result;
}

} // namespace highscores
