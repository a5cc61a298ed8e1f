#pragma once
// The end-of-sheet entry as a test drives it: the six columns' cells, a
// game whose sheet is full, and the same on the real disk, with other users
// of the machine played by child processes of root.
#include "access_acl.h"
#include "child_process.h"
#include "file_calls.h"
#include "highscores_fixture.h"
#include "platform/Controls.h"
#include "platform/Text.h"
#include "sheet/Game.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace highscores {
inline void PrintTo(const Row& row, std::ostream* os)
{
    *os << '"' << row.score << ' ' << row.name << '"';
}
} // namespace highscores

namespace entrytest {

using highscores::Row;
using highscores::Table;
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
inline const std::array<ColumnBinding, 6> kColumns = {{
    {1, {9, 16, 23, 30, 37, 44, 72, 79, 86, 93, 100, 107, 114}, "Player1", 127, &win::Game::EnterHighScore1},
    {2, {10, 17, 24, 31, 38, 45, 73, 80, 87, 94, 101, 108, 115}, "Player2", 128, &win::Game::EnterHighScore2},
    {3, {11, 18, 25, 32, 39, 46, 74, 81, 88, 95, 102, 109, 116}, "Player3", 129, &win::Game::EnterHighScore3},
    {4, {12, 19, 26, 33, 40, 47, 75, 82, 89, 96, 103, 110, 117}, "Player4", 130, &win::Game::EnterHighScore4},
    {5, {13, 20, 27, 34, 41, 48, 76, 83, 90, 97, 104, 111, 118}, "Player5", 131, &win::Game::EnterHighScore5},
    {6, {14, 21, 28, 35, 42, 49, 77, 84, 91, 98, 105, 112, 119}, "Player6", 132, &win::Game::EnterHighScore6},
}};

inline std::string field(int number)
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

// The real files, but waits as long as they take: how long the games wait
// for one another on a busy disk does not matter here.
class PatientFiles : public plat::FileSystem {
public:
    explicit PatientFiles(std::shared_ptr<plat::FileSystem> real) : real_(std::move(real)) {}
    bool exists(const std::string& path) override { return real_->exists(path); }
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes, plat::FileError* why,
                                       int) override
    {
        return real_->readAll(path, maxBytes, why, kPatientMs);
    }
    bool makeFolder(const std::string& path, plat::FileError* why) override
    {
        return real_->makeFolder(path, why);
    }
    std::unique_ptr<plat::FileLock> lock(const std::string& path, int, plat::FileError* why) override
    {
        return real_->lock(path, kPatientMs, why);
    }
    static constexpr int kPatientMs = 2 * 60 * 1000;

private:
    std::shared_ptr<plat::FileSystem> real_;
};

// Who may use a file, as lstat tells it.
struct Access {
    uid_t owner;
    gid_t group;
    mode_t mode;
    nlink_t names;
    bool operator==(const Access&) const = default;
};

inline std::optional<Access> accessOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return Access{st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink};
}

inline void PrintTo(const Access& a, std::ostream* os)
{
    *os << a.owner << ":" << a.group << " " << std::oct << a.mode << std::dec << " " << a.names << " name(s)";
}

// A plain file's bytes as the system reads them, past the game's code;
// nothing for anything else, which is never opened.
inline std::optional<std::string> bytesOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Makes `path` a new plain file of `owner` and `group` with `mode`,
// holding `bytes`, past the game's code; false when it cannot.
inline bool makeFile(const std::string& path, const std::string& bytes, uid_t owner, gid_t group, mode_t mode)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                      ::fchown(fd, owner, group) == 0 && ::fchmod(fd, mode) == 0;
    return ::close(fd) == 0 && made;
}

// A folder of `owner` and `group` with `mode`, made afresh.
inline bool makeFolderOf(const std::string& path, uid_t owner, gid_t group, mode_t mode)
{
    return (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) &&
           ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// A link at `link` to `target` that `owner` made.
inline bool makeLinkOf(const std::string& link, const std::string& target, uid_t owner)
{
    ::unlink(link.c_str());
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), owner, owner) == 0;
}

