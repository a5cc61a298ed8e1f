#include "platform/Files.h"
#include "platform/Internal.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace plat {

using detail::toQt;

namespace {

// A descriptor closed when it goes out of scope, unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // A failed close can be the first report of a failed write.
    bool close()
    {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeFully(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes a rename in `folder` survive a crash. Not every file system can
// sync a folder; the rename has happened either way.
void syncFolder(const std::string& folder)
{
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

// A replacement's temporary: hidden, the file's name, the game's own marker
// and six letters or digits of its own (".scores.tavri-save-k3J9xQ"). No
// other program makes such a name, and only names of exactly this form are
// ever removed: anything else beside the file, whatever it looks like, may
// be the user's.
constexpr std::string_view kTagCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTagLength = 6;
constexpr std::string_view kTemporaryMarker = ".tavri-save-";

std::string temporaryPath(const std::string& target)
{
    std::random_device entropy; // its own in every process, forked ones too
    std::uniform_int_distribution<std::size_t> pick(0, kTagCharacters.size() - 1);
    std::string tag;
    for (std::size_t i = 0; i < kTagLength; ++i)
        tag += kTagCharacters[pick(entropy)];
    // Appended piece by piece: "." + a string sets off a false -Wrestrict
    // in GCC 12's optimised builds.
    std::string name(1, '.');
    name.append(nameOf(target)).append(kTemporaryMarker).append(tag);
    return joinPath(folderOf(target), name);
}

bool isTemporaryOf(std::string_view entry, std::string_view fileName)
{
    const std::size_t tagAt = 1 + fileName.size() + kTemporaryMarker.size();
    if (entry.size() != tagAt + kTagLength || entry[0] != '.' ||
        entry.substr(1, fileName.size()) != fileName ||
        entry.substr(1 + fileName.size(), kTemporaryMarker.size()) != kTemporaryMarker)
        return false;
    return entry.substr(tagAt).find_first_not_of(kTagCharacters) == std::string_view::npos;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// `Refused`: the user may not open it. `Failed`: anything else went wrong
// (out of descriptors, memory, an I/O error), none of it the file's fault.
enum class Opened { Yes, Absent, NotPlain, Refused, Changed, Failed };

// Opens the plain file at `path`, to be locked, without following a link
// or blocking: for writing where this user may write it, else for reading.
// Where flock() is done with POSIX locks (NFS), an exclusive one needs a
// descriptor open for writing. It is looked at before it is opened, so
// that nothing else is ever opened: opening a FIFO would wake whoever
// waits to write into it, and a device may act on an open. And again
// after, as the path may name another file by then: `Changed` when it
// does. `named`: the file opened.
Opened openPlainFile(const std::string& path, Descriptor& fd, struct stat& named)
{
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT ? Opened::Absent : Opened::Failed;
    if (!S_ISREG(named.st_mode))
        return Opened::NotPlain;
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = Descriptor(::open(path.c_str(), O_RDWR | kFlags));
    if (!fd.valid() && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = Descriptor(::open(path.c_str(), O_RDONLY | kFlags));
    struct stat opened;
    if (!fd.valid()) {
        switch (errno) {
        case ENOENT:
            return Opened::Absent;
        case EACCES:
        case EPERM:
            return Opened::Refused;
        case ELOOP: // a link since it was looked at
            return Opened::Changed;
        default:
            return Opened::Failed;
        }
    }
    if (::fstat(fd.get(), &opened) != 0)
        return Opened::Failed;
    if (!sameFile(opened, named))
        return Opened::Changed;
    named = opened;
    return Opened::Yes;
}

// A save holds a lock on its temporary until the rename, so a temporary
// that can be locked is the leftover of a save that died: removed. One
// whose writer still runs, or that cannot be locked at all, is kept, and
// so is anything but a plain file.
void removeLeftovers(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string fileName = nameOf(target);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryOf(entry->d_name, fileName))
            continue;
        const std::string path = joinPath(folder, entry->d_name);
        Descriptor fd(-1);
        struct stat opened, named;
        if (openPlainFile(path, fd, opened) == Opened::Yes && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(path.c_str(), &named) == 0 && sameFile(opened, named))
            ::unlink(path.c_str());
    }
    ::closedir(listing);
}

// Creates a temporary of this save's own beside `target` and locks it. A
// cleaner of another save may take it for a leftover between the creation
// and the lock; it is then let go and another made.
std::string makeTemporary(const std::string& target, mode_t mode, Descriptor& fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = temporaryPath(target);
        Descriptor made(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (!made.valid()) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        // Where the file system has no locks, no cleaner can lock it either.
        if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue; // the cleaner that holds it removes it
        struct stat st;
        if (::fstat(made.get(), &st) != 0) {
            ::unlink(path.c_str());
            return {};
        }
        if (st.st_nlink == 0)
            continue; // removed by a cleaner before the lock
        fd = std::move(made);
        return path;
    }
    return {};
}

// Gives the unnamed file open on `fd` the name `path`, through /proc, the
// one way an ordinary user may link one in; 0 when it has it, else why not.
int linkUnnamed(int fd, const std::string& path)
{
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, opened.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives the unnamed file open on `fd` a name of a temporary beside
// `target`; "" when it cannot have one. Locked before, it is never taken
// for a leftover.
std::string linkTemporary(const std::string& target, int fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = temporaryPath(target);
        const int failure = linkUnnamed(fd, path);
        if (failure == 0)
            return path;
        if (failure != EEXIST)
            break;
    }
    return {};
}

// The file a link names at last, through any further links; "" when it
// names nothing.
std::string linkedFile(const std::string& link)
{
    char* resolved = ::realpath(link.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string file = resolved;
    std::free(resolved);
    return file;
}

// Whether the user may read and write the file. Root may do both to any
// file, yet a table whose owner has made it read-only stays so for root
// too: for root the owner's rights count.
bool mayReplace(const std::string& path, const struct stat& st)
{
    if (::geteuid() == 0)
        return (st.st_mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR);
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0;
}

// Whether `errno` after an open with O_TMPFILE says that the file system
// makes no unnamed files (older kernels take the flag for a folder's).
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Where the kernel keeps a file's access ACL, in its own binary form.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The access ACL that `get` (a getxattr of it) reads; "" when the file has
// none beyond its bits or the file system keeps none; nothing when it
// cannot be read.
template <typename Get> std::optional<std::string> readAcl(Get get)
{
    // It may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return errno == ENODATA || errno == EOPNOTSUPP ? std::optional<std::string>("") : std::nullopt;
        std::string acl(static_cast<std::size_t>(size), '\0');
        const ssize_t read = get(acl.data(), acl.size());
        if (read >= 0) {
            acl.resize(static_cast<std::size_t>(read));
            return acl;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> accessAcl(const std::string& path)
{
    return readAcl(
        [&](void* bytes, std::size_t size) { return ::getxattr(path.c_str(), kAccessAcl, bytes, size); });
}

std::optional<std::string> accessAcl(int fd)
{
    return readAcl([&](void* bytes, std::size_t size) { return ::fgetxattr(fd, kAccessAcl, bytes, size); });
}

// An ACL's permissions by tag and id, in the order the kernel wants them.
using AclEntries = std::map<std::pair<std::uint16_t, std::uint32_t>, std::uint16_t>;

std::optional<AclEntries> parseAcl(const std::string& bytes)
{
    posix_acl_xattr_header header;
    if (bytes.size() < sizeof header || (bytes.size() - sizeof header) % sizeof(posix_acl_xattr_entry) != 0)
        return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION)
        return std::nullopt;
    AclEntries entries;
    for (std::size_t at = sizeof header; at < bytes.size(); at += sizeof(posix_acl_xattr_entry)) {
        posix_acl_xattr_entry entry;
        std::memcpy(&entry, bytes.data() + at, sizeof entry);
        entries[{le16toh(entry.e_tag), le32toh(entry.e_id)}] = le16toh(entry.e_perm);
    }
    return entries;
}

std::string aclBytes(const AclEntries& entries)
{
    const posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
    std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
    for (const auto& [key, perms] : entries) {
        const posix_acl_xattr_entry entry{htole16(key.first), htole16(perms), htole32(key.second)};
        bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return bytes;
}

// What the lock needs of a class's or an ACL entry's permissions on the
// table: read and write for whoever may write the table, as an exclusive
// flock() needs where it is done with POSIX locks (NFS); read for whoever
// may only read it; nothing more.
std::uint16_t lockPerms(std::uint16_t table)
{
    return (table & ACL_WRITE) ? ACL_READ | ACL_WRITE : table & ACL_READ;
}

mode_t lockBits(mode_t table)
{
    mode_t bits = 0;
    for (const int shift : {6, 3, 0})
        bits |= static_cast<mode_t>(lockPerms((table >> shift) & 07)) << shift;
    return bits;
}

// Who may open the lock of a table: the table's group and `lockBits` of
// its bits (for a table not made yet, of the bits it will have), and
// `lockPerms` of each entry of its ACL, where it has one.
struct LockSharing {
    std::optional<mode_t> bits;
    std::optional<gid_t> group;
    AclEntries acl;
};

// The sharing of the lock for the table `guarded`, or why no lock may be
// had for it: it is there but is no plain file, cannot be looked at (a link
// loop, a folder the user may not search) or the user may not read it
// (`Unreadable`): such a table is never read nor replaced, and a lock
// beside it would only be left in someone's way; or it is a link that
// names no file, through which a save makes none. Only looked at, so that
// a FIFO or a device is never opened.
std::variant<LockSharing, LockRefusal> sharingFor(const std::string& guarded)
{
    if (guarded.empty())
        return LockSharing{};
    struct stat st;
    if (::stat(guarded.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            return LockRefusal::Unreadable;
        struct stat link;
        if (::lstat(guarded.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return LockRefusal::LinkToNothing;
        return LockSharing{};
    }
    if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, guarded.c_str(), R_OK, AT_EACCESS) != 0)
        return LockRefusal::Unreadable;
    LockSharing sharing{lockBits(st.st_mode), st.st_gid, {}};
    const std::optional<std::string> acl = accessAcl(guarded);
    if (!acl)
        return LockRefusal::Failed;
    if (!acl->empty()) {
        const std::optional<AclEntries> entries = parseAcl(*acl);
        if (!entries)
            return LockRefusal::Failed;
        for (const auto& [key, perms] : *entries)
            sharing.acl[key] = lockPerms(perms);
    }
    return sharing;
}

void giveGroup(int fd, const struct stat& file, std::optional<gid_t> group)
{
    if (group && *group != file.st_gid && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) {
        // Not a member of the table's group: it stays in this user's.
    }
}

// Gives a lock just made, open on `fd` and not yet to be seen, its
// sharing: exactly that, whatever this user's umask. Where the file system
// keeps no such bits or ACLs, the lock has what it gets.
void shareMade(int fd, const LockSharing& sharing)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return;
    giveGroup(fd, made, sharing.group);
    // Made with the bits a new table gets when there is none yet.
    const mode_t bits = sharing.bits.value_or(lockBits(made.st_mode));
    if ((made.st_mode & 07777) != bits)
        ::fchmod(fd, bits);
    if (!sharing.acl.empty()) {
        const std::string acl = aclBytes(sharing.acl);
        ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);
    }
}

// The ACL that the bits `mode` amount to, with the group's as its mask,
// as an ACL of further entries has.
AclEntries aclOfBits(mode_t mode)
{
    constexpr auto kNoId = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
    const auto perms = [mode](int shift) { return static_cast<std::uint16_t>((mode >> shift) & 07); };
    return {{{ACL_USER_OBJ, kNoId}, perms(6)},
            {{ACL_GROUP_OBJ, kNoId}, perms(3)},
            {{ACL_MASK, kNoId}, perms(3)},
            {{ACL_OTHER, kNoId}, perms(0)}};
}

// Widens a lock of this user's that an older game made narrower, open on
// `fd`, to at least its sharing; whether it changed it. Only where it is
// plainly a lock: a plain, empty file with no other name. Anything else
// there may be a file of the user's that someone put in the lock's place
// (renamed, or linked to it), and stays as it is.
bool widen(int fd, const struct stat& lock, const LockSharing& sharing)
{
    if (!sharing.bits || lock.st_uid != ::geteuid() || !S_ISREG(lock.st_mode) || lock.st_size != 0 ||
        lock.st_nlink != 1)
        return false;
    giveGroup(fd, lock, sharing.group);
    const mode_t bits = lock.st_mode & 07777;
    if (sharing.acl.empty())
        return (bits | *sharing.bits) != bits && ::fchmod(fd, bits | *sharing.bits) == 0;
    const std::optional<std::string> own = accessAcl(fd);
    std::optional<AclEntries> entries = !own ? std::nullopt : own->empty() ? aclOfBits(bits) : parseAcl(*own);
    if (!entries)
        return false;
    const AclEntries before = *entries;
    for (const auto& [key, perms] : sharing.acl)
        (*entries)[key] |= perms;
    const std::string acl = aclBytes(*entries);
    return *entries != before && ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0;
}

// Makes the lock at `path`, shared as it will stay before anyone can open
// it, so that no game ever finds one half made: an unnamed file, linked in
// once shared; where the file system has no unnamed files (NFS) or they
// cannot be linked in, a save's temporary of `named`, linked to the lock's
// name once shared. A game killed meanwhile leaves no lock, only a
// temporary that a later save removes. `Changed` when another game made
// one first.
Opened makeLock(const std::string& path, const std::string& named, const LockSharing& sharing, Descriptor& fd)
{
    // The bits a new table gets, when there is none yet, are the umask's:
    // read from the file made.
    const mode_t mode = sharing.bits.value_or(0666);
    Descriptor made(::open(folderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (made.valid()) {
        shareMade(made.get(), sharing);
        const int failure = linkUnnamed(made.get(), path);
        if (failure == 0) {
            fd = std::move(made);
            return Opened::Yes;
        }
        if (failure == EEXIST)
            return Opened::Changed;
    } else if (!noUnnamedFiles(errno)) {
        return Opened::Failed;
    }
    const std::string temporary = makeTemporary(named, mode, made);
    if (temporary.empty())
        return Opened::Failed;
    shareMade(made.get(), sharing);
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    int failure = errno;
    // Over NFS a link may be made though the call fails (its answer lost,
    // the call repeated): as open(2) advises, the file itself tells.
    struct stat mine, there;
    if (linked ||
        (::fstat(made.get(), &mine) == 0 && ::lstat(path.c_str(), &there) == 0 && sameFile(mine, there))) {
        ::unlink(temporary.c_str());
        fd = std::move(made);
        return Opened::Yes;
    }
    // Where the file system has no hard links, a rename that replaces
    // nothing serves as well.
    if (failure != EEXIST) {
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
            fd = std::move(made);
            return Opened::Yes;
        }
        failure = errno;
    }
    ::unlink(temporary.c_str());
    return failure == EEXIST ? Opened::Changed : Opened::Failed;
}

// Opens the lock file, made when missing (see makeLock). Something other
// than a plain file there (a link, a FIFO, a device, a folder) is left
// unopened until the user removes it: `NotPlain`; a plain file the user may
// not open: `Refused`. Another game may make or replace the file
// meanwhile: then it is looked at again.
Opened openLockFile(const std::string& path, const std::string& named, const LockSharing& sharing,
                    Descriptor& fd)
{
    bool widened = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat found;
        switch (const Opened opened = openPlainFile(path, fd, found)) {
        case Opened::Yes:
            if (widened || !widen(fd.get(), found, sharing))
                return opened;
            // Widened, it may be opened for writing now.
            widened = true;
            break;
        case Opened::Absent:
            if (const Opened made = makeLock(path, named, sharing, fd); made != Opened::Changed)
                return made;
            break;
        case Opened::NotPlain:
        case Opened::Refused:
        case Opened::Failed:
            return opened;
        case Opened::Changed:
            break;
        }
    }
    return Opened::Failed;
}

class RealLock : public FileLock {
public:
    explicit RealLock(Descriptor fd) : fd_(std::move(fd)) {}
    Descriptor& fd() { return fd_; }

private:
    Descriptor fd_;
};

enum class Replaced { Yes, No, NoUnnamedTemporary };

// What a replacement keeps of the file it replaces: who may use it.
struct Access {
    mode_t bits;
    gid_t group;
    std::string acl; // "": none beyond the bits
};

// Only regular files are read or replaced: opening a FIFO blocks, and a
// replace through a link to a device would put a file in the device's place.
class RealFiles : public FileSystem {
public:
    explicit RealFiles(bool unnamedTemporaries) : unnamedTemporaries_(unnamedTemporaries) {}

    bool exists(const std::string& path) override
    {
        // What cannot be looked at (a link loop, a folder the user may not
        // search) is there, only unreadable.
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
    }
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes) override
    {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        // The path may name something else by the time it is opened: open
        // without blocking and look again at what was opened.
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uintmax_t>(st.st_size) > maxBytes)
            return std::nullopt;
        std::string bytes;
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                return bytes;
            bytes.append(buffer, static_cast<std::size_t>(n));
            if (bytes.size() > maxBytes) // grew while being read
                return std::nullopt;
        }
    }
    bool writeAll(const std::string& path, const std::string& bytes) override
    {
        // A link is followed, so the file it names is replaced, not the link.
        std::string target = path;
        struct stat st;
        bool replacing = false;
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                target = linkedFile(path);
                if (target.empty() || ::stat(target.c_str(), &st) != 0)
                    return false;
            }
            if (!S_ISREG(st.st_mode) || !mayReplace(target, st))
                return false;
            replacing = true;
        } else if (errno != ENOENT) {
            return false;
        }
        std::optional<Access> kept;
        if (replacing) {
            const std::optional<std::string> acl = accessAcl(target);
            if (!acl)
                return false;
            kept = Access{st.st_mode & 07777, st.st_gid, *acl};
        }

        removeLeftovers(target);
        const Access* replaced = kept ? &*kept : nullptr;
        if (unnamedTemporaries_) {
            const Replaced done = replaceThroughUnnamed(target, bytes, replaced);
            if (done != Replaced::NoUnnamedTemporary)
                return done == Replaced::Yes;
        }
        return replaceThroughNamed(target, bytes, replaced);
    }
    bool makeFolder(const std::string& path) override { return QDir().mkpath(toQt(path)); }
    std::string replacedFile(const std::string& path) override
    {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        const std::string file = linkedFile(path);
        return file.empty() ? path : file;
    }
    std::unique_ptr<FileLock> lock(const std::string& path, int waitMs, LockRefusal* why,
                                   const std::string& guarded) override
    {
        const auto refused = [why](LockRefusal reason) {
            if (why)
                *why = reason;
            return nullptr;
        };
        const std::variant<LockSharing, LockRefusal> sharing = sharingFor(guarded);
        if (const LockRefusal* refusal = std::get_if<LockRefusal>(&sharing))
            return refused(*refusal);
        // Made by name, the lock is first a temporary of the file it guards,
        // which that file's saves remove when a game is killed meanwhile.
        Descriptor fd(-1);
        switch (openLockFile(path, guarded.empty() ? path : guarded, std::get<LockSharing>(sharing), fd)) {
        case Opened::Yes:
            break;
        case Opened::NotPlain:
        case Opened::Refused:
            return refused(LockRefusal::InTheWay);
        default:
            return refused(LockRefusal::Failed);
        }
        auto held = std::make_unique<RealLock>(std::move(fd));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (::flock(held->fd().get(), LOCK_EX | LOCK_NB) == 0)
                return held;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return refused(LockRefusal::Failed);
            if (std::chrono::steady_clock::now() >= deadline)
                return refused(LockRefusal::Held);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

private:
    // A new file has the bits the umask leaves; a replacement those of the
    // file it replaces.
    static mode_t modeOf(const Access* replaced) { return replaced ? replaced->bits : 0666; }
    // A replacement keeps the bits and the ACL of the file it replaces and,
    // where this user may give it, its group, so that a group's table stays
    // the group's, and one shared through an ACL stays shared, whoever saves
    // it. An ACL the new file took from its folder's default is not the
    // file's: it goes. The bits come last, as a change of the ACL sets them.
    static bool keepAccess(int fd, const Access& replaced)
    {
        if (::fchown(fd, static_cast<uid_t>(-1), replaced.group) != 0) {
            // Not a member of the file's group: it goes to this user's.
        }
        const bool aclKept =
            replaced.acl.empty()
                ? ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP
                : ::fsetxattr(fd, kAccessAcl, replaced.acl.data(), replaced.acl.size(), 0) == 0;
        return aclKept && ::fchmod(fd, replaced.bits) == 0;
    }
    // Every byte, the close and the sync must succeed before the new file
    // takes the old one's place; until then the old one is intact. The lock
    // on the temporary stays held through a second descriptor until the
    // rename, so no cleaner takes it meanwhile.
    static bool finish(Descriptor& fd, const std::string& bytes, const Access* replaced, Descriptor& holder)
    {
        const bool written = writeFully(fd.get(), bytes) && (!replaced || keepAccess(fd.get(), *replaced)) &&
                             ::fsync(fd.get()) == 0;
        holder = Descriptor(::dup(fd.get()));
        return fd.close() && holder.valid() && written;
    }
    static bool renameOver(const std::string& temporary, const std::string& target)
    {
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ::unlink(temporary.c_str());
            return false;
        }
        syncFolder(folderOf(target));
        return true;
    }

    // The temporary has no name until it is whole, so a save that dies
    // before leaves nothing behind. Not every file system makes unnamed
    // files, and linking one in needs /proc and hard links, which a
    // restricted /proc or some file systems refuse: then a named one
    // serves, and the unnamed one goes with its descriptor.
    static Replaced replaceThroughUnnamed(const std::string& target, const std::string& bytes,
                                          const Access* replaced)
    {
        Descriptor fd(::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, modeOf(replaced)));
        if (!fd.valid())
            return Replaced::NoUnnamedTemporary;
        ::flock(fd.get(), LOCK_EX | LOCK_NB); // no one else can see it yet
        Descriptor holder(-1);
        if (!finish(fd, bytes, replaced, holder))
            return Replaced::No;
        const std::string temporary = linkTemporary(target, holder.get());
        if (temporary.empty())
            return Replaced::NoUnnamedTemporary;

        return renameOver(temporary, target) ? Replaced::Yes : Replaced::No;
    }

    static bool replaceThroughNamed(const std::string& target, const std::string& bytes,
                                    const Access* replaced)
    {
        Descriptor fd(-1);
        const std::string temporary = makeTemporary(target, modeOf(replaced), fd);
        if (temporary.empty())
            return false;
        Descriptor holder(-1);
        if (!finish(fd, bytes, replaced, holder)) {
            ::unlink(temporary.c_str());
            return false;
        }
        return renameOver(temporary, target);
    }

    bool unnamedTemporaries_;
};

} // namespace

std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries)
{
    return std::make_shared<RealFiles>(unnamedTemporaries);
}

} // namespace plat
