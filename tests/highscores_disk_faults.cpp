// The high-score table on the real disk against a hostile co-user, a
// failing or full disk, a save cut off part-way and other programs: what
// becomes of the table, and that the player is told only what is known.
#include "child_process.h"
#include "file_calls.h"
#include "highscores_entry_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace entrytest;

void pressClear()
{
    ::Highscore().get<plat::PushButton>("Clear").raise("Action");
}

// A table of ten long rows, over 6 KiB: an entry of 295 moves eight of
// them down and pushes the tenth out, and the table it writes is over
// 4 KiB as well.
Table aLongTable()
{
    Table table = tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220", "120"});
    for (int rank = 1; rank <= highscores::kRanks; ++rank)
        table[rank - 1].name = std::string(600, char('a' + rank));
    return table;
}

// The table with `entry` where the game enters it.
std::vector<Row> entered(const std::vector<Row>& records, const Row& entry)
{
    Table table;
    std::copy_n(records.begin(), std::min<std::size_t>(records.size(), table.size()), table.begin());
    const int rank = highscores::insertionRank(table, static_cast<std::uint16_t>(std::stoi(entry.score)));
    return rank == 0 ? tenRecordsOf(highscores::entryForm(table))
                     : tenRecordsOf(highscores::entryForm(highscores::withEntry(table, rank, entry)));
}

std::string listed(const std::vector<std::string>& told)
{
    std::string list;
    for (const std::string& text : told)
        list += "\n  told: " + text;
    return told.empty() ? "\n  told nothing" : list;
}

std::string listed(const std::optional<std::vector<Row>>& rows)
{
    if (!rows)
        return "no table";
    std::string list;
    for (const Row& row : *rows)
        list += "[" + row.score + " " + row.name.substr(0, 12) + (row.name.size() > 12 ? "..." : "") + "]";
    return list;
}

// ------------------------------------------------------------ links

// A co-user of the group's folder swaps root's link to the group's table
// with a link of his own to the player's private notes, again and again,
// while the player saves (an entry and Delete High Scores in turn):
// whichever link a save meets, it never writes the notes, and nothing is
// made beside them.
TEST_F(EntryOnDisk, ALinkSwappedWhileThePlayerSavesNeverLeadsIntoThePlayersFiles)
{
    SKIP_UNLESS_ROOT();
    constexpr int kSaves = 150;
    const User player{61234, 022, {kGames}}, coUser{61235, 022, {kGames}};
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    const std::string table = plat::joinPath(shared, "table"), rootsLink = plat::joinPath(shared, "scores"),
                      coUsersLink = plat::joinPath(shared, "mine");
    ASSERT_TRUE(makeFile(table, highscores::clearedForm(), 0, kGames, 0660));
    ASSERT_TRUE(makeLinkOf(rootsLink, table, 0));
    const Notes notes = notesOf(player);
    ASSERT_TRUE(makeLinkOf(coUsersLink, notes.path, coUser.id));
    const std::string folder = folderOf(player, rootsLink);

    Swapper swapper;
    const bool swapsBegun = swapper.start(coUser, rootsLink, coUsersLink);
    std::optional<Told> told;
    if (swapsBegun) {
        sheetOf(player, 10);
        told = toldAs(player, folder, [&] {
            for (int save = 0; save < kSaves; ++save) {
                if (save % 2 == 0) {
                    fillColumn(kColumns[0], "10");
                    enter(1);
                } else {
                    pressClear();
                }
            }
        });
    }
    EXPECT_TRUE(swapper.stop());
    ASSERT_TRUE(swapsBegun);
    ASSERT_TRUE(told) << "the player's saves did not end";
    // Else every save was refused, and the notes kept proves nothing.
    EXPECT_LT(told->messages.size(), std::size_t(kSaves)) << listed(told->messages);

    expectUntouched(notes);
    EXPECT_EQ(entriesOf(shared), (QStringList{"mine", "scores", "table"}));
}

// --------------------------------------------------- what the player is told

