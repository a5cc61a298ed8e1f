// The end-of-sheet entry of the six player columns: when it acts, what it
// enters, how it ends, and that a file failure never loses the table or
// stops the game.
#include "access_acl.h"
#include "app/Media.h"
#include "app/Tavri.h"
#include "child_process.h"
#include "file_calls.h"
#include "game_driver.h"
#include "highscores_entry_fixture.h"
#include "inotify_failure.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "readme_blocks.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace entrytest;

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

enum class Fault {
    DiskFull,
    UnwritableFolder,
    LockedElsewhere,
    NotAFile,
    OthersMayChangeTheWay,
    UnreadableFile,
    OverLongFile
};

struct FaultCase {
    Fault fault;
    bool last;
    std::string told; // words the message must hold
    bool kept;        // whether the player is told the file keeps the old table
};

class FileFault : public Entry, public testing::WithParamInterface<FaultCase> {};

TEST_P(FileFault, KeepsTheStoredTableTellsTheUserWhyAndClosesTheSheet)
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
    case Fault::NotAFile:
        h.files->refused = plat::FileError::of(plat::FileError::Kind::NotAFile);
        break;
    case Fault::OthersMayChangeTheWay:
        h.files->refused = plat::FileError::othersMayChange("/srv/games", "group games");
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
    const std::string& told = h.messages->shown[0].text;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(told.find(path()), std::string::npos) << told;
    EXPECT_EQ(told.find("keeps the previous") != std::string::npos, c.kept) << told;
    EXPECT_EQ(ended(), c.last);
    EXPECT_EQ(::Highscore().isVisible(), c.last);

    // Once the fault is gone the next entry works from the stored table.
    h.files->failWrites = h.files->failMakeFolder = h.files->lockedElsewhere = false;
    h.files->refused = {};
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

INSTANTIATE_TEST_SUITE_P(
    Faults, FileFault,
    testing::Values(
        FaultCase{Fault::DiskFull, true, "could not be saved to", true},
        FaultCase{Fault::DiskFull, false, " (No space left on device). The file keeps", true},
        FaultCase{Fault::UnwritableFolder, true, "could not be saved to", false},
        FaultCase{Fault::UnwritableFolder, false, "No file has been made", false},
        FaultCase{Fault::LockedElsewhere, true, "another program kept it busy for 3 seconds", true},
        FaultCase{Fault::LockedElsewhere, false, "could not be saved to", true},
        FaultCase{Fault::NotAFile, true, "it is not a plain file", false},
        FaultCase{Fault::NotAFile, false, "has not been entered", false},
        FaultCase{Fault::OthersMayChangeTheWay, true,
                  ": /srv/games may be changed by the group games, who could not read that file. " +
                      readme::quoted("Make it sticky"),
                  false},
        FaultCase{Fault::OthersMayChangeTheWay, false, "has not been entered", false},
        FaultCase{Fault::UnreadableFile, true, "could not be read from", false},
        FaultCase{Fault::UnreadableFile, false, "(Permission denied)", false},
        FaultCase{Fault::OverLongFile, true, "could not be read from", false},
        FaultCase{Fault::OverLongFile, false, "too large", false}));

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

// Games ending at once, from no table at all, on a local disk and on one
// like NFS.
TEST_F(EntryOnDisk, SeveralGamesEndingAtOnceKeepEveryResult)
{
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        ::unlink(path().c_str());
        endAtOnceAndKeepEveryResult(6, {dir.path().toStdString()});
    }
}

// Two preferences folders whose tables are links to one file: the games of
// both keep one another out through that file's own lock, also while one
// of them replaces the file that others wait to lock.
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

// A game that cannot have the table within the game's wait, because
// another holds its lock all that time, keeps the table as it is and tells
// the player why.
TEST_F(EntryOnDisk, AGameKeptFromTheLockForTheWholeWaitKeepsTheTableAndTells)
{
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(disk->writeAll(path(), old));
    std::unique_ptr<plat::FileLock> elsewhere = disk->lock(path(), 0);
    ASSERT_TRUE(elsewhere);
    setPlayers(1, 1);
    fillColumn(kColumns[0], "10");
    const auto started = std::chrono::steady_clock::now();
    enter(1);
    const auto waited = std::chrono::steady_clock::now() - started;
    elsewhere.reset();

    EXPECT_GE(waited, std::chrono::milliseconds(highscores::kLockWaitMs));
    ASSERT_EQ(h.messages->shown.size(), 1u);
    EXPECT_NE(h.messages->shown[0].text.find(path() + ": another program kept it busy for 3 seconds"),
              std::string::npos)
        << h.messages->shown[0].text;
    EXPECT_EQ(onDisk(), old);
    EXPECT_TRUE(ended());
}

