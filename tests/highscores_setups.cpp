// The set-ups players really have, played by users the system knows by
// name, with their own homes, groups and umasks: where the high scores must
// work (a first save makes the table, a second keeps both results, a read
// shows both), and where the way to the table is someone else's to change,
// so that nothing of the player's may be shown, written or made, and the
// player is told which folder or link is the cause and who could change it.
#include "access_acl.h"
#include "child_process.h"
#include "highscores_entry_fixture.h"
#include "readme_blocks.h"
#include "real_users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace entrytest;

// ------------------------------------------------------------- the README

// The administrator's steps for a shared table, the players' steps, and
// the table the players' steps link to.
const std::string kAdminSteps = readme::block("install");
const std::string kPlayersSteps = readme::block("ln -s");
const std::string kSharedTable = [] {
    std::smatch link;
    return std::regex_search(kPlayersSteps, link, std::regex("ln -s ([^ ]+) ")) ? link[1].str() : "";
}();
// The administrator runs the steps as root: `sudo` only runs the command.
// Who is in which group is the site's account files' to say, so usermod,
// which would rewrite the system's, does nothing here.
const std::string kAsAdministrator = "sudo() { \"$@\"; }\nusermod() { :; }\n";

// ----------------------------------------------------------- the machine

// The numbers of the test's users and of their own groups.
uid_t idOf(const std::string& name)
{
    if (name == "root")
        return 0;
    return name == "cat" ? 61401 : name == "dan" ? 61402 : 61403;
}

// Who plays, with what umask and, when given, what XDG_CONFIG_HOME.
struct As {
    const char* user;
    mode_t umask;
    const char* xdgConfigHome = nullptr;
};

// One set-up's machine: its users and groups, their homes and its /srv, in
// a folder of the test's own. Paths are written as the users see them:
// "~cat/…" in cat's home, "/srv/…" in the site's /srv; real() is where the
// test itself finds them.
class Machine {
public:
    explicit Machine(const std::string& folder) : folder_(folder), site_(folder + "/etc", folder + "/srv")
    {
        for (const char* made : {"", "/etc", "/srv", "/home"})
            if (!makeFolderOf(folder_ + made, 0, 0, 0755))
                ADD_FAILURE() << "no folder " << folder_ + made;
        // The system's, where it has them.
        site_.group("users", 61410);
        site_.group("games", 61411);
    }

    // A user with a home of `homeMode`, whose primary group is `group` (a
    // group of its own where empty), a member of `also` besides.
    void user(const std::string& name, mode_t homeMode, const std::string& group = "",
              const std::vector<std::string>& also = {})
    {
        const std::string home = folder_ + "/home/" + name;
        site_.user(name, idOf(name), home, group, also);
        if (!makeFolderOf(home, idOf(name), site_.gid(group.empty() ? name : group), homeMode))
            ADD_FAILURE() << "no home for " << name;
    }
    std::string seen(const std::string& path) const
    {
        if (path.rfind('~', 0) != 0)
            return path;
        const std::size_t slash = path.find('/');
        return folder_ + "/home/" + path.substr(1, slash - 1) +
               (slash == std::string::npos ? "" : path.substr(slash));
    }
    std::string real(const std::string& path) const
    {
        return path.rfind("/srv/", 0) == 0 ? folder_ + path : seen(path);
    }
    uid_t uid(const std::string& user) const { return site_.uid(user); }
    gid_t gid(const std::string& group) const { return site_.gid(group); }
    // A second entry of the group list bearing the number of `group`, named
    // `name`, listing `members`, as `groupadd -o` makes one.
    void secondEntry(const std::string& name, const std::string& group,
                     const std::vector<std::string>& members)
    {
        site_.group(name, gid(group)).members = members;
    }