// How a failed save ends, in the words the player is told after the
// table's path and the system's reason.
struct Consequences {
    const char* undone; // what could not be done: "saved to" the table, or "deleted from" it
    const char* kept;   // the table is as it was
    const char* none;   // there was no table, and none was made
    const char* stands; // the new table stands, perhaps not on the disk
};
const Consequences kOfAnEntry = {"saved to", "The file keeps the previous high scores;", "No file has been made;",
                                 "The file holds the new high scores, but they may not have reached the disk."};
const Consequences kOfADeletion = {
    "deleted from", "The high scores have not been deleted.", "No file has been made.",
    "The high scores have been deleted, but the change may not have reached the disk."};

// "" when what the player was told says what `read` shows became of the
// table (`before` the save, `after` it whole), and only that; else what
// is wrong.
std::string toldTruly(const Consequences& consequences, const std::string& path, const char* why,
                      const std::optional<std::vector<Row>>& before, const std::vector<Row>& after,
                      const std::optional<std::vector<Row>>& read, const std::vector<std::string>& told)
{
    const std::string saying =
        std::string("The high scores could not be ") + consequences.undone + " " + path + " (" + why + "). ";
    const auto toldOnly = [&](const char* consequence) {
        return told.size() == 1 && told[0].find(saying + consequence) != std::string::npos;
    };
    std::string wrong;
    if (read && before && *read == *before) {
        if (!toldOnly(consequences.kept))
            wrong = "the table is as it was, and the player is not told so";
    } else if (read && *read == after) {
        if (!told.empty() && !toldOnly(consequences.stands))
            wrong = "the new table stands, and the player is told otherwise";
    } else if (!read && !before) {
        if (!toldOnly(consequences.none))
            wrong = "no table was made, and the player is not told so";
    } else {
        wrong = "the table reads neither as before nor as after the save: " + listed(read);
    }
    return wrong.empty() ? "" : wrong + listed(told) + "\n";
}

