#include "access_acl.h"
#include "child_process.h"
#include "inotify_failure.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/TestServices.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace plat;

// Listings in failure messages, by name.
void PrintTo(const QStringList& names, std::ostream* os)
{
    *os << '{' << names.join(", ").toStdString() << '}';
}

namespace {
// What a folder holds, by name, of every kind.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A save's temporary: unnamed until it is whole where the file system
// makes such files, else named from the start. Both are tried.
struct Temporaries {
    const char* what;
    bool unnamed;
};
constexpr Temporaries kTemporaries[] = {{"unnamed temporary", true}, {"named temporary", false}};

// How long a child that saves may take before it is taken for hung: a
// guard only, as on a busy disk one sync may take seconds.
constexpr unsigned kSavingChildSeconds = 600;

// Whether `folder`'s file system makes unnamed files.
bool makesUnnamedFiles(const QString& folder)
{
    const int fd = ::open(folder.toStdString().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return fd >= 0 && ::close(fd) == 0;
}

// Whether `name` has the form of a save's temporary of `file`.
bool isTemporaryName(const QString& name, const QString& file)
{
    const QString start = "." + file + ".tavri-save-";
    return name.startsWith(start) && name.size() == start.size() + 6;
}

// Makes every hard link this process asks for fail with `error`, as a
// restricted /proc or a file system without hard links does. For a child
// only: it cannot be undone.
bool refuseLinks(int error)
{
#ifdef __NR_link
    constexpr std::uint32_t kLink = __NR_link;
#else
    constexpr std::uint32_t kLink = __NR_linkat;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kLink, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Whether the file that `opens`, an inotify descriptor watching for
// IN_OPEN, watches has been opened since it began to watch.
bool wasOpened(int opens)
{
    char events[4096];
    return ::read(opens, events, sizeof events) > 0;
}

struct RealFilesTest : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<FileSystem> files = posixFiles();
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
    for (const Temporaries& t : kTemporaries) {
        SCOPED_TRACE(t.what);
        const std::shared_ptr<FileSystem> saver = posixFiles(t.unnamed);
        const std::string p = path("TavriHighScores");
        ASSERT_TRUE(saver->writeAll(p, "old"));
        const rlim_t limit = 1024;
        const bool refused = childtest::inChild(
            [&] {
                const rlimit lowered{limit, limit};
                ::signal(SIGXFSZ, SIG_IGN);
                // The failure carries the system's reason.
                FileError why;
                return ::setrlimit(RLIMIT_FSIZE, &lowered) == 0 &&
                       saver->writeAll(p, std::string(limit, 'a')) &&
                       !saver->writeAll(p, std::string(limit + 1, 'b'), &why) && why.code == EFBIG &&
                       !saver->writeAll(p, std::string(64 * limit, 'c'));
            },
            kSavingChildSeconds);
        EXPECT_TRUE(refused);
        EXPECT_EQ(saver->readAll(p, 1 << 20), std::string(limit, 'a'));
        EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
    }
}

// A save removes beside the file only the temporaries of saves that died,
// by the game's own exact form; one whose save still runs is locked by it
// and kept. Every other name is left alone, whatever it looks like.
TEST_F(RealFilesTest, ASaveRemovesOnlyLeftoversOfSavesThatDied)
{
    struct Beside {
        const char* name;
        bool removed;
    };
    const Beside cases[] = {
        {".TavriHighScores.tavri-save-k3J9xQ", true},
        {".TavriHighScores.tavri-save-000000", true},
        {"TavriHighScores.tmp", false},        // the name the game once used
        {"TavriHighScores.k3J9xQ.tmp", false}, // and the form it used after
        {"TavriHighScores.backup.tmp", false},
        {"TavriHighScores.tavri-save-k3J9xQ", false}, // not hidden
        {".TavriHighScores.tavri-save-k3J9x", false},
        {".TavriHighScores.tavri-save-k3-9xQ", false},
        {".TavriHighScores.tavri-save-k3J9xQ~", false},
        {".TavriHighScores.tavri-save-k3J9xQ.tmp", false},
        {".Scores.tavri-save-k3J9xQ", false},
    };
    const std::string p = path("TavriHighScores");
    ASSERT_TRUE(files->writeAll(p, "old"));
    QStringList kept = {"TavriHighScores"};
    for (const Beside& c : cases) {
        ASSERT_TRUE(files->writeAll(path(c.name), "a user's, or a killed save's"));
        if (!c.removed)
            kept << c.name;
    }
    // A link of that form, and a temporary being written right now.
    ASSERT_EQ(::symlink(path(".Scores.tavri-save-k3J9xQ").c_str(),
                        path(".TavriHighScores.tavri-save-Link00").c_str()),
              0);
    const std::string live = path(".TavriHighScores.tavri-save-L1veW0");
    ASSERT_TRUE(files->writeAll(live, "being written"));
    int writer = ::open(live.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    // A FIFO of that form with someone waiting to write into it: opened
    // even for a moment, it would let the writer go on.
    const std::string fifo = path(".TavriHighScores.tavri-save-F1f0Ab");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t fifoWriter = childtest::startChild([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::close(fd) == 0;
    });
    ASSERT_GT(fifoWriter, 0);
    childtest::waitUntilAsleep(fifoWriter);
    kept << ".TavriHighScores.tavri-save-Link00"
         << ".TavriHighScores.tavri-save-L1veW0"
         << ".TavriHighScores.tavri-save-F1f0Ab";
    kept.sort(Qt::CaseInsensitive);

    ASSERT_TRUE(files->writeAll(p, "new"));
    EXPECT_EQ(listing(), kept);
    EXPECT_EQ(files->readAll(path(".Scores.tavri-save-k3J9xQ"), 100), "a user's, or a killed save's");
    EXPECT_EQ(files->readAll(path("TavriHighScores.k3J9xQ.tmp"), 100), "a user's, or a killed save's");
    EXPECT_FALSE(childtest::ifEnded(fifoWriter).has_value()) << "the FIFO was opened";
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_TRUE(childtest::succeeded(fifoWriter));
    ::close(reader);

    // Once its writer is gone, it is a leftover too.
    ::close(writer);
    ASSERT_TRUE(files->writeAll(p, "newer"));
    kept.removeOne(".TavriHighScores.tavri-save-L1veW0");
    EXPECT_EQ(listing(), kept);
    EXPECT_EQ(files->readAll(p, 100), "newer");
}

// Killed in the middle of writing, a save leaves the old file whole. An
// unnamed temporary goes with the save; a named one stays behind, and the
// next save removes it.
TEST_F(RealFilesTest, ASaveKilledMidWriteLeavesNoStrayFileForGood)
{
    for (const Temporaries& t : kTemporaries) {
        SCOPED_TRACE(t.what);
        const std::shared_ptr<FileSystem> saver = posixFiles(t.unnamed);
        const std::string p = path("TavriHighScores");
        ASSERT_TRUE(saver->writeAll(p, "old"));
        const pid_t killed = childtest::startChild([&] {
            // The write crosses a file-size limit, and the signal that brings
            // kills the save there.
            struct sigaction kill = {};
            kill.sa_handler = +[](int) { ::raise(SIGKILL); };
            const rlimit lowered{1024, 1024};
            return ::sigaction(SIGXFSZ, &kill, nullptr) == 0 && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0 &&
                   saver->writeAll(p, std::string(4096, 'x'));
        });
        const int status = childtest::waitFor(killed);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(saver->readAll(p, 100), "old");
        QStringList left = listing();
        left.removeOne("TavriHighScores");
        if (t.unnamed && makesUnnamedFiles(dir.path())) {
            EXPECT_EQ(left, QStringList{});
        } else {
            ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
            EXPECT_TRUE(isTemporaryName(left[0], "TavriHighScores")) << left[0].toStdString();
        }

        ASSERT_TRUE(saver->writeAll(p, "new"));
        EXPECT_EQ(saver->readAll(p, 100), "new");
        EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
    }
}

// Where the unnamed temporary cannot be linked in (a restricted /proc, a
// file system with no hard links, a full link count), the save goes
// through a named temporary instead, and leaves nothing else behind.
TEST_F(RealFilesTest, ARefusedLinkSavesThroughANamedTemporary)
{
    if (!makesUnnamedFiles(dir.path()))
        GTEST_SKIP() << "this file system makes no unnamed files";
    const int refusals[] = {EPERM, EACCES, EOPNOTSUPP, EXDEV, EMLINK, ENOENT};
    const std::string p = path("TavriHighScores");
    for (const int refusal : refusals) {
        SCOPED_TRACE(::strerror(refusal));
        ASSERT_TRUE(files->writeAll(p, "old"));
        const std::string bytes = "saved despite " + std::to_string(refusal);
        EXPECT_TRUE(childtest::inChild(
            [&] {
                const int unnamed = ::open(dir.path().toStdString().c_str(), O_TMPFILE | O_WRONLY, 0600);
                const std::string opened = "/proc/self/fd/" + std::to_string(unnamed);
                return refuseLinks(refusal) &&
                       ::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, path("linked").c_str(),
                                AT_SYMLINK_FOLLOW) != 0 &&
                       errno == refusal && files->writeAll(p, bytes);
            },
            kSavingChildSeconds));
        EXPECT_EQ(files->readAll(p, 100), bytes);
        EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
    }
}

// How long a game in a race below waits for the lock: as long as a busy
// disk may keep another's save, as the race is about what is read, not
// when.
constexpr int kPatientMs = 600'000;

// Two games saving at once: every save succeeds, and a reader meanwhile
// only ever sees a whole file, the one or the other.
TEST_F(RealFilesTest, TwoSavesAtOnceNeverShowATornOrEmptyFile)
{
    constexpr int kSaves = 150;
    const std::string p = path("TavriHighScores");
    const std::string tables[] = {std::string(3000, 'a') + '\r', std::string(2000, 'b') + '\r'};
    ASSERT_TRUE(files->writeAll(p, tables[0]));
    // One saves through unnamed temporaries, the other through named ones.
    pid_t savers[2];
    for (int s = 0; s < 2; ++s)
        savers[s] = childtest::startChild(
            [&, s] {
                const std::shared_ptr<FileSystem> saver = posixFiles(kTemporaries[s].unnamed);
                for (int n = 0; n < kSaves; ++n)
                    if (!saver->writeAll(p, tables[s], nullptr, kPatientMs))
                        return false;
                return true;
            },
            kSavingChildSeconds);
    std::optional<bool> saved[2];
    int reads = 0, torn = 0;
    std::string first; // what the first read that was neither table found
    while (!saved[0] || !saved[1]) {
        FileError why;
        const std::optional<std::string> seen = files->readAll(p, 1 << 20, &why, kPatientMs);
        ++reads;
        if (seen != tables[0] && seen != tables[1] && torn++ == 0)
            first = seen ? std::to_string(seen->size()) + " bytes" : "no read, kind " + std::to_string(static_cast<int>(why.kind)) + " " + why.systemText();
        for (int s = 0; s < 2; ++s)
            if (!saved[s])
                saved[s] = childtest::ifEnded(savers[s]);
    }
    EXPECT_TRUE(*saved[0]);
    EXPECT_TRUE(*saved[1]);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first: " << first;
    EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
}

// A file the user has made read-only, or may not read, is never replaced,
// through a link neither, and for root as for anyone.
TEST_F(RealFilesTest, AFileTheUserMayNotReadAndWriteIsKept)
{
    struct Guarded {
        mode_t mode;
        bool throughLink;
    };
    const Guarded cases[] = {{0444, false}, {0444, true}, {0400, false}, {0000, false}, {0200, false}};
    for (const Guarded& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.throughLink ? " through a link" : ""));
        QTemporaryDir folder;
        const std::string f = folder.path().toStdString();
        const std::string table = joinPath(f, c.throughLink ? "scores" : "TavriHighScores");
        ASSERT_TRUE(files->writeAll(table, "old"));
        ASSERT_EQ(::chmod(table.c_str(), c.mode), 0);
        const std::string p = joinPath(f, "TavriHighScores");
        if (c.throughLink) {
            ASSERT_EQ(::symlink(table.c_str(), p.c_str()), 0);
        }
        const QStringList held = entriesOf(folder.path());

        EXPECT_FALSE(files->writeAll(p, "new"));

        struct stat st;
        ASSERT_EQ(::stat(table.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(entriesOf(folder.path()), held);
        ASSERT_EQ(::chmod(table.c_str(), 0600), 0);
        EXPECT_EQ(files->readAll(table, 100), "old");
    }
}

// Plays `user`, of the group of the same number, in `groups` besides, with
// `umask`: `play`'s answer.
static bool playedAs(uid_t user, const std::vector<gid_t>& groups, mode_t umask, const std::function<bool()>& play)
{
    return childtest::playedAs(user, user, groups, umask, play, kSavingChildSeconds);
}

// The file's own lock: one writer at a time, in one process too, and
// readers wait for it, so that no read ever sees a file half written;
// readers share it, and keep writers waiting. Taking it makes the file
// when missing, and nothing beside it.
TEST_F(RealFilesTest, TheFilesOwnLockHasOneWriterAndKeepsReadersWaitingForIt)
{
    using Kind = FileError::Kind;
    const std::string p = path("TavriHighScores");
    std::unique_ptr<FileLock> writer = files->lock(p, 0);
    ASSERT_TRUE(writer);
    EXPECT_EQ(listing(), QStringList{"TavriHighScores"});
    FileError why;
    EXPECT_FALSE(files->lock(p, 30, &why));
    EXPECT_EQ(why.kind, Kind::Held);
    EXPECT_TRUE(childtest::inChild([&] {
        FileError locked, read;
        return !files->lock(p, 0, &locked) && locked.kind == Kind::Held && !files->readAll(p, 100, &read, 0) &&
               read.kind == Kind::Held;
    }));
    EXPECT_FALSE(writer->write("new", 100));
    writer.reset();

    const int reader = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    EXPECT_EQ(files->readAll(p, 100, nullptr, 0), "new");
    EXPECT_FALSE(files->lock(p, 0, &why));
    EXPECT_EQ(why.kind, Kind::Held);
    ::close(reader);
    EXPECT_TRUE(files->lock(p, 0));
}

// A game waiting for the lock while the holder replaces the file has
// opened the file replaced: once it has the lock, it follows the name
// again, and reads and writes the file that is there.
TEST_F(RealFilesTest, AWaiterForTheLockGetsTheFileThatReplacedTheOneItWaitedFor)
{
    const std::string p = path("TavriHighScores");
    ASSERT_TRUE(files->writeAll(p, "old"));
    // Started before the lock is taken, so that it holds no copy of the
    // holder's descriptor; it waits for the lock once told to.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t waiter = childtest::startChild([&] {
        ::close(go[1]);
        char byte;
        if (::read(go[0], &byte, 1) != 1)
            return false;
        const std::unique_ptr<FileLock> held = files->lock(p, 60000);
        return held && held->read(100) == "new" && !held->write("after", 100);
    });
    ::close(go[0]);
    std::unique_ptr<FileLock> holder = files->lock(p, 0);
    ASSERT_TRUE(holder);
    struct stat before;
    ASSERT_EQ(::stat(p.c_str(), &before), 0);
    const int opens = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
    ASSERT_GE(::inotify_add_watch(opens, p.c_str(), IN_OPEN), 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    // The waiter has opened the file it will wait for.
    char event[4096];
    ASSERT_GT(::read(opens, event, sizeof event), 0);
    ::close(opens);
    EXPECT_FALSE(holder->write("new", 100));
    struct stat after;
    ASSERT_EQ(::stat(p.c_str(), &after), 0);
    ASSERT_NE(after.st_ino, before.st_ino) << "the file was not replaced";
    holder.reset();
    EXPECT_TRUE(childtest::succeeded(waiter));
    EXPECT_EQ(files->readAll(p, 100), "after");
}

// Why the lock is refused, in the system's words where it has any.
TEST_F(RealFilesTest, ARefusedLockSaysWhy)
{
    using Kind = FileError::Kind;
    struct Refused {
        const char* what;
        std::function<bool(const std::string& file)> arrange;
        Kind kind;
        int code;
    };
    std::unique_ptr<FileLock> held;
    const Refused cases[] = {
        {"held", [&](const std::string& f) { return (held = files->lock(f, 0)) != nullptr; }, Kind::Held, 0},
        {"FIFO", [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; }, Kind::NotAFile, 0},
        {"folder", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; }, Kind::NotAFile, 0},
        {"no folder", [](const std::string&) { return true; }, Kind::System, ENOENT},
        {"link to nothing",
         [&](const std::string& f) { return ::symlink(path("absent").c_str(), f.c_str()) == 0; },
         Kind::LinkToNothing, 0},
        // Made read-only by its owner: for root too.
        {"read-only",
         [&](const std::string& f) { return files->writeAll(f, "") && ::chmod(f.c_str(), 0444) == 0; },
         Kind::System, EACCES},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = c.code == ENOENT ? path("absent/TavriHighScores") : path(c.what);
        ASSERT_TRUE(c.arrange(f));
        EXPECT_TRUE(childtest::inChild([&] {
            FileError why;
            return !files->lock(f, 0, &why) && why.kind == c.kind && why.code == c.code;
        }));
    }
    EXPECT_EQ(FileError::system(ENOSPC).systemText(), "No space left on device");
    EXPECT_EQ(FileError::system(EROFS).systemText(), "Read-only file system");
    EXPECT_EQ(FileError::system(EDQUOT).systemText(), "Disk quota exceeded");
}


