#include "platform/FileReplace.h"

#include "platform/FileDescriptor.h"

#include <cerrno>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::detail {

namespace {

// No other program makes such a name, and only names of exactly this form
// are ever removed: anything else beside the file, whatever it looks like,
// may be the user's.
constexpr std::string_view kTagCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTagLength = 6;
constexpr std::string_view kTemporaryMarker = ".tavri-save-";

std::string temporaryName(const std::string& fileName)
{
    std::random_device entropy; // its own in every process, forked ones too
    std::uniform_int_distribution<std::size_t> pick(0, kTagCharacters.size() - 1);
    // Appended piece by piece: "." + a string sets off a false -Wrestrict
    // in GCC 12's optimised builds.
    std::string name(1, '.');
    name.append(fileName).append(kTemporaryMarker);
    for (std::size_t i = 0; i < kTagLength; ++i)
        name += kTagCharacters[pick(entropy)];
    return name;
}

// A temporary of this save's own, made by name and locked. A cleaner of
// another save may take it for a leftover between its creation and the
// lock; it is then let go and another made.
int makeNamed(int folder, const std::string& fileName, Descriptor& fd, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(fileName);
        Descriptor made(
            ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made.valid()) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // Where the file system has no locks, no cleaner can lock it either.
        if (::flock(made.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            continue; // the cleaner that holds it removes it
        struct stat st;
        if (::fstat(made.get(), &st) != 0) {
            const int failed = errno;
            ::unlinkat(folder, name.c_str(), 0);
            return failed;
        }
        if (st.st_nlink == 0)
            continue; // removed by a cleaner before the lock
        fd = std::move(made);
        return 0;
    }
    return EEXIST;
}

// Gives the unnamed file open on `fd` a temporary's name, through /proc,
// the one way an ordinary user may link one in; false when it cannot have
// one. Locked before, it is never taken for a leftover.
bool linkUnnamed(int folder, const std::string& fileName, int fd, std::string& name)
{
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(fileName);
        if (::linkat(AT_FDCWD, opened.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Whether `errno` after an open with O_TMPFILE says that the file system
// makes no unnamed files (older kernels take the flag for a folder's).
bool noUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

} // namespace

bool isTemporaryOf(const std::string& entry, const std::string& fileName)
{
    const std::string_view e = entry;
    const std::size_t tagAt = 1 + fileName.size() + kTemporaryMarker.size();
    if (e.size() != tagAt + kTagLength || e[0] != '.' || e.substr(1, fileName.size()) != fileName ||
        e.substr(1 + fileName.size(), kTemporaryMarker.size()) != kTemporaryMarker)
        return false;
    return e.substr(tagAt).find_first_not_of(kTagCharacters) == std::string_view::npos;
}

void removeLeftovers(int folder, const std::string& fileName)
{
    Descriptor listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* listing = listed.valid() ? ::fdopendir(listed.get()) : nullptr;
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryOf(entry->d_name, fileName))
            continue;
        struct stat named, opened;
        if (::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid())
            continue;
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        // Open for writing, as an exclusive lock needs where locks are POSIX
        // record locks (NFS).
        Descriptor fd(::openat(folder, entry->d_name, O_RDWR | kFlags));
        if (fd.valid() && ::fstat(fd.get(), &opened) == 0 && sameFile(named, opened) &&
            ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, opened))
            ::unlinkat(folder, entry->d_name, 0);
    }
    listed.release(); // the listing's now
    ::closedir(listing);
}

int makeTemporary(int folder, const std::string& fileName, bool unnamed, Temporary& out)
{
    if (unnamed) {
        Descriptor fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (fd.valid()) {
            ::flock(fd.get(), LOCK_EX | LOCK_NB); // no one else can see it yet
            out = {std::move(fd), {}};
            return 0;
        }
        if (!noUnnamedFiles(errno))
            return errno;
    }
    return makeNamed(folder, fileName, out.fd, out.name);
}

int putInPlace(int folder, Temporary& temporary, const std::string& fileName)
{
    if (temporary.name.empty() && !linkUnnamed(folder, fileName, temporary.fd.get(), temporary.name)) {
        const int failed = errno;
        temporary.name.clear();
        return failed ? failed : EEXIST;
    }
    return ::renameat(folder, temporary.name.c_str(), folder, fileName.c_str()) == 0 ? 0 : errno;
}

void discard(int folder, Temporary& temporary)
{
    if (!temporary.name.empty())
        ::unlinkat(folder, temporary.name.c_str(), 0);
    temporary.name.clear();
    temporary.fd.close();
}

} // namespace plat::detail
