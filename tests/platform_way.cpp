// Who could change the way to a file, and whether what the way reached may
// be used (platform/FileWay): set-ups of folders, links, files and users,
// each read and saved as its user would, through the real files, with the
// users and groups stated as data rather than read from /etc.
#include "access_acl.h"
#include "child_process.h"
#include "inotify_failure.h"
#include "platform/FileWay.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "real_users.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace plat;

namespace {

// How long a child that saves may take before it is taken for hung: a
// guard only, as on a busy disk one sync may take seconds.
constexpr unsigned kChildSeconds = 600;

// The users and groups of a machine, as the system's lists would say them,
// and every question the rule asked of them since `asked` was cleared.
class StatedAccounts : public detail::Accounts {
public:
    struct StatedUser {
        uid_t id;
        std::string name;
        gid_t group;                 // primary
        std::vector<gid_t> groups{}; // besides
    };
    struct StatedGroup {
        gid_t id;
        std::string name;
        std::vector<std::string> members{};
    };
    StatedAccounts(std::vector<StatedUser> users, std::vector<StatedGroup> groups)
        : users_(std::move(users)), groups_(std::move(groups))
    {
    }

    std::optional<User> user(uid_t id) const override
    {
        ++asked["user " + std::to_string(id)];
        for (const StatedUser& u : users_)
            if (u.id == id)
                return User{u.name, u.group};
        return std::nullopt;
    }
    std::optional<Group> group(gid_t id) const override
    {
        ++asked["group " + std::to_string(id)];
        for (const StatedGroup& g : groups_)
            if (g.id == id)
                return Group{g.name, g.members};
        return std::nullopt;
    }
    std::optional<std::vector<gid_t>> groupsOf(const User& user) const override
    {
        ++asked["groups of " + user.name];
        for (const StatedUser& u : users_)
            if (u.name == user.name) {
                std::vector<gid_t> all{u.group};
                all.insert(all.end(), u.groups.begin(), u.groups.end());
                return all;
            }
        return std::nullopt;
    }
    bool anotherIn(gid_t group, uid_t except, const std::string& name) const override
    {
        ++asked["others in " + std::to_string(group)];
        return std::any_of(users_.begin(), users_.end(),
                           [&](const StatedUser& u) { return u.group == group && u.id != except; }) ||
               std::any_of(groups_.begin(), groups_.end(), [&](const StatedGroup& g) {
                   return g.id == group && std::any_of(g.members.begin(), g.members.end(),
                                                       [&](const std::string& m) { return m != name; });
               });
    }

    mutable std::map<std::string, int> asked;

private:
    std::vector<StatedUser> users_;
    std::vector<StatedGroup> groups_;
};

// Who plays: a user, their primary group and the groups they are in
// besides, as the kernel gives them to the process.
struct Player {
    uid_t id;
    gid_t group;
    std::vector<gid_t> groups{};
};

// A folder of the test's own with owners, links and ACLs as root arranges
// them, and the real files asking the stated accounts.
struct WayTest : ::testing::Test {
    QTemporaryDir dir;
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