// A save never changes who may use the file. Only the user's own file with
// one name, whose group the replacement can be given, is replaced by a
// temporary renamed over it; any other (a group's, one shared through its
// ACL, one with a second name) is written in place and keeps its owner,
// group, bits, ACL and names. Either way it holds just the new bytes.
TEST_F(RealFilesTest, ASaveNeverChangesWhoMayUseTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users and groups need root to arrange";
    constexpr uid_t kUser = 61234, kOwner = 61299;
    constexpr gid_t kGames = 61300, kOther = 61301;
    const std::string acl = acltest::bytes(
        {{ACL_USER_OBJ, 6}, {ACL_USER, 6, kUser}, {ACL_GROUP_OBJ, 0}, {ACL_MASK, 6}, {ACL_OTHER, 0}});
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::vector<gid_t> userGroups;
        std::string acl;
        bool secondName;
        bool replaced; // else written in place
        // In the test's folder, where all may make files, sticky as /tmp is
        // so that no one else changes what is there; where the user may
        // make no file; or in the user's own (a second name in a sticky
        // folder may be anyone's doing).
        enum class In { Shared, Shut, Own } in = In::Shared;
    };
    const Case cases[] = {
        {"the user's own", kUser, kUser, 0640, {}, "", false, true},
        {"the user's own, in a group of the user's", kUser, kGames, 0660, {kGames}, "", false, true},
        {"the user's own, with a second name", kUser, kUser, 0640, {}, "", true, false, Case::In::Own},
        {"the user's own, in a group the user is not in", kUser, kOther, 0640, {}, "", false, false},
        {"a group's", 0, kGames, 0660, {kGames}, "", false, false},
        {"another user's, shared by its ACL", kOwner, kOwner, 0600, {}, acl, false, false},
        {"the user's own, in a folder the user may not write", kUser, kUser, 0640, {}, "", false, false,
         Case::In::Shut},
    };
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 01777), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = path(c.in == Case::In::Shut ? "shut" : c.in == Case::In::Own ? "own" : "");
        ASSERT_TRUE(files->makeFolder(folder));
        ASSERT_EQ(::chmod(folder.c_str(), c.in == Case::In::Shared ? 01777 : 0755), 0);
        const std::string p = joinPath(folder, c.what);
        const std::string second = p + " (second name)";
        ASSERT_TRUE(files->writeAll(p, "a longer old table\r"));
        ASSERT_EQ(::chown(p.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(p.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(acltest::give(p, c.acl)) << std::strerror(errno);
        }
        if (c.secondName) {
            ASSERT_EQ(::link(p.c_str(), second.c_str()), 0);
        }
        ASSERT_EQ(::chown(folder.c_str(), c.in == Case::In::Own ? kUser : 0, 0), 0);
        struct stat before;
        ASSERT_EQ(::stat(p.c_str(), &before), 0);
        const QStringList beside = entriesOf(QString::fromStdString(folder));

        EXPECT_TRUE(playedAs(kUser, c.userGroups, 077, [&] { return files->writeAll(p, "new\r"); }));

        struct stat after;
        ASSERT_EQ(::stat(p.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_EQ(after.st_uid, c.owner);
        EXPECT_EQ(after.st_gid, c.group);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(acltest::of(p), c.acl);
        EXPECT_EQ(files->readAll(p, 100), "new\r");
        if (c.secondName) {
            EXPECT_EQ(files->readAll(second, 100), "new\r");
        }
        EXPECT_EQ(entriesOf(QString::fromStdString(folder)), beside);
    }
}

// A save keeps the table's ACL as it keeps its bits, through either kind
// of temporary; a table without one gets none, though a new file in its
// folder takes the folder's default ACL.
TEST_F(RealFilesTest, ASaveKeepsTheTablesAcl)
{
    const std::string folderDefault = acltest::bytes(
        {{ACL_USER_OBJ, 6}, {ACL_USER, 6, 61237}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 6}, {ACL_OTHER, 0}});
    ASSERT_EQ(::setxattr(dir.path().toStdString().c_str(), "system.posix_acl_default", folderDefault.data(),
                         folderDefault.size(), 0),
              0)
        << std::strerror(errno);
    const std::string tableAcl = acltest::bytes(
        {{ACL_USER_OBJ, 6}, {ACL_USER, 6, 61236}, {ACL_GROUP_OBJ, 4}, {ACL_MASK, 6}, {ACL_OTHER, 4}});
    const std::string p = path("TavriHighScores");
    for (const Temporaries& t : kTemporaries) {
        SCOPED_TRACE(t.what);
        const std::shared_ptr<FileSystem> saver = posixFiles(t.unnamed);
        for (const std::string& acl : {tableAcl, std::string()}) {
            SCOPED_TRACE(acl.empty() ? "no ACL" : "an ACL");
            ASSERT_TRUE(saver->writeAll(p, "old"));
            if (acl.empty()) {
                ASSERT_TRUE(::removexattr(p.c_str(), acltest::kAccessAcl) == 0 || errno == ENODATA);
                ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
            } else {
                ASSERT_TRUE(acltest::give(p, acl));
            }
            struct stat before;
            ASSERT_EQ(::stat(p.c_str(), &before), 0);

            ASSERT_TRUE(saver->writeAll(p, "new"));
            EXPECT_EQ(acltest::of(p), acl);
            struct stat after;
            ASSERT_EQ(::stat(p.c_str(), &after), 0);
            EXPECT_NE(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(saver->readAll(p, 100), "new");
        }
    }
}


// A file that is there but cannot be read (a link that loops, a folder, a
// FIFO, a device, a file the user may not read) is neither locked nor
// read, nothing is made beside it, and the refusal says why.
TEST_F(RealFilesTest, AFileThatCannotBeReadIsNeitherLockedNorReadAndNothingIsMadeForIt)
{
    using Kind = FileError::Kind;
    struct Unreadable {
        const char* what;
        std::function<bool(const std::string& file)> make;
        Kind kind;
        int code;
    };
    const std::vector<Unreadable> cases = {
        {"loop", [&](const std::string& f) { return ::symlink(f.c_str(), f.c_str()) == 0; }, Kind::System, ELOOP},
        {"folder", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; }, Kind::NotAFile, 0},
        {"FIFO", [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; }, Kind::NotAFile, 0},
        {"device", [](const std::string& f) { return ::symlink("/dev/null", f.c_str()) == 0; }, Kind::NotAFile, 0},
        {"unreadable", [&](const std::string& f) { return files->writeAll(f, "") && ::chmod(f.c_str(), 0) == 0; },
         Kind::System, EACCES},
    };
    // As root, the user played passes through the test's folder.
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 01777), 0);
    for (const Unreadable& u : cases) {
        SCOPED_TRACE(u.what);
        const std::string f = path(u.what);
        ASSERT_TRUE(u.make(f));
        const QStringList before = listing();
        // Root may read any file: an ordinary user plays it.
        EXPECT_TRUE(childtest::inChild([&] {
            if (::geteuid() == 0 && (::setgid(61235) != 0 || ::setuid(61235) != 0))
                return false;
            FileError locked, read;
            return !files->lock(f, 1000, &locked) && locked.kind == u.kind && locked.code == u.code &&
                   !files->readAll(f, 100, &read) && read.kind == u.kind && read.code == u.code;
        }));
        EXPECT_EQ(listing(), before);
    }
}
// A link that loops is there but cannot be read, nor replaced through;
// a link to nothing is no table yet.
TEST_F(RealFilesTest, ALinkLoopIsThereButUnreadable)
{
    const std::string loop = path("TavriHighScores");
    ASSERT_EQ(::symlink(path("loop2").c_str(), loop.c_str()), 0);
    ASSERT_EQ(::symlink(loop.c_str(), path("loop2").c_str()), 0);
    EXPECT_TRUE(files->exists(loop));
    EXPECT_FALSE(files->readAll(loop, 100).has_value());
    EXPECT_FALSE(files->writeAll(loop, "new"));
    QStringList left = listing();
    left.sort();
    EXPECT_EQ(left, QStringList({"TavriHighScores", "loop2"}));

    const std::string dangling = path("dangling");
    ASSERT_EQ(::symlink(path("absent").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(files->exists(dangling));
    EXPECT_FALSE(files->exists(path("absent/TavriHighScores")));
}

// Nothing but a plain file is opened as the lock: opening a FIFO would let
// whoever waits to write into it go on, and a device may act on an open.

// Nothing but a plain file is opened, to lock or to read: opening a FIFO
// would let whoever waits to write into it go on, and a device may act on
// an open.
TEST_F(RealFilesTest, NothingButAPlainFileIsOpened)
{
    struct Made {
        const char* what;
        std::function<bool(const std::string& file)> make;
        bool mayBeRefused; // a device, where no device may be made
    };
    const Made kinds[] = {
        {"FIFO", [](const std::string& f) { return ::mkfifo(f.c_str(), 0600) == 0; }, false},
        {"device",
         [](const std::string& f) { return ::mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true},
        {"folder", [](const std::string& f) { return ::mkdir(f.c_str(), 0700) == 0; }, false},
    };
    for (const Made& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string f = path(k.what);
        if (!k.make(f)) {
            EXPECT_TRUE(k.mayBeRefused);
            continue;
        }
        const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
        ASSERT_GE(::inotify_add_watch(opens, f.c_str(), IN_OPEN), 0);
        EXPECT_TRUE(childtest::inChild([&] {
            FileError locked, read;
            return !files->lock(f, 0, &locked) && locked.kind == FileError::Kind::NotAFile &&
                   !files->readAll(f, 100, &read) && read.kind == FileError::Kind::NotAFile;
        }));
        EXPECT_FALSE(wasOpened(opens));
        ::close(opens);
    }
}

// What a refused way reads or writes is named as the file the link led to,
// not the link, so that the user looks where the fault is.
TEST_F(RealFilesTest, AFailureNamesTheFileALinkLedTo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file the user may not read needs another user to play";
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    const std::string table = path("scores"), linked = path("TavriHighScores"), loop = path("loop");
    ASSERT_TRUE(files->writeAll(table, "old"));
    ASSERT_EQ(::chmod(table.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(table.c_str(), linked.c_str()), 0);
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_TRUE(playedAs(61234, {}, 022, [&] {
        FileError read, written, direct, looped;
        return !files->readAll(linked, 100, &read) && read.code == EACCES && read.file == table &&
               !files->writeAll(linked, "new", &written) && written.code == EACCES && written.file == table &&
               !files->readAll(table, 100, &direct) && direct.code == EACCES && direct.file.empty() &&
               !files->readAll(loop, 100, &looped) && looped.code == ELOOP && looped.file.empty();
    }));
}

TEST_F(RealFilesTest, ALinkToAFileReadsAndReplacesTheFile)
{
    ASSERT_TRUE(files->makeFolder(path("dotfiles")));
    const std::string target = path("dotfiles/TavriHighScores");
    ASSERT_TRUE(files->writeAll(target, "old"));
    // A neighbour of the target named as the game's temporary once was.
    const std::string neighbour = path("dotfiles/TavriHighScores.tmp");
    ASSERT_TRUE(files->writeAll(neighbour, "the user's"));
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
    EXPECT_EQ(entriesOf(QString::fromStdString(path("dotfiles"))),
              (QStringList{"TavriHighScores", "TavriHighScores.tmp"}));
    EXPECT_EQ(files->readAll(neighbour, 100), "the user's");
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

// The XDG rule: a relative XDG_CONFIG_HOME is ignored, and so is a
// relative or empty HOME: then there is no folder.
TEST(PlatformPaths, TheConfigurationFolderIsAnAbsoluteXdgConfigHomeElseDotConfig)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    const Case cases[] = {
        {"/srv/cfg", "/home/a", "/srv/cfg"},
        {nullptr, "/home/a", "/home/a/.config"},
        {"", "/home/a", "/home/a/.config"},
        {"cfg", "/home/a", "/home/a/.config"},
        {"./cfg", "/home/a", "/home/a/.config"},
        {"~/cfg", "/home/a", "/home/a/.config"},
        {"/srv/cfg", "home/a", "/srv/cfg"},
        {nullptr, "home/a", ""},
        {"cfg", "./a", ""},
        {nullptr, "", ""},
        {"", nullptr, ""},
        {nullptr, "/", "/.config"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(configFolder(c.xdg, c.home), c.folder)
            << (c.xdg ? c.xdg : "unset") << ", " << (c.home ? c.home : "unset");

    struct Environment {
        const char* xdg;
        const char* home;
        std::string folder;
    };
    const Environment environments[] = {
        {"relative/config", nullptr, configFolder(nullptr, std::getenv("HOME"))},
        {"/srv/cfg", nullptr, "/srv/cfg"},
        {nullptr, "relative/home", ""},
        {nullptr, "", ""}};
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const std::optional<std::string> xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");
    for (const Environment& e : environments) {
        restore("XDG_CONFIG_HOME", e.xdg ? std::optional<std::string>(e.xdg) : std::nullopt);
        if (e.home)
            ::setenv("HOME", e.home, 1);
        const std::string folder = realServices().preferencesFolder;
        restore("HOME", home);
        EXPECT_EQ(folder, e.folder) << (e.xdg ? e.xdg : "unset") << ", " << (e.home ? e.home : "as it is");
    }
    restore("XDG_CONFIG_HOME", xdg);
}

// Asking where the folder is makes nothing; a save makes it, parents and
// all.
TEST_F(RealFilesTest, ThePreferencesFolderIsMadeOnlyByMakingIt)
{
    Services s = realServices();
    s.preferencesFolder = path("home/.config") + "/";
    Services previous = installServices(s);
    const std::string folder = preferencesFolder();
    installServices(previous);
    EXPECT_EQ(folder, path("home/.config"));
    EXPECT_FALSE(files->exists(path("home")));
    FileError why;
    EXPECT_TRUE(files->makeFolder(folder, &why)) << why.systemText();
    EXPECT_TRUE(files->exists(folder));
    EXPECT_TRUE(files->makeFolder(folder)) << "a folder that is there is made";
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
        EXPECT_FALSE(h.files->exists(test::Harness::kPreferencesFolder)) << "made by asking where it is";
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
