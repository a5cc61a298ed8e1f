// The end-of-sheet entry of the six player columns: when it acts, what it
// enters, how it ends, and that a file failure never loses the table or
// stops the game.
#include "access_acl.h"
#include "app/Media.h"
#include "app/Tavri.h"
#include "child_process.h"
#include "game_driver.h"
#include "highscores_fixture.h"
#include "inotify_failure.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using highscores::Row;
using highscores::Table;

namespace {

// While set, opening the path `failingOpenPath` fails with
// `failingOpenError`, as it does for a process out of descriptors or on a
// failing disk; while `failingUnnamedFiles` is set, making an unnamed file
// fails as on a file system that has none. While `posixFlocks` is set, an
// exclusive flock() on a descriptor not open for writing fails with EBADF,
// as where the kernel does flock() with POSIX locks (NFS). The test program
// stands in for the C library's open and flock and passes every other call
// on to them.
std::string failingOpenPath; // written only while no error is set
std::atomic<int> failingOpenError{0};
std::atomic<bool> failingUnnamedFiles{false};
std::atomic<bool> posixFlocks{false};

// A file system as NFS is to the game, for the scope of one: no unnamed
// files, and flock() done with POSIX locks.
class LikeNfs {
public:
    explicit LikeNfs(bool on = true) { failingUnnamedFiles = posixFlocks = on; }
    ~LikeNfs() { failingUnnamedFiles = posixFlocks = false; }
    LikeNfs(const LikeNfs&) = delete;
    LikeNfs& operator=(const LikeNfs&) = delete;
};

// A game held still right after it has made the lock `lock` (by name, or
// unnamed in its folder) or, where it makes it by name, a file named as a
// temporary (`temporaries` and six letters) beside it: it says so on
// `made` and goes on once `resume` gives a byte or ends. Every later open
// of the lock by name writes a byte to `opens`. Set only in a test's child.
struct HeldMaker {
    std::string lock;
    std::string temporaries;
    int made = -1;
    int resume = -1;
    int opens = -1;
};
HeldMaker heldMaker;

void watchLockOpen(const char* path, int flags, bool opened)
{
    const std::string& lock = heldMaker.lock;
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const std::string_view named = path;
    const bool makes = unnamed
                           ? named == lock.substr(0, lock.rfind('/'))
                           : (flags & O_CREAT) && (named == lock || named.starts_with(heldMaker.temporaries));
    if (makes && opened && heldMaker.resume >= 0) {
        const int resume = std::exchange(heldMaker.resume, -1);
        char byte = 'm';
        if (::write(heldMaker.made, &byte, 1) == 1)
            while (::read(resume, &byte, 1) < 0 && errno == EINTR) {
            }
    } else if (!unnamed && !(flags & O_CREAT) && path == lock && heldMaker.opens >= 0) {
        if (::write(heldMaker.opens, "o", 1) != 1) {
            // The maker has gone on already.
        }
    }
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    mode_t mode = 0;
    // Only these pass a mode: O_TMPFILE shares its folder bit with
    // O_DIRECTORY, which passes none.
    if ((flags & O_CREAT) || unnamed) {
        va_list rest;
        va_start(rest, flags);
        mode = va_arg(rest, mode_t);
        va_end(rest);
    }
    if (const int error = failingOpenError.load(); error && path == failingOpenPath) {
        errno = error;
        return -1;
    }
    if (unnamed && failingUnnamedFiles) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static auto* library = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    const int fd = library(path, flags, mode);
    if (!heldMaker.lock.empty()) {
        const int error = errno;
        watchLockOpen(path, flags, fd >= 0);
        errno = error;
    }
    return fd;
}

extern "C" int flock(int fd, int operation)
{
    if (posixFlocks && (operation & LOCK_EX) && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
    }
    static auto* library = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    return library(fd, operation);
}

namespace {

using hstest::kClassName;
using hstest::repeat;
using hstest::tableOf;

// Each column's cells as field numbers, written out rather than computed,
// so that a wrong binding cannot hide behind the same formula.
struct ColumnBinding {
    int column;
    std::array<int, 13> cells; // 1's .. CHANCE
    const char* nameField;
    int totalCell;
    void (win::Game::*entry)();
};
const std::array<ColumnBinding, 6> kColumns = {{
    {1, {9, 16, 23, 30, 37, 44, 72, 79, 86, 93, 100, 107, 114}, "Player1", 127, &win::Game::EnterHighScore1},
    {2, {10, 17, 24, 31, 38, 45, 73, 80, 87, 94, 101, 108, 115}, "Player2", 128, &win::Game::EnterHighScore2},
    {3, {11, 18, 25, 32, 39, 46, 74, 81, 88, 95, 102, 109, 116}, "Player3", 129, &win::Game::EnterHighScore3},
    {4, {12, 19, 26, 33, 40, 47, 75, 82, 89, 96, 103, 110, 117}, "Player4", 130, &win::Game::EnterHighScore4},
    {5, {13, 20, 27, 34, 41, 48, 76, 83, 90, 97, 104, 111, 118}, "Player5", 131, &win::Game::EnterHighScore5},
    {6, {14, 21, 28, 35, 42, 49, 77, 84, 91, 98, 105, 112, 119}, "Player6", 132, &win::Game::EnterHighScore6},
}};

std::string field(int number)
{
    return "EditField" + std::to_string(number);
}

class Entry : public hstest::HighscoreTest {
protected:
    win::Game& game = ::Game();

    bool ended() { return game.ended(); }