// Where a save failed, the player is told what became of the table, and
// only what is known: kept as it was, made new but perhaps not on the disk,
// or not made at all. A member's save of the group's table written in
// place, whose sync or cut fails at each of its calls in turn, or whose
// syncs all fail from one of them on (so that undoing the journal cannot
// be synced either); the player's own read-only folder with no table in
// it; the player's own folder with no table in it on a full disk. At an
// entry and at Delete High Scores.
TEST_F(EntryOnDisk, AFailedSaveTellsWhatBecameOfTheTable)
{
    SKIP_UNLESS_ROOT();
    constexpr int kMostCalls = 20;
    const User member{61235, 022, {kGames}}, player{61237, 022};
    const std::string small = joinedPath("small");
    ASSERT_TRUE(makeFolderOf(small, 0, 0, 0755));
    const bool fullDiskPossible = childtest::inChild([&] { return onAFullDisk(small, [] { return true; }); });
    Table longTenth = tableOf({"300", "290", "280", "270", "260", "250", "240", "230", "220", "120"});
    longTenth[9].name = std::string(300, 'x');
    struct Placed {
        User saver;
        std::string folder, table;
    };
    // The group's table, `old`, in `folder`, which a member saves through a
    // link of his own.
    const auto groupsTable = [&](const std::string& folder, const Table& old) -> std::optional<Placed> {
        const std::string table = plat::joinPath(folder, "scores");
        if (!makeFile(table, highscores::entryForm(old), 0, kGames, 0660))
            return std::nullopt;
        return Placed{member, folderOf(member, table), table};
    };
    const auto inShared = [&](const Table& old) {
        return [&, old] {
            const std::string shared = joinedPath("shared");
            return makeFolderOf(shared, 0, kGames, 02775) ? groupsTable(shared, old) : std::nullopt;
        };
    };
    struct Failing {
        const char* what;
        std::function<std::optional<Placed>()> place;
        std::function<void(int call)> fault; // in the saving child, before the save
        bool oneCallAfterAnother;            // the `call`-th call fails: tried for each
        const char* why;
        bool fullDisk = false;
    };
    const Failing failings[] = {
        {"a member's save whose sync fails", inShared(tableOf({"300", "200", "100"})),
         [](int call) { filecalls::failNthCall(filecalls::Call::Sync, call, EIO); }, true, "Input/output error"},
        {"a member's save whose syncs all fail from one of them on", inShared(tableOf({"300", "200", "100"})),
         [](int call) { filecalls::failNthCall(filecalls::Call::Sync, call, EIO, true); }, true,
         "Input/output error"},
        {"a member's save over a longer table whose sync fails", inShared(longTenth),
         [](int call) { filecalls::failNthCall(filecalls::Call::Sync, call, EIO); }, true, "Input/output error"},
        {"a member's save over a longer table whose cut fails", inShared(longTenth),
         [](int call) { filecalls::failNthCall(filecalls::Call::Cut, call, EIO); }, true, "Input/output error"},
        {"the player's own read-only folder with no table",
         [&]() -> std::optional<Placed> {
             const std::string home = joinedPath("readonly");
             if (::chmod(dir.path().toStdString().c_str(), 0755) != 0 ||
                 !makeFolderOf(home, player.id, player.id, 0555))
                 return std::nullopt;
             return Placed{player, home, plat::joinPath(home, highscores::kFileName)};
         },
         [](int) {}, false, "Permission denied"},
        {"the player's own folder with no table, on a full disk",
         [&]() -> std::optional<Placed> {
             const std::string home = plat::joinPath(small, "home");
             if (::chmod(dir.path().toStdString().c_str(), 0755) != 0 ||
                 !makeFolderOf(home, player.id, player.id, 0755) ||
                 !fillDisk(plat::joinPath(small, "filler")))
                 return std::nullopt;
             return Placed{player, home, plat::joinPath(home, highscores::kFileName)};
         },
         [](int) {}, false, "No space left on device", true},
    };
    struct Change {
        const char* what;
        const Consequences& consequences;
        std::function<void()> make;
        std::function<std::vector<Row>(const std::vector<Row>& before, const Row& entry)> result;
    };
    const Change changes[] = {
        {"an entry", kOfAnEntry, [&] { enter(1); }, entered},
        {"Delete High Scores", kOfADeletion, pressClear,
         [](const std::vector<Row>&, const Row&) { return tenRecordsOf(highscores::clearedForm()); }},
    };
    for (const Failing& f : failings) {
        SCOPED_TRACE(f.what);
        if (f.fullDisk && !fullDiskPossible) {
            std::printf("not tried: %s: this process may not mount a small file system\n", f.what);
            continue;
        }
        for (const Change& change : changes) {
            SCOPED_TRACE(change.what);
            const auto tries = [&] {
                std::string wrong;
                int call = 1;
                for (; call <= kMostCalls; ++call) {
                    const std::optional<Placed> placed = f.place();
                    if (!placed)
                        return wrong + "the table could not be placed\n";
                    const std::optional<std::vector<Row>> before = readByTheGame(placed->table);
                    const Row entry = sheetOf(placed->saver, 10);
                    const std::vector<Row> after = change.result(before.value_or(std::vector<Row>{}), entry);
                    const std::optional<Told> told = toldAs(placed->saver, placed->folder, [&] {
                        f.fault(call);
                        change.make();
                    });
                    if (!told)
                        return wrong + "the saving child died\n";
                    // The player is told of the table, not of the link to it.
                    if (const std::string w = toldTruly(change.consequences, placed->table,
                                                        f.why, before, after, readByTheGame(placed->table),
                                                        told->messages);
                        !w.empty())
                        wrong += (f.oneCallAfterAnother ? "call " + std::to_string(call) + " failing: " : "") + w;
                    if (!f.oneCallAfterAnother || !told->callFailed)
                        break;
                }
                if (f.oneCallAfterAnother && call == 1)
                    wrong += "no call failed: the stand-in is not on the save's way\n";
                if (call > kMostCalls)
                    wrong += "a call still failed at the last try\n";
                return wrong;
            };
            if (f.fullDisk) {
                EXPECT_EQ(childtest::saidInChild(
                              [&] {
                                  std::string wrong;
                                  return onAFullDisk(small, [&] {
                                      wrong = tries();
                                      return true;
                                  })
                                             ? wrong
                                             : "no full disk\n";
                              },
                              120),
                          std::optional<std::string>(""));
            } else {
                EXPECT_EQ(tries(), "");
            }
        }
    }
}

