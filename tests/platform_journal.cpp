// A file written in place passes through states that a kill, a cut or a
// full disk may leave at any byte. Each such state is built here, byte by
// byte, from the journal's own bytes, and read as the game reads the file
// and as a reader that knows nothing of the journal (an older version of
// the game) reads it.
#include "highscores/TopTen.h"
#include "platform/FileDescriptor.h"
#include "platform/FileJournal.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using highscores::Row;
using plat::detail::Journaled;

highscores::Table tableOf(std::initializer_list<const char*> scores, std::size_t nameLength = 3)
{
    highscores::Table table;
    int rank = 0;
    for (const char* score : scores) {
        table[std::size_t(rank)] = {score, std::string(nameLength, char('a' + rank))};
        ++rank;
    }
    return table;
}

// The ten records a reader that stops at the tenth shows.
std::vector<Row> shown(const std::string& text)
{
    std::vector<Row> rows = highscores::parseRecords(text);
    rows.resize(std::min<std::size_t>(rows.size(), highscores::kRanks));
    return rows;
}

// Where a write of `size` bytes may be cut: every byte near either end, and
// bytes all through it, of every offset within a page in turn.
std::vector<std::size_t> cuts(std::size_t size)
{
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < size; ++k)
        if (k < 64 || k + 64 >= size || k % 61 == 0)
            at.push_back(k);
    return at;
}

struct Change {
    const char* what;
    std::string old, now;
};

std::vector<Change> changes()
{
    const std::string full = highscores::entryForm(
        tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220", "210"}));
    // Names of hundreds of characters: a table over a page long.
    const std::string long_ = highscores::entryForm(
        tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220", "210"}, 600));
    return {
        {"a cleared table, which has no final record end, gets its first entry", highscores::clearedForm(),
         highscores::entryForm(tableOf({"130"}))},
        {"a table is deleted", full, highscores::clearedForm()},
        {"a long table shrinks", long_, full},
        {"a table grows long", full, long_},
        {"an empty file gets a table", "", full},
    };
}

// Until its head is whole a journal cut off cannot be told from what it
// follows: what stops the readers keeps them from reading it. From then on
// the old bytes are told exactly.
TEST(FileJournal, AJournalCutOffAnywhereReadsAsTheOldContentToEveryReader)
{
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        const std::string stop = highscores::readersStop(change.old);
        const std::string journal = plat::detail::journalFor(change.old, change.now, stop);
        const std::size_t headEnd = journal.find(plat::detail::kJournalHead) + plat::detail::kJournalHeadSize;
        for (const std::size_t k : cuts(journal.size())) {
            const std::string bytes = change.old + journal.substr(0, k);
            const Journaled found = plat::detail::fromJournal(bytes);
            if (k >= headEnd) {
                ASSERT_EQ(found.content, change.old) << "cut after " << k << " bytes of the journal";
            }
            if (!change.old.empty()) {
                ASSERT_EQ(shown(found.content), shown(change.old))
                    << "cut after " << k << " bytes of the journal";
                ASSERT_EQ(shown(bytes), shown(change.old))
                    << "an older reader, cut after " << k << " bytes of the journal";
            }
        }
    }
}

TEST(FileJournal, AWholeJournalReadsAsTheNewContentWhileItIsCopiedOverTheOld)
{
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        const std::string withJournal =
            change.old +
            plat::detail::journalFor(change.old, change.now, highscores::readersStop(change.old));
        for (const std::size_t k : cuts(change.now.size() + 1)) {
            std::string bytes = withJournal;
            bytes.replace(0, k, change.now.substr(0, k));
            const Journaled found = plat::detail::fromJournal(bytes);
            ASSERT_EQ(found.state, Journaled::State::Written) << k;
            ASSERT_EQ(found.content, change.now) << "copied " << k << " bytes over the old";
        }
        // Once the file is cut to the new content's length, it is plain.
        EXPECT_EQ(plat::detail::fromJournal(change.now).state, Journaled::State::Plain);
    }
}

