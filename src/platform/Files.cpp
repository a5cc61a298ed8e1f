// Which links are followed to a file, how it is locked, and which way it
// is written: the one place that decides what the game does to a file
// that others may share. Every decision about a name is taken on a
// descriptor of what the name led to, and that descriptor is then used, so
// that a name changed in between can lead nowhere the decision did not see.
#include "platform/Files.h"

#include "platform/FileAcl.h"
#include "platform/FileDescriptor.h"
#include "platform/FileJournal.h"
#include "platform/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <endian.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using detail::Descriptor;
using detail::sameFile;

namespace {

using Left = FileError::Left;
using Clock = std::chrono::steady_clock;

// More links than this on the way, as the kernel counts, is a loop.
constexpr int kMaxLinks = 40;
// How long a wait for another program sleeps between looks.
constexpr std::chrono::milliseconds kPause{10};

std::deque<std::string> namesOf(const std::string& path)
{
    std::deque<std::string> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        std::string name = path.substr(start, slash - start);
        if (!name.empty() && name != ".")
            names.push_back(std::move(name));
        start = slash + 1;
    }
    return names;
}

// Rights as the kernel's ACL entries give them: 4 read, 2 write, 1 search.
constexpr unsigned kRead = 4, kWrite = 2, kSearch = 1;

bool grants(unsigned rights, unsigned need)
{
    return (rights & need) == need;
}

// Who may do what to a file, as its bits and its access ACL say, each
// entry's rights already cut by the ACL's mask.
struct Rights {
    uid_t owner = 0;
    std::vector<std::pair<uid_t, unsigned>> users;  // named in the ACL
    std::vector<std::pair<gid_t, unsigned>> groups; // the file's group, then those named in the ACL
    unsigned others = 0;
};