// Another program (a file server, say) holds a lease on the table and does
// not let go of it: the save waits for it asleep, as for a game holding the
// table (its time on the processor is about that of a save that does not
// wait at all), and the player is told that it was kept busy.
TEST_F(EntryOnDisk, ATableLeasedByAnotherProgramIsWaitedForAsleepAndTold)
{
    int breakSeconds = 0;
    std::ifstream("/proc/sys/fs/lease-break-time") >> breakSeconds;
    if (breakSeconds <= highscores::kLockWaitMs / 1000)
        GTEST_SKIP() << "the system breaks a lease after " << breakSeconds << " s, before the game stops waiting";
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(makeFile(path(), old, ::getuid(), ::getgid(), 0644));
    sheetOf(User{0, 022}, 10);
    // The time the save took on the processor, in µs, and what the player
    // was told.
    const auto save = [&] {
        return childtest::saidInChild([&] {
            rusage start, end;
            ::getrusage(RUSAGE_SELF, &start);
            enter(1);
            ::getrusage(RUSAGE_SELF, &end);
            const auto us = [](const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; };
            std::string said = std::to_string(us(end.ru_utime) + us(end.ru_stime) - us(start.ru_utime) -
                                               us(start.ru_stime));
            for (const auto& message : h.messages->shown)
                said += "\n" + message.text;
            return said;
        });
    };
    const std::optional<std::string> unleased = save();
    ASSERT_TRUE(unleased);
    ASSERT_TRUE(makeFile(path(), old, ::getuid(), ::getgid(), 0644));

    HoldingChild holder;
    const int error =
        holder.start([](const std::function<bool()>& check) { return childtest::startChild(check, 60); },
                     [&] {
                         // Told of every open for writing, and holding on all the same.
                         ::signal(SIGIO, SIG_IGN);
                         const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
                         return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 0 : errno;
                     });
    const std::optional<std::string> leased = error == 0 ? save() : std::nullopt;
    EXPECT_EQ(holder.letGo(), error == 0);
    ASSERT_NE(error, -1) << "the holder said nothing";
    if (error)
        GTEST_SKIP() << "no lease can be taken here: " << std::strerror(error);

    ASSERT_TRUE(leased);
    EXPECT_EQ(unleased->find('\n'), std::string::npos) << *unleased;
    EXPECT_NE(leased->find("\nThe high scores could not be saved to " + path() +
                           ": another program kept it busy for 3 seconds. The file keeps the previous high scores;"),
              std::string::npos)
        << *leased;
    // Spinning through the wait would cost all of it on the processor;
    // sleeping between looks costs a share that a sanitizer build or a busy
    // machine makes larger, but never a third of the wait.
    EXPECT_LE(std::stol(*leased), std::stol(*unleased) + highscores::kLockWaitMs * 1000L / 3)
        << "µs on the processor, waiting and not";
    EXPECT_EQ(bytesOf(path()), old);
}

// ---------------------------------------------------------- reading

// A configuration folder named through /proc/self/cwd, whose link reads as
// of no length: the table is read and shown, and a save lands in it.
TEST_F(EntryOnDisk, AConfigurationFolderReachedThroughProcSelfCwdIsRead)
{
    SKIP_UNLESS_ROOT();
    const User player{61234, 022};
    const std::string home = joinedPath("home");
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_TRUE(makeFolderOf(home, player.id, player.id, 0700));
    const std::string table = plat::joinPath(home, highscores::kFileName);
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    ASSERT_TRUE(makeFile(table, old, player.id, player.id, 0600));
    std::vector<Row> results{sheetOf(player, 10)};
    const std::optional<Told> told = toldAs(player, home, [&] {
        if (::chdir(home.c_str()) != 0)
            return;
        plat::services().preferencesFolder = plat::configFolder("/proc/self/cwd", nullptr);
        GetTheHighScores();
        if (shown() != tenRecordsOf(old))
            h.messages->show("the window shows another table", 0, "");
        enter(1);
    });
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->messages.empty()) << listed(told->messages);
    expectEveryResultKept(results, table);
}