// A game before this one kept a lock file beside the table. Whatever is
// there now by that name, the game never opens, changes or removes it, and
// saves as if it were not there, on a local disk and on one like NFS.
TEST_F(EntryOnDisk, AnOldLockFileIsNeverOpenedChangedOrRemoved)
{
    struct OldLock {
        const char* what;
        std::function<bool(const std::string& lock)> make;
        bool ofAnother = false;
    };
    const std::string elsewhere = joinedPath("elsewhere");
    ASSERT_TRUE(makeFile(elsewhere, "a file of the user's", ::getuid(), ::getgid(), 0600));
    const OldLock locks[] = {
        {"an empty lock", [](const std::string& l) { return makeFile(l, "", ::getuid(), ::getgid(), 0644); }},
        {"another user's private file",
         [](const std::string& l) { return makeFile(l, "the owner's own", 61235, 61235, 0600); }, true},
        {"a link", [&](const std::string& l) { return ::symlink(elsewhere.c_str(), l.c_str()) == 0; }},
        {"a FIFO", [](const std::string& l) { return ::mkfifo(l.c_str(), 0666) == 0; }},
        {"a folder", [](const std::string& l) { return ::mkdir(l.c_str(), 0700) == 0; }},
    };
    const std::string lock = path() + ".lock";
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        for (const OldLock& old : locks) {
            SCOPED_TRACE(old.what);
            if (old.ofAnother && ::geteuid() != 0)
                continue;
            ASSERT_TRUE(makeFile(path(), highscores::entryForm(tableOf({"300", "200", "100"})), ::getuid(),
                                 ::getgid(), 0600));
            ASSERT_TRUE(old.make(lock));
            const std::optional<Access> before = accessOf(lock);
            const std::optional<std::string> bytes = bytesOf(lock);
            const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
            ASSERT_GE(::inotify_add_watch(opens, lock.c_str(), IN_OPEN | IN_ALL_EVENTS | IN_DONT_FOLLOW), 0);
            ASSERT_GE(::inotify_add_watch(opens, elsewhere.c_str(), IN_OPEN | IN_MODIFY | IN_ATTRIB), 0);
            std::vector<Row> results;
            results.push_back(sheetOf(User{0, 022}, 10));
            EXPECT_TRUE(childtest::inChild([&] {
                enter(1);
                return h.messages->shown.empty() && ended();
            }));
            expectEveryResultKept(results);
            char events[4096];
            EXPECT_LT(::read(opens, events, sizeof events), 0) << "the old lock was touched";
            ::close(opens);
            EXPECT_EQ(accessOf(lock), before);
            EXPECT_EQ(bytesOf(lock), bytes);
            ASSERT_EQ(::remove(lock.c_str()), 0);
        }
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "the other kinds of old lock were tried; another user's file needs root to arrange";
}

