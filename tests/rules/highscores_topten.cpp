// The top-ten table as data: insertion, the two file forms and the reader.
#include "highscores/TopTen.h"
#include "topten_tables.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using highscores::Row;
using highscores::Table;

namespace {

using toptentest::repeat;
using toptentest::tableOf;

// ---------------------------------------------------------------- insertion

struct InsertionCase {
    const char* what;
    // Score texts from rank 1 down; tableOf fills the ranks not given with "0" and names the rows
    // p1 to p10.
    std::vector<std::string> scores;
    int total;
    int rank; // 0: stays out
};

class Insertion : public testing::TestWithParam<InsertionCase> {};

// insertionRank gives the 1-based rank of the first row whose score, read as a number, is strictly
// lower than the total, or 0 if there is none. For example, 240 into 250, 240, 240, 200 passes
// both 240s and stops at 200, giving rank 4.
TEST_P(Insertion, TakesTheRankBelowEveryScoreNotStrictlyLower)
{
    const InsertionCase& c = GetParam();
    // The total is passed as a 16-bit value, so 65535 is the largest total a case can use.
    EXPECT_EQ(highscores::insertionRank(tableOf(c.scores), std::uint16_t(c.total)), c.rank) << c.what;
}

// Ten different scores, so each rank from 1 to 10 can be reached by a total that lies between two
// of them or equals one.
const std::vector<std::string> kTen = {"300", "290", "280", "270", "250", "240", "230", "220", "210", "200"};

// tableOf reads an empty table as ten "0" rows. Any positive total beats the first of them, but 0
// beats none, so a zero total stays out. The unsorted case shows the scan follows table order, not
// sorted place: 60 stops at 50 (rank 2), although 80 comes after.
INSTANTIATE_TEST_SUITE_P(
    Cases, Insertion,
    testing::Values(InsertionCase{"empty table, positive total", {}, 1, 1},
                    InsertionCase{"empty table, zero total", {}, 0, 0},
                    InsertionCase{"equal to the tenth stays out", kTen, 200, 0},
                    InsertionCase{"one above the tenth replaces it", kTen, 201, 10},
                    InsertionCase{"above the first", kTen, 301, 1},
                    InsertionCase{"equal to the first goes below it", kTen, 300, 2},
                    InsertionCase{"between ranks 4 and 5", kTen, 260, 5},
                    InsertionCase{"equal to rank 5 goes below it", kTen, 250, 6},
                    InsertionCase{"equal to rank 9, above rank 10", kTen, 210, 10},
                    InsertionCase{"below the tenth", kTen, 150, 0},
                    InsertionCase{"worked example: ties above", {"250", "240", "240", "200"}, 240, 4},
                    InsertionCase{"ties at the top", {"300", "300", "250", "200"}, 300, 3},
                    InsertionCase{
                        "eight entries, below all", {"90", "80", "70", "60", "50", "40", "30", "20"}, 5, 9},
                    InsertionCase{"numbers, not texts", {"120", "100", "100", "95"}, 100, 4},
                    InsertionCase{"unsorted table: first strictly lower", {"100", "50", "80"}, 60, 2},
                    InsertionCase{"old score beyond 16 bits keeps its rank", {"70000"}, 65535, 2},
                    InsertionCase{"leading zeros count by value", {"007"}, 7, 2},
                    InsertionCase{"zero total never enters a zero table", {"0", "0"}, 0, 0}));

TEST(InsertionTable, RanksFromTheEntryDownMoveOneLowerAndTheTenthDropsOut)
{
    const Table old = tableOf(kTen);
    const Row entry{"260", "New"};
    // For each rank, the rows above it stay, the entry takes it, and the rows from it down move
    // one lower. With rank 3, ranks 1 and 2 are unchanged, rank 4 holds the old rank 3, and the
    // old rank 10 is gone.
    for (int rank = 1; rank <= highscores::kRanks; ++rank) {
        const Table t = highscores::withEntry(old, rank, entry);
        for (int r = 1; r <= highscores::kRanks; ++r) {
            // old[r - 2] is only read when r is above rank, so r is at least 2 there and the index
            // stays in range.
            const Row& expected = r < rank ? old[r - 1] : r == rank ? entry : old[r - 2];
            EXPECT_EQ(t[r - 1], expected) << "entry at " << rank << ", rank " << r;
        }
    }
}

// ---------------------------------------------------------------- file forms

TEST(FileForms, EntryFormIsTenRecordsEachEndedByACarriageReturn)
{
    Table t;
    t.fill(Row{"0", ""});
    t[0] = Row{"250", "Ann"};
    // A record is the score text, one blank, the name and a carriage return. "250 Ann" plus its
    // end is 8 bytes and each of the nine zero records is 3, so 35 in all.
    const std::string bytes = highscores::entryForm(t);
    EXPECT_EQ(bytes, "250 Ann\r" + repeat("0 \r", 9));
    EXPECT_EQ(bytes.size(), 35u);

    t[0] = Row{"245", "Team A"};
    // The new first record is 11 bytes, three more than before, hence 38.
    EXPECT_EQ(highscores::entryForm(t).size(), 38u);
}

TEST(FileForms, EntryFormKeepsNamesAsTheyStand)
{
    Table t;
    t.fill(Row{"0", ""});
    t[0] = Row{"100", " Ann  Lee "};
    t[1] = Row{"007", "Zo\xC3\xAB"};
    // Writing keeps the score text "007" as it is, and keeps the blanks around and inside a name.
    EXPECT_EQ(highscores::entryForm(t), "100  Ann  Lee \r007 Zo\xC3\xAB\r" + repeat("0 \r", 8));
}

TEST(FileForms, LineBreaksInANameCannotForgeRecords)
{
    Table t;
    t.fill(Row{"0", ""});
    t[0] = Row{"100", "Ann\r999 Forged"};
    t[1] = Row{"90", "Bob\nX\r\nY"};
    const std::string bytes = highscores::entryForm(t);
    // Each carriage return or line feed in a name becomes one blank, so a CR LF pair leaves two
    // blanks and a name can never begin a record of its own.
    EXPECT_EQ(bytes, "100 Ann 999 Forged\r90 Bob X  Y\r" + repeat("0 \r", 8));
    // Ten records plus the empty row after the final carriage return make eleven.
    EXPECT_EQ(highscores::parseRecords(bytes).size(), 11u);
}

TEST(FileForms, ClearedFormIsTenZerosWithoutAFinalCarriageReturn)
{
    // Nine carriage returns separate ten zeros: 10 + 9 = 19 bytes.
    EXPECT_EQ(highscores::clearedForm(), "0\r0\r0\r0\r0\r0\r0\r0\r0\r0");
    EXPECT_EQ(highscores::clearedForm().size(), 19u);
}

// ---------------------------------------------------------------- reader

struct ReadCase {
    const char* what;
    std::string text;
    std::vector<Row> rows;
};

class Reader : public testing::TestWithParam<ReadCase> {};

TEST_P(Reader, SplitsRecordsIntoScoreAndTrimmedName)
{
    const ReadCase& c = GetParam();
    EXPECT_EQ(highscores::parseRecords(c.text), c.rows) << c.what;
}

const Row kEmpty{"", ""};

// A carriage return or a line feed ends a record, except a line feed that directly follows a
// carriage return. The text after the last end, even if empty, is one more row, which is why a
// trailing end adds kEmpty. The score is the text up to the first blank and the name is the rest,
// trimmed. Only a score of exactly "0" reads as empty; "00" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reader,
    testing::Values(
        ReadCase{"empty file", "", {}},
        ReadCase{"one record with its end", "250 Ann\r", {{"250", "Ann"}, kEmpty}},
        ReadCase{"one record without an end", "250 Ann", {{"250", "Ann"}}},
        ReadCase{"digits only", "250", {{"250", ""}}},
        ReadCase{"inner and outer blanks", "250   Ann Lee  ", {{"250", "Ann Lee"}}},
        ReadCase{"name repeating the score", "250 Ann250", {{"250", "Ann250"}}},
        ReadCase{"only exactly 0 is blanked", "00 X\r0 Y", {{"00", "X"}, {"", "Y"}}},
        ReadCase{"not a number", "abc def", {{"abc", "def"}}},
        ReadCase{"leading space: no score", " Ann", {{"", "Ann"}}},
        ReadCase{"line feeds end records", "250 Ann\n240 Bob\n", {{"250", "Ann"}, {"240", "Bob"}, kEmpty}},
        ReadCase{"CR LF ends one record", "250 Ann\r\n240 Bob\r\n", {{"250", "Ann"}, {"240", "Bob"}, kEmpty}},
        ReadCase{"CR LF then LF", "1 a\r\n\n2 b", {{"1", "a"}, kEmpty, {"2", "b"}}},
        ReadCase{"LF CR is two ends", "1 a\n\r2 b", {{"1", "a"}, kEmpty, {"2", "b"}}},
        ReadCase{"cleared form", "0\r0\r0\r0\r0\r0\r0\r0\r0\r0", std::vector<Row>(10, kEmpty)}));