// Opening the high scores reads and makes nothing: a configuration folder
// that is not there, nor the folders above it, is made only by a save.
TEST_F(EntryOnDisk, OpeningTheHighScoresMakesNoFolder)
{
    struct Missing {
        const char* what;
        std::string xdgConfigHome, home;
        std::string top; // the first folder on the way that is not there
    };
    const std::string home = joinedPath("home");
    ASSERT_TRUE(disk->makeFolder(home));
    const Missing missings[] = {
        {"no ~/.config", "", home, plat::joinPath(home, ".config")},
        {"no XDG_CONFIG_HOME, nor the folders above it", joinedPath("xdg/config/home"), home, joinedPath("xdg")},
    };
    for (const Missing& m : missings) {
        SCOPED_TRACE(m.what);
        const std::string folder = plat::configFolder(m.xdgConfigHome.empty() ? nullptr : m.xdgConfigHome.c_str(),
                                                      m.home.c_str());
        plat::services().preferencesFolder = folder;
        GetTheHighScores();
        EXPECT_EQ(highscores::readStored().status, highscores::ReadStatus::None);
        struct stat st;
        EXPECT_NE(::lstat(m.top.c_str(), &st), 0) << m.top << " was made";
        EXPECT_TRUE(h.messages->shown.empty());

        std::vector<Row> results{sheetOf(User{0, 022}, 10)};
        enter(1);
        EXPECT_TRUE(h.messages->shown.empty());
        expectEveryResultKept(results, plat::joinPath(folder, highscores::kFileName));
    }
}

