// The high-score file's place and its replacement through the file seam.
#include "child_process.h"
#include "highscores/Store.h"
#include "highscores_fixture.h"
#include "platform/Services.h"
#include "platform/TestServices.h"
#include "platform/Text.h"
#include "readme_blocks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <sys/stat.h>

namespace {

TEST(HighscoreStore, LivesInsideThePreferencesFolder)
{
    plat::test::Harness h;
    EXPECT_EQ(highscores::filePath(), plat::preferencesFolder() + "/TavriHighScores");
}

TEST(HighscoreStore, SaveCreatesAMissingFolderAndReplacesTheFileWhole)
{
    plat::test::Harness h;
    h.files->files.clear();
    ASSERT_TRUE(highscores::save(highscores::lockTable(), "first"));
    ASSERT_TRUE(highscores::save(highscores::lockTable(), "2nd"));
    EXPECT_EQ(h.files->files[highscores::filePath()], "2nd");
    EXPECT_TRUE(h.files->exists(plat::preferencesFolder()));
}

// A failed save keeps the old file and says why, in the system's words
// where the system refused.
TEST(HighscoreStore, AFailedSaveKeepsTheOldFileAndItsCause)
{
    plat::test::Harness h;
    ASSERT_TRUE(highscores::save(highscores::lockTable(), "old"));
    h.files->failWrites = true;
    highscores::WhyUnsaved why;
    EXPECT_FALSE(highscores::save(highscores::lockTable(&why), "new", &why));
    EXPECT_EQ(why.error.kind, plat::FileError::Kind::System);
    EXPECT_EQ(why.error.systemText(), "No space left on device");
    h.files->failWrites = false;
    h.files->failMakeFolder = true;
    why = {};
    EXPECT_FALSE(highscores::save(highscores::lockTable(&why), "new", &why));
    EXPECT_TRUE(why.error);
    EXPECT_FALSE(why.noFolder);
    EXPECT_EQ(h.files->files[highscores::filePath()], "old");
}

// What a read that fails means for the table: nothing there, or a table
// to leave alone, with the reason kept for the player.
TEST(HighscoreStore, AFailedReadIsNoTableOnlyWhereNothingIsThere)
{
    using Kind = plat::FileError::Kind;
    struct Case {
        const char* what;
        plat::FileError refused;
        highscores::ReadStatus status;
    };
    const Case cases[] = {
        {"a link to nothing", plat::FileError::of(Kind::LinkToNothing), highscores::ReadStatus::None},
        {"absent", plat::FileError::system(ENOENT), highscores::ReadStatus::None},
        {"an I/O error", plat::FileError::system(EIO), highscores::ReadStatus::Unreadable},
        {"not a plain file", plat::FileError::of(Kind::NotAFile), highscores::ReadStatus::Unreadable},
        {"a folder others may change",
         plat::FileError::othersMayChange("/srv/games", "group games"),
         highscores::ReadStatus::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plat::test::Harness h;
        h.files->files[highscores::filePath()] = "250 Ann\r";
        h.files->refused = c.refused;
        const highscores::Stored read = highscores::readStored();
        EXPECT_EQ(read.status, c.status);
        EXPECT_TRUE(read.records.empty());
        if (c.status == highscores::ReadStatus::Unreadable) {
            EXPECT_EQ(read.why.kind, c.refused.kind);
            EXPECT_EQ(read.why.code, c.refused.code);
            EXPECT_EQ(read.why.changeable, c.refused.changeable);
            EXPECT_EQ(read.why.changedBy, c.refused.changedBy);
        }
    }
}

// The largest table the window's fields can hold, four-byte characters
// throughout, reads back whole; one byte more and the file is not read.
TEST(HighscoreStore, TheLargestTableReadsBackWholeAndNothingLargerIsRead)
{
    plat::test::Harness h;
    highscores::Table table;
    for (int rank = 1; rank <= highscores::kRanks; ++rank) {
        // U+1F3B1 to U+1F3BA: every rank its own.
        const std::string wide = std::string("\xf0\x9f\x8e") + char(0xb0 + rank);
        table[rank - 1] = {hstest::repeat(wide, plat::kMaxFieldChars),
                           hstest::repeat(wide, plat::kMaxFieldChars)};
    }
    const std::string bytes = highscores::entryForm(table);
    EXPECT_EQ(bytes.size(), highscores::kMaxFileBytes);
    ASSERT_TRUE(highscores::save(highscores::lockTable(), bytes));
    const highscores::Stored s = highscores::readStored();
    EXPECT_EQ(s.status, highscores::ReadStatus::Loaded);
    ASSERT_EQ(s.records.size(), std::size_t(highscores::kReaderRows));
    EXPECT_TRUE(std::equal(table.begin(), table.end(), s.records.begin()));

    h.files->files[highscores::filePath()] = bytes + " ";
    EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::Unreadable);
    EXPECT_EQ(h.files->files[highscores::filePath()], bytes + " ");
}

// A save needs the table's lock, which one game holds at a time.
TEST(HighscoreStore, SavesOnlyUnderTheTablesLock)
{
    plat::test::Harness h;
    EXPECT_FALSE(highscores::save(nullptr, "new"));
    highscores::TableLock held = highscores::lockTable();
    ASSERT_TRUE(held);
    EXPECT_FALSE(highscores::lockTable());
    EXPECT_TRUE(highscores::save(held, "new"));
    held.reset();
    h.files->lockedElsewhere = true;
    EXPECT_FALSE(highscores::save(highscores::lockTable(), "newer"));
    EXPECT_EQ(h.files->files[highscores::filePath()], "new");
}

// Without a preferences folder there is no table to show and none is
// saved: nothing is written relative to the working folder.
TEST(HighscoreStore, WithoutAPreferencesFolderNothingIsReadOrSaved)
{
    plat::test::Harness h;
    plat::services().preferencesFolder = "";
    EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::None);
    EXPECT_FALSE(highscores::lockTable());
    EXPECT_FALSE(highscores::save(highscores::lockTable(), "new"));
    EXPECT_TRUE(h.files->files.empty());
    EXPECT_EQ(h.files->writes, 0);
}

