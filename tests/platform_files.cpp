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
#include <functional>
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
                return ::setrlimit(RLIMIT_FSIZE, &lowered) == 0 &&
                       saver->writeAll(p, std::string(limit, 'a')) &&
                       !saver->writeAll(p, std::string(limit + 1, 'b')) &&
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
                    if (!saver->writeAll(p, tables[s]))
                        return false;
                return true;
            },
            kSavingChildSeconds);
    std::optional<bool> saved[2];
    int reads = 0, torn = 0;
    while (!saved[0] || !saved[1]) {
        const std::optional<std::string> seen = files->readAll(p, 1 << 20);
        ++reads;
        torn += seen != tables[0] && seen != tables[1];
        for (int s = 0; s < 2; ++s)
            if (!saved[s])
                saved[s] = childtest::ifEnded(savers[s]);
    }
    EXPECT_TRUE(*saved[0]);
    EXPECT_TRUE(*saved[1]);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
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

// The lock beside the table: one holder at a time, in one process too;
// whoever cannot have it within the time given goes without, and nothing
// but a plain file serves as the lock, without blocking on it.
TEST_F(RealFilesTest, ALockHasOneHolderAtATime)
{
    const std::string l = path("TavriHighScores.lock");
    std::unique_ptr<FileLock> first = files->lock(l, 0);
    ASSERT_TRUE(first);
    EXPECT_FALSE(files->lock(l, 0));
    EXPECT_FALSE(files->lock(l, 30));
    EXPECT_TRUE(childtest::inChild([&] { return !files->lock(l, 0); }));
    first.reset();
    EXPECT_TRUE(files->lock(l, 0));
    EXPECT_TRUE(childtest::inChild([&] { return files->lock(l, 0) != nullptr; }));

    const std::string fifo = path("fifo.lock");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(childtest::inChild([&] { return !files->lock(fifo, 0); }));
}

// Why a lock is refused: held by someone else, something in the lock's
// place that the user has to remove, or no lock to be made at all.
TEST_F(RealFilesTest, ARefusedLockSaysWhy)
{
    struct Refused {
        const char* what;
        std::function<bool(const std::string& lock)> arrange;
        LockRefusal why;
    };
    const std::string other = path("other");
    ASSERT_TRUE(files->writeAll(other, ""));
    std::unique_ptr<FileLock> held;
    const Refused cases[] = {
        {"held", [&](const std::string& l) { return (held = files->lock(l, 0)) != nullptr; },
         LockRefusal::Held},
        {"link to a file", [&](const std::string& l) { return ::symlink(other.c_str(), l.c_str()) == 0; },
         LockRefusal::InTheWay},
        {"FIFO", [](const std::string& l) { return ::mkfifo(l.c_str(), 0600) == 0; }, LockRefusal::InTheWay},
        {"folder", [](const std::string& l) { return ::mkdir(l.c_str(), 0700) == 0; }, LockRefusal::InTheWay},
        {"no folder", [](const std::string&) { return true; }, LockRefusal::Failed},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string l = c.why == LockRefusal::Failed ? path("absent/TavriHighScores.lock")
                                                           : path(std::string(c.what) + ".lock");
        ASSERT_TRUE(c.arrange(l));
        LockRefusal why = LockRefusal::Failed;
        EXPECT_TRUE(childtest::inChild([&] { return !files->lock(l, 0, &why) && why == c.why; }));
    }
    // Root may open any file; anyone else is refused one they may not read.
    if (::geteuid() != 0) {
        const std::string l = path("unreadable.lock");
        ASSERT_TRUE(files->writeAll(l, ""));
        ASSERT_EQ(::chmod(l.c_str(), 0), 0);
        LockRefusal why = LockRefusal::Failed;
        EXPECT_FALSE(files->lock(l, 0, &why));
        EXPECT_EQ(why, LockRefusal::InTheWay);
    }
}

// A group of which this user is a member, other than its own; for root,
// any group. None when there is no such group.
std::optional<gid_t> anotherGroup()
{
    if (::geteuid() == 0)
        return 61300;
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            return groups[i];
    return std::nullopt;
}

