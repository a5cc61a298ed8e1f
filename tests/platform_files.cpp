#include "platform/Services.h"
#include "platform/TestServices.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plat;

namespace {
struct RealFilesTest : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<FileSystem> files = realServices().files;
    std::string path(const std::string& name) { return joinPath(dir.path().toStdString(), name); }
};
} // namespace

TEST_F(RealFilesTest, WrittenBytesReadBackExactly)
{
    ASSERT_TRUE(dir.isValid());
    std::string bytes = "120 Ann\r99 Bob\r\n0\r";
    bytes += std::string("\0\x01\xff\xfe", 4);
    bytes += "Jürgen\r";
    const std::string p = path("TavriHighScores");
    EXPECT_FALSE(files->exists(p));
    ASSERT_TRUE(files->writeAll(p, bytes));
    EXPECT_TRUE(files->exists(p));
    EXPECT_EQ(files->readAll(p, 1 << 20), bytes);

    // A rewrite replaces the whole file, also with something shorter.
    ASSERT_TRUE(files->writeAll(p, "0\r0"));
    EXPECT_EQ(files->readAll(p, 1 << 20), "0\r0");
    ASSERT_TRUE(files->writeAll(p, ""));
    EXPECT_EQ(files->readAll(p, 1 << 20), "");
}

TEST_F(RealFilesTest, ReadStopsAtTheLimitAndMissingFilesReadAsNothing)
{
    const std::string p = path("big");
    ASSERT_TRUE(files->writeAll(p, std::string(5000, 'x')));
    EXPECT_EQ(files->readAll(p, 100)->size(), 100u);
    EXPECT_FALSE(files->readAll(path("absent"), 100).has_value());
    EXPECT_FALSE(files->readAll(dir.path().toStdString(), 100).has_value()); // a folder
}

TEST_F(RealFilesTest, FailedWriteLeavesNothingBehind)
{
    EXPECT_FALSE(files->writeAll(path("no/such/folder/file"), "data"));
    EXPECT_FALSE(files->exists(path("no")));
    // A folder where the file should be: the write fails, the folder stays.
    ASSERT_TRUE(files->makeFolder(path("taken")));
    EXPECT_FALSE(files->writeAll(path("taken"), "data"));
    EXPECT_TRUE(files->exists(path("taken")));
}

TEST_F(RealFilesTest, PreferencesFolderIsMadeWhenMissing)
{
    Services s = realServices();
    s.preferencesFolder = path("home/.config") + "/";
    Services previous = installServices(s);
    const std::string folder = preferencesFolder();
    installServices(previous);
    EXPECT_EQ(folder, path("home/.config"));
    EXPECT_TRUE(files->exists(folder));
}

TEST(PlatformPaths, JoinUsesExactlyOneSeparator)
{
    EXPECT_EQ(joinPath("/home/a/.config", "TavriHighScores"), "/home/a/.config/TavriHighScores");
    EXPECT_EQ(joinPath("/home/a/.config/", "TavriHighScores"), "/home/a/.config/TavriHighScores");
    EXPECT_EQ(joinPath("/home/a/.config//", "/x"), "/home/a/.config/x");
    EXPECT_EQ(joinPath("/", "x"), "/x");
}

TEST(PlatformHarness, InstallsTestServicesAndRestoresTheRealOnes)
{
    auto realFiles = services().files;
    {
        test::Harness h;
        EXPECT_EQ(services().files, h.files);
        EXPECT_EQ(services().clock, h.clock);
        EXPECT_EQ(preferencesFolder(), test::Harness::kPreferencesFolder);
        EXPECT_TRUE(h.files->exists(test::Harness::kPreferencesFolder));
    }
    EXPECT_EQ(services().files, realFiles);
}

TEST(PlatformRandom, StaysInRangeAndReachesBothEnds)
{
    auto random = realServices().random;
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = random->inRange(1, 6);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(random->inRange(4, 4), 4);
}