// The access ACL of the file open on `place` (O_PATH will do), through
// /proc; where /proc is not there, a folder's through the folder opened
// for reading. 0 or an errno value.
int aclOfPlace(int place, const struct stat& st, std::string& acl)
{
    const int failed = detail::accessAclAt("/proc/self/fd/" + std::to_string(place), acl);
    if (failed != ENOENT || !S_ISDIR(st.st_mode))
        return failed;
    const Descriptor listed(::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return listed.valid() ? detail::accessAcl(listed.get(), acl) : failed;
}

// The rights of the file open on `place` (O_PATH will do) whose status is
// `st`; nothing where its ACL cannot be read.
std::optional<Rights> rightsOf(int place, const struct stat& st)
{
    std::string acl;
    if (aclOfPlace(place, st, acl) != 0)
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

// The groups `user` is in as the system's lists of users and groups say;
// nothing where they do not know the user.
std::optional<std::vector<gid_t>> groupsOf(uid_t user)
{
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> room(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (::getpwuid_r(user, &entry, room.data(), room.size(), &found) == ERANGE && room.size() < (1u << 20))
        room.resize(room.size() * 2);
    if (!found)
        return std::nullopt;
    std::vector<gid_t> groups(64);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            return groups;
        }
        if (groups.size() >= (1u << 16))
            return std::nullopt;
        groups.resize(std::max(static_cast<std::size_t>(count), groups.size() * 2));
    }
}

// Someone besides the user and root who could have changed what a walk
// passed, and the name on the way where they could.
struct Changer {
    enum class Who { User, Group, Everyone } who;
    unsigned id = 0; // the user's or the group's number
    std::string at;
};

// Whether `changer` could do `need` to a file of `rights` themselves, as
// the kernel's rule for ACLs decides it: each of them, where the changer
// is a group or everyone. Its owner always could, having its bits to
// change. Where the groups someone is in cannot be known, they could only
// where every group the file names and the others could.
bool mayDo(const Changer& changer, const Rights& rights, unsigned need)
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
        const std::optional<std::vector<gid_t>> groups = groupsOf(changer.id);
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
            const std::optional<std::vector<gid_t>> groups = groupsOf(user);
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

// Adds `changer` to `changers`, unless it is the user or root, or there
// already: the first name where they could change the way is the one told.
void addChanger(std::vector<Changer>& changers, Changer changer)
{
    if (changer.who == Changer::Who::User && (changer.id == ::geteuid() || changer.id == 0))
        return;
    for (const Changer& known : changers)
        if (known.who == changer.who && known.id == changer.id)
            return;
    changers.push_back(std::move(changer));
}

// Adds to `changers` who besides the user and root could have changed what
// the name `at` in the folder open on `folder`, of status `folderSt`, leads
// to (`entry`): the folder's owner, and whoever may write the folder; where
// the folder is sticky, only the entry's owner besides. Everyone, where the
// folder's ACL cannot be read.
void addChangers(std::vector<Changer>& changers, int folder, const struct stat& folderSt,
                 const struct stat& entry, const std::string& at)
{
    const auto add = [&](Changer::Who who, unsigned id) { addChanger(changers, {who, id, at}); };
    add(Changer::Who::User, folderSt.st_uid);
    if (folderSt.st_mode & S_ISVTX) {
        add(Changer::Who::User, entry.st_uid);
        return;
    }
    // Without the group's write bit, which is the mask of an ACL where there
    // is one, no entry of it grants writing: only the others' bit may.
    if ((folderSt.st_mode & S_IWGRP) == 0) {
        if (folderSt.st_mode & S_IWOTH)
            add(Changer::Who::Everyone, 0);
        return;
    }
    const std::optional<Rights> rights = rightsOf(folder, folderSt);
    if (!rights) {
        add(Changer::Who::Everyone, 0);
        return;
    }
    for (const auto& [user, granted] : rights->users)
        if (grants(granted, kWrite))
            add(Changer::Who::User, user);
    for (const auto& [group, granted] : rights->groups)
        if (grants(granted, kWrite))
            add(Changer::Who::Group, group);
    if (grants(rights->others, kWrite))
        add(Changer::Who::Everyone, 0);
}

// The refusal, naming where they could change the way, when any of
// `changers` could not do `need` to the file open on `place` (O_PATH will
// do) themselves; none when each could.
FileError refusedFor(const std::vector<Changer>& changers, int place, unsigned need,
                     Left left = Left::AsItWas)
{
    if (changers.empty())
        return {};
    struct stat st;
    const std::optional<Rights> rights =
        ::fstat(place, &st) == 0 ? rightsOf(place, st) : std::optional<Rights>();
    for (const Changer& changer : changers)
        if (!rights || !mayDo(changer, *rights, need))
            return {FileError::Kind::UntrustedLink, 0, changer.at, left};
    return {};
}

// The target of the link open on `fd` (O_PATH|O_NOFOLLOW), read from that
// descriptor: the very link that was judged. Its size is no guide (links
// in /proc and some FUSE file systems say 0), so the room grows until the
// target fits.
int readLink(int fd, std::string& target)
{
    for (std::size_t room = 256;; room *= 2) {
        target.assign(room, '\0');
        const ssize_t length = ::readlinkat(fd, "", target.data(), room);
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < room) {
            target.resize(static_cast<std::size_t>(length));
            return 0;
        }
        if (room > (1u << 20))
            return ENAMETOOLONG;
    }
}

// Where a path leads: the folder the file is (or would be) in, the file's
// name there and, when there is one, the file itself, all open as places
// only (O_PATH): opening one as a place does nothing to it.
struct Reached {
    Descriptor folder;
    std::string name;
    Descriptor node;               // invalid: nothing there
    struct stat st = {};           // the node's
    bool throughLink = false;      // the name is a link's target: nothing missing there is made
    std::vector<Changer> changers; // who else could have changed the way
    std::string where;             // the file's path as the walk went, links followed
    bool linked = false;           // whether a link was followed on the way
};