// The first ten records of a table's text, as the game reads them.
inline std::vector<Row> tenRecordsOf(const std::string& text)
{
    std::vector<Row> rows = highscores::parseRecords(text);
    rows.resize(std::min<std::size_t>(rows.size(), highscores::kRanks));
    return rows;
}

// A child that gets ready, says so, and then holds on until it is let go:
// a lock or a lease it took, or a change it keeps making while the test
// acts. Let go when dropped at the latest, so that it never outlives the
// test.
class HoldingChild {
public:
    HoldingChild() = default;
    HoldingChild(const HoldingChild&) = delete;
    HoldingChild& operator=(const HoldingChild&) = delete;
    ~HoldingChild() { letGo(); }

    // Starts the child through `launch` (as another user, say). It runs
    // `ready`, which returns 0 once the child holds what it is to hold, or
    // an errno value, and says that value; once ready it runs `meanwhile`,
    // when given, again and again (it fails the child by returning false),
    // and else waits. The value the child said; -1 when it said none.
    int start(const std::function<pid_t(const std::function<bool()>&)>& launch,
              const std::function<int()>& ready, const std::function<bool()>& meanwhile = {})
    {
        int said[2], release[2];
        if (::pipe2(said, O_CLOEXEC) != 0)
            return -1;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(said[0]);
            ::close(said[1]);
            return -1;
        }
        child_ = launch([&] {
            ::close(said[0]);
            ::close(release[1]);
            const int error = ready();
            if (::write(said[1], &error, sizeof error) != sizeof error || error != 0)
                return false;
            if (meanwhile) {
                for (pollfd released{release[0], POLLIN, 0}; ::poll(&released, 1, 0) == 0;)
                    if (!meanwhile())
                        return false;
                return true;
            }
            char none;
            while (::read(release[0], &none, 1) < 0 && errno == EINTR) {
            }
            return true;
        });
        ::close(said[1]);
        ::close(release[0]);
        release_ = release[1];
        int error = -1;
        if (::read(said[0], &error, sizeof error) != sizeof error)
            error = -1;
        ::close(said[0]);
        return error;
    }
    bool started() const { return child_ > 0; }
    // Lets the child go and waits for it: whether it held on to the end.
    bool letGo()
    {
        if (release_ >= 0)
            ::close(std::exchange(release_, -1));
        return childtest::succeeded(std::exchange(child_, -1));
    }