// A lock made for a table may be read by each class of users that may read
// the table, and written by each that may write it, as an exclusive lock
// needs on NFS; by no one else, whatever the umask of the game that makes
// it, and it is in the table's group. Without a table, as a new table would
// be. An older lock of this user's is widened when taken.
TEST_F(RealFilesTest, ALockIsOpenToWhoeverMayUseItsTable)
{
    struct Case {
        const char* what;
        int table; // its mode; -1: none
        mode_t umask;
        int old; // an older lock's mode; -1: none
        mode_t lock;
    };
    const Case cases[] = {
        {"shared table, private umask", 0666, 077, -1, 0666},
        {"group's table", 0660, 022, -1, 0660},
        {"group may only read", 0640, 022, -1, 0640},
        {"group may only write", 0620, 022, -1, 0660},
        {"owner and others", 0604, 0, -1, 0604},
        {"private table, open umask", 0600, 0, -1, 0600},
        {"read-only table", 0444, 0, -1, 0444},
        {"no table", -1, 022, -1, 0644},
        {"no table, private umask", -1, 077, -1, 0600},
        {"old lock of an older game", 0666, 022, 0444, 0666},
        {"old private lock", 0660, 022, 0600, 0660},
        {"old lock wide enough", 0640, 022, 0644, 0644},
    };
    const std::optional<gid_t> group = anotherGroup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = path(c.what);
        const std::string lock = table + ".lock";
        if (c.table >= 0) {
            ASSERT_TRUE(files->writeAll(table, ""));
            ASSERT_EQ(::chmod(table.c_str(), static_cast<mode_t>(c.table)), 0);
            if (group) {
                ASSERT_EQ(::chown(table.c_str(), static_cast<uid_t>(-1), *group), 0);
            }
        }
        if (c.old >= 0) {
            ASSERT_TRUE(files->writeAll(lock, ""));
            ASSERT_EQ(::chmod(lock.c_str(), static_cast<mode_t>(c.old)), 0);
        }
        EXPECT_TRUE(childtest::inChild([&] {
            ::umask(c.umask);
            return files->lock(lock, 0, nullptr, table) != nullptr;
        }));
        struct stat st;
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.lock);
        if (group && c.table >= 0) {
            EXPECT_EQ(st.st_gid, *group);
        }
    }
}

// Where no file may be linked in (a file system without hard links, a
// restricted /proc), the lock is still made whole, with its sharing, and
// nothing else is left beside it.
TEST_F(RealFilesTest, WhereLinksAreRefusedTheLockIsMadeWholeAllTheSame)
{
    const std::string table = path("TavriHighScores");
    const std::string lock = table + ".lock";
    ASSERT_TRUE(files->writeAll(table, ""));
    ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
    EXPECT_TRUE(childtest::inChild([&] {
        ::umask(077);
        return refuseLinks(EPERM) && files->lock(lock, 0, nullptr, table) != nullptr;
    }));
    struct stat st;
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(listing(), QStringList({"TavriHighScores", "TavriHighScores.lock"}));
}

// A lock made for a table with an ACL gives each of its entries what the
// lock's bits give a class: read and write to whoever may write the table,
// read to whoever may only read it. An older lock of this user's, plainly
// one, is widened to that.
TEST_F(RealFilesTest, ALockIsOpenToTheEntriesOfItsTablesAcl)
{
    const std::string table = path("scores");
    const std::string lock = table + ".lock";
    ASSERT_TRUE(files->writeAll(table, ""));
    ASSERT_TRUE(acltest::give(table, acltest::bytes({{ACL_USER_OBJ, 6},
                                                     {ACL_USER, 4, 61236},
                                                     {ACL_USER, 2, 61237},
                                                     {ACL_GROUP_OBJ, 4},
                                                     {ACL_GROUP, 7, 61301},
                                                     {ACL_MASK, 7},
                                                     {ACL_OTHER, 0}})))
        << std::strerror(errno);
    const std::string wanted = acltest::bytes({{ACL_USER_OBJ, 6},
                                               {ACL_USER, 4, 61236},
                                               {ACL_USER, 6, 61237},
                                               {ACL_GROUP_OBJ, 4},
                                               {ACL_GROUP, 6, 61301},
                                               {ACL_MASK, 6},
                                               {ACL_OTHER, 0}});
    for (const int old : {-1, 0600}) {
        SCOPED_TRACE(old < 0 ? "made" : "an older lock");
        ::remove(lock.c_str());
        if (old >= 0) {
            ASSERT_TRUE(files->writeAll(lock, ""));
            ASSERT_EQ(::chmod(lock.c_str(), static_cast<mode_t>(old)), 0);
        }
        EXPECT_TRUE(childtest::inChild([&] {
            ::umask(077);
            return files->lock(lock, 0, nullptr, table) != nullptr;
        }));
        EXPECT_EQ(acltest::of(lock), wanted);
    }
}