// A FIFO in the table's place, with someone waiting to write into it: the
// game never opens it, which would let the writer go on into a pipe no one
// reads. The writer waits on and its line is kept; the player is told.
TEST_F(EntryOnDisk, AFifoInTheTablesPlaceKeepsItsWriterWaiting)
{
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
    ASSERT_GE(::inotify_add_watch(opens, path().c_str(), IN_OPEN), 0);
    const std::string line = "a line of the user's\n";
    const pid_t writer = childtest::startChild([&] {
        const int fd = ::open(path().c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
               ::close(fd) == 0;
    });
    ASSERT_GT(writer, 0);
    childtest::waitUntilAsleep(writer);
    setPlayers(1, 1);
    fillColumn(kColumns[0], "10");

    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        EXPECT_TRUE(childtest::inChild([&] {
            enter(1);
            return h.messages->shown.size() == 1 &&
                   h.messages->shown[0].text.find(path() + ": it is not a plain file") != std::string::npos &&
                   ended();
        }));
    }

    char events[4096];
    EXPECT_LT(::read(opens, events, sizeof events), 0) << "the FIFO was opened";
    ::close(opens);
    EXPECT_FALSE(childtest::ifEnded(writer).has_value()) << "the writer was let go";
    // Its line reaches whoever it was meant for.
    const int reader = ::open(path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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

// A table that cannot be opened, for want of descriptors or memory, on a
// failing disk or for want of rights: the table is kept and the player is
// told why in the system's words.
TEST_F(EntryOnDisk, ATableThatFailsToOpenIsKeptAndTheReasonTold)
{
    const int errors[] = {EMFILE, ENFILE, EIO, ENOMEM, EACCES, EROFS};
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(makeFile(path(), old, ::getuid(), ::getgid(), 0600));
    for (const int error : errors) {
        const std::string reason = std::strerror(error);
        SCOPED_TRACE(reason);
        h.messages->shown.clear();
        setPlayers(1, 1);
        fillColumn(kColumns[0], "10");
        filecalls::failOpening(path(), error);
        enter(1);
        filecalls::failOpening(path(), 0);

        ASSERT_EQ(h.messages->shown.size(), 1u);
        const std::string& told = h.messages->shown[0].text;
        EXPECT_NE(told.find(path() + " (" + reason + ")."), std::string::npos) << told;
        EXPECT_EQ(bytesOf(path()), old);
        EXPECT_TRUE(ended());
    }
}

// Two users share one table through links in their own folders to a file
// in a shared folder, each with a umask of their own: a table all may
// write, and a group's (root's, in a group both are members of). Both
// results are kept, in either order, and neither user is told anything, on
// a local disk and on one like NFS. The table keeps its owner, group and
// bits, and nothing is made beside it.
TEST_F(EntryOnDisk, TwoUsersShareOneTableThroughLinksWhateverTheirUmasks)
{
    SKIP_UNLESS_ROOT();
    struct Sharing {
        const char* what;
        mode_t table;
        gid_t group;
        std::vector<gid_t> members; // the users' groups besides their own
    };
    const Sharing sharings[] = {
        {"everyone's table", 0666, 0, {}},
        {"a group's table", 0660, kGames, {kGames}},
    };
    const std::string shared = sharedFolder();
    const std::string table = plat::joinPath(shared, "scores");
    const std::vector<std::string> folders = foldersLinkingTo(table, {"a", "b"});
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        for (const Sharing& sharing : sharings) {
            SCOPED_TRACE(sharing.what);
            const User users[] = {{61234, 077, sharing.members}, {61235, 022, sharing.members}};
            for (int order = 0; order < 2; ++order) {
                SCOPED_TRACE(order == 0 ? "umask 077 first" : "umask 022 first");
                ASSERT_TRUE(makeFile(table, highscores::clearedForm(), 0, sharing.group, sharing.table));
                const std::optional<Access> access = accessOf(table);
                std::vector<Row> results;
                for (int turn = 0; turn < 2; ++turn) {
                    const int u = (turn + order) % 2;
                    SCOPED_TRACE("user " + std::to_string(users[u].id));
                    EXPECT_TRUE(enterAs(users[u], folders[u], turn + 1, results));
                    EXPECT_EQ(accessOf(table), access);
                }
                expectEveryResultKept(results);
                EXPECT_EQ(entriesOf(shared), QStringList{"scores"});
            }
        }
    }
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
        const filecalls::LikeNfs likeNfs(nfs);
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

// B, who may not read A's private table, enters a result through a link to
// it: B is told the table, not the link, cannot be read, and leaves nothing
// beside it.
// A's next result is then saved, and A is told nothing.
TEST_F(EntryOnDisk, AnotherUsersPrivateTableIsLeftAsItWasForItsOwner)
{
    SKIP_UNLESS_ROOT();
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
                   h.messages->shown[0].text.find("could not be read from " + table +
                                                  " (Permission denied)") != std::string::npos &&
                   ended();
        }));
        EXPECT_EQ(entriesOf(shared), before);
        std::vector<Row> results;
        EXPECT_TRUE(enterAs(a, folders[0], 2, results));
        expectEveryResultKept(results);
    }
}

// ------------------------------------------------- tables users share

// What a folder gives the files made in it, in the form of an access ACL.
constexpr const char* kFolderDefaultAcl = "system.posix_acl_default";