    void setPlayers(int players, int current)
    {
        game.setPlayerCountText(std::to_string(players));
        game.setCurrentPlayer(current);
    }
    // Every category of `column` holds `value`, except `leaveOpen` (0: none).
    void fillColumn(const ColumnBinding& c, const std::string& value, int leaveOpen = 0)
    {
        for (int k = 1; k <= 13; ++k)
            game.setText(field(c.cells[k - 1]), k == leaveOpen ? "" : value);
    }
    void enter(int column) { (game.*kColumns[column - 1].entry)(); }
};

// ---------------------------------------------------------------- binding

// Each column: no entry while any one of its own thirteen cells is open
// (all other columns full), then its own name and TOTAL enter when full.
TEST_F(Entry, EachColumnReadsItsOwnCellsNameAndTotal)
{
    for (const ColumnBinding& c : kColumns) {
        SCOPED_TRACE("column " + std::to_string(c.column));
        h.files->files.clear();
        if (plat::Window* w = plat::findWindow(kClassName))
            w->close();
        setPlayers(6, c.column);
        for (const ColumnBinding& other : kColumns) {
            fillColumn(other, std::to_string(other.column)); // total 13 x column: unique
            game.setText(other.nameField, "Name " + std::to_string(other.column));
        }
        for (int open = 1; open <= 13; ++open) {
            fillColumn(c, std::to_string(c.column), open);
            enter(c.column);
            EXPECT_FALSE(stored()) << "cell " << open << " open";
            EXPECT_FALSE(plat::findWindow(kClassName)) << "cell " << open << " open";
        }
        fillColumn(c, std::to_string(c.column));
        enter(c.column);
        EXPECT_EQ(game.text(field(c.totalCell)), std::to_string(13 * c.column));
        EXPECT_EQ(stored(), std::to_string(13 * c.column) + " Name " + std::to_string(c.column) + "\r" +
                                repeat("0 \r", 9));
        EXPECT_EQ(ended(), c.column == 6);
    }
}

// ---------------------------------------------------------------- end of sheet

struct EndCase {
    int players, player;
    bool qualifies;
    bool openedBefore; // the user had the window open during play
};

class EndOfSheet : public Entry, public testing::WithParamInterface<EndCase> {};

TEST_P(EndOfSheet, EntersWhenItQualifiesThenEndsOrHides)
{
    const EndCase c = GetParam();
    const ColumnBinding& col = kColumns[c.player - 1];
    setPlayers(c.players, c.player);
    game.setText(col.nameField, "Zed");
    // Thirteen tens: 60 above, 70 below, no bonus: 130.
    const Table before = tableOf(std::vector<std::string>(10, c.qualifies ? "129" : "130"));
    const std::string bytes = highscores::entryForm(before);
    store(bytes);
    if (c.openedBefore)
        ::Highscore().show();

    fillColumn(col, "10", 13);
    enter(c.player);
    EXPECT_FALSE(ended());
    EXPECT_EQ(stored(), bytes);
    EXPECT_EQ(windowExists(), c.openedBefore);

    game.setText(field(col.cells[12]), "10");
    enter(c.player);
    if (c.qualifies) {
        const Table after = highscores::withEntry(before, 1, Row{"130", "Zed"});
        EXPECT_EQ(stored(), highscores::entryForm(after));
        EXPECT_EQ(shown(), std::vector<Row>(after.begin(), after.end()));
    } else {
        EXPECT_EQ(stored(), bytes);
        EXPECT_EQ(shown(), std::vector<Row>(before.begin(), before.end()));
    }
    const bool last = c.player == c.players;
    EXPECT_EQ(ended(), last);
    EXPECT_EQ(::Highscore().isVisible(), last);
    EXPECT_TRUE(h.messages->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Matrix, EndOfSheet,
                         testing::Values(EndCase{1, 1, true, false}, EndCase{1, 1, false, false},
                                         EndCase{3, 1, true, false}, EndCase{3, 1, false, true},
                                         EndCase{3, 3, true, true}, EndCase{3, 3, false, false},
                                         EndCase{6, 4, true, true}, EndCase{5, 5, false, false}));

TEST_F(Entry, FirstEntryEverFillsTheRestWithZeros)
{
    setPlayers(1, 1);
    game.setPlayerName(1, "");
    fillColumn(kColumns[0], "0", 0);
    game.setText(field(9), "5");
    enter(1);
    EXPECT_EQ(stored(), "5 \r" + repeat("0 \r", 9));
    EXPECT_EQ(shown()[1], (Row{"0", ""})); // shown as "0" until read again
    GetTheHighScores();
    EXPECT_EQ(shown()[1], (Row{"", ""}));
}

TEST_F(Entry, AnAllZeroSheetIsFullButNeverEnters)
{
    setPlayers(1, 1);
    fillColumn(kColumns[0], "0");
    enter(1);
    EXPECT_FALSE(stored());
    EXPECT_TRUE(ended());
}

TEST_F(Entry, TheLaterOfTwoEqualTotalsGoesBelow)
{
    setPlayers(2, 1);
    game.setPlayerName(1, "First");
    game.setPlayerName(2, "Second");
    fillColumn(kColumns[0], "10");
    enter(1);
    setPlayers(2, 2);
    fillColumn(kColumns[1], "10");
    enter(2);
    EXPECT_EQ(stored(), "130 First\r130 Second\r" + repeat("0 \r", 8));
}

TEST_F(Entry, ALineBreakInANameIsSavedAsASpace)
{
    setPlayers(1, 1);
    game.setPlayerName(1, "Ann\r999 Forged");
    fillColumn(kColumns[0], "10");
    enter(1);
    EXPECT_EQ(stored(), "130 Ann 999 Forged\r" + repeat("0 \r", 9));
}

// ---------------------------------------------------------------- failures

enum class Fault { DiskFull, UnwritableFolder, LockedElsewhere, LockInTheWay, UnreadableFile, OverLongFile };

struct FaultCase {
    Fault fault;
    bool last;
    const char* told; // words the message must hold
};

class FileFault : public Entry, public testing::WithParamInterface<FaultCase> {};

TEST_P(FileFault, KeepsTheStoredTableTellsTheUserAndClosesTheSheet)
{
    const FaultCase c = GetParam();
    const std::string readable = highscores::entryForm(tableOf({"300", "200", "100"}));
    std::string bytes = readable;
    switch (c.fault) {
    case Fault::DiskFull:
        h.files->failWrites = true;
        break;
    case Fault::UnwritableFolder:
        h.files->failMakeFolder = true;
        break;
    case Fault::LockedElsewhere:
        h.files->lockedElsewhere = true;
        break;
    case Fault::LockInTheWay:
        h.files->lockInTheWay = true;
        break;
    case Fault::UnreadableFile:
        h.files->unreadable.push_back(path());
        break;
    case Fault::OverLongFile:
        bytes += std::string(highscores::kMaxFileBytes, ' ');
        break;
    }
    store(bytes);
    setPlayers(c.last ? 1 : 2, 1);
    fillColumn(kColumns[0], "10");
    enter(1);

    EXPECT_EQ(stored(), bytes);
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find(c.told), std::string::npos) << h.messages->shown[0].text;
    EXPECT_NE(h.messages->shown[0].text.find("TavriHighScores"), std::string::npos);
    EXPECT_EQ(ended(), c.last);
    EXPECT_EQ(::Highscore().isVisible(), c.last);

    // Once the fault is gone the next entry works from the stored table.
    h.files->failWrites = h.files->failMakeFolder = h.files->lockedElsewhere = h.files->lockInTheWay = false;
    h.files->unreadable.clear();
    store(readable);
    if (!c.last) {
        setPlayers(2, 2);
        fillColumn(kColumns[1], "20"); // 120 + 35 bonus + 140 = 295
        enter(2);
        EXPECT_EQ(stored(), highscores::entryForm(highscores::withEntry(tableOf({"300", "200", "100"}), 2,
                                                                        Row{"295", game.playerName(2)})));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FileFault,
                         testing::Values(FaultCase{Fault::DiskFull, true, "could not be saved"},
                                         FaultCase{Fault::DiskFull, false, "could not be saved"},
                                         FaultCase{Fault::UnwritableFolder, true, "could not be saved"},
                                         FaultCase{Fault::UnwritableFolder, false, "could not be saved"},
                                         FaultCase{Fault::LockedElsewhere, true, "could not be saved"},
                                         FaultCase{Fault::LockedElsewhere, false, "could not be saved"},
                                         FaultCase{Fault::LockInTheWay, true,
                                                   "its lock file /home/player/.config/TavriHighScores.lock"},
                                         FaultCase{Fault::LockInTheWay, false, "Remove the lock file"},
                                         FaultCase{Fault::UnreadableFile, true, "could not be read"},
                                         FaultCase{Fault::UnreadableFile, false, "could not be read"},
                                         FaultCase{Fault::OverLongFile, true, "could not be read"},
                                         FaultCase{Fault::OverLongFile, false, "could not be read"}));

// The lock is held from the reload to the save, and let go of before the
// player is told anything: a message box may stay open for long, and other
// games would wait for it.
TEST_F(Entry, HoldsTheTablesLockOnlyWhileItReadsAndSaves)
{
    struct Watching : plat::test::RecordingMessages {
        std::shared_ptr<plat::test::MemoryFiles> files;
        std::vector<std::size_t> locksHeld;
        int show(const std::string& text, int style, const std::string& title) override
        {
            locksHeld.push_back(files->locked.size());
            return RecordingMessages::show(text, style, title);
        }
    };
    const auto watching = std::make_shared<Watching>();
    watching->files = h.files;
    plat::services().messages = watching;
    setPlayers(2, 1);
    fillColumn(kColumns[0], "10");
    enter(1);
    h.files->failWrites = true;
    setPlayers(2, 2);
    fillColumn(kColumns[1], "20");
    enter(2);

    EXPECT_EQ(h.files->writes, 2);
    EXPECT_EQ(h.files->unlockedWrites, 0);
    EXPECT_TRUE(h.files->locked.empty());
    EXPECT_EQ(watching->locksHeld, std::vector<std::size_t>{0});
}

// Without a preferences folder the table starts empty, the result is
// shown and the player told that nothing could be saved, as there is no
// folder: not that a file keeps anything.
TEST_F(Entry, WithoutAPreferencesFolderTheResultIsShownAndThePlayerTold)
{
    plat::services().preferencesFolder = "";
    setPlayers(1, 1);
    game.setPlayerName(1, "Ann");
    fillColumn(kColumns[0], "10");
    enter(1);
    EXPECT_EQ(shown()[0], (Row{"130", "Ann"}));
    ASSERT_EQ(h.messages->shown.size(), 1u);
    const std::string& told = h.messages->shown[0].text;
    EXPECT_NE(told.find("could not be saved: there is no folder to save them in"), std::string::npos) << told;
    EXPECT_NE(told.find("Nothing has been saved."), std::string::npos) << told;
    EXPECT_EQ(told.find("keeps"), std::string::npos) << told;
    EXPECT_EQ(h.files->writes, 0);
    EXPECT_TRUE(ended());
}

// ------------------------------------------------------ on the real disk

// The real files, but a lock that waits as long as it takes: how long
// the games wait for one another on a busy disk does not matter here.
class PatientFiles : public plat::FileSystem {
public:
    explicit PatientFiles(std::shared_ptr<plat::FileSystem> real) : real_(std::move(real)) {}
    bool exists(const std::string& path) override { return real_->exists(path); }
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes) override
    {
        return real_->readAll(path, maxBytes);
    }
    bool writeAll(const std::string& path, const std::string& bytes) override
    {
        return real_->writeAll(path, bytes);
    }
    bool makeFolder(const std::string& path) override { return real_->makeFolder(path); }
    std::string replacedFile(const std::string& path) override { return real_->replacedFile(path); }
    std::unique_ptr<plat::FileLock> lock(const std::string& path, int, plat::LockRefusal* why,
                                         const std::string& guarded) override
    {
        return real_->lock(path, kPatientMs, why, guarded);
    }
    static constexpr int kPatientMs = 2 * 60 * 1000;

private:
    std::shared_ptr<plat::FileSystem> real_;
};

class EntryOnDisk : public Entry {
protected:
    QTemporaryDir dir;
    std::shared_ptr<plat::FileSystem> disk = plat::realServices().files;