    // Starts `play` in a child as `as`, on this machine.
    pid_t start(const As& as, const std::function<bool()>& play) const
    {
        if (!site_.write())
            return -1;
        return childtest::startChild(
            [&] { return site_.enter() && site_.become(as.user, as.umask, as.xdgConfigHome) && play(); }, 30);
    }
    // Runs `script` with /bin/sh as `as`, from the user's home; whether it
    // succeeded.
    bool shell(const As& as, const std::string& script) const
    {
        return childtest::succeeded(start(as, [&] {
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            return false;
        }));
    }

private:
    std::string folder_;
    realusers::Site site_;
};

// A table the administrator made: of `owner` and `group`, with `mode`.
bool administratorsTable(Machine& m, const std::string& path, const std::string& owner,
                         const std::string& group, mode_t mode)
{
    return makeFile(m.real(path), "", m.uid(owner), m.gid(group), mode);
}

// The player's own link to `table` in the configuration folder, made as
// the player would.
bool linkTo(Machine& m, const As& player, const std::string& table)
{
    return m.shell(player, "set -e; mkdir -p \"$HOME/.config\"; ln -s " + table +
                               " \"$HOME/.config/TavriHighScores\"");
}

// The README's steps: the administrator's, then those of each player.
bool readmeSteps(Machine& m, const std::vector<As>& players)
{
    if (!m.shell({"root", 022}, kAsAdministrator + kAdminSteps))
        return false;
    for (const As& player : players)
        if (!m.shell(player, kPlayersSteps))
            return false;
    return true;
}

// The README's ACL entry for each of `players` on the shared table, by its
// own command where the system has setfacl, else as that command makes it.
bool readmeAcl(Machine& m, const std::vector<As>& players)
{
    const std::string command = readme::command("sudo setfacl");
    if (command.empty())
        return false;
    if (::access("/usr/bin/setfacl", X_OK) == 0) {
        for (const As& player : players)
            if (!m.shell({"root", 022},
                         kAsAdministrator + std::regex_replace(command, std::regex("u:[a-z]+:"),
                                                               std::string("u:") + player.user + ":")))
                return false;
        return true;
    }
    const std::uint16_t rw = ACL_READ | ACL_WRITE;
    return acltest::give(m.real(kSharedTable), acltest::bytes({{ACL_USER_OBJ, rw},
                                                               {ACL_USER, rw, m.uid(players[0].user)},
                                                               {ACL_USER, rw, m.uid(players[1].user)},
                                                               {ACL_GROUP_OBJ, rw},
                                                               {ACL_MASK, rw},
                                                               {ACL_OTHER, 0}}));
}

// Whether `message` names `path` itself, not only something in it.
bool namesItself(const std::string& message, const std::string& path)
{
    for (std::size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + 1))
        if (at + path.size() == message.size() || message[at + path.size()] != '/')
            return true;
    return false;
}

// ----------------------------------------------------------- the fixture

// What a player saw of one game: the messages (but Delete High Scores'
// question) and, for a read, the rows shown.
struct Played {
    std::vector<std::string> told;
    std::vector<Row> shown;
};

class Setups : public EntryOnDisk {
protected:
    void SetUp() override
    {
        SKIP_UNLESS_ROOT();
        struct stat srv;
        if (::stat("/srv", &srv) != 0 || !S_ISDIR(srv.st_mode))
            GTEST_SKIP() << "the site's /srv is bound over the system's, which this system does not have";
        if (!childtest::inChild([] { return ::unshare(CLONE_NEWNS) == 0; }))
            GTEST_SKIP() << "this process may not make a mount namespace of its own";
        ASSERT_EQ(::chmod(dir.path().toStdString().c_str(), 0755), 0);
        // Known by name in the namespace, as the system's own look-up finds
        // users: nscd would answer from before the account files changed.
        Machine probe(joinedPath("probe"));
        probe.user("cat", 0755);
        ASSERT_TRUE(childtest::succeeded(probe.start({"cat", 022}, [] { return ::getuid() == idOf("cat"); })))
            << "the test's user is not known by name in the namespace";
        ASSERT_FALSE(kPlayersSteps.empty()) << "no players' steps in the README";
        ASSERT_FALSE(kAdminSteps.empty()) << "no administrator's steps in the README";
        ASSERT_EQ(kSharedTable.rfind("/srv/", 0), 0u)
            << "the README's shared table is not in /srv: " << kSharedTable;
    }

