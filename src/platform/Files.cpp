#include "platform/Files.h"
#include "platform/Internal.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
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

// Opens the plain file at `path` for reading, without following a link or
// blocking. It is looked at before it is opened, so that nothing else is
// ever opened: opening a FIFO would wake whoever waits to write into it,
// and a device may act on an open. And again after, as the path may name
// another file by then: `Changed` when it does.
Opened openPlainFile(const std::string& path, Descriptor& fd, struct stat& named)
{
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT ? Opened::Absent : Opened::Failed;
    if (!S_ISREG(named.st_mode))
        return Opened::NotPlain;
    fd = Descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    return sameFile(opened, named) ? Opened::Yes : Opened::Changed;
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

// Read permission for each class of users (owner, group, others) that may
// read or write a file of the bits `guarded`. A lock is only ever opened
// for reading, so that lets in everyone who may use the table, and no one
// else.
mode_t readersOf(mode_t guarded)
{
    mode_t readers = 0;
    for (const auto& [read, write] : {std::pair{S_IRUSR, S_IWUSR}, {S_IRGRP, S_IWGRP}, {S_IROTH, S_IWOTH}})
        if (guarded & (read | write))
            readers |= read;
    return readers;
}

// Who may open the lock of a table: the table's group and `readersOf` its
// bits; for a table not made yet, `readersOf` the bits it will have.
struct LockSharing {
    std::optional<mode_t> bits;
    std::optional<gid_t> group;
};

// The sharing of the lock for the table `guarded`; none when no lock may
// be made for it: it is there but is no plain file, cannot be looked at (a
// link loop, a folder the user may not search) or the user may not read
// it. Such a table is never read nor replaced, and a lock beside it would
// only be left in someone's way. Only looked at, so that a FIFO or a device
// is never opened.
std::optional<LockSharing> sharingFor(const std::string& guarded)
{
    if (guarded.empty())
        return LockSharing{};
    struct stat st;
    if (::stat(guarded.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional(LockSharing{}) : std::nullopt;
    if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, guarded.c_str(), R_OK, AT_EACCESS) != 0)
        return std::nullopt;
    return LockSharing{readersOf(st.st_mode), st.st_gid};
}

// Gives a lock of this user's, open on `fd`, the table's group where this
// user may give it and at least `bits`: exactly those for one just made,
// so that no more is given, and added to what an older one has.
void share(int fd, const struct stat& lock, mode_t bits, std::optional<gid_t> group, bool made)
{
    if (group && *group != lock.st_gid && ::fchown(fd, static_cast<uid_t>(-1), *group) != 0) {
        // Not a member of the table's group: the lock stays in this user's.
    }
    const mode_t wanted = made ? bits : (lock.st_mode & 07777) | bits;
    // Where the file system keeps no such bits, the lock has what it gets.
    if ((lock.st_mode & 07777) != wanted)
        ::fchmod(fd, wanted);
}

// Gives a lock just made, open on `fd`, its sharing.
void shareMade(int fd, const LockSharing& sharing)
{
    struct stat made;
    // Made with the bits a new table gets when there is none yet.
    if (::fstat(fd, &made) == 0)
        share(fd, made, sharing.bits.value_or(readersOf(made.st_mode)), sharing.group, true);
}

// Makes the lock at `path`, shared as it will stay before anyone can open
// it: an unnamed file, linked in once shared. `Changed` when another game
// made one first. Where the file system has no unnamed files, or they
// cannot be linked in, it is made by name, and another game may find it
// for a moment with this user's umask's bits (`lock` looks again then).
Opened makeLock(const std::string& path, const LockSharing& sharing, Descriptor& fd)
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
    made = Descriptor(::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!made.valid())
        return errno == EEXIST ? Opened::Changed : Opened::Failed;
    shareMade(made.get(), sharing);
    fd = std::move(made);
    return Opened::Yes;
}

// Opens the lock file, made when missing. Something other than a plain
// file there (a link, a FIFO, a device, a folder) is left unopened until
// the user removes it: `NotPlain`. `Refused`: a plain file the user may not
// open, which may be another game's still being made. Another game may
// make or replace the file meanwhile: then it is looked at again.
Opened openLockFile(const std::string& path, const LockSharing& sharing, Descriptor& fd)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named;
        switch (const Opened opened = openPlainFile(path, fd, named)) {
        case Opened::Yes:
            // One left narrower by an older game is widened by its owner.
            if (sharing.bits && named.st_uid == ::geteuid())
                share(fd.get(), named, *sharing.bits, sharing.group, false);
            return opened;
        case Opened::Absent:
            if (const Opened made = makeLock(path, sharing, fd); made != Opened::Changed)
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
        const std::optional<LockSharing> sharing = sharingFor(guarded);
        if (!sharing)
            return refused(LockRefusal::Unreadable);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        const auto waitOn = [deadline] {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return true;
        };
        Descriptor fd(-1);
        for (;;) {
            const Opened opened = openLockFile(path, *sharing, fd);
            if (opened == Opened::Yes)
                break;
            if (opened == Opened::Failed)
                return refused(LockRefusal::Failed);
            // A lock another game made by name may not be shared yet.
            if (opened == Opened::NotPlain || !waitOn())
                return refused(LockRefusal::InTheWay);
        }
        auto held = std::make_unique<RealLock>(std::move(fd));
        for (;;) {
            if (::flock(held->fd().get(), LOCK_EX | LOCK_NB) == 0)
                return held;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return refused(LockRefusal::Failed);
            if (!waitOn())
                return refused(LockRefusal::Held);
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