// Whatever another user may change on the way to the table (a name in a
// folder the group may write, a folder or a link of their own), it may lead
// the player's save or read only to a file that user could write, or read,
// themselves. A co-user who swaps the group's table, or its folder, for a
// way of their own into the player's private notes gets nothing: the notes
// are neither read nor written, their text is nowhere in the window or the
// table, nothing is made beside them, and the player is told which name to
// check.
TEST_F(EntryOnDisk, AWayOthersMayChangeLeadsOnlyToAFileTheyCouldWrite)
{
    SKIP_UNLESS_ROOT();
    const User player{61234, 022, {kGames}}, coUser{61235, 022, {kGames}}, neighbour{61237, 022};
    // A folder the group shares, as `chmod 2775` makes it, and the table a
    // folder deeper in it.
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    const std::string scores = plat::joinPath(shared, "scores");
    const std::string deeper = plat::joinPath(shared, "t"), coUsers = plat::joinPath(shared, "t2");
    const std::string deeperTable = plat::joinPath(deeper, "scores");
    const Notes own = notesOf(player);
    const std::string &docs = own.folder, &notes = own.path, &noted = own.text;
    // A neighbour's folder and its link to a table in the shared folder.
    const std::string theirs = joinedPath("neighbour");
    ASSERT_TRUE(makeFolderOf(theirs, neighbour.id, neighbour.id, 0755));
    const std::string theirLink = plat::joinPath(theirs, "scores");
    const std::string theirTable = plat::joinPath(shared, "neighbours");
    ASSERT_TRUE(makeLinkOf(theirLink, theirTable, neighbour.id));
    const auto deeperTableAndTheCoUsersFolder = [&] {
        return makeFolderOf(deeper, 0, kGames, 02775) &&
               makeFile(deeperTable, highscores::clearedForm(), 0, kGames, 0660) &&
               makeFolderOf(coUsers, coUser.id, coUser.id, 0755) &&
               makeLinkOf(plat::joinPath(coUsers, "scores"), notes, coUser.id);
    };
    struct Way {
        const char* what;
        std::string linked; // where the player's own link leads
        std::string table;  // the table that it leads to, "" for none to use
        std::function<bool()> arrange;
        std::string told = ""; // the folder or link the player is told to check, and who may change it
        std::string file = ""; // the file the player is told of, when not the notes
    };
    const std::string byTheGroup = " may be changed by the group " + std::to_string(kGames);
    const Way ways[] = {
        {"the player's own link to the group's table", scores, scores,
         [&] { return makeFile(scores, highscores::clearedForm(), 0, kGames, 0660); }},
        {"a co-user's link swapped in for the group's table", scores, "",
         [&] { return ::unlink(scores.c_str()) == 0 && makeLinkOf(scores, notes, coUser.id); },
         "the link " + scores + " is the user " + std::to_string(coUser.id) + "'s"},
        {"a second name of the notes put in for the group's table", scores, "",
         [&] { return ::unlink(scores.c_str()) == 0 && ::link(notes.c_str(), scores.c_str()) == 0; },
         shared + byTheGroup, scores},
        {"the folder owner's link to a table the owner may write", theirLink, theirTable,
         [&] { return makeFile(theirTable, highscores::clearedForm(), neighbour.id, kGames, 0660); }},
        {"the folder owner's link to a table the owner may not write", theirLink, "",
         [&] { return makeFile(theirTable, highscores::clearedForm(), 0, kGames, 0660); },
         theirs + " is the user " + std::to_string(neighbour.id) + "'s", theirTable},
        {"the group's table a folder deeper", deeperTable, deeperTable, deeperTableAndTheCoUsersFolder},
        {"the table's folder swapped with a co-user's folder", deeperTable, "",
         [&] {
             return ::renameat2(AT_FDCWD, deeper.c_str(), AT_FDCWD, coUsers.c_str(), RENAME_EXCHANGE) == 0;
         },
         shared + byTheGroup},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const std::string folder = folderOf(player, way.linked);
        ASSERT_TRUE(way.arrange());
        const QStringList inDocs = entriesOf(docs), inShared = entriesOf(shared);
        const std::optional<Access> notesAccess = accessOf(notes);
        if (!way.table.empty()) {
            std::vector<Row> results;
            EXPECT_TRUE(enterAs(player, folder, 10, results));
            expectEveryResultKept(results, way.table);
        } else {
            sheetOf(player, 10);
            const std::optional<Told> told = toldAs(player, folder, [&] {
                enter(1);
                GetTheHighScores();
                for (const Row& row : shown())
                    if (row.name.find("notes") != std::string::npos)
                        h.messages->show("the window shows " + row.name, 0, "");
            });
            // Each way in turn, whatever the one before came to.
            const std::vector<std::string> messages = told ? told->messages : std::vector<std::string>{};
            EXPECT_EQ(messages.size(), 2u);
            const std::string named =
                (way.file.empty() ? notes : way.file) + ": " + way.told + ", who could not ";
            for (const std::string& message : messages)
                EXPECT_NE(message.find(named), std::string::npos) << message;
            EXPECT_EQ(entriesOf(shared), inShared);
        }
        EXPECT_EQ(bytesOf(notes), noted);
        EXPECT_EQ(accessOf(notes), notesAccess);
        EXPECT_EQ(entriesOf(docs), inDocs);
    }
}

