// Whoever besides the player and root could change the way to a file could
// lead the game into the player's own files: who owns a folder or a link on
// the way, and who may write a folder on it that is not sticky (in a sticky
// folder, who owns the name in it, and, where that name is a second name
// of a file, who may write the folder too, as they may have made it). Such
// a changer could have led the game only to what they could reach and use
// themselves: every folder the walk looked in after the name they could
// change must let them search it, and the file must let them do what the
// game is to do (read it, write it, make it in its folder), each by its
// bits and its ACL. Where each of them could, the game does nothing they
// could not have done themselves; else it does nothing there, and names
// the first place where someone could not.
//
// The player's own group, as systems that give each user a group of their
// own make it, is the player, not someone else: only they are in it, by
// every entry of the group list that bears its number, and no one else has
// it as primary group.
#include "platform/FileWay.h"

#include "platform/FileAcl.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <tuple>
#include <utility>

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace plat::detail {

namespace {

using Left = FileError::Left;

bool grants(unsigned rights, unsigned need)
{
    return (rights & need) == need;
}

// Calls `get(buffer, size)`, a getpwuid_r-like call, with room enough.
template <typename Get> int withRoom(std::vector<char>& room, const Get& get)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (room.empty())
        room.resize(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    for (;;) {
        const int failed = get(room.data(), room.size());
        if (failed != ERANGE || room.size() >= (1u << 24))
            return failed;
        room.resize(room.size() * 2);
    }
}

// Calls `each` with every entry that `next` (getpwent_r or getgrent_r)
// gives, until it returns true; 0, or an errno value where the list could
// not all be read.
template <typename Entry, typename Next, typename Each> int eachEntry(const Next& next, const Each& each)
{
    std::vector<char> room;
    for (;;) {
        Entry entry;
        Entry* found = nullptr;
        const int failed =
            withRoom(room, [&](char* at, std::size_t size) { return next(&entry, at, size, &found); });
        if (failed != 0 || !found)
            return failed == ENOENT ? 0 : failed;
        if (each(entry))
            return 0;
    }
}

// What `use` makes of the entry that `get` (getpwuid_r or getgrgid_r) finds
// for `id`; nothing where there is none. `sure` says whether the system
// could say.
template <typename Entry, typename Id, typename Get, typename Use>
auto foundBy(const Get& get, Id id, bool& sure, const Use& use) -> std::optional<decltype(use(Entry()))>
{
    Entry entry;
    Entry* found = nullptr;
    std::vector<char> room;
    sure = withRoom(room, [&](char* at, std::size_t size) { return get(id, &entry, at, size, &found); }) == 0;
    if (!found)
        return std::nullopt;
    return use(entry);
}

// The status of the files that hold the lists: while it stays the same, so
// do the lists.
struct ListsStatus {
    struct File {
        dev_t device;
        ino_t inode;
        off_t size;
        long long modified, changed; // nanoseconds
        bool operator==(const File&) const = default;
    } users, groups;
    bool operator==(const ListsStatus&) const = default;
};

std::optional<ListsStatus::File> fileStatus(const char* path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        return std::nullopt;
    const auto ns = [](const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; };
    return ListsStatus::File{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// Listing every user and group takes long where there are many, and a
// directory service lists them over the network: each answer is kept while
// /etc/passwd and /etc/group stay as they were when it was asked. One the
// system could not give is asked again.
class SystemAccounts : public Accounts {
public:
    std::optional<User> user(uid_t id) const override
    {
        return kept(users_, id, [&](bool& sure) {
            return foundBy<struct passwd>(::getpwuid_r, id, sure, [](const struct passwd& entry) {
                return User{entry.pw_name, entry.pw_gid};
            });
        });
    }
    std::optional<Group> group(gid_t id) const override
    {
        return kept(groups_, id, [&](bool& sure) {
            return foundBy<struct group>(::getgrgid_r, id, sure, [](const struct group& entry) {
                Group group{entry.gr_name, {}};
                for (char** member = entry.gr_mem; member && *member; ++member)
                    group.members.emplace_back(*member);
                return group;
            });
        });
    }
    std::optional<std::vector<gid_t>> groupsOf(const User& user) const override
    {
        return kept(groupLists_, std::pair(user.name, user.group),
                    [&](bool& sure) -> std::optional<std::vector<gid_t>> {
                        std::vector<gid_t> groups(64);
                        for (;;) {
                            int count = static_cast<int>(groups.size());
                            if (::getgrouplist(user.name.c_str(), user.group, groups.data(), &count) >= 0) {
                                groups.resize(static_cast<std::size_t>(count));
                                return groups;
                            }
                            if (groups.size() >= (1u << 16)) {
                                sure = false;
                                return std::nullopt;
                            }
                            groups.resize(std::max(static_cast<std::size_t>(count), groups.size() * 2));
                        }
                    });
    }
    bool anotherIn(gid_t group, uid_t except, const std::string& name) const override
    {
        return kept(others_, std::tuple(group, except, name), [&](bool& sure) {
            bool another = false;
            ::setpwent();
            int failed = eachEntry<struct passwd>(::getpwent_r, [&](const struct passwd& entry) {
                return another = entry.pw_gid == group && entry.pw_uid != except;
            });
            ::endpwent();
            if (!another && failed == 0) {
                ::setgrent();
                failed = eachEntry<struct group>(::getgrent_r, [&](const struct group& entry) {
                    for (char** member = entry.gr_mem; entry.gr_gid == group && member && *member; ++member)
                        if (*member != name)
                            return another = true;
                    return false;
                });
                ::endgrent();
            }
            // Where the lists cannot all be read, someone may be in it.
            sure = failed == 0;
            return another || !sure;
        });
    }

private:
    // The answer to `key` in `answers`, asked of the system by `ask` where
    // it is not there or the lists have changed since.
    template <typename Answers, typename Key, typename Ask>
    typename Answers::mapped_type kept(Answers& answers, const Key& key, const Ask& ask) const
    {
        const std::lock_guard<std::mutex> hold(mutex_);
        // Looked at before asking, so that lists changed meanwhile are read
        // again next time.
        const std::optional<ListsStatus::File> users = fileStatus("/etc/passwd"),
                                               groups = fileStatus("/etc/group");
        const std::optional<ListsStatus> now =
            users && groups ? std::optional(ListsStatus{*users, *groups}) : std::nullopt;
        if (!now || now != seen_) {
            users_.clear();
            groups_.clear();
            groupLists_.clear();
            others_.clear();
            seen_ = now;
        }
        if (const auto found = answers.find(key); found != answers.end())
            return found->second;
        bool sure = true;
        typename Answers::mapped_type answer = ask(sure);
        if (sure && now)
            answers.emplace(key, answer);
        return answer;
    }

    mutable std::mutex mutex_;
    mutable std::optional<ListsStatus> seen_;
    mutable std::map<uid_t, std::optional<User>> users_;
    mutable std::map<gid_t, std::optional<Group>> groups_;
    mutable std::map<std::pair<std::string, gid_t>, std::optional<std::vector<gid_t>>> groupLists_;
    mutable std::map<std::tuple<gid_t, uid_t, std::string>, bool> others_;
};

// Who may do what to a file, as its bits and its access ACL say, each
// entry's rights already cut by the ACL's mask.
struct Rights {
    uid_t owner = 0;
    std::vector<std::pair<uid_t, unsigned>> users;  // named in the ACL
    std::vector<std::pair<gid_t, unsigned>> groups; // the file's group, then those named in the ACL
    unsigned others = 0;
};

// The access ACL of the file open on `place` (O_PATH will do), of status
// `st`, through /proc. Where /proc is not there: a folder's through the
// folder opened for reading, and a plain file's through the file opened by
// its `name` in `folder`, where that is the same file. 0 or an errno value.
int aclOfPlace(int place, const struct stat& st, int folder, const std::string& name, std::string& acl)
{
    const int failed = accessAclAt("/proc/self/fd/" + std::to_string(place), acl);
    if (failed != ENOENT)
        return failed;
    Descriptor opened;
    if (S_ISDIR(st.st_mode))
        opened = Descriptor(::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    else if (S_ISREG(st.st_mode) && folder >= 0)
        // Without blocking on a lease, and never taking a terminal.
        opened = Descriptor(
            ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat seen;
    if (!opened.valid() || ::fstat(opened.get(), &seen) != 0 || !sameFile(seen, st))
        return failed;
    return accessAcl(opened.get(), acl);
}

// The rights of the file open on `place` (see aclOfPlace); nothing where
// they cannot be read.
std::optional<Rights> rightsOf(int place, int folder = -1, const std::string& name = {})
{
    struct stat st;
    std::string acl;
    if (::fstat(place, &st) != 0 || aclOfPlace(place, st, folder, name, acl) != 0)
        return std::nullopt;
    Rights rights;
    rights.owner = st.st_uid;
    rights.groups.emplace_back(st.st_gid, (st.st_mode >> 3) & 7);
    rights.others = st.st_mode & 7;
    // The kernel's form (linux/posix_acl_xattr.h): a 4-byte version, then
    // entries of a 2-byte tag, 2-byte rights and a 4-byte id, little-endian.
    constexpr std::size_t kHeader = 4, kEntry = 8;
    constexpr unsigned kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10;
    if (acl.empty())
        return rights;
    if (acl.size() < kHeader || (acl.size() - kHeader) % kEntry != 0)
        return std::nullopt;
    unsigned mask = 7;
    for (std::size_t at = kHeader; at < acl.size(); at += kEntry) {
        std::uint16_t tag, perms;
        std::uint32_t id;
        std::memcpy(&tag, acl.data() + at, 2);
        std::memcpy(&perms, acl.data() + at + 2, 2);
        std::memcpy(&id, acl.data() + at + 4, 4);
        const unsigned entry = le16toh(perms) & 7;
        switch (le16toh(tag)) {
        case kUser:
            rights.users.emplace_back(static_cast<uid_t>(le32toh(id)), entry);
            break;
        case kGroupObject: // the ACL's, which the group bits show as the mask
            rights.groups.front().second = entry;
            break;
        case kGroup:
            rights.groups.emplace_back(static_cast<gid_t>(le32toh(id)), entry);
            break;
        case kMask:
            mask = entry;
            break;
        default: // the owner's and the others', which the bits hold
            break;
        }
    }
    for (auto& user : rights.users)
        user.second &= mask;
    for (auto& group : rights.groups)
        group.second &= mask;
    return rights;
}

// Whether `changer` could do `need` to a file of `rights` themselves, as
// the kernel's rule for ACLs decides it: each of them, where the changer
// is a group or everyone. Its owner always could, having its bits to
// change. Where the groups someone is in cannot be known, they could only
// where every group the file names and the others could.
bool mayDo(const Changer& changer, const Rights& rights, unsigned need, Lookups& lookups)
{
    const auto allGrant = [need](const auto& entries) {
        return std::all_of(entries.begin(), entries.end(),
                           [need](const auto& entry) { return grants(entry.second, need); });
    };
    // Whoever is in no group the file names, or in any of them.
    const bool anyoneElse = grants(rights.others, need) && allGrant(rights.groups);
    switch (changer.who) {
    case Changer::Who::User: {
        if (changer.id == rights.owner)
            return true;
        for (const auto& [user, granted] : rights.users)
            if (user == changer.id)
                return grants(granted, need);
        const std::optional<std::vector<gid_t>>& groups = lookups.groupsOf(changer.id);
        if (!groups)
            return anyoneElse;
        bool named = false;
        for (const auto& [group, granted] : rights.groups) {
            if (std::find(groups->begin(), groups->end(), group) == groups->end())
                continue;
            if (grants(granted, need))
                return true;
            named = true;
        }
        return !named && grants(rights.others, need);
    }
    case Changer::Who::Group: {
        // A user named in the ACL goes by that entry, whatever the groups.
        for (const auto& [user, granted] : rights.users) {
            if (grants(granted, need))
                continue;
            const std::optional<std::vector<gid_t>>& groups = lookups.groupsOf(user);
            if (!groups || std::find(groups->begin(), groups->end(), changer.id) != groups->end())
                return false;
        }
        bool named = false;
        for (const auto& [group, granted] : rights.groups) {
            if (group != changer.id)
                continue;
            if (grants(granted, need))
                return true;
            named = true;
        }
        return !named && anyoneElse;
    }
    case Changer::Who::Everyone:
        return allGrant(rights.users) && anyoneElse;
    }
    return false;
}

} // namespace

std::shared_ptr<const Accounts> systemAccounts()
{
    static const std::shared_ptr<const Accounts> accounts = std::make_shared<SystemAccounts>();
    return accounts;
}

Lookups::Lookups(std::shared_ptr<const Accounts> accounts)
    : accounts_(std::move(accounts)), player_(::geteuid())
{
}

const std::optional<Accounts::User>& Lookups::user(uid_t id)
{
    auto found = users_.find(id);
    if (found == users_.end())
        found = users_.emplace(id, accounts_->user(id)).first;
    return found->second;
}

const std::optional<Accounts::Group>& Lookups::group(gid_t id)
{
    auto found = groups_.find(id);
    if (found == groups_.end())
        found = groups_.emplace(id, accounts_->group(id)).first;
    return found->second;
}

const std::optional<std::vector<gid_t>>& Lookups::groupsOf(uid_t id)
{
    auto found = groupLists_.find(id);
    if (found == groupLists_.end()) {
        const std::optional<Accounts::User>& known = user(id);
        found = groupLists_.emplace(id, known ? accounts_->groupsOf(*known) : std::nullopt).first;
    }
    return found->second;
}

bool Lookups::isPlayers(gid_t id)
{
    const std::optional<Accounts::User>& player = user(player_);
    if (!player || player->group != id)
        return false;
    const std::optional<Accounts::Group>& own = group(id);
    if (!own || own->name != player->name)
        return false;
    auto shared = shared_.find(id);
    if (shared == shared_.end())
        shared = shared_.emplace(id, accounts_->anotherIn(id, player_, player->name)).first;
    return !shared->second;
}

std::string Lookups::toldUser(uid_t id)
{
    const std::optional<Accounts::User>& known = user(id);
    return "user " + (known ? known->name : std::to_string(id));
}

std::string Lookups::toldGroup(gid_t id)
{
    const std::optional<Accounts::Group>& known = group(id);
    return "group " + (known ? known->name : std::to_string(id));
}

void Way::add(Changer::Who who, unsigned id, const std::string& at, FileError::Cause how)
{
    if (who == Changer::Who::User && (id == ::geteuid() || id == 0))
        return;
    // The first place where they could change the way asks the most of
    // them, and is the one told.
    for (const Changer& known : changers_)
        if (known.who == who && known.id == id)
            return;
    changers_.push_back({who, id, at, how, searched_.size()});
}

void Way::lookingIn(int folder)
{
    // Before anyone else is on the way, no folder needs to be judged.
    if (!changers_.empty())
        searched_.emplace_back(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
}

void Way::passed(int folder, const struct stat& folderSt, const std::string& folderAt,
                 const struct stat& entry, const std::string& at)
{
    using Cause = FileError::Cause;
    add(Changer::Who::User, folderSt.st_uid, folderAt, Cause::Owner);
    // In a sticky folder only a name's owner may change it; but whoever may
    // write the folder may have put a second name of someone else's file
    // there, and it keeps the file's owner.
    const bool sticky = folderSt.st_mode & S_ISVTX;
    if (!sticky)
        addWriters(folder, folderSt, folderAt, Cause::Writers);
    else if (!S_ISDIR(entry.st_mode) && entry.st_nlink > 1)
        addWriters(folder, folderSt, folderAt, Cause::SecondName);
    if (sticky)
        add(Changer::Who::User, entry.st_uid, at, S_ISLNK(entry.st_mode) ? Cause::Link : Cause::Owner);
}

void Way::addWriters(int folder, const struct stat& folderSt, const std::string& folderAt,
                     FileError::Cause how)
{
    // Where everyone may write it, each of them is one of everyone, and
    // could do what everyone could. Without the group's write bit, which is
    // the mask of an ACL where there is one, no entry of it grants writing.
    // Everyone, where the folder's ACL cannot be read.
    if (folderSt.st_mode & S_IWOTH) {
        add(Changer::Who::Everyone, 0, folderAt, how);
        return;
    }
    if ((folderSt.st_mode & S_IWGRP) == 0)
        return;
    const std::optional<Rights> rights = rightsOf(folder);
    if (!rights) {
        add(Changer::Who::Everyone, 0, folderAt, how);
        return;
    }
    for (const auto& [user, granted] : rights->users)
        if (grants(granted, kWrite))
            add(Changer::Who::User, user, folderAt, how);
    for (const auto& [group, granted] : rights->groups)
        if (grants(granted, kWrite))
            add(Changer::Who::Group, group, folderAt, how);
}

void Way::following(const struct stat& link, const std::string& at)
{
    add(Changer::Who::User, link.st_uid, at, FileError::Cause::Link);
}

FileError Way::refused(Lookups& lookups, int place, unsigned need, Left left, int folder,
                       const std::string& name) const
{
    if (changers_.empty())
        return {};
    const std::optional<Rights> file = rightsOf(place, folder, name);
    std::vector<std::optional<Rights>> searched;
    for (const Descriptor& passed : searched_)
        searched.push_back(rightsOf(passed.get()));
    const Changer* cause = nullptr;
    for (const Changer& changer : changers_) {
        bool could = file && mayDo(changer, *file, need, lookups);
        for (std::size_t i = changer.from; could && i < searched.size(); ++i)
            could = searched[i] && mayDo(changer, *searched[i], kSearch, lookups);
        if (could || (changer.who == Changer::Who::Group && lookups.isPlayers(changer.id)))
            continue;
        if (!cause || changer.how == FileError::Cause::Link)
            cause = &changer;
        if (cause->how == FileError::Cause::Link)
            break;
    }
    if (!cause)
        return {};
    const std::string who = cause->who == Changer::Who::User    ? lookups.toldUser(cause->id)
                            : cause->who == Changer::Who::Group ? lookups.toldGroup(cause->id)
                                                                : "everyone";
    return FileError::othersMayChange(cause->at, who, left, cause->how);
}

} // namespace plat::detail