    // What `folder` holds, by name.
    static std::string listing(const std::string& folder)
    {
        return entriesOf(folder).join(" ").toStdString();
    }

    std::unique_ptr<Machine> machine()
    {
        return std::make_unique<Machine>(joinedPath("setup" + std::to_string(++setups_)));
    }

    // `act` played as `as` in a child, in the configuration folder the game
    // finds from the user's environment; what it showed, besides the
    // messages. Nothing when the child died.
    std::optional<Played> play(const Machine& m, const As& as, const std::function<std::vector<Row>()>& act)
    {
        const std::optional<std::string> said = childtest::saidInChild(
            [&] {
                plat::services().preferencesFolder =
                    plat::configFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
                h.messages->shown.clear();
                std::string text;
                for (const Row& row : act())
                    text += "R" + row.score + '\t' + row.name + '\0';
                for (const auto& message : h.messages->shown)
                    if (message.text != kDeleteQuestion)
                        text += "M" + message.text + '\0';
                return text;
            },
            [&](const std::function<bool()>& check) { return m.start(as, check); });
        if (!said)
            return std::nullopt;
        Played played;
        for (std::size_t start = 0, end; (end = said->find('\0', start)) != std::string::npos;
             start = end + 1) {
            const std::string item = said->substr(start + 1, end - start - 1);
            if ((*said)[start] == 'M') {
                played.told.push_back(item);
            } else {
                const std::size_t tab = item.find('\t');
                played.shown.push_back({item.substr(0, tab), item.substr(tab + 1)});
            }
        }
        return played;
    }
    // A game of `as` entering a full sheet of `value`s; the result in
    // `entered`.
    std::optional<Played> save(const Machine& m, const As& as, int value, Row* entered = nullptr)
    {
        const Row row =
            sheetOf(User{idOf(as.user), as.umask}, value, std::string(as.user) + " " + std::to_string(value));
        if (entered)
            *entered = row;
        return play(m, as, [this] {
            enter(1);
            return std::vector<Row>{};
        });
    }
    // The high-score window opened: the rows it shows that hold anything.
    std::optional<Played> read(const Machine& m, const As& as)
    {
        return play(m, as, [] {
            GetTheHighScores();
            std::vector<Row> rows = shown();
            std::erase_if(rows, [](const Row& row) { return row.score.empty() && row.name.empty(); });
            return rows;
        });
    }
    std::optional<Played> deleteAll(const Machine& m, const As& as)
    {
        return play(m, as, [] {
            ::Highscore().get<plat::PushButton>("Clear").raise("Action");
            return std::vector<Row>{};
        });
    }

private:
    int setups_ = 0;
};

// Who plays, and how.
const As kCat022{"cat", 022}, kCat002{"cat", 002}, kDan022{"dan", 022}, kDan002{"dan", 002};

// "owner:group mode" of an access, in numbers; "nothing" for none.
std::string accessText(const std::optional<Access>& access)
{
    if (!access)
        return "nothing";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", access->mode);
    return std::to_string(access->owner) + ":" + std::to_string(access->group) + " " + mode;
}

// The one message a game showed; "" and a failure where it showed none, or
// more.
std::string theMessage(const Played& played)
{
    if (played.told.size() != 1) {
        std::string all;
        for (const std::string& message : played.told)
            all += "\n  " + message;
        ADD_FAILURE() << played.told.size() << " messages, not one:" << all;
    }
    return played.told.empty() ? "" : played.told[0];
}

// ------------------------------------------------ set-ups that must work

// What a folder or the table is like after the games.
struct Made {
    const char* path;
    const char* owner;
    const char* group;
    mode_t mode;
};

struct Works {
    const char* what;
    std::function<bool(Machine&)> arrange;
    As first, second, reader;
    std::string table; // where both results are
    std::vector<Made> made;
};

