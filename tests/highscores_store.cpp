// The high-score file's place and its replacement through the file seam.
#include "highscores/Store.h"
#include "platform/Services.h"
#include "platform/TestServices.h"

#include <gtest/gtest.h>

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
    ASSERT_TRUE(highscores::save("first"));
    ASSERT_TRUE(highscores::save("2nd"));
    EXPECT_EQ(h.files->files[highscores::filePath()], "2nd");
    EXPECT_TRUE(h.files->exists(plat::preferencesFolder()));
}

TEST(HighscoreStore, AFailedSaveKeepsTheOldFile)
{
    plat::test::Harness h;
    ASSERT_TRUE(highscores::save("old"));
    h.files->failWrites = true;
    EXPECT_FALSE(highscores::save("new"));
    h.files->failWrites = false;
    h.files->failMakeFolder = true;
    EXPECT_FALSE(highscores::save("new"));
    EXPECT_EQ(h.files->files[highscores::filePath()], "old");
}

TEST(HighscoreStore, ReadsNoMoreThanTheCap)
{
    plat::test::Harness h;
    h.files->files[highscores::filePath()] = "250 Ann\r" + std::string(highscores::kMaxFileBytes * 4, 'x');
    const highscores::Stored s = highscores::readStored();
    EXPECT_EQ(s.status, highscores::ReadStatus::Loaded);
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_LE(s.records[1].score.size(), highscores::kMaxFileBytes);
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

} // namespace