    EntryOnDisk()
    {
        plat::services().files = disk;
        plat::services().preferencesFolder = dir.path().toStdString();
    }
    std::optional<std::string> onDisk() { return disk->readAll(path(), 1 << 20); }
    std::string joinedPath(const std::string& name) const
    {
        return plat::joinPath(dir.path().toStdString(), name);
    }
    // What `folder` holds, by name.
    static QStringList entriesOf(const std::string& folder)
    {
        QStringList entries =
            QDir(QString::fromStdString(folder))
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        entries.sort();
        return entries;
    }
    // Another user of the machine, played by a child process of root's: any
    // unused number serves.
    struct User {
        uid_t id;
        mode_t umask;
        std::vector<gid_t> groups = {}; // besides its own
    };
    // Starts `play` as `user` in a child process, with `folder` as its
    // preferences folder; -1 when no child could be started.
    static pid_t startAs(const User& user, const std::string& folder, const std::function<bool()>& play)
    {
        return childtest::startChild(
            [&] {
                if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.id) != 0 ||
                    ::setuid(user.id) != 0)
                    return false;
                ::umask(user.umask);
                plat::services().preferencesFolder = folder;
                return play();
            },
            PatientFiles::kPatientMs / 1000 + 30);
    }
    static bool playedAs(const User& user, const std::string& folder, const std::function<bool()>& play)
    {
        return childtest::succeeded(startAs(user, folder, play));
    }
    // A folder all may write, for a table users share: the users pass
    // through the test's own folder to it.
    std::string sharedFolder()
    {
        const std::string shared = joinedPath("shared");
        if (!disk->makeFolder(shared) || ::chmod(shared.c_str(), 0777) != 0 ||
            ::chmod(dir.path().toStdString().c_str(), 0755) != 0)
            ADD_FAILURE() << "no shared folder " << shared;
        return shared;
    }
    // A folder all may write for each of `names`, whose table is a link to
    // `table`, as this test's own folder's is too; in the order of `names`.
    std::vector<std::string> foldersLinkingTo(const std::string& table,
                                              std::initializer_list<const char*> names)
    {
        std::vector<std::string> folders;
        for (const char* name : names) {
            const std::string& folder = folders.emplace_back(joinedPath(name));
            if (!disk->makeFolder(folder) || ::chmod(folder.c_str(), 0777) != 0 ||
                ::symlink(table.c_str(), plat::joinPath(folder, highscores::kFileName).c_str()) != 0)
                ADD_FAILURE() << "no folder of " << name << " linking to " << table;
        }
        if (::symlink(table.c_str(), path().c_str()) != 0)
            ADD_FAILURE() << "no link to " << table;
        return folders;
    }
    // Starts the entry of a full sheet of `value`s as `user`, after `first`
    // in its child: the child's check is that the game ends and the user is
    // told nothing. The result, for expectEveryResultKept, in `results`.
    pid_t startEntryAs(
        const User& user, const std::string& folder, int value, std::vector<Row>& results,
        const std::function<void()>& first = [] {})
    {
        setPlayers(1, 1);
        game.setPlayerName(1, "User " + std::to_string(user.id));
        fillColumn(kColumns[0], std::to_string(value));
        game.Totals();
        results.push_back({game.text(field(127)), game.playerName(1)});
        return startAs(user, folder, [&] {
            first();
            enter(1);
            return h.messages->shown.empty() && ended();
        });
    }
    bool enterAs(const User& user, const std::string& folder, int value, std::vector<Row>& results)
    {
        return childtest::succeeded(startEntryAs(user, folder, value, results));
    }
    // Games ending at the same moment, each in a child of its own, the g-th
    // in `folders[g % folders.size()]`: each reads, enters and saves in turn,
    // so every result lands in the one table and none is told of a fault.
    // The game's own wait for the lock has its own test below.
    void endAtOnceAndKeepEveryResult(int games, const std::vector<std::string>& folders)
    {
        plat::services().files = std::make_shared<PatientFiles>(disk);
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<Row> results;
        std::vector<pid_t> children;
        setPlayers(1, 1);
        for (int g = 1; g <= games; ++g) {
            game.setPlayerName(1, "Game " + std::to_string(g));
            fillColumn(kColumns[0], std::to_string(g));
            game.Totals();
            results.push_back({game.text(field(127)), game.playerName(1)});
            const std::string& folder = folders[static_cast<std::size_t>(g) % folders.size()];
            children.push_back(childtest::startChild(
                [&] {
                    plat::services().preferencesFolder = folder;
                    // All wait at the gate until it opens for all at once.
                    ::close(gate[1]);
                    char none;
                    while (::read(gate[0], &none, 1) < 0 && errno == EINTR) {
                    }
                    enter(1);
                    return h.messages->shown.empty() && ended();
                },
                PatientFiles::kPatientMs / 1000 + 30));
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (pid_t child : children)
            EXPECT_TRUE(childtest::succeeded(child));
        expectEveryResultKept(results);
    }
    // Each of `results` is in the table as this test's own folder names it.
    void expectEveryResultKept(const std::vector<Row>& results)
    {
        const std::optional<std::string> table = onDisk();
        ASSERT_TRUE(table);
        const std::vector<Row> stored = highscores::parseRecords(*table);
        for (const Row& result : results)
            EXPECT_TRUE(std::find(stored.begin(), stored.end(), result) != stored.end())
                << result.score << " " << result.name << " lost from:\n"
                << *table;
    }
};

TEST_F(EntryOnDisk, SeveralGamesEndingAtOnceKeepEveryResult)
{
    endAtOnceAndKeepEveryResult(6, {dir.path().toStdString()});
}

// Two preferences folders whose tables are links to one file: the games of
// both keep one another out through the one lock, beside that file.
TEST_F(EntryOnDisk, GamesEndingAtOnceThroughTwoLinksToOneTableKeepEveryResult)
{
    constexpr int kRounds = 3;
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(disk->makeFolder(shared));
    const std::string table = plat::joinPath(shared, "scores");
    std::vector<std::string> folders;
    for (const char* name : {"a", "b"}) {
        folders.push_back(joinedPath(name));
        ASSERT_TRUE(disk->makeFolder(folders.back()));
        const std::string link = plat::joinPath(folders.back(), highscores::kFileName);
        ASSERT_EQ(::symlink(table.c_str(), link.c_str()), 0);
    }
    // The table as this test's own folder names it.
    ASSERT_EQ(::symlink(table.c_str(), path().c_str()), 0);
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(disk->writeAll(table, highscores::clearedForm()));
        endAtOnceAndKeepEveryResult(highscores::kRanks, folders);
    }
}