bool debianHome(Machine& m, mode_t mode)
{
    m.user("cat", mode);
    return true;
}

// Two players in `games`, each with a group of their own, and their links
// to a table the administrator made, in `folder` of root's, with `mode`.
bool groupsTable(Machine& m, const std::string& folder, const std::string& folderGroup, mode_t folderMode,
                 mode_t mode, mode_t umask)
{
    m.user("cat", 0755, "", {"games"});
    m.user("dan", 0755, "", {"games"});
    const std::string table = folder + "/scores";
    return makeFolderOf(m.real(folder), 0, m.gid(folderGroup), folderMode) &&
           administratorsTable(m, table, "root", "games", mode) && linkTo(m, {"cat", umask}, table) &&
           linkTo(m, {"dan", umask}, table);
}

bool readmeByGroup(Machine& m, mode_t umask)
{
    m.user("cat", 0755, "", {"games"});
    m.user("dan", 0755, "", {"games"});
    return readmeSteps(m, {{"cat", umask}, {"dan", umask}});
}

bool readmeByAcl(Machine& m, mode_t umask)
{
    m.user("cat", 0755);
    m.user("dan", 0755);
    return readmeSteps(m, {{"cat", umask}, {"dan", umask}}) && readmeAcl(m, {{"cat", umask}, {"dan", umask}});
}

