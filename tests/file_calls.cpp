/*
 * Stands in for the C library's calls that open, lock, write, cut, sync and rename files. Each is
 * passed straight to the system by syscall() unless test state in the anonymous namespace asks
 * otherwise: an open of one absolute path fails, O_TMPFILE is refused and flock becomes fcntl
 * record locks, the nth sync or cut fails, or the process SIGKILLs itself after its nth file step
 * or inside its nth write. The filecalls setters at the end arm that state. Each passed-on call
 * that changes a file goes through counted, which counts the step and keeps errno.
 */
#include "file_calls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// failOpening clears failingError before writing this, so opened reads the string only while an
// error is set.
std::string failingPath; // written only while no error is set
std::atomic<int> failingError{0};
std::atomic<bool> likeNfs{false};
std::atomic<int> unnamedRefused{0};
std::atomic<int> flocksDone{0};
std::atomic<int> stepsLeft{0}; // 0: no kill
// Pipe descriptors for one hold after an exclusive flock; -1 means no hold is asked.
int holdSaid = -1, holdResume = -1;
std::atomic<int> failingCall{-1}; // a filecalls::Call; -1: none
std::atomic<int> callsLeft{0};
std::atomic<bool> failingLater{false};
std::atomic<int> failedError{0};
std::atomic<bool> callFailed{false};
std::atomic<int> writesLeft{0}; // 0: no write cut
// How many bytes the cut write still passes to the system.
std::size_t writeKept = 0;

// `path` as an absolute path, as `dirfd` names its folder.
std::string absolute(int dirfd, const char* path)
{
    // Absolute paths are compared as given, with no normalising: "./a" under /home/x becomes
    // "/home/x/./a".
    if (path[0] == '/')
        return path;
    char folder[PATH_MAX];
    ssize_t n = -1;
    if (dirfd == AT_FDCWD)
        n = ::getcwd(folder, sizeof folder) ? static_cast<ssize_t>(std::string(folder).size()) : -1;
    else
        n = ::readlink(("/proc/self/fd/" + std::to_string(dirfd)).c_str(), folder, sizeof folder);
    // If the folder can't be found, the path is returned relative, and it then matches no absolute
    // failingPath.
    return n < 0 ? path : std::string(folder, static_cast<std::size_t>(n)) + "/" + path;
}

// Counts one file step; the last one asked for ends the process.
void stepped()
{
    // Checking > 0 first leaves a disarmed 0 alone. The atomic decrement lets only one thread
    // reach 0: with step 3, the third step kills.
    if (stepsLeft.load() > 0 && --stepsLeft == 0)
        ::kill(::getpid(), SIGKILL);
}