// A game that cannot have the lock within the game's wait, because another
// holds it all that time, keeps the table as it is and tells the player.
TEST_F(EntryOnDisk, AGameKeptFromTheLockForTheWholeWaitKeepsTheTableAndTells)
{
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(disk->writeAll(path(), old));
    const std::unique_ptr<plat::FileLock> elsewhere = disk->lock(path() + ".lock", 0);
    ASSERT_TRUE(elsewhere);
    setPlayers(1, 1);
    fillColumn(kColumns[0], "10");
    const auto started = std::chrono::steady_clock::now();
    enter(1);
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_GE(waited, std::chrono::milliseconds(highscores::kLockWaitMs));
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find("could not be saved to " + path() + ". The file keeps"),
              std::string::npos)
        << h.messages->shown[0].text;
    EXPECT_EQ(onDisk(), old);
    EXPECT_TRUE(ended());
}

// Something in the lock file's place that cannot serve as one: the table
// is kept, and the player is told to remove that, by its path. The lock
// is beside the file that is replaced: through a link, the file it names.
TEST_F(EntryOnDisk, ALockFileInTheWayIsNamedToThePlayer)
{
    struct InTheWay {
        const char* what;
        std::function<bool(const std::string& lock)> arrange;
    };
    const std::string elsewhere = joinedPath("elsewhere");
    const InTheWay cases[] = {
        {"link", [&](const std::string& l) { return ::symlink(elsewhere.c_str(), l.c_str()) == 0; }},
        {"FIFO", [](const std::string& l) { return ::mkfifo(l.c_str(), 0600) == 0; }},
        {"folder", [](const std::string& l) { return ::mkdir(l.c_str(), 0700) == 0; }},
    };
    struct Layout {
        const char* what;
        std::string table; // the file replaced
        std::string lock;
    };
    ASSERT_TRUE(disk->makeFolder(joinedPath("shared")));
    // As the system names it, should the temporary folder be reached
    // through a link itself.
    const std::string shared =
        QFileInfo(QString::fromStdString(joinedPath("shared"))).canonicalFilePath().toStdString();
    const Layout layouts[] = {
        {"the table itself", path(), path() + ".lock"},
        {"a link to the table", plat::joinPath(shared, "scores"), plat::joinPath(shared, "scores.lock")},
    };
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        if (layout.table != path()) {
            ASSERT_EQ(::remove(path().c_str()), 0);
            ASSERT_EQ(::symlink(layout.table.c_str(), path().c_str()), 0);
        }
        for (const InTheWay& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(disk->writeAll(layout.table, old));
            ASSERT_TRUE(c.arrange(layout.lock));
            setPlayers(1, 1);
            fillColumn(kColumns[0], "10");
            EXPECT_TRUE(childtest::inChild([&] {
                enter(1);
                return h.messages->shown.size() == 1 &&
                       h.messages->shown[0].text.find("its lock file " + layout.lock +
                                                      " is not a plain file") != std::string::npos &&
                       ended();
            }));
            EXPECT_EQ(onDisk(), old);
            ASSERT_EQ(::remove(layout.lock.c_str()), 0);
        }
    }
}