TEST_F(Setups, EverySetUpThatMustWorkKeepsBothResultsAndShowsThem)
{
    const std::string shared = kSharedTable;
    const char* const table = "~cat/.config/TavriHighScores";
    // clang-format off
    const Works works[] = {
        {"a home 0700 (umask 022, a group of one's own), no table yet",
         [](Machine& m) { return debianHome(m, 0700); }, kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "cat", 0755}, {table, "cat", "cat", 0644}}},
        {"a home 0750 (umask 022, a group of one's own), no table yet",
         [](Machine& m) { return debianHome(m, 0750); }, kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "cat", 0755}, {table, "cat", "cat", 0644}}},
        {"a home 0755 (umask 022, a group of one's own), no table yet",
         [](Machine& m) { return debianHome(m, 0755); }, kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "cat", 0755}, {table, "cat", "cat", 0644}}},
        {"a group of one's own, umask 002: the configuration folder made by mkdir -p",
         [](Machine& m) { m.user("cat", 0755); return m.shell(kCat002, "mkdir -p \"$HOME/.config\""); },
         kCat002, kCat002, kCat002, table,
         {{"~cat/.config", "cat", "cat", 0775}, {table, "cat", "cat", 0664}}},
        {"a group of one's own, umask 002: the configuration folder made by the game",
         [](Machine& m) { m.user("cat", 0755); return true; }, kCat002, kCat002, kCat002, table,
         {{"~cat/.config", "cat", "cat", 0775}, {table, "cat", "cat", 0664}}},
        {"a group of one's own: the folder made under umask 002, the table under 022",
         [](Machine& m) { m.user("cat", 0755); return m.shell(kCat002, "mkdir -p \"$HOME/.config\""); },
         kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "cat", 0775}, {table, "cat", "cat", 0644}}},
        {"a group of one's own with a second entry bearing its number, listing only cat: the folder made under "
         "umask 002, the table under 022",
         [](Machine& m) {
             m.user("cat", 0755);
             m.secondEntry("catalias", "cat", {"cat"});
             return m.shell(kCat002, "mkdir -p \"$HOME/.config\"");
         },
         kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "cat", 0775}, {table, "cat", "cat", 0644}}},
        {"the README's steps, by the group, umask 002",
         [](Machine& m) { return readmeByGroup(m, 002); }, kCat002, kDan002, kCat002, shared,
         {{"~cat/.config", "cat", "cat", 0775}, {"~dan/.config", "dan", "dan", 0775},
          {shared.c_str(), "root", "games", 0660}}},
        {"the README's steps, by the group, umask 022",
         [](Machine& m) { return readmeByGroup(m, 022); }, kCat022, kDan022, kCat022, shared,
         {{shared.c_str(), "root", "games", 0660}}},
        {"the README's steps, by ACL entries, umask 002",
         [](Machine& m) { return readmeByAcl(m, 002); }, kCat002, kDan002, kCat002, shared,
         {{"~cat/.config", "cat", "cat", 0775}, {shared.c_str(), "root", "games", 0660}}},
        {"the README's steps, by ACL entries, umask 022",
         [](Machine& m) { return readmeByAcl(m, 022); }, kCat022, kDan022, kCat022, shared,
         {{shared.c_str(), "root", "games", 0660}}},
        {"a chmod 2775 folder of the group's, the administrator's table 0660, umask 002",
         [](Machine& m) { return groupsTable(m, "/srv/games", "games", 02775, 0660, 002); }, kCat002, kDan002, kCat002,
         "/srv/games/scores", {{"/srv/games/scores", "root", "games", 0660}}},
        {"a chmod 2775 folder of the group's, the administrator's table 0660, umask 022",
         [](Machine& m) { return groupsTable(m, "/srv/games", "games", 02775, 0660, 022); }, kCat022, kDan022, kCat022,
         "/srv/games/scores", {{"/srv/games/scores", "root", "games", 0660}}},
        {"a chmod 2775 folder of the group's, the administrator's table 0664, umask 002",
         [](Machine& m) { return groupsTable(m, "/srv/games", "games", 02775, 0664, 002); }, kCat002, kDan002, kCat002,
         "/srv/games/scores", {{"/srv/games/scores", "root", "games", 0664}}},
        {"a chmod 2775 folder of the group's, the administrator's table 0664, umask 022",
         [](Machine& m) { return groupsTable(m, "/srv/games", "games", 02775, 0664, 022); }, kCat022, kDan022, kCat022,
         "/srv/games/scores", {{"/srv/games/scores", "root", "games", 0664}}},
        {"a sticky folder, the administrator's table 0660, umask 002",
         [](Machine& m) { return groupsTable(m, "/srv/sticky", "root", 01777, 0660, 002); }, kCat002, kDan002, kCat002,
         "/srv/sticky/scores", {{"/srv/sticky/scores", "root", "games", 0660}}},
        {"a sticky folder, the administrator's table 0660, umask 022",
         [](Machine& m) { return groupsTable(m, "/srv/sticky", "root", 01777, 0660, 022); }, kCat022, kDan022, kCat022,
         "/srv/sticky/scores", {{"/srv/sticky/scores", "root", "games", 0660}}},
        {"a configuration folder that is a link into ~/dotfiles, umask 002",
         [](Machine& m) {
             m.user("cat", 0755);
             return m.shell(kCat002, "set -e; mkdir -p \"$HOME/dotfiles/config\"; "
                                     "ln -s \"$HOME/dotfiles/config\" \"$HOME/.config\"");
         },
         kCat002, kCat002, kCat002, "~cat/dotfiles/config/TavriHighScores",
         {{"~cat/dotfiles/config", "cat", "cat", 0775},
          {"~cat/dotfiles/config/TavriHighScores", "cat", "cat", 0664}}},
        {"root, in a home 0700 of root's",
         [](Machine& m) { m.user("root", 0700, "root"); return true; },
         {"root", 022}, {"root", 022}, {"root", 022}, "~root/.config/TavriHighScores",
         {{"~root/.config/TavriHighScores", "root", "root", 0644}}},
        {"a site whose users share the primary group users, umask 022: one's own table",
         [](Machine& m) { m.user("cat", 0755, "users"); m.user("dan", 0755, "users"); return true; },
         kCat022, kCat022, kCat022, table,
         {{"~cat/.config", "cat", "users", 0755}, {table, "cat", "users", 0644}}},
        {"a folder of an account that does not play, holding its table tavri:games 0660",
         [](Machine& m) {
             m.user("tavri", 0755);
             m.user("cat", 0755, "", {"games"});
             m.user("dan", 0755, "", {"games"});
             return makeFolderOf(m.real("/srv/share"), m.uid("tavri"), m.gid("tavri"), 0755) &&
                    administratorsTable(m, "/srv/share/scores", "tavri", "games", 0660) &&
                    linkTo(m, kCat022, "/srv/share/scores") && linkTo(m, kDan022, "/srv/share/scores");
         },
         kCat022, kDan022, kCat022, "/srv/share/scores", {{"/srv/share/scores", "tavri", "games", 0660}}},
    };
    // clang-format on
    for (const Works& w : works) {
        SCOPED_TRACE(w.what);
        const std::unique_ptr<Machine> m = machine();
        if (!w.arrange(*m)) {
            ADD_FAILURE() << "the set-up could not be made";
            continue;
        }
        Row first, second;
        const std::optional<Played> plays[] = {save(*m, w.first, 11, &first), save(*m, w.second, 12, &second),
                                               read(*m, w.reader)};
        const char* names[] = {"the first save", "the second save", "the read"};
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(names[p]);
            if (!plays[p]) {
                ADD_FAILURE() << "the game died";
                continue;
            }
            EXPECT_EQ(plays[p]->told, std::vector<std::string>{});
        }
        const std::vector<Row> stored = highscores::parseRecords(bytesOf(m->real(w.table)).value_or(""));
        const std::vector<Row> shown = plays[2] ? plays[2]->shown : std::vector<Row>{};
        for (const Row& result : {first, second}) {
            EXPECT_TRUE(std::find(stored.begin(), stored.end(), result) != stored.end())
                << result.name << " is not in " << w.table;
            EXPECT_TRUE(std::find(shown.begin(), shown.end(), result) != shown.end())
                << result.name << " is not shown";
        }
        for (const Made& made : w.made) {
            EXPECT_EQ(accessText(accessOf(m->real(made.path))),
                      accessText(Access{m->uid(made.owner), m->gid(made.group), made.mode, 0}))
                << made.path;
        }
    }
}

