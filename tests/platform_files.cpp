#include "child_process.h"
#include "platform/Services.h"
#include "platform/TestServices.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace plat;

namespace {
// What a folder holds, by name, of every kind.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct RealFilesTest : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<FileSystem> files = realServices().files;
    std::string path(const std::string& name) { return joinPath(dir.path().toStdString(), name); }
    // What the folder holds, by name.
    QStringList listing() const { return entriesOf(dir.path()); }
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

TEST_F(RealFilesTest, AFileOverTheLimitAndMissingFilesReadAsNothing)
{
    const std::string p = path("big");
    ASSERT_TRUE(files->writeAll(p, std::string(5000, 'x')));
    EXPECT_FALSE(files->readAll(p, 4999).has_value());
    EXPECT_EQ(files->readAll(p, 5000), std::string(5000, 'x'));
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

// A file-size limit makes a write stop part-way, as a full disk does:
// the replace is cancelled, the old file stays, no temporary is left.
TEST_F(RealFilesTest, AWriteCutShortKeepsTheOldFile)
{
    const std::string p = path("TavriHighScores");
    ASSERT_TRUE(files->writeAll(p, "old"));
    const rlim_t limit = 1024;
    const bool refused = childtest::inChild([&] {
        const rlimit lowered{limit, limit};
        ::signal(SIGXFSZ, SIG_IGN);
        return ::setrlimit(RLIMIT_FSIZE, &lowered) == 0 && files->writeAll(p, std::string(limit, 'a')) &&
               !files->writeAll(p, std::string(limit + 1, 'b')) &&
               !files->writeAll(p, std::string(64 * limit, 'c'));
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(files->readAll(p, 1 << 20), std::string(limit, 'a'));
    EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
}

TEST_F(RealFilesTest, ALeftoverTemporaryIsGoneAfterTheNextSave)
{
    const std::string p = path("TavriHighScores");
    ASSERT_TRUE(files->writeAll(replacementPath(p), "from a save that was killed"));
    ASSERT_TRUE(files->writeAll(p, "new"));
    EXPECT_EQ(files->readAll(p, 100), "new");
    EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
}

TEST_F(RealFilesTest, ALinkToAFileReadsAndReplacesTheFile)
{
    ASSERT_TRUE(files->makeFolder(path("dotfiles")));
    const std::string target = path("dotfiles/TavriHighScores");
    ASSERT_TRUE(files->writeAll(target, "old"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = path("TavriHighScores");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(files->readAll(link, 100), "old");
    ASSERT_TRUE(files->writeAll(link, "new"));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(files->readAll(target, 100), "new");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesOf(QString::fromStdString(path("dotfiles"))), QStringList{"TavriHighScores"});
}

// Opening a FIFO for reading blocks until a writer comes, and a replace
// through a link to a device would put a file in the device's place.
// Neither is read nor replaced, and nothing blocks.
struct NotAFile {
    const char* what;
    std::function<bool(const std::string& folder, const std::string& path)> make;
};

TEST_F(RealFilesTest, NoOtherKindOfFileIsReadOrReplaced)
{
    const NotAFile cases[] = {
        {"FIFO", [](const std::string&, const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
        {"link to a FIFO",
         [](const std::string& folder, const std::string& p) {
             const std::string fifo = joinPath(folder, "fifo");
             return ::mkfifo(fifo.c_str(), 0600) == 0 && ::symlink(fifo.c_str(), p.c_str()) == 0;
         }},
        {"link to a device",
         [](const std::string& folder, const std::string& p) {
             // A device of our own where we may make one, so that a fault
             // cannot replace the system's.
             const std::string own = joinPath(folder, "null");
             const bool made = ::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
             return ::symlink(made ? own.c_str() : "/dev/null", p.c_str()) == 0;
         }},
        {"link to nothing",
         [](const std::string& folder, const std::string& p) {
             return ::symlink(joinPath(folder, "absent").c_str(), p.c_str()) == 0;
         }},
    };
    for (const NotAFile& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const std::string f = folder.path().toStdString();
        const std::string p = joinPath(f, "TavriHighScores");
        ASSERT_TRUE(c.make(f, p));
        struct stat before;
        ASSERT_EQ(::lstat(p.c_str(), &before), 0);
        const QStringList held = entriesOf(folder.path());

        EXPECT_TRUE(
            childtest::inChild([&] { return !files->readAll(p, 1 << 20) && !files->writeAll(p, "0\r0"); }));

        struct stat after;
        ASSERT_EQ(::lstat(p.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(entriesOf(folder.path()), held);
    }
    struct stat null;
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    EXPECT_TRUE(S_ISCHR(null.st_mode));
}

// The XDG rule: a relative XDG_CONFIG_HOME is ignored.
TEST(PlatformPaths, TheConfigurationFolderIsAnAbsoluteXdgConfigHomeElseDotConfig)
{
    struct Case {
        const char* xdg;
        const char* folder;
    };
    const Case cases[] = {
        {"/srv/cfg", "/srv/cfg"},   {nullptr, "/home/a/.config"}, {"", "/home/a/.config"},
        {"cfg", "/home/a/.config"}, {"./cfg", "/home/a/.config"}, {"~/cfg", "/home/a/.config"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(configFolder(c.xdg, "/home/a"), c.folder) << (c.xdg ? c.xdg : "unset");

    const char* was = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = was ? was : "";
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const std::string relative = realServices().preferencesFolder;
    ::setenv("XDG_CONFIG_HOME", "/srv/cfg", 1);
    const std::string absolute = realServices().preferencesFolder;
    if (was)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(relative, QDir::homePath().toStdString() + "/.config");
    EXPECT_EQ(absolute, "/srv/cfg");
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
