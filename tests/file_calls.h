#pragma once
// The test program stands in for the C library's calls that open, lock and
// change files, and passes each on to the system unless a test has asked
// for something else: a failing open, a file system like NFS, or a game
// killed in the middle of a save.
#include <cstddef>
#include <string>

namespace filecalls {

// While `error` is not 0, opening `path` (also relative to a folder's
// descriptor) fails with it, as for a process out of descriptors or on a
// failing disk. Set while no other thread opens files.
void failOpening(const std::string& path, int error);

// A file system as NFS is to the game, for the scope of one: no unnamed
// files (O_TMPFILE fails with EOPNOTSUPP), and flock() done with POSIX
// record locks, as the NFS client does. So an exclusive flock on a
// descriptor not open for writing fails with EBADF, and closing any
// descriptor of the file lets go of the process's lock on it. Such locks
// are a process's: games that must keep each other out run in processes
// of their own.
class LikeNfs {
public:
    explicit LikeNfs(bool on = true);
    ~LikeNfs();
    LikeNfs(const LikeNfs&) = delete;
    LikeNfs& operator=(const LikeNfs&) = delete;
    // Calls that met the shim: that it stands where the game's calls go.
    static int unnamedRefused();
    static int flocksDone();
};

// For a child only: the process kills itself (SIGKILL) right after its
// `step`-th call that changes a file: a write into, sync, cut, resize or
// change of the bits, owner or attributes of a plain file, or a file made,
// renamed, linked or removed.
void killAfterFileStep(int step);

// For a child only: once, right after this process has taken an exclusive
// flock, writes a byte to `said` and waits for a byte, or the end, on
// `resume`.
void holdAfterExclusiveLock(int said, int resume);

// Calls that a test may have fail, one kind at a time.
enum class Call {
    Sync, // fsync and fdatasync
    Cut,  // ftruncate
};

// For a child only: its `nth` call of the kind `call` on a descriptor other
// than the standard streams fails with `error` and never reaches the
// system, as on a failing disk; with `andLater`, every such call after it
// fails too, as on a disk that has gone bad.
void failNthCall(Call call, int nth, int error, bool andLater = false);
// Whether the call failNthCall asked for has failed by now.
bool nthCallFailed();

// For a child only: its `nth` write into a plain file copies no more than
// its first `bytes`, and the process kills itself (SIGKILL) right after, as
// a game killed while the system copied a long write into the file.
void killInNthWrite(int nth, std::size_t bytes);

} // namespace filecalls