// A FIFO in the lock's place, with someone waiting to write into it: the
// game never opens it, which would let the writer go on into a pipe no one
// reads. The writer waits on and its line is kept; the player is told.
TEST_F(EntryOnDisk, AFifoInTheLocksPlaceKeepsItsWriterWaiting)
{
    const std::string lock = path() + ".lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
    ASSERT_GE(::inotify_add_watch(opens, lock.c_str(), IN_OPEN), 0);
    const std::string line = "a line of the user's\n";
    const pid_t writer = childtest::startChild([&] {
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               ::close(fd) == 0;
    });
    ASSERT_GT(writer, 0);
    childtest::waitUntilAsleep(writer);
    setPlayers(1, 1);
    fillColumn(kColumns[0], "10");

    EXPECT_TRUE(childtest::inChild([&] {
        enter(1);
        return h.messages->shown.size() == 1 &&
               h.messages->shown[0].text.find("its lock file " + lock + " is not a plain file") !=
                   std::string::npos &&
               ended();
    }));

    char events[4096];
    EXPECT_LT(::read(opens, events, sizeof events), 0) << "the FIFO was opened";
    ::close(opens);
    EXPECT_FALSE(childtest::ifEnded(writer).has_value()) << "the writer was let go";
    // Its line reaches whoever it was meant for.
    const int reader = ::open(lock.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(::fcntl(reader, F_SETFL, 0), 0);
    std::string read;
    char buffer[64];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;)
        if (n > 0)
            read.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(reader);
    EXPECT_EQ(read, line);
    EXPECT_TRUE(childtest::succeeded(writer));
}

// Beside the table, and beside the file a link as the table names, the
// user's own files are never touched by an entry nor by Delete High
// Scores, however like a temporary they are named; a killed save's
// leftover is removed all the same, on a local disk and on one like NFS.
TEST_F(EntryOnDisk, TheUsersFilesBesideTheTableAreLeftAlone)
{
    const std::string docs = joinedPath("docs");
    ASSERT_TRUE(disk->makeFolder(docs));
    const std::string target = plat::joinPath(docs, "scores");
    ASSERT_TRUE(disk->writeAll(target, highscores::clearedForm()));
    ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
    const std::string preferences = dir.path().toStdString();
    struct Neighbour {
        std::string folder;
        const char* name;
    };
    const Neighbour neighbours[] = {
        {docs, "scores.backup.tmp"},
        {docs, "scores.latest.tmp"},
        {docs, "scores.tmp"},
        {docs, "scores.a1B2c3.tmp"},
        {docs, ".scores.tmp"},
        {preferences, "TavriHighScores.backup.tmp"},
        {preferences, "TavriHighScores.tmp"},
        {preferences, "TavriHighScores.a1B2c3.tmp"},
        {preferences, ".TavriHighScores.tavri-save-a1B2c3"}, // not of the file that is saved
    };
    const std::string leftover = plat::joinPath(docs, ".scores.tavri-save-Kil1ed");
    const std::function<void()> changes[] = {
        [&] {
            setPlayers(1, 1);
            fillColumn(kColumns[0], "10");
            enter(1);
        },
        [] { ::Highscore().get<plat::PushButton>("Clear").raise("Action"); },
    };
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const LikeNfs likeNfs(nfs);
        for (const auto& change : changes) {
            for (const Neighbour& n : neighbours)
                ASSERT_TRUE(
                    disk->writeAll(plat::joinPath(n.folder, n.name), std::string("the user's ") + n.name));
            ASSERT_TRUE(disk->writeAll(leftover, "a killed save's"));
            h.messages->shown.clear();

            change();

            for (const auto& told : h.messages->shown)
                EXPECT_EQ(told.text.find("could not"), std::string::npos) << told.text;
            for (const Neighbour& n : neighbours)
                EXPECT_EQ(disk->readAll(plat::joinPath(n.folder, n.name), 100),
                          std::string("the user's ") + n.name)
                    << n.folder << "/" << n.name;
            EXPECT_FALSE(disk->exists(leftover));
            struct stat link;
            ASSERT_EQ(::lstat(path().c_str(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode));
        }
    }
    EXPECT_EQ(disk->readAll(target, 100), highscores::clearedForm());
}

// A table that must not be replaced: kept as it is, and the player told,
// the game ended all the same. Each in a child, as the game runs: with its
// start-up signal handling, under the limits of the case.
struct Guard {
    const char* what;
    std::function<bool(const std::string& table)> arrange;
    const char* told;
};