private:
    pid_t child_ = -1;
    int release_ = -1; // its closing lets the child go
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
    static constexpr gid_t kGames = 61300;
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
    // A folder all may write, for a table users share, sticky as /tmp is,
    // so that no one changes what another put there: the users pass
    // through the test's own folder to it.
    std::string sharedFolder()
    {
        const std::string shared = joinedPath("shared");
        if (!disk->makeFolder(shared) || ::chmod(shared.c_str(), 01777) != 0 ||
            ::chmod(dir.path().toStdString().c_str(), 0755) != 0)
            ADD_FAILURE() << "no shared folder " << shared;
        return shared;
    }
    // A folder all may write (sticky) for each of `names`, whose table is a link to
    // `table`, as this test's own folder's is too; in the order of `names`.
    std::vector<std::string> foldersLinkingTo(const std::string& table,
                                              std::initializer_list<const char*> names)
    {
        std::vector<std::string> folders;
        for (const char* name : names) {
            const std::string& folder = folders.emplace_back(joinedPath(name));
            if (!disk->makeFolder(folder) || ::chmod(folder.c_str(), 01777) != 0 ||
                ::symlink(table.c_str(), plat::joinPath(folder, highscores::kFileName).c_str()) != 0)
                ADD_FAILURE() << "no folder of " << name << " linking to " << table;
        }
        if (::symlink(table.c_str(), path().c_str()) != 0)
            ADD_FAILURE() << "no link to " << table;
        return folders;
    }
    // The user's own preferences folder, which others may pass through,
    // whose table is the user's own link to `table`.
    std::string folderOf(const User& user, const std::string& table)
    {
        const std::string folder = joinedPath("home" + std::to_string(user.id));
        if (::chmod(dir.path().toStdString().c_str(), 0755) != 0 ||
            !makeFolderOf(folder, user.id, user.id, 0755) ||
            !makeLinkOf(plat::joinPath(folder, highscores::kFileName), table, user.id))
            ADD_FAILURE() << "no folder of user " << user.id;
        return folder;
    }
    // Sets the sheet for an entry of a full sheet of `value`s as `user`;
    // the result it enters.
    Row sheetOf(const User& user, int value, const std::string& name = "")
    {
        setPlayers(1, 1);
        game.setPlayerName(1, name.empty() ? "User " + std::to_string(user.id) : name);
        fillColumn(kColumns[0], std::to_string(value));
        game.Totals();
        return {game.text(field(127)), game.playerName(1)};
    }
    // Starts the entry of a full sheet of `value`s as `user`, after `first`
    // in its child: the child's check is that the game ends and the user is
    // told nothing. The result, for expectEveryResultKept, in `results`.
    pid_t startEntryAs(
        const User& user, const std::string& folder, int value, std::vector<Row>& results,
        const std::function<void()>& first = [] {})
    {
        results.push_back(sheetOf(user, value));
        return startAs(user, folder, [&] {
            first();
            enter(1);
            for (const auto& told : h.messages->shown)
                std::fprintf(stderr, "user %u told: %s\n", user.id, told.text.c_str());
            return h.messages->shown.empty() && ended();
        });
    }
    bool enterAs(const User& user, const std::string& folder, int value, std::vector<Row>& results)
    {
        return childtest::succeeded(startEntryAs(user, folder, value, results));
    }
    // The entry of a full sheet of `value`s as `user` (named `name`, when
    // given), who is told once, in words that hold `told`.
    bool enterAndBeTold(const User& user, const std::string& folder, int value, const std::string& told,
                        const std::string& name = "")
    {
        sheetOf(user, value, name);
        return playedAs(user, folder, [&] {
            enter(1);
            const auto& shown = h.messages->shown;
            const bool toldSo = shown.size() == 1 && shown[0].text.find(told) != std::string::npos && ended();
            for (const auto& message : shown)
                if (!toldSo)
                    std::fprintf(stderr, "user %u told: %s\n", user.id, message.text.c_str());
            return toldSo;
        });
    }
    // What `user` was told while `play` ran in a child as that user, one
    // text a message box, besides the question Delete High Scores asks
    // first; and whether a call that failNthCall asked to fail failed.
    // Nothing when the child died.
    struct Told {
        std::vector<std::string> messages;
        bool callFailed = false;
    };
    std::optional<Told> toldAs(const User& user, const std::string& folder, const std::function<void()>& play)
    {
        const std::optional<std::string> text = childtest::saidInChild(
            [&] {
                play();
                std::string said(1, filecalls::nthCallFailed() ? '1' : '0');
                for (const auto& message : h.messages->shown)
                    if (message.text != kDeleteQuestion)
                        said += message.text + '\0';
                return said;
            },
            [&](const std::function<bool()>& check) { return startAs(user, folder, check); });
        if (!text || text->empty())
            return std::nullopt;
        Told told;
        told.callFailed = (*text)[0] == '1';
        for (std::size_t start = 1, end; (end = text->find('\0', start)) != std::string::npos; start = end + 1)
            told.messages.push_back(text->substr(start, end - start));
        return told;
    }
    static constexpr const char* kDeleteQuestion = "Delete all High Scores?";
    // The table's first ten records as the game reads them; nothing where
    // there is no table, and one record that names the error where it
    // cannot be read, so that this is neither the old table nor the new.
    std::optional<std::vector<Row>> readByTheGame(const std::string& table)
    {
        plat::FileError why;
        const std::optional<std::string> text = disk->readAll(table, highscores::kMaxFileBytes, &why);
        if (text)
            return tenRecordsOf(*text);
        if (why.absent())
            return std::nullopt;
        return std::vector<Row>{{"unreadable", why.systemText() + " (" + std::to_string(int(why.kind)) + ")"}};
    }
    // `user` holding, in a child, an exclusive or else a shared flock on
    // the folder and on everything in it that the user may open, until
    // this is dropped.
    class HeldFolder {
    public:
        bool start(const User& user, const std::string& folder)
        {
            const auto starter = [&](const std::function<bool()>& check) {
                return startAs(user, folder, check);
            };
            return holder_.start(starter, [&] {
                const auto hold = [](int fd) {
                    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                        ::flock(fd, LOCK_SH | LOCK_NB);
                };
                hold(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                for (const QString& name : entriesOf(folder)) {
                    const std::string entry = plat::joinPath(folder, name.toStdString());
                    const int flags = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
                    const int fd = ::open(entry.c_str(), O_RDWR | flags);
                    hold(fd >= 0 ? fd : ::open(entry.c_str(), O_RDONLY | flags));
                }
                return 0;
            }) == 0;
        }
        ~HeldFolder()
        {
            if (holder_.started()) {
                EXPECT_TRUE(holder_.letGo());
            }
        }

    private:
        HoldingChild holder_;
    };
    // The player's own notes, alone in a folder of the player's own: no way
    // to the table may lead into them.
    struct Notes {
        std::string folder, path, text;
        struct stat st = {};
        std::optional<Access> access;
    };
    Notes notesOf(const User& player)
    {
        Notes notes;
        notes.folder = joinedPath("docs");
        notes.path = plat::joinPath(notes.folder, "notes");
        notes.text = "the player's own notes\n";
        if (!makeFolderOf(notes.folder, player.id, player.id, 0700) ||
            !makeFile(notes.path, notes.text, player.id, player.id, 0600) ||
            ::stat(notes.path.c_str(), &notes.st) != 0)
            ADD_FAILURE() << "no notes of user " << player.id;
        notes.access = accessOf(notes.path);
        return notes;
    }
    // The notes are the same file as they were, with the same text and
    // access, and nothing was made beside them.
    static void expectUntouched(const Notes& notes)
    {
        struct stat now;
        ASSERT_EQ(::stat(notes.path.c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, notes.st.st_ino) << "the notes were replaced";
        EXPECT_EQ(bytesOf(notes.path), notes.text);
        EXPECT_EQ(accessOf(notes.path), notes.access);
        EXPECT_EQ(entriesOf(notes.folder),
                  QStringList{QString::fromStdString(notes.path.substr(notes.path.rfind('/') + 1))});
    }
    // `user` exchanging the names `a` and `b` (renameat2 RENAME_EXCHANGE)
    // again and again in a child, from start() until stop().
    class Swapper {
    public:
        // Whether the swaps have begun.
        bool start(const User& user, const std::string& a, const std::string& b)
        {
            const auto swap = [&] {
                return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
            };
            return holder_.start([&](const std::function<bool()>& check) { return startAs(user, a, check); },
                                 [&] { return swap() ? 0 : errno; }, swap) == 0;
        }
        // Whether every swap asked for was made.
        bool stop() { return holder_.letGo(); }

    private:
        HoldingChild holder_;
    };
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
    // Each of `results` is in the table at `table` (as this test's own
    // folder names it when not given).
    void expectEveryResultKept(const std::vector<Row>& results, const std::string& table = "")
    {
        const std::optional<std::string> text = table.empty() ? onDisk() : bytesOf(table);
        ASSERT_TRUE(text);
        const std::vector<Row> stored = highscores::parseRecords(*text);
        for (const Row& result : results)
            EXPECT_TRUE(std::find(stored.begin(), stored.end(), result) != stored.end())
                << result.score << " " << result.name << " lost from:\n"
                << *text;
    }
};

#define SKIP_UNLESS_ROOT()                                                                                   \
    if (::geteuid() != 0)                                                                                    \
    GTEST_SKIP() << "playing other users needs a process that may change its user (root)"


// A file system with no room left, of 64 KiB, mounted in a mount
// namespace of a child's own; false when this process may not mount one.
inline bool onAFullDisk(const std::string& folder, const std::function<bool()>& play)
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tavri-test", folder.c_str(), "tmpfs", 0, "size=64k,mode=1777") != 0)
        return false;
    return play();
}

// Fills the disk that holds `path` with the file at `path`.
inline bool fillDisk(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    ssize_t written = 0;
    while (fd >= 0 && (written = ::write(fd, block.data(), block.size())) > 0) {
    }
    const bool full = written < 0 && errno == ENOSPC;
    return ::close(fd) == 0 && full;
}

// A save that needs room on a full disk: a member's save of the group's

} // namespace entrytest