// A first save in the group's folder, as `chmod 2775` makes it, with a umask
// of 022: the table it would make the group could not write, and so could
// not have made themselves. Neither an entry nor Delete High Scores leaves
// a file, and the player is told which folder the group may change, and
// that no file has been made; the next save, with a umask of 002, makes it.
TEST_F(EntryOnDisk, AFirstSaveTheGroupCouldNotMakeLeavesNoTableAndSaysSo)
{
    SKIP_UNLESS_ROOT();
    const User player{61234, 022, {kGames}};
    const std::string shared = joinedPath("shared");
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    const std::string table = plat::joinPath(shared, highscores::kFileName);
    const std::string saying = ": " + shared + " may be changed by the group " + std::to_string(kGames) +
                               ", who could not make that file. " + readme::quoted("Make it sticky");
    const std::string undone[] = {"saved to ", "deleted from "};
    const std::string noFile[] = {"No file has been made; this result is shown", "No file has been made."};
    sheetOf(player, 10);
    const std::optional<Told> told = toldAs(player, shared, [&] {
        enter(1);
        ::Highscore().get<plat::PushButton>("Clear").raise("Action");
    });
    ASSERT_TRUE(told);
    ASSERT_EQ(told->messages.size(), 2u);
    for (std::size_t m = 0; m < 2; ++m) {
        const std::string& message = told->messages[m];
        EXPECT_NE(message.find("could not be " + undone[m] + table + saying), std::string::npos) << message;
        EXPECT_NE(message.find(noFile[m]), std::string::npos) << message;
    }
    EXPECT_EQ(entriesOf(shared), QStringList());
    std::vector<Row> results;
    EXPECT_TRUE(enterAs({player.id, 002, player.groups}, shared, 10, results));
    expectEveryResultKept(results, table);
}

// A co-user of the group's folder swaps the table's folder with a folder of
// their own whose `scores` leads to the player's notes, again and again,
// while the player enters results and looks at the high scores in turn: no
// save writes the notes, and their text is nowhere in the window or in the
// group's table.
TEST_F(EntryOnDisk, AFolderSwappedWhileThePlayerSavesAndReadsNeverLeadsIntoThePlayersFiles)
{
    SKIP_UNLESS_ROOT();
    constexpr int kTurns = 100;
    const User player{61234, 022, {kGames}}, coUser{61235, 022, {kGames}};
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    const std::string deeper = plat::joinPath(shared, "t"), coUsers = plat::joinPath(shared, "t2");
    const std::string table = plat::joinPath(deeper, "scores");
    ASSERT_TRUE(makeFolderOf(deeper, 0, kGames, 02775));
    ASSERT_TRUE(makeFile(table, highscores::clearedForm(), 0, kGames, 0660));
    const Notes notes = notesOf(player);
    ASSERT_TRUE(makeFolderOf(coUsers, coUser.id, coUser.id, 0755));
    ASSERT_TRUE(makeLinkOf(plat::joinPath(coUsers, "scores"), notes.path, coUser.id));
    const std::string folder = folderOf(player, table);

    Swapper swapper;
    const bool swapsBegun = swapper.start(coUser, deeper, coUsers);
    std::optional<Told> told;
    if (swapsBegun) {
        sheetOf(player, 10);
        told = toldAs(player, folder, [&] {
            for (int turn = 0; turn < kTurns; ++turn) {
                if (turn % 2 == 0) {
                    fillColumn(kColumns[0], std::to_string(10 + turn % 7));
                    enter(1);
                } else {
                    GetTheHighScores();
                }
                for (const Row& row : shown())
                    if (row.name.find("notes") != std::string::npos)
                        h.messages->show("the window shows " + row.name, 0, "");
            }
        });
    }
    EXPECT_TRUE(swapper.stop());
    ASSERT_TRUE(swapsBegun);
    ASSERT_TRUE(told) << "the player's turns did not end";
    for (const std::string& message : told->messages)
        EXPECT_EQ(message.find("the window shows"), std::string::npos) << message;
    // Else every turn was refused, and the notes kept proves nothing.
    EXPECT_LT(told->messages.size(), std::size_t(kTurns));

    expectUntouched(notes);
    for (const std::string& t : {deeper, coUsers}) {
        const std::optional<std::string> text = bytesOf(plat::joinPath(t, "scores"));
        EXPECT_EQ(text.value_or("").find("notes"), std::string::npos) << *text;
    }
}