TEST_F(EntryOnDisk, AGuardedTableIsKeptAndThePlayerTold)
{
    const Guard guards[] = {
        {"read-only", [](const std::string& t) { return ::chmod(t.c_str(), 0444) == 0; },
         "could not be saved"},
        // Root reads it all the same and is refused the save.
        {"unreadable", [](const std::string& t) { return ::chmod(t.c_str(), 0000) == 0; }, "could not be"},
        {"file-size limit",
         [](const std::string&) {
             const rlimit lowered{16, 16};
             return ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
         },
         "could not be saved"},
    };
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    for (const Guard& g : guards) {
        SCOPED_TRACE(g.what);
        ASSERT_TRUE(disk->writeAll(path(), old));
        struct stat before;
        ASSERT_EQ(::stat(path().c_str(), &before), 0);
        setPlayers(1, 1);
        fillColumn(kColumns[0], "10");
        EXPECT_TRUE(childtest::inChild([&] {
            app::handleSignals();
            if (!g.arrange(path()))
                return false;
            enter(1);
            return h.messages->shown.size() == 1 &&
                   h.messages->shown[0].text.find(g.told) != std::string::npos && ended();
        }));
        struct stat after;
        ASSERT_EQ(::stat(path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(::chmod(path().c_str(), 0600), 0);
        EXPECT_EQ(onDisk(), old);
    }
}

// A lock that cannot be opened for want of descriptors, memory or a
// working disk is no reason to remove it: the save is told as failed and
// the table kept. Only one the user may not open is in the way.
TEST_F(EntryOnDisk, ALockThatFailsToOpenIsAFailedSaveOnlyARefusedOneIsInTheWay)
{
    struct Failure {
        const char* what;
        int error;
        bool inTheWay;
    };
    const Failure failures[] = {
        {"out of descriptors", EMFILE, false},
        {"out of the system's descriptors", ENFILE, false},
        {"I/O error", EIO, false},
        {"out of memory", ENOMEM, false},
        {"not the user's to open", EACCES, true},
        {"not permitted", EPERM, true},
    };
    const std::string lock = path() + ".lock";
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(disk->writeAll(path(), old));
    ASSERT_TRUE(disk->lock(lock, 0)); // made, and let go
    failingOpenPath = lock;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.what);
        h.messages->shown.clear();
        setPlayers(1, 1);
        fillColumn(kColumns[0], "10");
        failingOpenError = f.error;
        enter(1);
        failingOpenError = 0;

        ASSERT_EQ(h.messages->shown.size(), 1u);
        const std::string& told = h.messages->shown[0].text;
        const std::string failed =
            "could not be saved to " + path() + ". The file keeps the previous high scores";
        const std::string inTheWay = "its lock file " + lock + " is not a plain file the game may open";
        EXPECT_EQ(told.find(failed) != std::string::npos, !f.inTheWay) << told;
        EXPECT_EQ(told.find(inTheWay) != std::string::npos, f.inTheWay) << told;
        EXPECT_EQ(told.find("Remove") != std::string::npos, f.inTheWay) << told;
        EXPECT_EQ(onDisk(), old);
        EXPECT_TRUE(ended());
    }
}

// Two users share one table through links in their own folders to a file
// in a shared folder, each with a umask of their own: a table all may
// write, and a group's (root's, in a group both are members of). The lock
// the first makes lets the second in: it is in the table's group, and
// whoever may write the table may open it for writing, as an exclusive
// lock needs on NFS. Both results are kept, in either order, and neither
// user is told anything, on a local disk and on one like NFS.
TEST_F(EntryOnDisk, TwoUsersShareOneTableThroughLinksWhateverTheirUmasks)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs a process that may change its user (root)";
    constexpr gid_t kGames = 61300;
    struct Sharing {
        const char* what;
        mode_t table;
        gid_t group;
        std::vector<gid_t> members; // the users' groups besides their own
        mode_t lock;
    };
    const Sharing sharings[] = {
        {"everyone's table", 0666, 0, {}, 0666},
        {"a group's table", 0660, kGames, {kGames}, 0660},
    };
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, "scores");
    const std::string lockFile = table + ".lock";
    const std::vector<std::string> folders = foldersLinkingTo(table, {"a", "b"});
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const LikeNfs likeNfs(nfs);
        for (const Sharing& sharing : sharings) {
            SCOPED_TRACE(sharing.what);
            const User users[] = {{61234, 077, sharing.members}, {61235, 022, sharing.members}};
            for (int order = 0; order < 2; ++order) {
                SCOPED_TRACE(order == 0 ? "umask 077 first" : "umask 022 first");
                ::remove(lockFile.c_str());
                ASSERT_TRUE(disk->writeAll(table, highscores::clearedForm()));
                ASSERT_EQ(::chown(table.c_str(), 0, sharing.group), 0);
                ASSERT_EQ(::chmod(table.c_str(), sharing.table), 0);
                std::vector<Row> results;
                for (int turn = 0; turn < 2; ++turn) {
                    const int u = (turn + order) % 2;
                    SCOPED_TRACE("user " + std::to_string(users[u].id));
                    EXPECT_TRUE(enterAs(users[u], folders[u], turn + 1, results));
                    struct stat lock;
                    ASSERT_EQ(::stat(lockFile.c_str(), &lock), 0);
                    EXPECT_EQ(lock.st_mode & 0777, sharing.lock);
                    if (!sharing.members.empty()) {
                        EXPECT_EQ(lock.st_gid, sharing.group);
                    }
                }
                expectEveryResultKept(results);
            }
        }
    }
}