TEST(ReaderLimits, KeepsElevenRecordsOfALongerFile)
{
    std::string text;
    // Three hundred records with falling scores: 999 p1, 998 p2, and so on.
    for (int i = 1; i <= 300; ++i)
        text += std::to_string(1000 - i) + " p" + std::to_string(i) + "\r";
    const auto rows = highscores::parseRecords(text);
    // Reading stops at eleven rows; the eleventh is 1000 - 11 = 989, p11.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], (Row{"999", "p1"}));
    EXPECT_EQ(rows[10], (Row{"989", "p11"}));
}

TEST(ReaderLimits, TwoHundredFiftySixRecordsStillFillTheTable)
{
    // 255 separators: a count held in eight bits would wrap to nothing.
    const auto rows = highscores::parseRecords(repeat("5 x\r", 255) + "5 x");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[9], (Row{"5", "x"}));
}

TEST(RoundTrip, ASavedTableReadsBackAsTheSameRows)
{
    Table t;
    t[0] = Row{"310", "Ann Lee"};
    // An empty name is written as the score and one blank, and reads back as an empty name.
    t[1] = Row{"300", ""};
    t[2] = Row{"300", "  padded  "};
    t[3] = Row{"250", "Zo\xC3\xAB 250"};
    for (int i = 4; i < highscores::kRanks; ++i)
        t[i] = Row{"0", ""};

    // Ten written records plus the empty row after the final carriage return.
    const auto rows = highscores::parseRecords(highscores::entryForm(t));
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], (Row{"310", "Ann Lee"}));
    EXPECT_EQ(rows[1], (Row{"300", ""}));
    EXPECT_EQ(rows[2], (Row{"300", "padded"})); // blanks at the ends do not come back
    EXPECT_EQ(rows[3], (Row{"250", "Zo\xC3\xAB 250"}));
    for (int i = 4; i < 11; ++i)
        EXPECT_EQ(rows[i], kEmpty) << i; // "0" reads as empty
}