// Tables shared by their group or by ACL entries, with users who may not
// write them, or not even read them: whoever may write the table enters
// results and is told nothing, whoever may not is told and holds up no
// one, and no save changes who may use the table (its owner, group, bits
// and ACL stay), nor does a folder that gives its group to what is made in
// it. On a local disk and on one like NFS.
TEST_F(EntryOnDisk, ASharedTableKeepsWhoMayUseItWhoeverSaves)
{
    SKIP_UNLESS_ROOT();
    // An ACL that names `user` beside the owner, with the same rights.
    const auto naming = [](uid_t user, std::uint16_t rights, std::uint16_t group, std::uint16_t others) {
        return acltest::bytes({{ACL_USER_OBJ, rights},
                               {ACL_USER, rights, user},
                               {ACL_GROUP_OBJ, group},
                               {ACL_MASK, rights},
                               {ACL_OTHER, others}});
    };
    const User owner{61234, 022}, given{61235, 077}, member{61240, 077, {kGames}},
        other{61241, 022, {kGames}}, outsider{61236, 022}, outsidersGroup{61238, 022, {61236}},
        reader{61237, 022}, shutOut{61239, 022};
    struct Turn {
        User user;
        const char* told = ""; // "": nothing
        // While `shutOut` holds a lock on everything in the folder it may
        // open.
        bool whileHeld = false;
    };
    struct Sharing {
        const char* what;
        mode_t folderMode;
        std::string folderAcl; // the default ACL of the folder
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string acl;
        std::vector<Turn> turns;
        std::vector<User> mayNotWrite;
    };
    // clang-format off
    const Sharing sharings[] = {
        {"a private table shared by an ACL entry",
         01777, "", owner.id, owner.id, 0600, naming(given.id, 6, 0, 0),
         {{given}, {owner}, {given}}, {member}},
        {"a group's table with an ACL entry for a user outside the group",
         01777, "", 0, kGames, 0660, naming(outsider.id, 6, 6, 0),
         {{member}, {outsider}, {other}}, {outsidersGroup}},
        {"a group's table others may only read",
         02775, "", 0, kGames, 0664, "",
         {{reader, "(Permission denied). The file keeps the previous high scores"}, {member}, {other}}, {reader}},
        {"a folder whose default ACL names a user who may not read the table",
         02775, naming(shutOut.id, 7, 7, 5), 0, kGames, 0660, "",
         {{member}, {other, "", true}}, {shutOut}},
        {"the owner's own table in a set-group-ID folder of a group the owner is not in",
         03777, "", owner.id, owner.id, 0660, "",
         {{owner}, {owner}}, {member}},
    };
    // clang-format on
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        int round = 0;
        for (const Sharing& sharing : sharings) {
            SCOPED_TRACE(sharing.what);
            const std::string shared = joinedPath("shared" + std::to_string(++round));
            ASSERT_TRUE(makeFolderOf(shared, 0, kGames, sharing.folderMode));
            if (!sharing.folderAcl.empty()) {
                ASSERT_EQ(::setxattr(shared.c_str(), kFolderDefaultAcl, sharing.folderAcl.data(),
                                     sharing.folderAcl.size(), 0),
                          0)
                    << std::strerror(errno);
            }
            const std::string table = plat::joinPath(shared, "scores");
            ASSERT_TRUE(
                makeFile(table, highscores::clearedForm(), sharing.owner, sharing.group, sharing.mode));
            // What it has, and only that: no ACL it took from its folder.
            ::removexattr(table.c_str(), acltest::kAccessAcl);
            ASSERT_EQ(::chmod(table.c_str(), sharing.mode), 0);
            if (!sharing.acl.empty()) {
                ASSERT_TRUE(acltest::give(table, sharing.acl)) << std::strerror(errno);
            }
            const std::optional<Access> access = accessOf(table);
            const std::optional<std::string> acl = acltest::of(table);
            std::vector<Row> kept, refused;
            int value = 0;
            for (const Turn& turn : sharing.turns) {
                SCOPED_TRACE("user " + std::to_string(turn.user.id));
                const std::string folder = folderOf(turn.user, table);
                HeldFolder held;
                if (turn.whileHeld) {
                    ASSERT_TRUE(held.start(shutOut, shared));
                }
                if (*turn.told) {
                    refused.push_back(sheetOf(turn.user, ++value));
                    EXPECT_TRUE(enterAndBeTold(turn.user, folder, value, turn.told));
                } else {
                    EXPECT_TRUE(enterAs(turn.user, folder, ++value, kept));
                }
                EXPECT_EQ(accessOf(table), access);
                EXPECT_EQ(acltest::of(table), acl);
            }
            expectEveryResultKept(kept, table);
            const std::vector<Row> stored = highscores::parseRecords(bytesOf(table).value_or(""));
            for (const Row& result : refused)
                EXPECT_TRUE(std::find(stored.begin(), stored.end(), result) == stored.end()) << result.name;
            EXPECT_EQ(entriesOf(shared), QStringList{"scores"});
            for (const User& user : sharing.mayNotWrite)
                EXPECT_TRUE(playedAs(
                    user, shared,
                    [&] { return ::open(table.c_str(), O_WRONLY | O_CLOEXEC) < 0 && errno == EACCES; }))
                    << "user " << user.id << " may write the table";
        }
    }
}

