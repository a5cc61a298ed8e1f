#pragma once
// Who besides the player and root could have changed the way a walk took
// to a file, and whether what it reached may then be used: the rule that
// keeps another user from leading the game into the player's own files.
// The walk itself (Files.cpp) tells a Way each folder it looks a name up in
// and each name it passes; a Way judges what it reached. Platform code only.
#include "platform/FileDescriptor.h"
#include "platform/Services.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace plat::detail {

// Rights as the kernel's ACL entries give them: 4 read, 2 write, 1 search.
inline constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

// The system's lists of users and groups, as far as the rule asks them:
// the real ones (systemAccounts) or, in a test, users and groups stated as
// data.
class Accounts {
public:
    struct User {
        std::string name;
        gid_t group = 0; // the primary group
    };
    struct Group {
        std::string name;
        std::vector<std::string> members; // those it lists, by name
    };
    virtual ~Accounts() = default;
    virtual std::optional<User> user(uid_t id) const = 0;
    virtual std::optional<Group> group(gid_t id) const = 0;
    // Every group `user` is in, its primary group among them; nothing where
    // that cannot be known.
    virtual std::optional<std::vector<gid_t>> groupsOf(const User& user) const = 0;
    // Whether anyone but `except`, named `name`, is in `group` as the system
    // makes them members: has it as primary group, or is listed by any entry
    // bearing its number (`groupadd -o` makes several). So where the lists
    // cannot all be read.
    virtual bool anotherIn(gid_t group, uid_t except, const std::string& name) const = 0;
};

// The system's: getpwuid_r, getgrgid_r, getgrouplist, getpwent_r and
// getgrent_r. Each answer is kept for the game for as long as /etc/passwd
// and /etc/group stay as they were when it was asked.
std::shared_ptr<const Accounts> systemAccounts();

// What one read or save learns from the accounts: each question asked at
// most once, and none before the rule needs its answer. Made for a read, a
// lock or a making of folders, and kept for all they do (every retry of a
// lock, the write that follows it).
class Lookups {
public:
    explicit Lookups(std::shared_ptr<const Accounts> accounts);
    // The groups `user` is in; nothing where that cannot be known.
    const std::optional<std::vector<gid_t>>& groupsOf(uid_t user);
    // Whether `group` is the player's own: their primary group, bearing
    // their name, and no one else in it.
    bool isPlayers(gid_t group);
    // "user NAME" or "group NAME" as the player is told them; the number
    // where the name is not known.
    std::string toldUser(uid_t id);
    std::string toldGroup(gid_t id);

private:
    const std::optional<Accounts::User>& user(uid_t id);
    const std::optional<Accounts::Group>& group(gid_t id);

    std::shared_ptr<const Accounts> accounts_;
    uid_t player_;
    std::map<uid_t, std::optional<Accounts::User>> users_;
    std::map<gid_t, std::optional<Accounts::Group>> groups_;
    std::map<uid_t, std::optional<std::vector<gid_t>>> groupLists_;
    std::map<gid_t, bool> shared_;
};

// Someone besides the player and root who could have changed what a walk
// passed, the path told for it and how far the walk had gone then.
struct Changer {
    enum class Who { User, Group, Everyone } who;
    unsigned id = 0;      // the user's or the group's number
    std::string at;       // the folder, link or name in a sticky folder they could change
    FileError::Cause how; // what makes it theirs to change
    std::size_t from = 0; // the first of the folders the walk looked in after that
};

// Who could have changed the way, noted as a walk goes, and the folders it
// looked names up in after each could: they could have led it only to what
// they could reach and use themselves.
class Way {
public:
    // The walk is about to look a name up in the folder open on `folder`.
    void lookingIn(int folder);
    // The name `at`, looked up in the folder open on `folder` (of status
    // `folderSt`, told as `folderAt`), led to what has status `entry`.
    void passed(int folder, const struct stat& folderSt, const std::string& folderAt,
                const struct stat& entry, const std::string& at);
    // The link `at`, of status `link`, is followed.
    void following(const struct stat& link, const std::string& at);

    // The refusal, naming the first of them who could not (a link's owner
    // before the rest: the link is what they put there), when any who
    // could have changed the way could not have reached the file open on
    // `place` (O_PATH will do) through the folders the walk then looked in,
    // or not done `need` to it themselves; none when each could. For a
    // plain file, `folder` and `name` are where it is, for its ACL where
    // /proc is not there; a folder does without.
    FileError refused(Lookups& lookups, int place, unsigned need, FileError::Left left, int folder = -1,
                      const std::string& name = {}) const;

private:
    void add(Changer::Who who, unsigned id, const std::string& at, FileError::Cause how);
    // Whoever may write the folder open on `folder`.
    void addWriters(int folder, const struct stat& folderSt, const std::string& folderAt,
                    FileError::Cause how);

    std::vector<Changer> changers_;
    std::vector<Descriptor> searched_; // the folders looked in since the first of them
};

} // namespace plat::detail