// A file of the user's in the lock's place that is not plainly a lock (a
// plain, empty file with no other name): a private file that another
// member of the table's group renamed to the lock's name, or an empty one
// linked there. The lock is had on it as it is: its bits, group and bytes
// stay as they were, and no one else is let in.
TEST_F(RealFilesTest, AFileOfTheUsersInTheLocksPlaceIsUsedAsItIs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user's group needs root to arrange";
    constexpr uid_t kUser = 61234;
    constexpr gid_t kGames = 61300;
    struct Found {
        const char* what;
        std::string bytes;
        bool linked; // else renamed
    };
    const Found cases[] = {{"renamed", "the user's diary", false}, {"linked", "", true}};
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0777), 0);
    for (const Found& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string table = path(std::string(c.what) + " scores");
        const std::string lock = table + ".lock";
        ASSERT_TRUE(files->writeAll(table, ""));
        ASSERT_EQ(::chown(table.c_str(), 0, kGames), 0);
        ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
        const std::string own = path(std::string(c.what) + " private");
        ASSERT_TRUE(files->writeAll(own, c.bytes));
        ASSERT_EQ(::chown(own.c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chmod(own.c_str(), 0600), 0);
        ASSERT_EQ(c.linked ? ::link(own.c_str(), lock.c_str()) : ::rename(own.c_str(), lock.c_str()), 0);

        EXPECT_TRUE(childtest::inChild([&] {
            const gid_t groups[] = {kGames};
            if (::setgroups(1, groups) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                return false;
            return files->lock(lock, 0, nullptr, table) != nullptr;
        }));
        struct stat st;
        ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_gid, kUser);
        EXPECT_EQ(acltest::of(lock), "");
        EXPECT_EQ(files->readAll(lock, 100), c.bytes);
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

// No lock is had, and none made, for a table that is there but cannot be
// read: a link that loops, a folder, a FIFO, a device, a file the user may
// not read. Nothing is left beside it.
TEST_F(RealFilesTest, NoLockIsMadeForATableThatCannotBeRead)
{
    struct Unreadable {
        const char* what;
        std::function<bool(const std::string& table)> make;
    };
    const std::vector<Unreadable> tables = {
        {"loop", [&](const std::string& t) { return ::symlink(t.c_str(), t.c_str()) == 0; }},
        {"folder", [](const std::string& t) { return ::mkdir(t.c_str(), 0700) == 0; }},
        {"FIFO", [](const std::string& t) { return ::mkfifo(t.c_str(), 0600) == 0; }},
        {"device", [](const std::string& t) { return ::symlink("/dev/null", t.c_str()) == 0; }},
        {"unreadable",
         [&](const std::string& t) { return files->writeAll(t, "") && ::chmod(t.c_str(), 0) == 0; }},
    };
    // As root, the user played passes through the test's folder.
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    for (const Unreadable& u : tables) {
        SCOPED_TRACE(u.what);
        const std::string table = path(u.what);
        ASSERT_TRUE(u.make(table));
        const QStringList before = listing();
        // Root may read any file: an ordinary user plays it.
        EXPECT_TRUE(childtest::inChild([&] {
            if (::geteuid() == 0 && (::setgid(61235) != 0 || ::setuid(61235) != 0))
                return false;
            LockRefusal why = LockRefusal::Failed;
            return !files->lock(table + ".lock", 1000, &why, table) && why == LockRefusal::Unreadable;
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
TEST_F(RealFilesTest, NothingButAPlainFileIsOpenedAsTheLock)
{
    struct Kind {
        const char* what;
        std::function<bool(const std::string& lock)> make;
        bool mayBeRefused; // a device, where no device may be made
    };
    const Kind kinds[] = {
        {"FIFO", [](const std::string& l) { return ::mkfifo(l.c_str(), 0600) == 0; }, false},
        {"device",
         [](const std::string& l) { return ::mknod(l.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true},
        {"folder", [](const std::string& l) { return ::mkdir(l.c_str(), 0700) == 0; }, false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        const std::string l = path(std::string(k.what) + ".lock");
        if (!k.make(l)) {
            EXPECT_TRUE(k.mayBeRefused);
            continue;
        }
        const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
        ASSERT_GE(::inotify_add_watch(opens, l.c_str(), IN_OPEN), 0);
        LockRefusal why = LockRefusal::Failed;
        EXPECT_TRUE(
            childtest::inChild([&] { return !files->lock(l, 0, &why) && why == LockRefusal::InTheWay; }));
        EXPECT_FALSE(wasOpened(opens));
        ::close(opens);
    }
}

// The file a save replaces: through a link, the file it names, where the
// lock and the temporaries go; anything else, as it is named.
TEST_F(RealFilesTest, TheFileReplacedIsTheOneALinkNames)
{
    ASSERT_TRUE(files->makeFolder(path("shared/real")));
    ASSERT_TRUE(files->writeAll(path("shared/real/scores"), "0\r"));
    // As the system names it, should the temporary folder be reached
    // through a link itself.
    const std::string target =
        QFileInfo(QString::fromStdString(path("shared/real/scores"))).canonicalFilePath().toStdString();
    ASSERT_EQ(::symlink(target.c_str(), path("link").c_str()), 0);
    ASSERT_EQ(::symlink("real/scores", path("shared/relative").c_str()), 0);
    ASSERT_EQ(::symlink(path("shared/relative").c_str(), path("chain").c_str()), 0);
    ASSERT_EQ(::symlink(path("shared/real").c_str(), path("linked folder").c_str()), 0);
    ASSERT_EQ(::symlink(path("absent").c_str(), path("dangling").c_str()), 0);
    struct Case {
        std::string named;
        std::string replaced;
    };
    const Case cases[] = {
        {path("link"), target},
        {path("shared/relative"), target},
        {path("chain"), target},
        {path("shared/real/scores"), path("shared/real/scores")},
        {path("linked folder/scores"), path("linked folder/scores")},
        {path("dangling"), path("dangling")},
        {path("absent"), path("absent")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files->replacedFile(c.named), c.replaced) << c.named;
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