// A step on a descriptor counts only for a plain file other than the
// standard streams: writes into pipes and logs are no file steps.
void steppedOn(int fd)
{
    struct stat st;
    // fstat runs only while steps are counted, so an unarmed process pays nothing.
    if (stepsLeft.load() > 0 && fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        stepped();
}

// After a call that returned `result`, keeping its errno.
template <class Result> Result counted(Result result, int fd = -1)
{
    // errno is saved because fstat inside steppedOn may overwrite it.
    const int error = errno;
    // Path calls (open, rename, link, unlink) have no descriptor and count every time, failed
    // calls included.
    fd < 0 ? stepped() : steppedOn(fd);
    errno = error;
    return result;
}

int opened(int dirfd, const char* path, int flags, mode_t mode)
{
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // Checked before the system call, so no descriptor is ever opened for the failing path.
    if (const int error = failingError.load(); error && absolute(dirfd, path) == failingPath) {
        errno = error;
        return -1;
    }
    if (unnamed && likeNfs) {
        ++unnamedRefused;
        errno = EOPNOTSUPP;
        return -1;
    }
    // The system call is made directly; calling ::openat would re-enter this file's own openat.
    const int fd = static_cast<int>(::syscall(SYS_openat, dirfd, path, flags, mode));
    // Only opens that can make a file count as steps.
    return (flags & O_CREAT) || unnamed ? counted(fd) : fd;
}

// Only these pass a mode: O_TMPFILE shares its folder bit with
// O_DIRECTORY, which passes none.
bool takesMode(int flags)
{
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask must match.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
}

// Whether this call of `call` on `fd` is the one asked to fail; its errno
// set when it is.
bool failsNow(filecalls::Call call, int fd)
{
    // Standard streams and other kinds of call always reach the system.
    if (failingCall.load() != static_cast<int>(call) || fd <= 2)
        return false;
    // With nth 2, the first call takes callsLeft from 2 to 1 and passes, and the second takes it
    // to 0 and fails. Without andLater, callsLeft stays 0 afterwards, so no later call fails.
    if (!(callFailed && failingLater) && (callsLeft.load() <= 0 || --callsLeft != 0))
        return false;
    callFailed = true;
    errno = failedError.load();
    return true;
}

// A write of `count` bytes into `fd`, cut short and the process killed
// after it where a test asked for that.
template <class Write> ssize_t writeOrCut(int fd, std::size_t count, const Write& write)
{
    struct stat st;
    // writesLeft is decremented only for plain files past the standard streams, so pipe and log
    // writes don't use up the count.
    const bool cut = writesLeft.load() > 0 && fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     --writesLeft == 0;
    // If writeKept is at least count, the whole write goes through before the kill.
    const ssize_t written = write(cut ? std::min(count, writeKept) : count);
    if (cut)
        ::kill(::getpid(), SIGKILL);
    return counted(written, fd);
}

void holdIfAsked()
{
    if (holdSaid < 0)
        return;
    // Both descriptors are cleared first, so the hold happens once.
    const int said = std::exchange(holdSaid, -1), resume = std::exchange(holdResume, -1);
    char byte = 'l';
    // SYS_write avoids this file's write, which could count or cut this byte. The loop retries
    // only on EINTR, so it ends on a byte, end of file or any other error.
    if (::syscall(SYS_write, said, &byte, 1) == 1)
        while (::read(resume, &byte, 1) < 0 && errno == EINTR) {
        }
}

} // namespace

// The mode is read from the variadic arguments only when the flags pass one.
#define TAVRI_MODE_ARGUMENT(flags)                                                                           \
    mode_t mode = 0;                                                                                         \
    if (takesMode(flags)) {                                                                                  \
        va_list rest;                                                                                        \
        va_start(rest, flags);                                                                               \
        mode = va_arg(rest, mode_t);                                                                         \
        va_end(rest);                                                                                        \
    }

extern "C" int open(const char* path, int flags, ...)
{
    TAVRI_MODE_ARGUMENT(flags)
    return opened(AT_FDCWD, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    TAVRI_MODE_ARGUMENT(flags)
    return opened(AT_FDCWD, path, flags, mode);
}

extern "C" int openat(int dirfd, const char* path, int flags, ...)
{
    TAVRI_MODE_ARGUMENT(flags)
    return opened(dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...)
{
    TAVRI_MODE_ARGUMENT(flags)
    return opened(dirfd, path, flags, mode);
}

#undef TAVRI_MODE_ARGUMENT

extern "C" int flock(int fd, int operation)
{
    int result;
    if (likeNfs) {
        ++flocksDone;
        struct flock whole = {};
        whole.l_whence = SEEK_SET;
        // Zero l_start and l_len lock the whole file; LOCK_UN wins over the other bits.
        whole.l_type = (operation & LOCK_UN) ? F_UNLCK : (operation & LOCK_EX) ? F_WRLCK : F_RDLCK;
        // LOCK_NB maps to the non-waiting F_SETLK; otherwise F_SETLKW waits for the lock.
        result = ::fcntl(fd, (operation & LOCK_NB) ? F_SETLK : F_SETLKW, &whole);
        // As the NFS client says of a lock someone else holds.
        if (result < 0 && errno == EACCES)
            errno = EWOULDBLOCK;
    } else {
        result = static_cast<int>(::syscall(SYS_flock, fd, operation));
    }
    // Only a successful exclusive lock holds, and errno is kept across the hold's write and read.
    if (result == 0 && (operation & LOCK_EX)) {
        const int error = errno;
        holdIfAsked();
        errno = error;
    }
    return result;
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count)
{
    return writeOrCut(fd, count,
                      [&](std::size_t n) { return static_cast<ssize_t>(::syscall(SYS_write, fd, bytes, n)); });
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset)
{
    // pwrite passes its off_t to SYS_pwrite64 as pwrite64 does.
    return writeOrCut(fd, count, [&](std::size_t n) {
        return static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, bytes, n, offset));
    });
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset)
{
    return writeOrCut(fd, count, [&](std::size_t n) {
        return static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, bytes, n, offset));
    });
}

