// Which links are followed to a file, how it is locked, and which way it
// is written: the one place that decides what the game does to a file
// that others may share.
#include "platform/Files.h"

#include "platform/FileAcl.h"
#include "platform/FileDescriptor.h"
#include "platform/FileInPlace.h"
#include "platform/FileReplace.h"
#include "platform/Internal.h"

#include <QDir>

#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using detail::Descriptor;
using detail::sameFile;
using detail::toQt;

namespace {

// More links than this on the way, as the kernel counts, is a loop.
constexpr int kMaxLinks = 40;

// Where a path leads: the folder the file is (or would be) in, open as a
// place only, and its name there.
struct Reached {
    Descriptor folder;
    std::string name;
    bool throughLink = false; // the name is a link's: a file missing there is not made
};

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

// A link may be followed where the user may trust whoever made it: the
// user, root, or the owner of the folder it is in, who could put anything
// there anyway. Another user's link in a folder that others may write may
// lead into the user's own files, for the game to write over them.
bool trusted(const struct stat& link, int folder)
{
    struct stat owner;
    return link.st_uid == ::geteuid() || link.st_uid == 0 ||
           (::fstat(folder, &owner) == 0 && owner.st_uid == link.st_uid);
}

// Walks `path` name by name, following only the links the user may trust
// (see trusted) and opening nothing on the way but folders, as places.
FileError reach(const std::string& path, Reached& out)
{
    const auto openPlace = [](int at, const char* name) {
        return Descriptor(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    std::deque<std::string> names = namesOf(path);
    if (names.empty())
        return FileError::of(FileError::Kind::NotAFile);
    const bool absolute = path.starts_with('/');
    Descriptor folder = openPlace(AT_FDCWD, absolute ? "/" : ".");
    std::string shown = absolute ? "" : ".";
    bool throughLink = false;
    int links = 0;
    while (folder.valid()) {
        std::string name = std::move(names.front());
        names.pop_front();
        const bool last = names.empty();
        struct stat st;
        const bool there = ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!there && !(errno == ENOENT && last))
            return FileError::system(errno);
        if (there && S_ISLNK(st.st_mode)) {
            if (!trusted(st, folder.get()))
                return {FileError::Kind::UntrustedLink, 0, shown + "/" + name};
            if (++links > kMaxLinks)
                return FileError::system(ELOOP);
            std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
            const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
            if (length < 0)
                return FileError::system(errno);
            target.resize(std::min(static_cast<std::size_t>(length), target.size()));
            // The name the file has at last is a link's when this link was
            // the last name.
            throughLink = throughLink || last;
            const std::deque<std::string> more = namesOf(target);
            names.insert(names.begin(), more.begin(), more.end());
            if (names.empty())
                names.push_back("."); // a link to its own folder or to "/"
            if (target.starts_with('/')) {
                folder = openPlace(AT_FDCWD, "/");
                shown.clear();
            }
            continue;
        }
        if (last) {
            out = {std::move(folder), std::move(name), throughLink};
            return {};
        }
        folder = openPlace(folder.get(), name.c_str());
        shown += "/" + name;
    }
    return FileError::system(errno);
}

enum class Use { Read, Write };

// Looked at again: the name led elsewhere by the time it was opened.
const FileError kChanged = FileError::system(EAGAIN);

// Opens the file `reached` names: for reading, or for writing (made, empty,
// when missing, but never through a link). Looked at before it is opened,
// so that nothing but a plain file is ever opened: opening a FIFO would
// wake whoever waits to write into it, and a device may act on an open.
FileError openFile(const Reached& reached, Use use, Descriptor& fd)
{
    const int folder = reached.folder.get();
    const char* name = reached.name.c_str();
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return FileError::system(errno);
        // Through a link to nothing, a save would make the file wherever the
        // link leads: often a share that is not mounted, where a new table
        // would split the one the players share.
        if (reached.throughLink)
            return FileError::of(FileError::Kind::LinkToNothing);
        if (use == Use::Read)
            return FileError::system(ENOENT);
        fd = Descriptor(::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return fd.valid() ? FileError{} : errno == EEXIST ? kChanged : FileError::system(errno);
    }
    if (S_ISLNK(named.st_mode))
        return kChanged;
    if (!S_ISREG(named.st_mode))
        return FileError::of(FileError::Kind::NotAFile);
    // Root may write any file, yet a table whose owner has made it read-only
    // stays so for root too.
    if (use == Use::Write && ::geteuid() == 0 && (named.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
        return FileError::system(EACCES);
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd = Descriptor(::openat(folder, name, (use == Use::Write ? O_RDWR : O_RDONLY) | kFlags));
    if (!fd.valid())
        return errno == ELOOP || errno == ENOENT ? kChanged : FileError::system(errno);
    struct stat opened;
    if (::fstat(fd.get(), &opened) != 0)
        return FileError::system(errno);
    return sameFile(named, opened) ? FileError{} : kChanged;
}

// Takes the file's lock, exclusive to write, shared to read, waiting until
// `deadline` for whoever holds it.
FileError lockWaiting(int fd, Use use, std::chrono::steady_clock::time_point deadline)
{
    const int operation = (use == Use::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(fd, operation) == 0)
            return {};
        if (errno != EWOULDBLOCK && errno != EINTR)
            return FileError::system(errno);
        if (std::chrono::steady_clock::now() >= deadline)
            return FileError::of(FileError::Kind::Held);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A file open and locked, with the folder it is in.
struct Held {
    Descriptor fd;
    Reached at;
};

// Opens the file at `path` and locks it. The lock is the file's own: no
// other file is made or opened for it, so whoever may write the file may
// take it, and no one who may not read it can hold it up. A save that
// replaced the file while this one waited leaves it the lock of a file no
// longer there: then the name is followed again.
FileError openLocked(const std::string& path, Use use, int waitMs, Held& out)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Saves that follow one another closely may replace the file again and
    // again while this one waits: it goes on following the name until its
    // wait is over, and a hundred times at least.
    for (int attempt = 0; attempt < 100 || std::chrono::steady_clock::now() < deadline; ++attempt) {
        Reached reached;
        if (const FileError failed = reach(path, reached))
            return failed;
        Descriptor fd;
        if (const FileError failed = openFile(reached, use, fd)) {
            if (failed.kind == kChanged.kind && failed.code == kChanged.code)
                continue;
            return failed;
        }
        if (const FileError failed = lockWaiting(fd.get(), use, deadline))
            return failed;
        Reached now;
        if (const FileError failed = reach(path, now))
            return failed;
        struct stat locked, named;
        if (::fstat(fd.get(), &locked) == 0 &&
            ::fstatat(now.folder.get(), now.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(locked, named)) {
            out = {std::move(fd), std::move(now)};
            return {};
        }
    }
    return kChanged;
}

// The whole content of the file open on `fd`, read from its start.
std::optional<std::string> readFrom(int fd, std::size_t maxBytes, FileError* why)
{
    const auto failed = [why](FileError error) {
        if (why)
            *why = error;
        return std::nullopt;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failed(FileError::system(errno));
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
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
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) // grew while being read
            return failed(FileError::of(FileError::Kind::TooLarge));
    }
}

class RealLock : public FileLock {
public:
    RealLock(Held held, bool unnamedTemporaries) : held_(std::move(held)), unnamed_(unnamedTemporaries) {}

    std::optional<std::string> read(std::size_t maxBytes, FileError* why) override
    {
        return readFrom(held_.fd.get(), maxBytes, why);
    }

    // A replacement is the saver's own file: it stands in for the table only
    // where that is the saver's too, has no other name, and the replacement
    // takes its group, ACL and bits. Any other table (a group's or one shared
    // through its ACL, written by one of its users) is written in place, so
    // that a save never changes who may use it.
    FileError write(const std::string& bytes, const std::string& cutMark) override
    {
        const int fd = held_.fd.get();
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return FileError::system(errno);
        if (st.st_uid == ::geteuid() && st.st_nlink == 1) {
            if (const std::optional<std::string> acl = detail::accessAcl(fd)) {
                const auto keepAccess = [&](int replacement) {
                    // The bits come last, as a change of the ACL sets them.
                    return (st.st_gid == ::getegid() || ::fchown(replacement, static_cast<uid_t>(-1), st.st_gid) == 0) &&
                           detail::giveAccessAcl(replacement, *acl) && ::fchmod(replacement, st.st_mode & 07777) == 0;
                };
                if (const std::optional<FileError> replaced =
                        detail::replaceWhole(held_.at.folder.get(), held_.at.name, bytes, keepAccess, unnamed_))
                    return *replaced;
            }
        }
        return detail::writeInPlace(fd, bytes, cutMark);
    }

private:
    Held held_;
    bool unnamed_;
};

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
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes, FileError* why,
                                       int waitMs) override
    {
        Held held;
        if (const FileError failed = openLocked(path, Use::Read, waitMs, held)) {
            if (why)
                *why = failed;
            return std::nullopt;
        }
        return readFrom(held.fd.get(), maxBytes, why);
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
    bool makeFolder(const std::string& path) override { return QDir().mkpath(toQt(path)); }

private:
    bool unnamedTemporaries_;
};

} // namespace

std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries)
{
    return std::make_shared<RealFiles>(unnamedTemporaries);
}

} // namespace plat
