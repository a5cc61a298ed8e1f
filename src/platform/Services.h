#pragma once
// Seams: everything a test needs to control. Each is one interface with the
// real implementation (installed by default) and a recording/scriptable one
// in the test-support library (tests/support/platform/TestServices.h). Game
// code reaches them only through plat::services().
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace plat {

class ResourceFile;
class Sound;

// One-shot scheduling behind the timers. Ids are never reused.
class Clock {
public:
    using Id = std::uint64_t;
    virtual ~Clock() = default;
    // Calls `fire` once, `ms` milliseconds from now. Callbacks due at the
    // same moment run in the order they were scheduled.
    virtual Id schedule(int ms, std::function<void()> fire) = 0;
    virtual void cancel(Id id) = 0;
};

class Random {
public:
    virtual ~Random() = default;
    // A whole number in [low, high], both included.
    virtual int inRange(int low, int high) = 0;
};

// A Mersenne Twister from a given seed: the real services seed one from the
// system, whole-game tests one seed a game so a failure can be replayed.
class SeededRandom : public Random {
public:
    explicit SeededRandom(unsigned seed) : engine_(seed) {}
    int inRange(int low, int high) override;

private:
    std::mt19937 engine_;
};

// Modal message boxes. Style codes as the framework's: 0 = OK only;
// 49 = OK and Cancel with the caution icon (Cancel is the default button).
// Returns the button pressed: 1 = OK, 2 = Cancel.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual int show(const std::string& text, int style = 0, const std::string& title = "") = 0;
};

// Sounds and notes. Never fail: without audio output they stay silent.
class Audio {
public:
    virtual ~Audio() = default;
    virtual void playSound(const Sound& sound) = 0;
    // General MIDI program 1..128; note 0..127; velocity 0..127.
    virtual void playNote(int instrument, int note, int velocity) = 0;
};

// Web addresses, handed to the desktop's browser. `failed` runs, at once or
// later from the event loop, when no browser could open the address.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string& url, std::function<void()> failed) = 0;
};

// Asking the application to quit with a value.
class Quitter {
public:
    virtual ~Quitter() = default;
    virtual void quit(int value) = 0;
};

// Why a file could not be read, locked or written, and what a failed
// write left of it.
struct FileError {
    enum class Kind {
        None,
        System,        // the system said no: `code` (an errno value) says why
        Held,          // another program held the file (its lock, a lease) for the whole wait
        NotAFile,      // a FIFO, a device or a folder is there: never opened
        TooLarge,      // larger than the caller reads
        OthersMayChangeTheWay, // `changeable`, a folder or a link on the way to the file (or a
                               // name in a sticky folder), may be changed by `changedBy`, who
                               // could not use the file as the game would (read it, write it,
                               // make it) themselves: nothing is done there. `cause` says how
        LinkToNothing, // the path ends in a link to a file that does not exist,
                       // and no file is made through a link
    };
    // How `changedBy` could change the way, where others may change it.
    enum class Cause {
        Writers,    // they may write `changeable`, a folder that is not sticky
        Owner,      // `changeable`, a folder or a name in a sticky folder, is theirs
        Link,       // `changeable` is a link of theirs
        SecondName, // they may write `changeable`, a sticky folder where the file has a second name
    };
    // What is known of the file after a failed write.
    enum class Left {
        AsItWas,    // every reader sees its old content
        NoFile,     // there was none, and none was made
        NewContent, // every reader sees the new content, which may not have reached the disk
    };
    FileError(Kind kind = Kind::None, int code = 0, std::string changeable = {}, Left left = Left::AsItWas)
        : kind(kind), code(code), changeable(std::move(changeable)), left(left)
    {
    }
    Kind kind;
    int code;
    // The folder whose owner or writers, the link whose owner, or the name
    // in a sticky folder whose owner may change the way; and who that is,
    // as the player is told: "user NAME", "group NAME" (a number where the
    // name is not known) or "everyone".
    std::string changeable;
    std::string changedBy;
    Cause cause = Cause::Writers;
    Left left;
    // The file a link led to, where the failure is about that file: ""
    // where it is the one asked for or was not reached.
    std::string file;

    static FileError system(int code, Left left = Left::AsItWas) { return {Kind::System, code, {}, left}; }
    static FileError of(Kind kind) { return {kind, 0, {}, Left::AsItWas}; }
    static FileError othersMayChange(std::string changeable, std::string changedBy, Left left = Left::AsItWas,
                                     Cause cause = Cause::Writers)
    {
        FileError refused(Kind::OthersMayChangeTheWay, 0, std::move(changeable), left);
        refused.changedBy = std::move(changedBy);
        refused.cause = cause;
        return refused;
    }
    explicit operator bool() const { return kind != Kind::None; }
    bool absent() const { return kind == Kind::System && code == ENOENT; }
    // The system's own words for `code` ("No space left on device"), in
    // English whatever the locale; "" for the other kinds.
    std::string systemText() const;
};