extern "C" int ftruncate(int fd, off_t length)
{
    // A chosen failure returns before the system sees the call, with errno set by failsNow.
    if (failsNow(filecalls::Call::Cut, fd))
        return -1;
    return counted(static_cast<int>(::syscall(SYS_ftruncate, fd, length)), fd);
}

extern "C" int ftruncate64(int fd, off64_t length)
{
    if (failsNow(filecalls::Call::Cut, fd))
        return -1;
    return counted(static_cast<int>(::syscall(SYS_ftruncate, fd, length)), fd);
}

extern "C" int fsync(int fd)
{
    if (failsNow(filecalls::Call::Sync, fd))
        return -1;
    return counted(static_cast<int>(::syscall(SYS_fsync, fd)), fd);
}

extern "C" int fdatasync(int fd)
{
    if (failsNow(filecalls::Call::Sync, fd))
        return -1;
    return counted(static_cast<int>(::syscall(SYS_fdatasync, fd)), fd);
}

extern "C" int fchmod(int fd, mode_t mode)
{
    // Counted only when fd is a plain file past the standard streams.
    return counted(static_cast<int>(::syscall(SYS_fchmod, fd, mode)), fd);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group)
{
    return counted(static_cast<int>(::syscall(SYS_fchown, fd, owner, group)), fd);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    return counted(static_cast<int>(::syscall(SYS_fsetxattr, fd, name, value, size, flags)), fd);
}

extern "C" int rename(const char* from, const char* to)
{
    // rename and renameat go through renameat2 with no flags.
    return counted(static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0)));
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return counted(static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 0)));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    return counted(static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags)));
}

extern "C" int link(const char* from, const char* to)
{
    return counted(static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0)));
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    return counted(static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags)));
}

extern "C" int unlink(const char* path)
{
    return counted(static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, 0)));
}

extern "C" int unlinkat(int folder, const char* path, int flags)
{
    return counted(static_cast<int>(::syscall(SYS_unlinkat, folder, path, flags)));
}

namespace filecalls {

void failOpening(const std::string& path, int error)
{
    // Clearing the error first keeps opened from comparing against a half-written path.
    failingError = 0;
    failingPath = path;
    failingError = error;
}

LikeNfs::LikeNfs(bool on)
{
    // One global flag, so instances don't nest: the first destructor turns the mode off. The
    // counters are never reset.
    likeNfs = on;
}

LikeNfs::~LikeNfs()
{
    likeNfs = false;
}

int LikeNfs::unnamedRefused()
{
    // The leading :: names the namespace-scope counter, not this method.
    return ::unnamedRefused;
}

int LikeNfs::flocksDone()
{
    return ::flocksDone;
}

void killAfterFileStep(int step)
{
    // A step of 0 disarms the kill.
    stepsLeft = step;
}

void holdAfterExclusiveLock(int said, int resume)
{
    holdSaid = said;
    holdResume = resume;
}

void failNthCall(Call call, int nth, int error, bool andLater)
{
    // Disarmed first and armed last, so failsNow never acts on half-written settings.
    failingCall = -1;
    callFailed = false;
    failingLater = andLater;
    failedError = error;
    callsLeft = nth;
    failingCall = static_cast<int>(call);
}

bool nthCallFailed()
{
    return callFailed;
}

void killInNthWrite(int nth, std::size_t bytes)
{
    // The byte limit is set before writesLeft arms the cut.
    writeKept = bytes;
    writesLeft = nth;
}

} // namespace filecalls