// A game held still right after it has made its lock, unnamed or, on a
// file system like NFS that has no unnamed files, under a temporary's name:
// until another user's game has tried to open the lock (or has ended), or
// killed there. The other game never finds a lock half made: it is neither
// refused nor told anything. Every result of a game that ends is kept, and
// the killed game's temporary goes with its player's next save.
TEST_F(EntryOnDisk, ALockBeingMadeIsNeverFoundHalfMade)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs a process that may change its user (root)";
    plat::services().files = std::make_shared<PatientFiles>(disk);
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, highscores::kFileName);
    const std::string lock = table + ".lock";
    const std::string temporaries =
        plat::joinPath(shared, "." + std::string(highscores::kFileName) + ".tavri-save-");
    ASSERT_EQ(::symlink(table.c_str(), path().c_str()), 0);
    const User maker{61234, 077}, other{61235, 022};
    struct Making {
        const char* what;
        bool unnamed;
        bool killed;
    };
    const Making makings[] = {{"made unnamed", true, false},
                              {"made by name", false, false},
                              {"killed making it by name", false, true}};
    for (const Making& m : makings) {
        SCOPED_TRACE(m.what);
        const LikeNfs likeNfs(!m.unnamed);
        ::remove(lock.c_str());
        ASSERT_TRUE(disk->writeAll(table, highscores::clearedForm()));
        ASSERT_EQ(::chmod(table.c_str(), 0666), 0);
        int made[2], resume[2];
        ASSERT_EQ(::pipe(made), 0);
        ASSERT_EQ(::pipe(resume), 0);
        std::vector<Row> results, lost;
        const auto play = [&](const User& user, int value, const HeldMaker& held, std::vector<Row>& into) {
            return startEntryAs(user, shared, value, into, [&] {
                heldMaker = held;
                ::close(held.made >= 0 ? resume[1] : resume[0]);
            });
        };
        const pid_t first =
            play(maker, 1, {lock, temporaries, made[1], resume[0], -1}, m.killed ? lost : results);
        ::close(made[1]);
        char byte = 0;
        const bool held = ::read(made[0], &byte, 1) == 1;
        ::close(made[0]);
        if (m.killed) {
            ::kill(first, SIGKILL);
            childtest::waitFor(first);
        }
        // Its opens of the lock let a held maker go on.
        const pid_t second =
            play(other, 2, m.killed ? HeldMaker{} : HeldMaker{lock, temporaries, -1, -1, resume[1]}, results);
        ::close(resume[0]);
        ::close(resume[1]);
        EXPECT_TRUE(held) << "the lock was not made";
        if (!m.killed) {
            EXPECT_TRUE(childtest::succeeded(first));
        }
        EXPECT_TRUE(childtest::succeeded(second)) << "the second game was refused or told something";
        if (m.killed) {
            EXPECT_TRUE(enterAs(maker, shared, 3, results));
            EXPECT_EQ(entriesOf(shared),
                      QStringList({highscores::kFileName, QString(highscores::kFileName) + ".lock"}));
        }
        expectEveryResultKept(results);
    }
}

// B, who may not read A's private table, enters a result through a link to
// it: B is told the table cannot be read, and leaves nothing beside it.
// A's next result is then saved, and A is told nothing.
TEST_F(EntryOnDisk, AnotherUsersPrivateTableIsLeftAsItWasForItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs a process that may change its user (root)";
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, "scores");
    const User a{61234, 022}, b{61235, 022};
    const std::vector<std::string> folders = foldersLinkingTo(table, {"a", "b"});
    for (const mode_t mode : {0600, 0640}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_TRUE(disk->writeAll(table, highscores::clearedForm()));
        ASSERT_EQ(::chown(table.c_str(), a.id, a.id), 0);
        ASSERT_EQ(::chmod(table.c_str(), mode), 0);
        const QStringList before = entriesOf(shared);
        setPlayers(1, 1);
        fillColumn(kColumns[0], "10");
        EXPECT_TRUE(playedAs(b, folders[1], [&] {
            enter(1);
            return h.messages->shown.size() == 1 &&
                   h.messages->shown[0].text.find("could not be read") != std::string::npos && ended();
        }));
        EXPECT_EQ(entriesOf(shared), before);
        std::vector<Row> results;
        EXPECT_TRUE(enterAs(a, folders[0], 2, results));
        expectEveryResultKept(results);
    }
}

// A user given the table by its ACL alone, in none of the table's groups,
// enters a result after another user's save, on a local disk and on one
// like NFS: the save kept the ACL, and the lock gave its entries a way in,
// for writing too. Both results are kept and neither user is told anything.
TEST_F(EntryOnDisk, AUserGivenTheTableByItsAclSavesAfterAnotherUsersSave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs a process that may change its user (root)";
    constexpr gid_t kGames = 61300;
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, "scores");
    const User member{61234, 077, {kGames}}, given{61236, 077};
    const std::vector<std::string> folders = foldersLinkingTo(table, {"a", "b"});
    const std::string acl = acltest::bytes(
        {{ACL_USER_OBJ, 6}, {ACL_USER, 6, given.id}, {ACL_GROUP_OBJ, 6}, {ACL_MASK, 6}, {ACL_OTHER, 0}});
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const LikeNfs likeNfs(nfs);
        ::remove((table + ".lock").c_str());
        ASSERT_TRUE(disk->writeAll(table, highscores::clearedForm()));
        ASSERT_EQ(::chown(table.c_str(), 0, kGames), 0);
        ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
        ASSERT_TRUE(acltest::give(table, acl)) << std::strerror(errno);
        std::vector<Row> results;
        EXPECT_TRUE(enterAs(member, folders[0], 1, results));
        EXPECT_TRUE(enterAs(given, folders[1], 2, results)) << "shut out by the other's save";
        expectEveryResultKept(results);
        EXPECT_EQ(acltest::of(table), acl);
    }
}

// Another user's private file in the lock's place: the player is told at
// once, by its path, as no lock is ever half made there to wait for. The
// file and the table stay as they were.
TEST_F(EntryOnDisk, AnotherUsersFileInTheLocksPlaceIsToldAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing two users needs a process that may change its user (root)";
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, "scores");
    const std::string lock = table + ".lock";
    const User player{61234, 022}, owner{61235, 022};
    const std::string folder = foldersLinkingTo(table, {"a"})[0];
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(disk->writeAll(table, old));
    ASSERT_EQ(::chmod(table.c_str(), 0666), 0);
    ASSERT_TRUE(disk->writeAll(lock, "the owner's own"));
    ASSERT_EQ(::chown(lock.c_str(), owner.id, owner.id), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
    setPlayers(1, 1);
    fillColumn(kColumns[0], "10");

    EXPECT_TRUE(playedAs(player, folder, [&] {
        const auto started = std::chrono::steady_clock::now();
        enter(1);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (took >= std::chrono::seconds(1))
            std::fprintf(stderr, "told after %lld ms\n", static_cast<long long>(took.count()));
        return took < std::chrono::seconds(1) && h.messages->shown.size() == 1 &&
               h.messages->shown[0].text.find("its lock file " + lock + " is not a plain file") !=
                   std::string::npos &&
               ended();
    }));
    EXPECT_EQ(onDisk(), old);
    struct stat st;
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, owner.id);
    EXPECT_EQ(disk->readAll(lock, 100), "the owner's own");
}