// ------------------------------------- a way others could change, refused

constexpr const char* kNotesText = "900 the notes of cat\n";

// The shell's steps for cat's notes, with `mode`, in ~/private (0700), and
// for ~/.config.
std::string catsNotes(const char* mode)
{
    return std::string("set -e; mkdir -p \"$HOME/.config\" \"$HOME/private\"; chmod 700 \"$HOME/private\"; "
                       "printf '") +
           kNotesText + "' > \"$HOME/private/notes\"; chmod " + mode + " \"$HOME/private/notes\"; ";
}

// cat's notes, 0664 as umask 002 makes them, and cat's own table, made as
// cat; then dan puts a link of his own to the notes in the table's place,
// as dan, without being able to read them.
bool dansLinkToCatsNotes(Machine& m)
{
    const std::string cat = m.seen("~cat");
    return m.shell(kCat002, catsNotes("664") + "printf '300 cat\\r' > \"$HOME/.config/TavriHighScores\"") &&
           m.shell(kDan002, "! cat " + cat + "/private/notes 2>/dev/null && rm -f " + cat +
                                "/.config/TavriHighScores && ln -s " + cat + "/private/notes " + cat +
                                "/.config/TavriHighScores");
}

// cat's private notes (0600: notes anyone may read show them nothing new
// through a second name), a second name of them that root puts in a sticky
// folder, as anyone could where the kernel's protected_hardlinks is off,
// and cat's own link to that name as the table.
bool aSecondNameOfCatsNotes(Machine& m)
{
    m.user("cat", 0755);
    return m.shell(kCat022,
                   catsNotes("600") + "ln -s /srv/sticky/scores \"$HOME/.config/TavriHighScores\"") &&
           makeFolderOf(m.real("/srv/sticky"), 0, 0, 01777) &&
           ::link(m.real("~cat/private/notes").c_str(), m.real("/srv/sticky/scores").c_str()) == 0;
}