// A save killed after any one of its file steps, written in place (a
// member's save of the group's table) or by a rename (the owner's save of
// a table of its own), on a local disk and on one like NFS: every later
// read finds the old table or the new one, whole, and a member's save
// leaves the table with its owner, group and bits. The table grows with
// the entry, or shrinks as the entry drops a long tenth.
TEST_F(EntryOnDisk, ASaveKilledAfterAnyFileStepLeavesTheOldTableOrTheNew)
{
    SKIP_UNLESS_ROOT();
    constexpr int kMostSteps = 60;
    const User owner{61234, 077}, member{61235, 077, {kGames}};
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    struct Saving {
        const char* what;
        User saver;
        std::string table;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool inPlace;
    };
    const Saving savings[] = {
        {"a member's save", member, plat::joinPath(shared, "scores"), 0, kGames, 0660, true},
        {"the owner's save", owner, joinedPath("home" + std::to_string(owner.id)) + "/scores", owner.id,
         owner.id, 0600, false},
    };
    Table longTenth = tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220", "120"});
    longTenth[9].name = std::string(300, 'x');
    const std::pair<const char*, Table> olds[] = {{"growing", tableOf({"300", "200", "100"})},
                                                  {"shrinking", longTenth}};
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        for (const Saving& saving : savings) {
            SCOPED_TRACE(saving.what);
            const std::string folder = folderOf(saving.saver, saving.table);
            for (const auto& [what, old] : olds) {
                SCOPED_TRACE(what);
                const Row entry = sheetOf(saving.saver, 10);
                ASSERT_EQ(entry.score, "130");
                const std::vector<Row> before = tenRecordsOf(highscores::entryForm(old)),
                                       after = tenRecordsOf(highscores::entryForm(highscores::withEntry(
                                           old, highscores::insertionRank(old, 130), entry)));
                bool saved = false;
                int step = 1;
                for (; step <= kMostSteps && !saved; ++step) {
                    SCOPED_TRACE("killed after step " + std::to_string(step));
                    ASSERT_TRUE(makeFile(saving.table, highscores::entryForm(old), saving.owner, saving.group,
                                         saving.mode));
                    const std::optional<Access> access = accessOf(saving.table);
                    const int status = childtest::waitFor(startAs(saving.saver, folder, [&] {
                        filecalls::killAfterFileStep(step);
                        enter(1);
                        // Where the calls went past the shim, it proves nothing.
                        const bool shimmed =
                            !nfs || (filecalls::LikeNfs::flocksDone() > 0 &&
                                     (saving.inPlace || filecalls::LikeNfs::unnamedRefused() > 0));
                        return h.messages->shown.empty() && ended() && shimmed;
                    }));
                    saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                    EXPECT_TRUE(saved || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
                    // Read by the game, which reads a save cut off part-way as the
                    // table that stands.
                    const std::optional<std::vector<Row>> read = readByTheGame(saving.table);
                    ASSERT_TRUE(read);
                    if (saved)
                        EXPECT_EQ(*read, after);
                    else
                        EXPECT_TRUE(*read == before || *read == after)
                            << bytesOf(saving.table).value_or("(none)");
                    if (saving.inPlace) {
                        EXPECT_EQ(accessOf(saving.table), access);
                    }
                }
                EXPECT_TRUE(saved) << "still killed after " << kMostSteps << " steps";
                // Else the steps were never seen, and nothing was killed.
                EXPECT_GT(step, 3);
            }
        }
    }
}