// One name on the way, and whether a link's target ends with it.
struct Step {
    std::string name;
    bool endsLink = false;
};

// Opens `name` in `folder` as a place, not following a link: as a folder
// first, as only a lookup that asks for a folder (or opens or makes one)
// has the kernel mount an automount point there, and then, where it is
// not one, as whatever it is.
Descriptor placeOf(int folder, const std::string& name)
{
    const int asFolder = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (asFolder >= 0 || errno != ENOTDIR)
        return Descriptor(asFolder);
    return Descriptor(::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

// Walks `path` name by name, each opened as a place without following it,
// and notes who besides the user and root could have changed what each
// name leads to (see addChangers), and who made each link it follows:
// what a walk reaches is then used only where each of them could have
// used it as the game would (see refusedFor). With `makeFolders`, a folder
// missing on the way is made where each of them could have made it, but
// not where a link leads to nothing: that is often a drive not there now.
FileError walk(const std::string& path, Reached& out, bool makeFolders = false)
{
    std::deque<Step> steps;
    for (std::string& name : namesOf(path))
        steps.push_back({std::move(name)});
    if (steps.empty())
        steps.push_back({"."});
    const bool absolute = path.starts_with('/');
    Descriptor folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderSt = {};
    if (folder.valid() && ::fstat(folder.get(), &folderSt) != 0)
        return FileError::system(errno);
    std::string shown = absolute ? "" : ".";
    std::vector<Changer> changers;
    int links = 0;
    while (folder.valid()) {
        Step step = std::move(steps.front());
        steps.pop_front();
        const bool last = steps.empty();
        const std::string at = shown + "/" + step.name;
        Descriptor node = placeOf(folder.get(), step.name);
        if (!node.valid()) {
            if (errno == ENOENT && last) {
                out = {std::move(folder), std::move(step.name), Descriptor(), {},
                       step.endsLink,     std::move(changers),  at,           links > 0};
                return {};
            }
            if (errno == ENOENT && step.endsLink)
                return {FileError::Kind::LinkToNothing, 0, {}, Left::NoFile};
            if (errno == ENOENT && makeFolders) {
                if (FileError refused = refusedFor(changers, folder.get(), kWrite | kSearch, Left::NoFile))
                    return refused;
                if (::mkdirat(folder.get(), step.name.c_str(), 0777) != 0 && errno != EEXIST)
                    return FileError::system(errno, Left::NoFile);
                steps.push_front(std::move(step));
                continue;
            }
            return FileError::system(errno, errno == ENOENT ? Left::NoFile : Left::AsItWas);
        }
        struct stat st;
        if (::fstat(node.get(), &st) != 0)
            return FileError::system(errno);
        // Where ".." leads changes with whoever may move the folder left;
        // "." leads nowhere else.
        if (step.name == "..")
            addChangers(changers, node.get(), st, folderSt, at);
        else if (step.name != ".")
            addChangers(changers, folder.get(), folderSt, st, at);
        if (S_ISLNK(st.st_mode)) {
            addChanger(changers, {Changer::Who::User, st.st_uid, at});
            if (++links > kMaxLinks)
                return FileError::system(ELOOP);
            std::string target;
            if (const int failed = readLink(node.get(), target))
                return FileError::system(failed);
            std::deque<std::string> names = namesOf(target);
            if (names.empty())
                names.push_back("."); // a link to its own folder or to "/"
            for (auto name = names.rbegin(); name != names.rend(); ++name)
                steps.push_front({std::move(*name), name == names.rbegin()});
            if (target.starts_with('/')) {
                folder = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.valid() && ::fstat(folder.get(), &folderSt) != 0)
                    return FileError::system(errno);
                shown.clear();
            }
            continue;
        }
        if (last) {
            out = {std::move(folder),
                   std::move(step.name),
                   std::move(node),
                   st,
                   step.endsLink,
                   std::move(changers),
                   at,
                   links > 0};
            return {};
        }
        if (!S_ISDIR(st.st_mode))
            return FileError::system(ENOTDIR);
        folder = std::move(node);
        folderSt = st;
        shown = at;
    }
    return FileError::system(errno);
}

enum class Use { Read, Write };

// Whether what `reached` found may be used as `use` would: not where any
// who could have changed the way could not have used it so themselves. A
// file missing is to be made in its folder; one behind a link to nothing
// is never made.
FileError judged(const Reached& reached, Use use)
{
    if (reached.node.valid())
        return refusedFor(reached.changers, reached.node.get(), use == Use::Read ? kRead : kWrite);
    if (use == Use::Write && !reached.throughLink)
        return refusedFor(reached.changers, reached.folder.get(), kWrite | kSearch, Left::NoFile);
    return {};
}

// `failed`, naming the file that the walk reached through links where it
// is about that file: that is the file to look at, not the link.
FileError about(FileError failed, const Reached& reached)
{
    if (failed && reached.linked && failed.kind != FileError::Kind::LinkToNothing && failed.file.empty())
        failed.file = reached.where;
    return failed;
}

// What opening the file a walk reached came to, besides a failure.
enum class Opened {
    Done,  // opened, or failed for good: `failed` says which
    Moved, // the name led elsewhere by the time it was opened: walk again
    Busy,  // another program holds a lease on it: look again after a pause
};

// Opens the file `reached` found, for reading or for writing: made, empty,
// when missing (but never through a link). Only a plain file is ever
// opened: opening a FIFO would wake whoever waits to write into it, and a
// device may act on an open. It is opened again from the place the walk
// judged, through /proc, so it is that very file; where /proc is not there,
// by name, and the two compared.
Opened openFile(const Reached& reached, Use use, Descriptor& fd, FileError& failed)
{
    const int mode = use == Use::Write ? O_RDWR : O_RDONLY;
    if (!reached.node.valid()) {
        // Through a link to nothing, a save would make the file wherever the
        // link leads: often a share that is not mounted, where a new table
        // would split the one the players share.
        if (reached.throughLink)
            failed = {FileError::Kind::LinkToNothing, 0, {}, Left::NoFile};
        else if (use == Use::Read)
            failed = FileError::system(ENOENT, Left::NoFile);
        else if ((fd = Descriptor(::openat(reached.folder.get(), reached.name.c_str(),
                                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)))
                     .valid())
            return Opened::Done;
        else if (errno == EEXIST)
            return Opened::Moved;
        else
            failed = FileError::system(errno, Left::NoFile);
        return Opened::Done;
    }
    if (!S_ISREG(reached.st.st_mode)) {
        failed = FileError::of(FileError::Kind::NotAFile);
        return Opened::Done;
    }
    // Root may write any file, yet a table whose owner has made it read-only
    // stays so for root too.
    if (use == Use::Write && ::geteuid() == 0 &&
        (reached.st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        failed = FileError::system(EACCES);
        return Opened::Done;
    }
    // Without blocking: a lease another program holds (Samba and NFS
    // servers take them) is waited for here, in pauses, not in the kernel.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string place = "/proc/self/fd/" + std::to_string(reached.node.get());
    fd = Descriptor(::open(place.c_str(), mode | kFlags));
    const bool byName = !fd.valid() && errno == ENOENT;
    if (byName)
        fd = Descriptor(::openat(reached.folder.get(), reached.name.c_str(), mode | kFlags | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno == EWOULDBLOCK)
            return Opened::Busy;
        if (byName && (errno == ELOOP || errno == ENOENT))
            return Opened::Moved;
        failed = FileError::system(errno);
        return Opened::Done;
    }
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0)
        failed = FileError::system(errno);
    else if (!sameFile(reached.st, opened))
        return Opened::Moved;
    return Opened::Done;
}

// Takes the file's lock, exclusive to write, shared to read, waiting until
// `deadline` for whoever holds it.
FileError lockWaiting(int fd, Use use, Clock::time_point deadline)
{
    const int operation = (use == Use::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, operation) == 0)
            return {};
        if (errno != EWOULDBLOCK && errno != EINTR)
            return FileError::system(errno);
        if (Clock::now() >= deadline)
            return FileError::of(FileError::Kind::Held);
        std::this_thread::sleep_for(kPause);
    }
}