// A cut of the power may leave any page of the journal unwritten, not just
// its end: a journal whose bytes do not all match its checksum is no whole
// one.
TEST(FileJournal, AJournalWithAnyByteWrongIsNoWholeOne)
{
    const Change change = changes()[3]; // a long new table
    const std::string journal =
        plat::detail::journalFor(change.old, change.now, highscores::readersStop(change.old));
    const std::size_t headAt = journal.find(plat::detail::kJournalHead);
    ASSERT_NE(headAt, std::string::npos);
    for (const std::size_t at :
         {headAt + 20, headAt + 40, headAt + 2000, journal.size() - 60, journal.size() - 1}) {
        std::string bytes = change.old + journal;
        char& byte = bytes[change.old.size() + at];
        byte = byte == '0' ? '1' : '0';
        const Journaled found = plat::detail::fromJournal(bytes);
        EXPECT_NE(found.state, Journaled::State::Written) << "byte " << at << " changed";
        EXPECT_EQ(shown(found.content), shown(change.old)) << "byte " << at << " changed";
    }
}

// A journal the game never writes, whole by its checksum, but whose new
// content, once copied over the file's start, would reach into its own head:
// finishing it would write over the head and the content it copies, and a
// kill there would leave a mix. It is no whole journal; its head still
// tells where the old bytes end.
TEST(FileJournal, AJournalWhoseContentWouldReachItsOwnHeadIsNoWholeOne)
{
    using namespace plat::detail;
    const auto number = [](std::uint64_t n) {
        char text[kJournalDigits + 1];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(n));
        return std::string(text, kJournalDigits);
    };
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    const std::string now = highscores::entryForm(tableOf({"300", "290", "280", "270", "260"}, 40));
    // The head right after the old bytes, which are shorter than the new.
    for (const std::size_t start : {old.size(), now.size() - 1, now.size()}) {
        SCOPED_TRACE("head at " + std::to_string(start) + ", new content of " + std::to_string(now.size()));
        std::string bytes = old + std::string(start - old.size(), '\0');
        const std::string headAndContent = std::string(kJournalHead) + number(old.size()) + now;
        bytes += headAndContent;
        bytes.append(kJournalTail).append(number(start)).append(number(now.size()));
        bytes += number(journalChecksum(headAndContent));
        const Journaled found = fromJournal(bytes);
        if (start >= now.size()) {
            EXPECT_EQ(found.state, Journaled::State::Written) << "the journal built here is whole";
            EXPECT_EQ(found.content, now);
        } else {
            EXPECT_EQ(found.state, Journaled::State::Cut);
            EXPECT_EQ(found.content, old);
        }
    }
}

// On a real file: the write, and the finishing or undoing of a journal a
// killed save left.
TEST(FileJournal, AJournalLeftBehindIsFinishedOrUndoneByTheNextWriter)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("scores").toStdString();
    const auto fileOf = [&](const std::string& bytes) {
        plat::detail::Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        EXPECT_EQ(plat::detail::writeFully(fd.get(), bytes, 0), 0);
        return fd;
    };
    const auto bytesOf = [&](int fd) {
        std::string bytes(std::size_t(::lseek(fd, 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        return bytes;
    };
    for (const Change& change : changes()) {
        SCOPED_TRACE(change.what);
        const std::string stop = highscores::readersStop(change.old);
        const std::string journal = plat::detail::journalFor(change.old, change.now, stop);
        {
            const plat::detail::Descriptor fd = fileOf(change.old);
            EXPECT_FALSE(plat::detail::writeJournaled(fd.get(), change.old, change.now, stop));
            EXPECT_EQ(bytesOf(fd.get()), change.now);
        }
        {
            SCOPED_TRACE("killed halfway through the journal");
            const plat::detail::Descriptor fd = fileOf(change.old + journal.substr(0, journal.size() / 2));
            EXPECT_EQ(plat::detail::settle(fd.get(), plat::detail::fromJournal(bytesOf(fd.get()))), 0);
            EXPECT_EQ(bytesOf(fd.get()), change.old);
        }
        {
            SCOPED_TRACE("killed halfway through the copy over the old");
            std::string bytes = change.old + journal;
            bytes.replace(0, change.now.size() / 2, change.now.substr(0, change.now.size() / 2));
            const plat::detail::Descriptor fd = fileOf(bytes);
            EXPECT_EQ(plat::detail::settle(fd.get(), plat::detail::fromJournal(bytesOf(fd.get()))), 0);
            EXPECT_EQ(bytesOf(fd.get()), change.now);
        }
    }
}

} // namespace