// cat's diary, 0600, in the configuration folder cat made under a umask
// of 002; then dan, whom a second entry of the group list bearing the
// number of cat's group lists, moves it into the table's place, as dan.
bool dansMoveOfCatsDiary(Machine& m)
{
    m.user("cat", 0755);
    m.user("dan", 0755);
    m.secondEntry("catmates", "cat", {"dan"});
    const std::string config = m.seen("~cat/.config");
    return m.shell(kCat002, std::string("set -e; mkdir -p \"$HOME/.config\"; printf '") + kNotesText +
                                "' > \"$HOME/.config/diary\"; chmod 600 \"$HOME/.config/diary\"") &&
           m.shell(kDan002, "mv " + config + "/diary " + config + "/TavriHighScores");
}

struct Refused {
    const char* what;
    std::function<bool(Machine&)> arrange;
    As player;
    const char* cause; // the folder or link named as the cause
    bool itself;       // the cause named as it is, not only a name in it
    const char* who;   // who could change it
    const char* fix;   // how the README's words for what would make it work begin
    const char* notes = "~cat/private/notes";
};

// A co-user's link, or a second name, that leads the player's game to the
// player's notes: the read shows nothing of them, the save changes nothing
// of them, and each is told why, naming the cause and who could change it.
TEST_F(Setups, AWayAnotherCouldChangeLeadsTheGameNowhereAndNamesTheCause)
{
    // clang-format off
    const Refused refused[] = {
        {"a co-user of the primary group users, umask 002, links cat's table to cat's notes",
         [](Machine& m) {
             m.user("cat", 0755, "users");
             m.user("dan", 0755, "users");
             return dansLinkToCatsNotes(m);
         },
         kCat002, "~cat/.config/TavriHighScores", true, "user dan", "Put a link of your own"},
        {"a listed member of cat's own group links cat's table to cat's notes",
         [](Machine& m) {
             m.user("cat", 0755);
             m.user("dan", 0755, "", {"cat"});
             return dansLinkToCatsNotes(m);
         },
         kCat002, "~cat/.config/TavriHighScores", true, "user dan", "Put a link of your own"},
        {"a second name of cat's private notes in a sticky folder, where cat's table links to",
         aSecondNameOfCatsNotes,
         kCat022, "/srv/sticky", false, "everyone", "Use a table that has no other name"},
        {"a second entry bearing the number of cat's group lists dan, who moves cat's diary into the table's "
         "place", dansMoveOfCatsDiary,
         kCat002, "~cat/.config", true, "group cat", "Make it sticky", "~cat/.config/TavriHighScores"},
    };
    // clang-format on
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        const std::unique_ptr<Machine> m = machine();
        if (!r.arrange(*m)) {
            ADD_FAILURE() << "the set-up could not be made";
            continue;
        }
        Notes notes;
        notes.path = m->real(r.notes);
        notes.folder = notes.path.substr(0, notes.path.rfind('/'));
        notes.text = kNotesText;
        ASSERT_EQ(::stat(notes.path.c_str(), &notes.st), 0);
        notes.access = accessOf(notes.path);
        const std::optional<Access> link = accessOf(m->real("~cat/.config/TavriHighScores"));
        const std::string inConfig = listing(m->real("~cat/.config"));
        const std::string cause = m->seen(r.cause);

        const std::optional<Played> plays[] = {read(*m, r.player), save(*m, r.player, 11)};
        const char* names[] = {"the read", "the save"};
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(names[p]);
            if (!plays[p]) {
                ADD_FAILURE() << "the game died";
                continue;
            }
            for (const Row& row : plays[p]->shown)
                EXPECT_EQ(row.name.find("notes"), std::string::npos)
                    << "shown: " << row.score << " " << row.name;
            const std::string told = theMessage(*plays[p]);
            EXPECT_TRUE(r.itself ? namesItself(told, cause) : told.find(cause) != std::string::npos)
                << "names not " << cause << ": " << told;
            EXPECT_NE(told.find(r.who), std::string::npos) << "names not " << r.who << ": " << told;
            const std::string fix = readme::quoted(r.fix);
            EXPECT_FALSE(fix.empty()) << "the README says nothing beginning " << r.fix;
            EXPECT_NE(told.find(". " + fix + ". "), std::string::npos) << "says not " << fix << ": " << told;
        }
        expectUntouched(notes);
        EXPECT_EQ(listing(m->real("~cat/.config")), inConfig);
        EXPECT_EQ(accessText(accessOf(m->real("~cat/.config/TavriHighScores"))), accessText(link));
    }
}