// A file open and locked, with the folder it is in.
struct Held {
    Descriptor fd;
    Reached at;
    bool made = false; // made by this open, and still empty once locked: there was no file
};

// Opens the file at `path` and locks it. The lock is the file's own: no
// other file is made or opened for it, so whoever may write the file may
// take it, and no one who may not read it can hold it up. A save that
// replaced the file while this one waited leaves it the lock of a file no
// longer there: then the name is followed again.
FileError openLocked(const std::string& path, Use use, int waitMs, Held& out)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Saves that follow one another closely may replace the file again and
    // again while this one waits: it goes on following the name until its
    // wait is over, and a hundred times at least.
    for (int attempt = 0;; ++attempt) {
        if (attempt >= 100 && Clock::now() >= deadline)
            return FileError::of(FileError::Kind::Held);
        if (attempt >= 10)
            std::this_thread::sleep_for(kPause);
        Reached reached;
        if (const FileError failed = walk(path, reached))
            return failed;
        if (const FileError refused = judged(reached, use))
            return about(refused, reached);
        const bool making = !reached.node.valid();
        Descriptor fd;
        FileError failed;
        const Opened opened = openFile(reached, use, fd, failed);
        if (failed)
            return about(failed, reached);
        if (opened == Opened::Busy) {
            if (Clock::now() >= deadline)
                return about(FileError::of(FileError::Kind::Held), reached);
            std::this_thread::sleep_for(kPause);
        }
        if (opened != Opened::Done)
            continue;
        if (const FileError refused = lockWaiting(fd.get(), use, deadline))
            return about(refused, reached);
        Reached now;
        if (const FileError moved = walk(path, now))
            return moved;
        struct stat locked;
        if (now.node.valid() && ::fstat(fd.get(), &locked) == 0 && sameFile(locked, now.st)) {
            // The way may have changed while the lock was waited for.
            if (const FileError refused = judged(now, use))
                return about(refused, now);
            // Another game that had it first may have written into it.
            out = {std::move(fd), std::move(now), making && locked.st_size == 0};
            return {};
        }
    }
}