// A refusal names the place that is the cause and who may change it, then
// says in the README's words what would make it work, for a read and for
// a save that would have made the table.
TEST(HighscoreStore, ARefusalNamesTheCauseAndSaysWhatWouldMakeItWorkAsTheReadmeDoes)
{
    using Cause = plat::FileError::Cause;
    struct Case {
        Cause cause;
        const char* changeable;
        const char* changedBy;
        std::string named; // the cause as told, before ", who could not"
        const char* fix;   // how the README's words for what would make it work begin
    };
    const Case cases[] = {
        {Cause::Writers, "/srv/games", "group games", "/srv/games may be changed by the group games",
         "Make it sticky"},
        {Cause::Writers, "/tmp/x", "everyone", "/tmp/x may be changed by everyone", "Make it sticky"},
        {Cause::Owner, "/srv/share", "user tavri", "/srv/share is the user tavri's",
         "Make it a folder of root's"},
        {Cause::Link, "/home/cat/.config/TavriHighScores", "user dan",
         "the link /home/cat/.config/TavriHighScores is the user dan's", "Put a link of your own"},
        {Cause::SecondName, "/srv/sticky", "everyone",
         "it is a second name of a file, which everyone may have put in /srv/sticky but", "Use a table that"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        const std::string fix = readme::quoted(c.fix);
        ASSERT_FALSE(fix.empty()) << "the README says nothing beginning " << c.fix;
        plat::test::Harness h;
        const plat::FileError read = plat::FileError::othersMayChange(
            c.changeable, c.changedBy, plat::FileError::Left::AsItWas, c.cause);
        highscores::reportReadFailure(read, "Left.");
        highscores::WhyUnsaved unsaved;
        unsaved.error = plat::FileError::othersMayChange(c.changeable, c.changedBy,
                                                         plat::FileError::Left::NoFile, c.cause);
        highscores::reportWriteFailure(unsaved, {"Kept.", "None made.", "New.", "Unknown."});
        ASSERT_EQ(h.messages->shown.size(), 2u);
        const std::string path = highscores::filePath();
        EXPECT_EQ(h.messages->shown[0].text, "The high scores could not be read from " + path + ": " +
                                                 c.named + (c.cause == Cause::SecondName ? "" : ", who") +
                                                 " could not read that file. " + fix + ". Left.");
        EXPECT_EQ(h.messages->shown[1].text, "The high scores could not be saved to " + path + ": " +
                                                 c.named + (c.cause == Cause::SecondName ? "" : ", who") +
                                                 " could not make that file. " + fix + ". None made.");
    }
}

TEST(HighscoreStore, TellsMissingFromUnreadable)
{
    plat::test::Harness h;
    EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::None);
    h.files->files[highscores::filePath()] = "";
    EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::None);
    h.files->files[highscores::filePath()] = "1 a";
    h.files->unreadable.push_back(highscores::filePath());
    EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::Unreadable);
}

// Through the real files: a FIFO in the file's place is told at once, not
// waited on, and no save replaces it.
TEST(HighscoreStore, AFifoInTheFilesPlaceIsToldAndKept)
{
    QTemporaryDir folder;
    plat::Services real = plat::realServices();
    const auto messages = std::make_shared<plat::test::RecordingMessages>();
    real.messages = messages;
    real.preferencesFolder = folder.path().toStdString();
    plat::Services previous = plat::installServices(real);
    const std::string path = highscores::filePath();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const bool told = childtest::inChild([&] {
        GetTheHighScores();
        return messages->shown.size() == 1 &&
               messages->shown[0].text.find("could not be read") != std::string::npos &&
               !highscores::save(highscores::lockTable(), highscores::clearedForm());
    });
    plat::installServices(std::move(previous));
    EXPECT_TRUE(told);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