// table, written in place, and the owner's save of a table of its own.
// The table reads as before, and the player is told why, on a local disk
// and on one like NFS.
TEST_F(EntryOnDisk, ASaveOnAFullDiskKeepsTheTableAndSaysTheDiskIsFull)
{
    SKIP_UNLESS_ROOT();
    const std::string small = joinedPath("small");
    ASSERT_TRUE(makeFolderOf(small, 0, 0, 0755));
    if (!childtest::inChild([&] { return onAFullDisk(small, [] { return true; }); }))
        GTEST_SKIP() << "this process may not mount a small file system in a mount namespace of its own";
    const User owner{61234, 022}, member{61235, 022, {kGames}};
    struct Full {
        const char* what;
        User saver;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    const Full fulls[] = {{"a member's save of the group's table", member, 0, kGames, 0660},
                          {"the owner's save of a table of its own", owner, owner.id, owner.id, 0644}};
    const std::string table = plat::joinPath(small, "scores");
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    for (const bool nfs : {false, true}) {
        SCOPED_TRACE(nfs ? "like NFS" : "local");
        const filecalls::LikeNfs likeNfs(nfs);
        for (const Full& full : fulls) {
            SCOPED_TRACE(full.what);
            const std::string folder = folderOf(full.saver, table);
            // A name longer than the room left in the table's last block.
            const std::string name(6000, 'n');
            EXPECT_TRUE(childtest::inChild(
                [&] {
                    return onAFullDisk(small, [&] {
                        if (!makeFile(table, old, full.owner, full.group, full.mode) ||
                            !fillDisk(plat::joinPath(small, "filler")))
                            return false;
                        const bool told =
                            enterAndBeTold(full.saver, folder, 10,
                                           " (No space left on device). The file keeps the previous", name);
                        const std::optional<std::string> now = bytesOf(table);
                        const bool kept = now == old;
                        if (!kept)
                            std::fprintf(stderr, "the table now holds %zu bytes, not the old %zu\n",
                                         now.value_or("").size(), old.size());
                        return told && kept;
                    });
                },
                120));
        }
    }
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
        const char* undone;
        const char* consequence;
    };
    const Change changes[] = {
        {[&] {
             setPlayers(1, 1);
             fillColumn(kColumns[0], "10");
             enter(1);
         },
         "saved to ", "This result is shown until the high scores are read again."},
        {[] { ::Highscore().get<plat::PushButton>("Clear").raise("Action"); }, "deleted from ",
         "The high scores have not been deleted."},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.consequence);
        h.messages->shown.clear();
        change.make();
        ASSERT_FALSE(h.messages->shown.empty());
        const std::string& told = h.messages->shown.back().text;
        EXPECT_NE(told.find("could not be " + std::string(change.undone) + path() +
                            ": it is a link to a file that does not exist"),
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
        std::string told; // the file the player is told of: what the link led to, if anything
    };
    const std::string elsewhere = joinedPath("elsewhere");
    ASSERT_TRUE(disk->makeFolder(elsewhere));
    const Unreadable tables[] = {
        {"a link loop", joinedPath("loop2"),
         [&](const std::string& n) { return ::symlink(path().c_str(), n.c_str()) == 0; }, path()},
        {"a link to a folder", plat::joinPath(elsewhere, "Documents"),
         [](const std::string& n) { return ::mkdir(n.c_str(), 0700) == 0; },
         plat::joinPath(elsewhere, "Documents")},
        {"a link to a FIFO", plat::joinPath(elsewhere, "myfifo"),
         [](const std::string& n) { return ::mkfifo(n.c_str(), 0600) == 0; },
         plat::joinPath(elsewhere, "myfifo")},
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
    const char* told[] = {"could not be read from ", "could not be read from ", "could not be deleted from "};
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
                                    shown.back().text.find(told[u] + t.told) != std::string::npos &&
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