// What the file open on `fd` holds, read from its start, and what its bytes
// stand for (see FileJournal.h).
std::optional<detail::Journaled> readFrom(int fd, std::size_t maxBytes, FileError* why)
{
    const auto failed = [why](FileError error) {
        if (why)
            *why = error;
        return std::nullopt;
    };
    const std::size_t most = detail::withJournalRoom(maxBytes);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failed(FileError::system(errno));
    if (static_cast<unsigned long long>(st.st_size) > most)
        return failed(FileError::of(FileError::Kind::TooLarge));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(FileError::system(errno));
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > most) // grew while being read
            return failed(FileError::of(FileError::Kind::TooLarge));
    }
    detail::Journaled found = detail::fromJournal(std::move(bytes));
    if (found.content.size() > maxBytes)
        return failed(FileError::of(FileError::Kind::TooLarge));
    return found;
}

// The content every reader is to see in the file open on `fd`.
std::optional<std::string> contentOf(int fd, std::size_t maxBytes, FileError* why)
{
    std::optional<detail::Journaled> found = readFrom(fd, maxBytes, why);
    if (!found)
        return std::nullopt;
    return std::move(found->content);
}

// Whether the replacement open on `fd` has what the file it will replace
// has: its group, ACL and bits. Given them first, then looked at, since a
// set-group-ID folder, a mount's group rule, a default ACL or a group the
// user is not in may each leave it otherwise without a word.
bool keepsAccess(int fd, const struct stat& file, const std::string& acl)
{
    ::fchown(fd, static_cast<uid_t>(-1), file.st_gid);
    detail::giveAccessAcl(fd, acl);
    // The bits come last, as a change of the ACL sets them.
    ::fchmod(fd, file.st_mode & 07777);
    struct stat made;
    std::string madeAcl;
    return ::fstat(fd, &made) == 0 && made.st_uid == file.st_uid && made.st_gid == file.st_gid &&
           (made.st_mode & 07777) == (file.st_mode & 07777) && detail::accessAcl(fd, madeAcl) == 0 &&
           madeAcl == acl;
}