    bool folder(const std::string& name, uid_t owner, gid_t group, mode_t mode, const std::string& acl = "")
    {
        const std::string f = path(name);
        return ::mkdir(f.c_str(), 0700) == 0 && ::chown(f.c_str(), owner, group) == 0 &&
               ::chmod(f.c_str(), mode) == 0 && (acl.empty() || acltest::give(f, acl));
    }
    bool file(const std::string& name, uid_t owner, gid_t group, mode_t mode, const std::string& acl = "")
    {
        const std::string f = path(name);
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::write(fd, "old", 3) == 3;
        return ::close(fd) == 0 && made && ::chown(f.c_str(), owner, group) == 0 &&
               ::chmod(f.c_str(), mode) == 0 && (acl.empty() || acltest::give(f, acl));
    }
    bool link(const std::string& name, const std::string& target, uid_t owner)
    {
        const std::string l = path(name);
        return ::symlink(target.c_str(), l.c_str()) == 0 && ::lchown(l.c_str(), owner, owner) == 0;
    }
    static bool playedAs(const Player& who, mode_t umask, const std::function<bool()>& play)
    {
        return childtest::playedAs(who.id, who.group, who.groups, umask, play, kChildSeconds);
    }
};

// What the files hold, read past the game's code.
std::optional<std::string> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QStringList entriesOf(const std::string& folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}

constexpr uid_t kAnn = 61234, kOther = 61235, kOutsider = 61236, kBea = 61237, kFinn = 61238, kCat = 61239,
                kDan = 61240, kEve = 61241, kMallory = 61242, kGus = 61243, kIvy = 61244, kHal = 61245;
constexpr gid_t kGames = 61300, kBeas = 61301, kUsers = 61302, kEves = 61303;

// The machine's users and groups. Ann has a group of her own, as systems
// that give each user one make it; Bea's group of her name lists Finn;
// Cat and Dan share the primary group `users`; Eve's group of her name is
// Mallory's primary group too. Gus's and Hal's groups of their own each
// have a second entry bearing their number, as `groupadd -o` makes one:
// Gus's lists Ivy, Hal's only Hal. Users 61235 and 61236 and their groups
// are in no list.
std::shared_ptr<StatedAccounts> machineAccounts()
{
    return std::make_shared<StatedAccounts>(
        std::vector<StatedAccounts::StatedUser>{{kAnn, "ann", kAnn, {kGames}},
                                                {kBea, "bea", kBeas},
                                                {kFinn, "finn", kFinn, {kBeas}},
                                                {kCat, "cat", kUsers},
                                                {kDan, "dan", kUsers},
                                                {kEve, "eve", kEves},
                                                {kMallory, "mallory", kEves},
                                                {kGus, "gus", kGus},
                                                {kIvy, "ivy", kIvy, {kGus}},
                                                {kHal, "hal", kHal}},
        std::vector<StatedAccounts::StatedGroup>{{kAnn, "ann"},
                                                 {kGames, "games", {"ann"}},
                                                 {kBeas, "bea", {"finn"}},
                                                 {kFinn, "finn"},
                                                 {kUsers, "users"},
                                                 {kEves, "eve"},
                                                 {kGus, "gus"},
                                                 {kIvy, "ivy"},
                                                 {kGus, "gusmates", {"ivy"}},
                                                 {kHal, "hal"},
                                                 {kHal, "halmates", {"hal"}}});
}

// Whoever besides the player and root could change the way to a file (own
// a folder or a link on it, write a folder on it that is not sticky, own a
// name in a sticky one, or, for a second name of a file in a sticky one,
// write that folder) may lead a save only to a file they could reach and
// write themselves, and a read only to one they could reach and read:
// else a link of someone who could not is told with who that is, or else
// the first folder where someone could not, and nothing is read, written
// or made there. A group of the player's own, which no one else is in by
// any of its entries, is the player. Tables shared by a group, by everyone, by
// ACL entries for a user or a group, with a reader, in a folder of root's,
// the group's or everyone's, through the player's own links, and the
// player's own files, are used, by root too.
TEST_F(WayTest, AWayOthersMayChangeLeadsOnlyToAFileTheyCouldReachAndUseThemselves)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files and links of other users need root to arrange";
    const Player ann{kAnn, kAnn, {kGames}}, outsider{kOutsider, kOutsider}, root{0, 0}, bea{kBea, kBeas},
        cat{kCat, kUsers}, eve{kEve, kEves}, gus{kGus, kGus}, hal{kHal, kHal};
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    // An ACL naming `named` (a user or a group) with the owner's rights.
    const auto acl = [](acltest::Entry named, std::uint16_t group) {
        return named.tag == ACL_USER
                   ? acltest::bytes(
                         {{ACL_USER_OBJ, 6}, named, {ACL_GROUP_OBJ, group}, {ACL_MASK, 6}, {ACL_OTHER, 0}})
                   : acltest::bytes(
                         {{ACL_USER_OBJ, 6}, {ACL_GROUP_OBJ, group}, named, {ACL_MASK, 6}, {ACL_OTHER, 0}});
    };
    // A folder of root's that no one else may write, as the administrator
    // makes one; a folder the group may write; one everyone may write, not
    // sticky, and a sticky one; Ann's own, and another user's; folders
    // that each user's group may write, as a umask of 002 makes them; one
    // of root's whose ACL lets Finn write it.
    ASSERT_TRUE(folder("srv", 0, 0, 0755) && folder("games", 0, kGames, 02775) &&
                folder("world", 0, 0, 0777) && folder("sticky", 0, 0, 01777) &&
                folder("own", kAnn, kAnn, 0755) && folder("others", kOther, kOther, 0755) &&
                folder("ann", kAnn, kAnn, 0775) && folder("bea", kBea, kBeas, 0775) &&
                folder("bea/private", kBea, kBeas, 0700) && folder("cat", kCat, kUsers, 0775) &&
                folder("cat/private", kCat, kUsers, 0700) && folder("eve", kEve, kEves, 0775) &&
                folder("gus", kGus, kGus, 0775) && folder("hal", kHal, kHal, 0775) &&
                folder("acl", 0, 0, 0775,
                       acltest::bytes({{ACL_USER_OBJ, 7},
                                       {ACL_USER, 7, kFinn},
                                       {ACL_GROUP_OBJ, 5},
                                       {ACL_MASK, 7},
                                       {ACL_OTHER, 5}})) &&
                folder("acl/private", kAnn, kAnn, 0700) && folder("acl/open", kAnn, kAnn, 0755));
    ASSERT_TRUE(file("srv/group", 0, kGames, 0660) &&
                file("srv/acl user", 0, 0, 0600, acl({ACL_USER, 6, kAnn}, 0)) &&
                file("srv/acl group", 0, 0, 0600, acl({ACL_GROUP, 6, kGames}, 0)) &&
                file("srv/readonly", 0, kGames, 0664) && file("games/scores", 0, kGames, 0660) &&
                file("games/outsider", 0, kGames, 0660, acl({ACL_USER, 6, kOutsider}, 6)) &&
                file("games/readonly", 0, kGames, 0664) && file("world/everyone", 0, 0, 0666) &&
                file("world/group", 0, kGames, 0660) &&
                file("sticky/others", kOther, kOther, 0600, acl({ACL_USER, 6, kAnn}, 0)) &&
                file("own/table", kAnn, kAnn, 0644) && file("own/notes", kAnn, kAnn, 0600) &&
                file("ann/0664", kAnn, kAnn, 0664) && file("ann/0644", kAnn, kAnn, 0644) &&
                file("bea/0664", kBea, kBeas, 0664) && file("bea/0644", kBea, kBeas, 0644) &&
                file("bea/private/notes", kBea, kBeas, 0664) && file("cat/0664", kCat, kUsers, 0664) &&
                file("cat/0644", kCat, kUsers, 0644) && file("cat/private/notes", kCat, kUsers, 0664) &&
                file("eve/0644", kEve, kEves, 0644) && file("gus/diary", kGus, kGus, 0600) &&
                file("hal/diary", kHal, kHal, 0600) && file("acl/private/table", kAnn, kAnn, 0666) &&
                file("acl/open/table", kAnn, kAnn, 0666));
    ASSERT_EQ(::link(path("own/notes").c_str(), path("games/second name").c_str()), 0);
    ASSERT_EQ(::link(path("own/notes").c_str(), path("sticky/second name").c_str()), 0);
    ASSERT_TRUE(link("own/link", path("srv/group"), kAnn) && link("own/relative", "../games/scores", kAnn) &&
                link("games/swapped", path("own/notes"), kOther) &&
                link("others/to the group's", path("srv/group"), kOther) &&
                link("others/to everyone's", path("world/everyone"), kOther) &&
                link("sticky/swapped", path("own/notes"), kOther) &&
                link("ann/link", path("srv/group"), kAnn) &&
                link("bea/link", path("bea/private/notes"), kFinn) &&
                link("cat/scores", path("cat/private/notes"), kDan));
    enum class Use { Done, Refused, Denied, Absent }; // Denied: the system's EACCES; Absent: ENOENT
    struct Way {
        const char* named;
        Player who;
        Use read, write;
        const char* changeable = ""; // the folder or link told
        const char* by = "";         // who may change it, as told
        const char* reached = "";    // the file the way leads to, when not `named`
        mode_t umask = 022;
    };
    const Way ways[] = {
        {"srv/group", ann, Use::Done, Use::Done},
        {"srv/acl user", ann, Use::Done, Use::Done},
        {"srv/acl group", ann, Use::Done, Use::Done},
        {"srv/readonly", outsider, Use::Done, Use::Denied},
        {"games/scores", ann, Use::Done, Use::Done},
        {"games/outsider", outsider, Use::Done, Use::Done},
        {"games/readonly", outsider, Use::Done, Use::Denied},
        {"world/everyone", ann, Use::Done, Use::Done},
        {"sticky/others", ann, Use::Done, Use::Done},
        {"own/table", ann, Use::Done, Use::Done},
        {"own/link", ann, Use::Done, Use::Done, "", "", "srv/group"},
        {"own/relative", ann, Use::Done, Use::Done, "", "", "games/scores"},
        {"others/to everyone's", ann, Use::Done, Use::Done, "", "", "world/everyone"},
        {"games/scores", root, Use::Done, Use::Done},
        {"world/group", ann, Use::Refused, Use::Refused, "world", "everyone"},
        {"world/group", root, Use::Refused, Use::Refused, "world", "everyone"},
        {"games/swapped", ann, Use::Refused, Use::Refused, "games/swapped", "user 61235", "own/notes"},
        {"games/second name", ann, Use::Refused, Use::Refused, "games", "group games", "own/notes"},
        {"sticky/swapped", ann, Use::Refused, Use::Refused, "sticky/swapped", "user 61235", "own/notes"},
        {"sticky/second name", ann, Use::Refused, Use::Refused, "sticky", "everyone", "own/notes"},
        {"others/to the group's", ann, Use::Refused, Use::Refused, "others", "user 61235", "srv/group"},
        {"others/to the group's", root, Use::Refused, Use::Refused, "others", "user 61235", "srv/group"},
        // A group of one's own, a folder it may write, and the tables a
        // umask of 002 and of 022 make; the link to a shared table in it.
        {"ann/0664", ann, Use::Done, Use::Done},
        {"ann/0644", ann, Use::Done, Use::Done},
        {"ann/link", ann, Use::Done, Use::Done, "", "", "srv/group"},
        {"ann/new", ann, Use::Absent, Use::Done, "", "", "", 022},
        {"ann/new", ann, Use::Absent, Use::Done, "", "", "", 002},
        // A group that bears the player's name but lists another member,
        // or is another user's primary group too, is someone else.
        {"bea/0664", bea, Use::Done, Use::Done},
        {"bea/0644", bea, Use::Done, Use::Refused, "bea", "group bea"},
        {"bea/link", bea, Use::Refused, Use::Refused, "bea/link", "user finn", "bea/private/notes"},
        {"eve/0644", eve, Use::Done, Use::Refused, "eve", "group eve"},
        // Nor one that a second entry bearing its number gives a co-user,
        // who moved the player's diary into the table's place; listing
        // only the player, it is still theirs.
        {"gus/diary", gus, Use::Refused, Use::Refused, "gus", "group gus"},
        {"hal/diary", hal, Use::Done, Use::Done},
        // A shared primary group: a co-user's link to a file the group may
        // write, in a folder it may not pass.
        {"cat/0664", cat, Use::Done, Use::Done},
        {"cat/0644", cat, Use::Done, Use::Refused, "cat", "group users"},
        {"cat/scores", cat, Use::Refused, Use::Refused, "cat/scores", "user dan", "cat/private/notes"},
        // A user the folder's ACL lets write it, who may not pass the
        // folder after it.
        {"acl/private/table", ann, Use::Refused, Use::Refused, "acl", "user finn"},
        {"acl/open/table", ann, Use::Done, Use::Done},
        // A table made in the group's folder: the group may not write one
        // that a umask of 022 made, and none is left.
        {"games/new", ann, Use::Absent, Use::Refused, "games", "group games", "", 022},
        {"games/new", ann, Use::Absent, Use::Done, "", "", "", 002},
    };
    const std::shared_ptr<StatedAccounts> accounts = machineAccounts();
    const std::shared_ptr<FileSystem> files = posixFiles(true, accounts);
    const char* const folders[] = {"srv", "games",       "own", "ann", "bea", "bea/private",
                                   "cat", "cat/private", "gus", "hal", "acl"};
    for (const Way& w : ways) {
        SCOPED_TRACE(std::string(w.named) + " as user " + std::to_string(w.who.id) + ", umask 0" +
                     std::to_string(w.umask >> 3 & 7) + std::to_string(w.umask & 7));
        const std::string reached = path(*w.reached ? w.reached : w.named);
        struct stat before;
        const bool present = ::stat(reached.c_str(), &before) == 0;
        if (present) {
            // Back to "old", as root, keeping the file.
            const int fd = ::open(reached.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "old", 3), 3);
            ::close(fd);
        }
        std::map<std::string, QStringList> listings;
        for (const char* f : folders)
            listings[f] = entriesOf(path(f));
        const auto toldAs = [&](const FileError& why, Use use, FileError::Left refusedLeft) {
            switch (use) {
            case Use::Done:
                return !why;
            case Use::Refused:
                return why.kind == FileError::Kind::OthersMayChangeTheWay &&
                       why.changeable == path(w.changeable) && why.changedBy == w.by &&
                       why.left == refusedLeft;
            case Use::Denied:
                return why.kind == FileError::Kind::System && why.code == EACCES;
            case Use::Absent:
                return why.absent();
            }
            return false;
        };
        EXPECT_TRUE(playedAs(w.who, w.umask, [&] {
            FileError read, written;
            const std::optional<std::string> seen = files->readAll(path(w.named), 100, &read);
            const bool saved = files->writeAll(path(w.named), "new", &written);
            const FileError::Left left = present ? FileError::Left::AsItWas : FileError::Left::NoFile;
            const bool asMeant =
                seen == (w.read == Use::Done ? std::optional<std::string>("old") : std::nullopt) &&
                toldAs(read, w.read, FileError::Left::AsItWas) && saved == (w.write == Use::Done) &&
                toldAs(written, w.write, left);
            for (const FileError* why : {&read, &written})
                if (!asMeant && why->kind == FileError::Kind::OthersMayChangeTheWay)
                    std::fprintf(stderr, "refused: %s may be changed by %s\n", why->changeable.c_str(),
                                 why->changedBy.c_str());
            return asMeant;
        }));
        EXPECT_EQ(bytesOf(reached), w.write == Use::Done ? std::optional<std::string>("new")
                                    : present            ? std::optional<std::string>("old")
                                                         : std::nullopt);
        if (present) {
            struct stat after;
            ASSERT_EQ(::stat(reached.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        } else if (w.write == Use::Done) {
            ASSERT_EQ(::unlink(reached.c_str()), 0);
        }
        for (const char* f : folders)
            EXPECT_EQ(entriesOf(path(f)), listings[f]) << f;
    }
    // Nor is a file or a folder made where one of them could not make it.
    ASSERT_TRUE(link("games/into own", path("own"), kOther));
    const QStringList own = entriesOf(path("own"));
    EXPECT_TRUE(playedAs(ann, 022, [&] {
        FileError saved, made;
        return !files->writeAll(path("games/into own/new"), "new", &saved) &&
               saved.kind == FileError::Kind::OthersMayChangeTheWay &&
               saved.changeable == path("games/into own") && saved.changedBy == "user 61235" &&
               saved.left == FileError::Left::NoFile &&
               !files->makeFolder(path("games/into own/new/deeper"), &made) &&
               made.kind == FileError::Kind::OthersMayChangeTheWay &&
               made.changeable == path("games/into own") && made.changedBy == "user 61235";
    }));
    EXPECT_EQ(entriesOf(path("own")), own);
}

// The users' groups are looked up for a read or a save only where someone
// else is on the way, and then each at most once, however often the rule
// judges the way (before the lock, after it, before a replacement, and
// again when the table was replaced while the lock was waited for).
TEST_F(WayTest, UsersAndGroupsAreLookedUpOncePerReadOrSaveAndOnlyWhereSomeoneElseIsOnTheWay)
{
    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    const auto accounts =
        std::make_shared<StatedAccounts>(std::vector<StatedAccounts::StatedUser>{{me, "player", mine}},
                                         std::vector<StatedAccounts::StatedGroup>{{mine, "player"}});
    const std::shared_ptr<FileSystem> files = posixFiles(true, accounts);
    // The player's own folder, and one their own group may write.
    ASSERT_EQ(::mkdir(path("alone").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("group").c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path("group").c_str(), 0775), 0);
    const auto askedOnce = [&] {
        return !accounts->asked.empty() &&
               std::all_of(accounts->asked.begin(), accounts->asked.end(),
                           [](const auto& question) { return question.second == 1; });
    };
    EXPECT_TRUE(childtest::inChild(
        [&] {
            // Tables only their owner may use: the group may use them only as
            // the player's own.
            ::umask(077);
            bool each = true;
            for (int save = 0; save < 2; ++save) {
                accounts->asked.clear();
                each = files->writeAll(path("alone/table"), "new") && accounts->asked.empty() && each;
                accounts->asked.clear();
                each = files->readAll(path("alone/table"), 100) == "new" && accounts->asked.empty() && each;
                // The first save makes the table, the second replaces it.
                accounts->asked.clear();
                each = files->writeAll(path("group/table"), "new") && askedOnce() && each;
                accounts->asked.clear();
                each = files->readAll(path("group/table"), 100) == "new" && askedOnce() && each;
            }
            for (const auto& [question, times] : accounts->asked)
                if (!each)
                    std::fprintf(stderr, "asked %s: %d\n", question.c_str(), times);
            return each;
        },
        kChildSeconds));

    // A read that waits for the lock while the table is replaced follows
    // the name again, and judges the way again, asking nothing again.
    const std::string table = path("group/table");
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    // Started before the lock is taken, so that it holds no copy of the
    // holder's descriptor; it reads once told to.
    const pid_t reader = childtest::startChild(
        [&] {
            ::close(go[1]);
            char byte;
            if (::read(go[0], &byte, 1) != 1)
                return false;
            accounts->asked.clear();
            return files->readAll(table, 100, nullptr, 60000) == "newer" && askedOnce();
        },
        kChildSeconds);
    ::close(go[0]);
    std::unique_ptr<FileLock> holder = files->lock(table, 0);
    ASSERT_TRUE(holder);
    struct stat before, after;
    ASSERT_EQ(::stat(table.c_str(), &before), 0);
    const int opens = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(opens, 0) << inotifytest::noInstance(errno);
    ASSERT_GE(::inotify_add_watch(opens, table.c_str(), IN_OPEN), 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    // The reader has opened the table it will wait for.
    char event[4096];
    ASSERT_GT(::read(opens, event, sizeof event), 0);
    ::close(opens);
    EXPECT_FALSE(holder->write("newer", 100));
    ASSERT_EQ(::stat(table.c_str(), &after), 0);
    ASSERT_NE(after.st_ino, before.st_ino) << "the table was not replaced";
    holder.reset();
    EXPECT_TRUE(childtest::succeeded(reader));
}

// The system's own lists of users and groups are read for the first read
// or save that needs them, and again only once /etc/group (or /etc/passwd)
// has changed: a second save and a read open neither, and a second entry
// bearing the player's group's number, added then, is seen at the next
// save. The lists are the system's with the test's users in, put over
// /etc in a mount namespace of the child's own.
TEST_F(WayTest, TheSystemsListsAreReadOnceAndAgainWhenTheyChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "lists of the test's own over /etc need a mount namespace of root's";
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_TRUE(folder("etc", 0, 0, 0755) && folder("home", kGus, kGus, 0755) &&
                folder("home/config", kGus, kGus, 0775));
    realusers::Site site(path("etc"));
    site.user("tavriway", kGus, path("home"));
    site.user("tavriwaymate", kIvy, path("home"));
    // The player may change the group list, so that the child changes it
    // once it plays them.
    ASSERT_TRUE(site.write() && ::chmod(path("etc/group").c_str(), 0666) == 0);
    const std::string table = path("home/config/TavriHighScores");
    EXPECT_TRUE(childtest::inChild(
        [&] {
            const int opens = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            if (!site.enter() || opens < 0 || ::inotify_add_watch(opens, "/etc/passwd", IN_OPEN) < 0 ||
                ::inotify_add_watch(opens, "/etc/group", IN_OPEN) < 0 || !site.become("tavriway", 022))
                return false;
            // How many times the lists were opened since last asked.
            const auto opened = [opens] {
                int count = 0;
                alignas(struct inotify_event) char events[4096];
                for (ssize_t n; (n = ::read(opens, events, sizeof events)) > 0;)
                    for (ssize_t at = 0; at < n;
                         at += sizeof(struct inotify_event) +
                               reinterpret_cast<const struct inotify_event*>(events + at)->len)
                        ++count;
                return count;
            };
            const std::shared_ptr<FileSystem> files = posixFiles();
            opened();
            // A table 0644 in a folder of the player's own group: only as
            // the player's own does the group not need to write it.
            const bool first = files->writeAll(table, "first") && opened() > 0;
            const bool again =
                files->writeAll(table, "second") && files->readAll(table, 100) == "second" && opened() == 0;
            {
                std::ofstream list("/etc/group", std::ios::app);
                list << "tavriwaymates:x:" << kGus << ":tavriwaymate\n";
            }
            FileError why;
            const bool changed = !files->writeAll(table, "third", &why) &&
                                 why.kind == FileError::Kind::OthersMayChangeTheWay &&
                                 why.changedBy == "group tavriway";
            if (!(first && again && changed))
                std::fprintf(stderr, "first save %d, again %d, after the change %d (%s)\n", first, again,
                             changed, why.changedBy.c_str());
            return first && again && changed;
        },
        kChildSeconds));
    EXPECT_EQ(bytesOf(table), "second");
}

// Where /proc is not there, a plain file's ACL is read through the file
// opened by its name, where that is the file the walk judged: a table in
// the group's folder is read and saved as with /proc.
TEST_F(WayTest, WithoutProcAPlainFilesRightsAreReadThroughItsName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "hiding /proc needs a mount namespace of root's";
    ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
    ASSERT_TRUE(folder("games", 0, kGames, 02775) && file("games/scores", 0, kGames, 0660) &&
                file("games/acl", 0, 0, 0600,
                     acltest::bytes({{ACL_USER_OBJ, 6},
                                     {ACL_GROUP_OBJ, 0},
                                     {ACL_GROUP, 6, kGames},
                                     {ACL_MASK, 6},
                                     {ACL_OTHER, 0}})) &&
                file("games/theirs", 0, kGames, 0640));
    const std::shared_ptr<FileSystem> files = posixFiles(true, machineAccounts());
    EXPECT_TRUE(childtest::inChild(
        [&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tavri-test", "/proc", "tmpfs", 0, "size=16k") != 0 ||
                ::access("/proc/self", F_OK) == 0)
                return false;
            return playedAs({kAnn, kAnn, {kGames}}, 022, [&] {
                FileError theirs;
                return files->readAll(path("games/scores"), 100) == "old" &&
                       files->writeAll(path("games/scores"), "new") &&
                       files->readAll(path("games/acl"), 100) == "old" &&
                       files->writeAll(path("games/acl"), "new") &&
                       // The group may not write it: refused, as with /proc.
                       !files->writeAll(path("games/theirs"), "new", &theirs) &&
                       theirs.kind == FileError::Kind::OthersMayChangeTheWay;
            });
        },
        kChildSeconds));
    EXPECT_EQ(bytesOf(path("games/scores")), "new");
    EXPECT_EQ(bytesOf(path("games/acl")), "new");
    EXPECT_EQ(bytesOf(path("games/theirs")), "old");
}

} // namespace