// ---------------------------------------------------------------- fuzz

// Any bytes at all: at most eleven rows, no row that could split or merge
// records when saved, and saving what was read reads back the same.
TEST(ReaderFuzz, RandomBytesGiveAtMostElevenStableRows)
{
    std::mt19937 rng(20240611);
    const std::string alphabet = std::string("\r\n \t0123456789abcXYZ") + '\0' + "\xC3\xAB\xFF";
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // Every hundredth iteration, starting with the first, uses 200000 to 299999 bytes; the
        // others use at most 599.
        const bool large = iteration % 100 == 0;
        const std::size_t size = large ? 200000 + rng() % 100000 : rng() % 600;
        std::string text(size, ' ');
        // A quarter of the bytes are drawn from all 256 values; the rest come from line ends,
        // blanks, digits, a few letters, a zero byte and some high bytes.
        for (char& c : text)
            c = (rng() % 4 == 0) ? char(rng() % 256) : alphabet[rng() % alphabet.size()];

        const auto rows = highscores::parseRecords(text);
        ASSERT_LE(rows.size(), 11u);
        // Any non-empty text gives at least one row, even if it holds nothing but line ends.
        ASSERT_EQ(rows.empty(), text.empty());
        Table t;
        t.fill(Row{"0", ""});
        // An eleventh row has no rank in the table, so only the first ten are saved.
        for (std::size_t i = 0; i < rows.size() && i < t.size(); ++i) {
            // These three checks keep the saved form unambiguous: a score holding a blank or line
            // end, a name holding a line end, or a score of "0" would all read back differently.
            ASSERT_EQ(rows[i].score.find_first_of(" \r\n"), std::string::npos);
            ASSERT_EQ(rows[i].name.find_first_of("\r\n"), std::string::npos);
            ASSERT_NE(rows[i].score, "0");
            t[i] = rows[i];
        }
        const auto again = highscores::parseRecords(highscores::entryForm(t));
        // Ranks that were not read stay "0" and read back as empty, so kEmpty is expected for
        // them.
        ASSERT_EQ(again.size(), 11u);
        for (std::size_t i = 0; i < t.size(); ++i) {
            const Row expected = i < rows.size() ? rows[i] : kEmpty;
            ASSERT_EQ(again[i], expected) << "iteration " << iteration << ", row " << i;
        }
    }
}

} // namespace