class RealLock : public FileLock {
public:
    RealLock(Held held, bool unnamedTemporaries) : held_(std::move(held)), unnamed_(unnamedTemporaries) {}

    std::optional<std::string> read(std::size_t maxBytes, FileError* why) override
    {
        std::optional<std::string> content = contentOf(held_.fd.get(), maxBytes, why);
        if (!content && why)
            *why = about(*why, held_.at);
        return content;
    }
    // A file this lock made for the save is removed again when the save
    // leaves it as it was, empty: no file stays where none was.
    FileError write(const std::string& bytes, std::size_t maxBytes, const ReadersStop& stop) override
    {
        FileError failed = written(bytes, maxBytes, stop);
        if (failed && failed.left == Left::AsItWas && held_.made && unmade())
            failed.left = Left::NoFile;
        return about(failed, held_.at);
    }

private:
    // The one decision of which way a file is written. A replacement is the
    // saver's own file: it stands in for the file only where that is the
    // saver's too, has no other name, and the replacement has its group,
    // ACL and bits, as checked. Any other file (a group's or one shared
    // through its ACL, written by one of its users) is written in place,
    // so that a save never changes who may use it. Nor does a replacement
    // stand in where anyone who could change the way to the file could not
    // have made one in its folder. Either way the file is read first, no
    // further than its content may reach: a larger one is no file of the
    // caller's to write over, and is left as it is.
    FileError written(const std::string& bytes, std::size_t maxBytes, const ReadersStop& stop)
    {
        const int fd = held_.fd.get();
        FileError why;
        const std::optional<detail::Journaled> found = readFrom(fd, maxBytes, &why);
        if (!found)
            return why;
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return FileError::system(errno);
        std::string acl;
        if (st.st_uid == ::geteuid() && st.st_nlink == 1 &&
            !refusedFor(held_.at.changers, held_.at.folder.get(), kWrite | kSearch) &&
            detail::accessAcl(fd, acl) == 0)
            if (const std::optional<FileError> replaced = replace(bytes, st, acl))
                return *replaced;
        return inPlace(*found, bytes, stop);
    }