// A link to a table not made yet: no save makes a file through it (the
// table's place may be a share that is not there now). The player is told
// so, and not that a file keeps the previous scores, at an entry and at
// Delete High Scores; nothing is made beside the link nor where it points.
TEST_F(EntryOnDisk, ASaveThroughALinkToNothingIsToldAsSuchAndMakesNothing)
{
    const std::string shared = sharedFolder();
    ASSERT_EQ(::symlink(plat::joinPath(shared, "scores").c_str(), path().c_str()), 0);
    const QStringList here = entriesOf(dir.path().toStdString()), there = entriesOf(shared);
    struct Change {
        std::function<void()> make;
        const char* consequence;
    };
    const Change changes[] = {
        {[&] {
             setPlayers(1, 1);
             fillColumn(kColumns[0], "10");
             enter(1);
         },
         "This result is shown until the high scores are read again."},
        {[] { ::Highscore().get<plat::PushButton>("Clear").raise("Action"); },
         "The high scores have not been deleted."},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.consequence);
        h.messages->shown.clear();
        change.make();
        ASSERT_FALSE(h.messages->shown.empty());
        const std::string& told = h.messages->shown.back().text;
        EXPECT_NE(
            told.find("could not be saved to " + path() + ": it is a link to a file that does not exist"),
            std::string::npos)
            << told;
        EXPECT_NE(told.find(change.consequence), std::string::npos) << told;
        EXPECT_EQ(told.find("keeps the previous"), std::string::npos) << told;
        EXPECT_EQ(entriesOf(dir.path().toStdString()), here);
        EXPECT_EQ(entriesOf(shared), there);
    }
    EXPECT_TRUE(ended());
}

// A table that cannot be read, as a link that loops or a link to a folder
// or to a FIFO: the player is told when it is read, an entry is not made
// into what the window happens to show, Delete High Scores fails and says
// so, and nothing is made, neither beside the link nor beside what it
// names: no lock, no temporary. Each in a child, should the FIFO be opened.
TEST_F(EntryOnDisk, ATableThatCannotBeReadIsToldAndNothingIsMadeForIt)
{
    struct Unreadable {
        const char* what;
        std::string named; // what the link names
        std::function<bool(const std::string& named)> make;
    };
    const std::string elsewhere = joinedPath("elsewhere");
    ASSERT_TRUE(disk->makeFolder(elsewhere));
    const Unreadable tables[] = {
        {"a link loop", joinedPath("loop2"),
         [&](const std::string& n) { return ::symlink(path().c_str(), n.c_str()) == 0; }},
        {"a link to a folder", plat::joinPath(elsewhere, "Documents"),
         [](const std::string& n) { return ::mkdir(n.c_str(), 0700) == 0; }},
        {"a link to a FIFO", plat::joinPath(elsewhere, "myfifo"),
         [](const std::string& n) { return ::mkfifo(n.c_str(), 0600) == 0; }},
    };
    const std::function<void()> uses[] = {
        [] { GetTheHighScores(); },
        [&] {
            setPlayers(1, 1);
            fillColumn(kColumns[0], "10");
            enter(1);
        },
        [] { ::Highscore().get<plat::PushButton>("Clear").raise("Action"); },
    };
    const char* told[] = {"could not be read from ", "could not be read from ", "could not be saved to "};
    for (const Unreadable& t : tables) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(::symlink(t.named.c_str(), path().c_str()), 0);
        ASSERT_TRUE(t.make(t.named));
        const QStringList here = entriesOf(dir.path().toStdString()), there = entriesOf(elsewhere);
        for (std::size_t u = 0; u < std::size(uses); ++u) {
            SCOPED_TRACE("use " + std::to_string(u));
            EXPECT_TRUE(childtest::inChild([&] {
                uses[u]();
                const auto& shown = h.messages->shown;
                const bool toldSo = !shown.empty() &&
                                    shown.back().text.find(told[u] + path()) != std::string::npos &&
                                    shown.back().text.find("keeps the previous") == std::string::npos;
                for (const auto& message : shown)
                    if (!toldSo)
                        std::fprintf(stderr, "told: %s\n", message.text.c_str());
                return toldSo;
            }));
            EXPECT_EQ(entriesOf(dir.path().toStdString()), here);
            EXPECT_EQ(entriesOf(elsewhere), there);
        }
        char named[4096];
        const ssize_t n = ::readlink(path().c_str(), named, sizeof named);
        EXPECT_EQ(std::string(named, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), t.named);
        ASSERT_EQ(::remove(path().c_str()), 0);
        ASSERT_EQ(::remove(t.named.c_str()), 0);
    }
}

// Names as long as the fields take, in every rank: each entry reads back
// the whole table it wrote before and keeps every row of it.
TEST_F(Entry, TheLongestNamesInEveryRankSurviveEntries)
{
    const auto longest = [](const std::string& last) {
        return repeat("\xe2\x82\xac", plat::kMaxFieldChars - 1) + last;
    };
    Table table = tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220"});
    for (int rank = 1; rank <= highscores::kRanks; ++rank)
        table[rank - 1].name = longest(std::to_string(rank % 10));
    store(highscores::entryForm(table));
    setPlayers(2, 1);
    game.setPlayerName(1, longest("A"));
    game.setPlayerName(2, longest("B"));

    fillColumn(kColumns[0], "10"); // 130: rank 10
    enter(1);
    table = highscores::withEntry(table, 10, Row{"130", longest("A")});
    EXPECT_EQ(stored(), highscores::entryForm(table));

    setPlayers(2, 2);
    fillColumn(kColumns[1], "20"); // 295: rank 2
    enter(2);
    table = highscores::withEntry(table, 2, Row{"295", longest("B")});
    EXPECT_EQ(stored(), highscores::entryForm(table));

    ::Highscore().close();
    GetTheHighScores();
    EXPECT_EQ(shown(), std::vector<Row>(table.begin(), table.end()));
    EXPECT_TRUE(h.messages->shown.empty());
}

// Through the scorer: the entry returns normally after a failed save, so
// the turn passes on as after any other entry.
TEST_F(Entry, AFailedSaveStillPassesTheTurn)
{
    setPlayers(2, 1);
    game.setPlayerName(2, "Bob");
    fillColumn(kColumns[0], "10", 13);
    h.files->failWrites = true;
    gamedriver::showDice({1, 2, 3, 4, 5});
    game.Brain();
    game.Chance();

    EXPECT_EQ(game.text(field(114)), "15");
    EXPECT_EQ(h.messages->shown.size(), 1u);
    EXPECT_FALSE(stored());
    EXPECT_EQ(game.currentPlayer(), 2);
    EXPECT_EQ(game.status(), "First throw Bob");
}

} // namespace