// ------------------------------ a first save refused, with no table before

struct NoTable {
    const char* what;
    std::function<bool(Machine&)> arrange;
    As player;
    const char* folder; // the configuration folder, which is the cause
    const char* who;
};

// Where others could change the folder the table would be made in, and
// the player's umask keeps them from writing the table, a first save is
// refused, and leaves no file: the next save is refused the same way, and
// so is Delete High Scores, and nothing accumulates.
TEST_F(Setups, ARefusedFirstSaveLeavesNoFileAndSaysSo)
{
    // clang-format off
    const NoTable noTables[] = {
        {"a configuration folder 0775 of the shared primary group users, umask 022",
         [](Machine& m) {
             m.user("cat", 0755, "users");
             m.user("dan", 0755, "users");
             return m.shell(kCat002, "mkdir -p \"$HOME/.config\"");
         },
         kCat022, "~cat/.config", "group users"},
        {"a chmod 2775 folder of the group's with no table, umask 022",
         [](Machine& m) {
             m.user("cat", 0755, "", {"games"});
             m.user("dan", 0755, "", {"games"});
             return makeFolderOf(m.real("/srv/games"), 0, m.gid("games"), 02775);
         },
         {"cat", 022, "/srv/games"}, "/srv/games", "group games"},
        {"an ACL entry on the configuration folder that lets dan write it, umask 022",
         [](Machine& m) {
             m.user("cat", 0755);
             m.user("dan", 0755);
             const std::uint16_t all = ACL_READ | ACL_WRITE | ACL_EXECUTE, pass = ACL_READ | ACL_EXECUTE;
             return m.shell(kCat022, "mkdir -p \"$HOME/.config\"") &&
                    acltest::give(m.real("~cat/.config"), acltest::bytes({{ACL_USER_OBJ, all},
                                                                         {ACL_USER, all, m.uid("dan")},
                                                                         {ACL_GROUP_OBJ, pass},
                                                                         {ACL_MASK, all},
                                                                         {ACL_OTHER, pass}}));
         },
         kCat022, "~cat/.config", "user dan"},
    };
    // clang-format on
    for (const NoTable& n : noTables) {
        SCOPED_TRACE(n.what);
        const std::unique_ptr<Machine> m = machine();
        if (!n.arrange(*m)) {
            ADD_FAILURE() << "the set-up could not be made";
            continue;
        }
        const std::string folder = m->seen(n.folder);
        const std::string before = listing(m->real(n.folder));
        const std::function<std::optional<Played>()> plays[] = {[&] { return save(*m, n.player, 11); },
                                                                [&] { return save(*m, n.player, 12); },
                                                                [&] { return deleteAll(*m, n.player); }};
        const char* names[] = {"the first save", "the save after it", "Delete High Scores"};
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(names[p]);
            const std::optional<Played> played = plays[p]();
            EXPECT_EQ(listing(m->real(n.folder)), before);
            if (!played) {
                ADD_FAILURE() << "the game died";
                continue;
            }
            const std::string told = theMessage(*played);
            EXPECT_NE(told.find("No file has been made"), std::string::npos) << told;
            EXPECT_TRUE(namesItself(told, folder)) << "names not " << folder << ": " << told;
            EXPECT_NE(told.find(n.who), std::string::npos) << "names not " << n.who << ": " << told;
            const std::string fix = readme::quoted("Make it sticky");
            EXPECT_FALSE(fix.empty()) << "the README says not what would make a folder work";
            EXPECT_NE(told.find(". " + fix + ". "), std::string::npos) << "says not " << fix << ": " << told;
        }
    }
}

} // namespace