// What must follow a file's old content for the readers of its format to
// read nothing after it: where a file is written in place, the new content
// is first put past the old, and readers that do not know that copy must
// not take it for part of the old.
using ReadersStop = std::function<std::string(const std::string& old)>;

// A file opened and locked for writing, let go when dropped. Read and
// written only through this while held: where locks are POSIX record locks
// (NFS), closing any other descriptor of the file lets go of the lock.
class FileLock {
public:
    virtual ~FileLock() = default;
    // The whole content as this holder sees it, or nothing and why.
    virtual std::optional<std::string> read(std::size_t maxBytes, FileError* why = nullptr) = 0;
    // Replaces the content with `bytes`; the last use of a lock. A kill, a
    // cut or a full disk at any moment leaves the old content or the new
    // one, as read() and FileSystem::readAll() see it. On failure, the
    // error says what it left; a file that lock() made for it, which it
    // left empty, is removed again (NoFile). The old content is read
    // first, as read() reads it: one larger than `maxBytes` is left as it
    // is (TooLarge).
    // `stop` serves readers of the file's format that do not go through
    // this code (older versions of the program).
    virtual FileError write(const std::string& bytes, std::size_t maxBytes, const ReadersStop& stop = {}) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Whether anything is at `path`: what cannot be looked at (a link
    // loop, a folder the user may not search) is there, only unreadable,
    // and so is a file the game would not use for who could change the way.
    virtual bool exists(const std::string& path) = 0;
    // The whole content, read while no one writes the file (waiting up to
    // `waitMs` for a writer), or nothing and why. Never opens anything but a
    // plain file, and reads it only where whoever else could change the way
    // to it could read it themselves (see lock).
    virtual std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes,
                                               FileError* why = nullptr, int waitMs = 3000) = 0;
    // The plain file at `path`, opened for writing and locked, waiting up to
    // `waitMs` for whoever holds it; made (empty) when missing, but never
    // through a link. Whoever besides the user and root could change the
    // way to it must have been able to reach it and write it, or make it,
    // themselves (see platform/FileWay.cpp): else another user could lead
    // the save into the user's own files. A file made here and then refused
    // for that is removed again (NoFile). The lock is the file's own, so
    // whoever may write the file may take it and no other file is made for
    // it. Null, and why in `*why`, when it cannot be had.
    virtual std::unique_ptr<FileLock> lock(const std::string& path, int waitMs, FileError* why = nullptr) = 0;
    // Makes the folder and its parents where missing, each where whoever
    // else could change the way could have made it (see lock); false, and
    // why in `*why`, when it is not there after.
    virtual bool makeFolder(const std::string& path, FileError* why = nullptr) = 0;
    // lock() and write(): the file written whole at once, over old content
    // of up to `maxBytes`.
    bool writeAll(const std::string& path, const std::string& bytes, FileError* why = nullptr,
                  int waitMs = 3000, std::size_t maxBytes = 1 << 20);
};

struct Services {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Random> random;
    std::shared_ptr<MessageBoxes> messages;
    std::shared_ptr<Audio> audio;
    std::shared_ptr<UrlOpener> urls;
    std::shared_ptr<Quitter> quitter;
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<ResourceFile> resources; // may be null: no resource file
    std::string preferencesFolder;           // "": none
};

// The services in force. Real ones by default (installed at first use).
Services& services();
// Replaces the services in force (tests); returns the previous set.
Services installServices(Services s);
// The real services: Qt event-loop clock, one generator seeded once, Qt
// message boxes, PulseAudio + FluidSynth, the desktop browser, the Qt
// application's quit, POSIX files, the built-in resource file and the
// user's XDG configuration folder.
Services realServices();

// Opens a web address in the browser; where none can open it, a message box
// says so and shows the address, for the user to copy.
void openWebAddress(const std::string& url);

// The XDG configuration folder: `xdgConfigHome` when it is an absolute
// path, else `home`/.config; a relative value of either is ignored, as XDG
// says, so that nothing lands relative to the working folder. "" when
// neither is absolute: there is no folder.
std::string configFolder(const char* xdgConfigHome, const char* home);

// The user's preferences folder, which may not be there yet: a save makes
// it, a read makes nothing. Never ends in '/'. Raises NilObjectException
// when there is none.
std::string preferencesFolder();
// Joins a folder and a file name with exactly one separator.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace plat