// A table too large to be one (a co-user who may write a shared table made
// it 2 GiB, sparse, at no cost of disk to anyone) is never read whole, even
// to be written over: under an address-space limit far below its size, the
// player is told it is too large when the high scores are shown, at Delete
// High Scores and at an entry, each time that the file has been left as it
// is, and it is, whichever way a save would write it.
TEST_F(EntryOnDisk, AHugeTableIsNeverReadWholeAndIsLeftAsItIsWhereSoTold)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
    constexpr off_t kHuge = off_t(2) << 30;
    constexpr rlim_t kRoom = rlim_t(256) << 20; // address space besides what the child has
    const std::string old = highscores::entryForm(tableOf({"300", "200", "100"}));
    const std::string second = joinedPath("second");
    const std::string tooLarge = ": it is too large to be a table of high scores. ";
    const std::vector<std::string> expected = {
        "The high scores could not be read from " + path() + tooLarge + "The file has been left as it is.",
        "The high scores could not be deleted from " + path() + tooLarge +
            "The high scores have not been deleted.",
        "The high scores could not be read from " + path() + tooLarge +
            "This result has not been entered, and the file has been left as it is.",
    };
    struct Huge {
        const char* what;
        bool secondName; // else the player's own, which a save replaces
    };
    for (const Huge& huge : {Huge{"a table with a second name, written over in place", true},
                             Huge{"the player's own table, replaced", false}}) {
        SCOPED_TRACE(huge.what);
        ::unlink(second.c_str());
        ASSERT_TRUE(makeFile(path(), old, ::geteuid(), ::getegid(), 0644));
        ASSERT_EQ(::truncate(path().c_str(), kHuge), 0);
        if (huge.secondName) {
            ASSERT_EQ(::link(path().c_str(), second.c_str()), 0);
        }
        struct stat before;
        ASSERT_EQ(::stat(path().c_str(), &before), 0);
        sheetOf(User{::geteuid(), 022}, 10);
        const std::optional<std::string> said = childtest::saidInChild(
            [&] {
                long pages = 0;
                std::ifstream("/proc/self/statm") >> pages;
                const rlim_t most = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + kRoom;
                const rlimit limit = {most, most};
                if (pages <= 0 || most >= rlim_t(kHuge) || ::setrlimit(RLIMIT_AS, &limit) != 0)
                    return std::string("no address-space limit below the table's size");
                GetTheHighScores();
                pressClear();
                enter(1);
                std::string told;
                for (const auto& message : h.messages->shown)
                    if (message.text != kDeleteQuestion)
                        told += message.text + '\0';
                return told;
            },
            120);
        ASSERT_TRUE(said) << "the game died";
        std::vector<std::string> told;
        for (std::size_t start = 0, end; (end = said->find('\0', start)) != std::string::npos;
             start = end + 1)
            told.push_back(said->substr(start, end - start));
        EXPECT_EQ(told, expected) << *said;

        struct stat after;
        ASSERT_EQ(::stat(path().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        EXPECT_EQ(after.st_size, kHuge);
        EXPECT_EQ(after.st_blocks, before.st_blocks) << "written into";
        std::string start(old.size(), '\0');
        const int fd = ::open(path().c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::pread(fd, start.data(), start.size(), 0), static_cast<ssize_t>(start.size()));
        ::close(fd);
        EXPECT_EQ(start, old);
    }
    ::unlink(path().c_str());
    ::unlink(second.c_str());
}

// ------------------------------------------------------ cut off part-way

// A member's change of the group's table, written in place, cut off at any
// moment: killed after any one of its file steps, or once the first 4,096
// bytes of any one of its writes have reached the file. Every later read by
// the game shows the old table or the new one, the table keeps its owner,
// group and bits, and the next save starts from what the read showed.
TEST_F(EntryOnDisk, AChangeCutOffAnywhereLeavesTheOldTableOrTheNew)
{
    SKIP_UNLESS_ROOT();
    constexpr int kMostCuts = 60;
    constexpr std::size_t kCopied = 4096;
    const User member{61235, 077, {kGames}}, next{61236, 022, {kGames}};
    const std::string shared = joinedPath("shared");
    ASSERT_TRUE(makeFolderOf(shared, 0, kGames, 02775));
    const std::string table = plat::joinPath(shared, "scores");
    const std::string folder = folderOf(member, table), nextFolder = folderOf(next, table);
    struct CutOff {
        const char* what;
        bool deletion;
        Table old;
        bool inAWrite; // else after a step
    };
    const CutOff cuts[] = {
        {"Delete High Scores over a longer table, killed after each file step", true,
         tableOf({"300", "200", "100"}), false},
        {"an entry into a 6 KiB table, killed in each write", false, aLongTable(), true},
        {"an entry into a 6 KiB table, killed after each file step", false, aLongTable(), false},
    };
    for (const CutOff& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const std::vector<Row> before = tenRecordsOf(highscores::entryForm(cut.old));
        const std::vector<Row> after = cut.deletion ? tenRecordsOf(highscores::clearedForm())
                                                    : entered(before, sheetOf(member, 20));
        bool saved = false;
        int at = 1;
        for (; at <= kMostCuts && !saved; ++at) {
            SCOPED_TRACE("cut off at " + std::to_string(at));
            ASSERT_TRUE(makeFile(table, highscores::entryForm(cut.old), 0, kGames, 0660));
            const std::optional<Access> access = accessOf(table);
            sheetOf(member, 20);
            const int status = childtest::waitFor(startAs(member, folder, [&] {
                cut.inAWrite ? filecalls::killInNthWrite(at, kCopied) : filecalls::killAfterFileStep(at);
                cut.deletion ? pressClear() : enter(1);
                return h.messages->shown.size() == (cut.deletion ? 1u : 0u);
            }));
            saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_TRUE(saved || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
            const std::optional<std::vector<Row>> read = readByTheGame(table);
            ASSERT_TRUE(read);
            if (saved)
                EXPECT_EQ(*read, after) << listed(read);
            else
                EXPECT_TRUE(*read == before || *read == after) << listed(read);
            EXPECT_EQ(accessOf(table), access);

            const Row nextEntry = sheetOf(next, 20);
            const std::optional<Told> told = toldAs(next, nextFolder, [&] { enter(1); });
            ASSERT_TRUE(told);
            EXPECT_TRUE(told->messages.empty()) << listed(told->messages);
            EXPECT_EQ(readByTheGame(table), entered(*read, nextEntry)) << listed(readByTheGame(table));
            EXPECT_EQ(accessOf(table), access);
        }
        EXPECT_TRUE(saved) << "still cut off after " << kMostCuts << " tries";
        // Else nothing was cut off.
        EXPECT_GT(at, 2);
    }
}

} // namespace