    // Removes the file this lock made, where its name still leads to it and
    // it is still empty. Another game that opened it meanwhile, and waits
    // for its lock, finds the name gone once it has the lock, and looks
    // again (see openLocked).
    bool unmade()
    {
        const int folder = held_.at.folder.get();
        struct stat opened, named;
        return ::fstat(held_.fd.get(), &opened) == 0 && opened.st_size == 0 &&
               ::fstatat(folder, held_.at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               sameFile(opened, named) && ::unlinkat(folder, held_.at.name.c_str(), 0) == 0;
    }

    // The file replaced by a temporary of the saver's own; nothing where the
    // saver may not make one beside it or it could not have the file's
    // access: nothing is changed, and the file is written in place.
    std::optional<FileError> replace(const std::string& bytes, const struct stat& st, const std::string& acl)
    {
        const int folder = held_.at.folder.get();
        const std::string& name = held_.at.name;
        detail::removeLeftovers(folder, name);
        // An unnamed temporary that cannot be named (a restricted /proc, a
        // file system without hard links) is made again as a named one.
        for (bool unnamed = unnamed_;; unnamed = false) {
            detail::Temporary temporary;
            if (const int failed = detail::makeTemporary(folder, name, unnamed, temporary))
                return failed == EACCES || failed == EPERM ? std::nullopt
                                                           : std::optional(FileError::system(failed));
            const auto given_up = [&](int failed) {
                detail::discard(folder, temporary);
                return std::optional(FileError::system(failed));
            };
            if (const int failed = detail::writeFully(temporary.fd.get(), bytes))
                return given_up(failed);
            if (!keepsAccess(temporary.fd.get(), st, acl)) {
                detail::discard(folder, temporary);
                return std::nullopt;
            }
            if (::fsync(temporary.fd.get()) != 0)
                return given_up(errno);
            const bool wasUnnamed = temporary.name.empty();
            if (const int failed = detail::putInPlace(folder, temporary, name)) {
                if (wasUnnamed && temporary.name.empty())
                    continue;
                return given_up(failed);
            }
            if (const int failed = detail::syncFolder(folder))
                return FileError::system(failed, Left::NewContent);
            return FileError{};
        }
    }

    // The file written over through the locked descriptor, by way of a
    // journal in the file. A journal a killed save left (`found`, what the
    // file's bytes stand for) is finished or undone first, so that the old
    // content is what every reader sees.
    FileError inPlace(const detail::Journaled& found, const std::string& bytes, const ReadersStop& stop)
    {
        const int fd = held_.fd.get();
        if (const int failed = detail::settle(fd, found))
            return FileError::system(failed);
        return detail::writeJournaled(fd, found.content, bytes, stop ? stop(found.content) : "");
    }

    Held held_;
    bool unnamed_;
};

class RealFiles : public FileSystem {
public:
    explicit RealFiles(bool unnamedTemporaries) : unnamedTemporaries_(unnamedTemporaries) {}

    bool exists(const std::string& path) override
    {
        Reached reached;
        const FileError failed = walk(path, reached);
        return failed ? !failed.absent() && failed.code != ENOTDIR : reached.node.valid();
    }
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes, FileError* why,
                                       int waitMs) override
    {
        Held held;
        if (const FileError failed = openLocked(path, Use::Read, waitMs, held)) {
            if (why)
                *why = failed;
            return std::nullopt;
        }
        std::optional<std::string> content = contentOf(held.fd.get(), maxBytes, why);
        if (!content && why)
            *why = about(*why, held.at);
        return content;
    }
    std::unique_ptr<FileLock> lock(const std::string& path, int waitMs, FileError* why) override
    {
        Held held;
        if (const FileError failed = openLocked(path, Use::Write, waitMs, held)) {
            if (why)
                *why = failed;
            return nullptr;
        }
        return std::make_unique<RealLock>(std::move(held), unnamedTemporaries_);
    }
    bool makeFolder(const std::string& path, FileError* why) override
    {
        Reached reached;
        FileError failed = walk(path, reached, true);
        if (!failed && !reached.node.valid()) {
            if (reached.throughLink)
                failed = {FileError::Kind::LinkToNothing, 0, {}, Left::NoFile};
            else if (!(failed = judged(reached, Use::Write)) &&
                     ::mkdirat(reached.folder.get(), reached.name.c_str(), 0777) != 0 && errno != EEXIST)
                failed = FileError::system(errno, Left::NoFile);
            if (!failed && !(failed = walk(path, reached)) && !reached.node.valid())
                failed = FileError::system(ENOENT, Left::NoFile);
        }
        if (!failed && !S_ISDIR(reached.st.st_mode))
            failed = FileError::system(ENOTDIR);
        if (failed && why)
            *why = failed;
        return !failed;
    }

private:
    bool unnamedTemporaries_;
};

} // namespace

std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries)
{
    return std::make_shared<RealFiles>(unnamedTemporaries);
}

} // namespace plat
