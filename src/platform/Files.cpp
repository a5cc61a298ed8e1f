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
#include "platform/FileWay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

using detail::Descriptor;
using detail::Lookups;
using detail::sameFile;
using detail::Way;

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
    bool throughLink = false; // the name is a link's target: nothing missing there is made
    Way way;                  // who else could have changed the way
    std::string where;        // the file's path as the walk went, links followed
    bool linked = false;      // whether a link was followed on the way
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
// and tells the way's rule (Way) each folder it looks in and each name it
// passes: what a walk reaches is then used only where the rule allows it.
// With `making`, a folder missing on the way is made where the rule allows
// that, but not where a link leads to nothing: that is often a drive not
// there now.
FileError walk(const std::string& path, Reached& out, Lookups* making = nullptr)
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
    Way way;
    int links = 0;
    while (folder.valid()) {
        Step step = std::move(steps.front());
        steps.pop_front();
        const bool last = steps.empty();
        const std::string at = shown + "/" + step.name;
        way.lookingIn(folder.get());
        Descriptor node = placeOf(folder.get(), step.name);
        if (!node.valid()) {
            if (errno == ENOENT && last) {
                out = {std::move(folder), std::move(step.name), Descriptor(), {},
                       step.endsLink,     std::move(way),       at,           links > 0};
                return {};
            }
            if (errno == ENOENT && step.endsLink)
                return {FileError::Kind::LinkToNothing, 0, {}, Left::NoFile};
            if (errno == ENOENT && making) {
                if (FileError refused =
                        way.refused(*making, folder.get(), detail::kWrite | detail::kSearch, Left::NoFile))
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
            way.passed(node.get(), st, at, folderSt, at);
        else if (step.name != ".")
            way.passed(folder.get(), folderSt, shown.empty() ? "/" : shown, st, at);
        if (S_ISLNK(st.st_mode)) {
            way.following(st, at);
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
                   std::move(way),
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
// who could have changed the way could not have reached it and used it so
// themselves. A file missing is to be made in its folder; one behind a
// link to nothing is never made.
FileError judged(const Reached& reached, Use use, Lookups& lookups)
{
    if (reached.node.valid())
        return reached.way.refused(lookups, reached.node.get(), use == Use::Read ? detail::kRead : detail::kWrite,
                                   Left::AsItWas, reached.folder.get(), reached.name);
    if (use == Use::Write && !reached.throughLink)
        return reached.way.refused(lookups, reached.folder.get(), detail::kWrite | detail::kSearch, Left::NoFile);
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

// Removes the file open on `fd` that a save made, where the name the walk
// `at` found still leads to it and it is still empty: no file stays where
// none was. Another game that opened it meanwhile, and waits for its lock,
// finds the name gone once it has the lock, and looks again (see
// openLocked).
bool unmade(int fd, const Reached& at)
{
    const int folder = at.folder.get();
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && opened.st_size == 0 &&
           ::fstatat(folder, at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named) &&
           ::unlinkat(folder, at.name.c_str(), 0) == 0;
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
// longer there: then the name is followed again. `lookups` serve every
// look.
FileError openLocked(const std::string& path, Use use, int waitMs, Lookups& lookups, Held& out)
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
        if (const FileError refused = judged(reached, use, lookups))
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
            // Another game that had it first may have written into it.
            const bool made = making && locked.st_size == 0;
            // The way may have changed while the lock was waited for, and
            // the file made may be one that someone who could change the
            // way could not use.
            if (FileError refused = judged(now, use, lookups)) {
                if (made && unmade(fd.get(), now))
                    refused.left = Left::NoFile;
                return about(refused, now);
            }
            out = {std::move(fd), std::move(now), made};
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
    RealLock(Held held, Lookups lookups, bool unnamedTemporaries)
        : held_(std::move(held)), lookups_(std::move(lookups)), unnamed_(unnamedTemporaries)
    {
    }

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
        if (failed && failed.left == Left::AsItWas && held_.made && unmade(held_.fd.get(), held_.at))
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
            !held_.at.way.refused(lookups_, held_.at.folder.get(), detail::kWrite | detail::kSearch, Left::AsItWas) &&
            detail::accessAcl(fd, acl) == 0)
            if (const std::optional<FileError> replaced = replace(bytes, st, acl))
                return *replaced;
        return inPlace(*found, bytes, stop);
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
    Lookups lookups_;
    bool unnamed_;
};

class RealFiles : public FileSystem {
public:
    RealFiles(bool unnamedTemporaries, std::shared_ptr<const detail::Accounts> accounts)
        : unnamedTemporaries_(unnamedTemporaries), accounts_(std::move(accounts))
    {
    }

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
        Lookups lookups(accounts_);
        if (const FileError failed = openLocked(path, Use::Read, waitMs, lookups, held)) {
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
        Lookups lookups(accounts_);
        if (const FileError failed = openLocked(path, Use::Write, waitMs, lookups, held)) {
            if (why)
                *why = failed;
            return nullptr;
        }
        return std::make_unique<RealLock>(std::move(held), std::move(lookups), unnamedTemporaries_);
    }
    bool makeFolder(const std::string& path, FileError* why) override
    {
        Reached reached;
        Lookups lookups(accounts_);
        FileError failed = walk(path, reached, &lookups);
        if (!failed && !reached.node.valid()) {
            if (reached.throughLink)
                failed = {FileError::Kind::LinkToNothing, 0, {}, Left::NoFile};
            else if (!(failed = judged(reached, Use::Write, lookups)) &&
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
    std::shared_ptr<const detail::Accounts> accounts_;
};

} // namespace

std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries)
{
    return posixFiles(unnamedTemporaries, detail::systemAccounts());
}

std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries, std::shared_ptr<const detail::Accounts> accounts)
{
    return std::make_shared<RealFiles>(unnamedTemporaries, std::move(accounts));
}

} // namespace plat
