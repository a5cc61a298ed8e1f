#pragma once
// Seams: everything a test needs to control. Each is one interface with the
// real implementation (installed by default) and a recording/scriptable one
// in the test-support library (tests/support/platform/TestServices.h). Game
// code reaches them only through plat::services().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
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

// An exclusive lock on a file, let go when dropped.
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Why a lock could not be had.
enum class LockRefusal {
    Held,          // someone else held it for the whole wait
    InTheWay,      // the path names something that cannot serve as the lock (a
                   // link, a FIFO, a device, a folder, a file the user may not open)
    Failed,        // it could not be made, opened or locked (no folder, no locks,
                   // no descriptors left, an I/O error)
    Unreadable,    // the file it guards is there but cannot be read: no lock is
                   // made for it
    LinkToNothing, // the file it guards is a link that names no file, and a
                   // save makes none through it: no lock is made for it
};

// Files by path, bytes kept exactly. Paths are absolute UTF-8 texts. Only
// regular files, or links to them, are read or replaced; anything else
// reads as unreadable and is never replaced.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const std::string& path) = 0;
    // The whole content, or nullopt when it cannot be read, also when it is
    // larger than maxBytes. Never blocks on what the path names.
    virtual std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes = 1 << 20) = 0;
    // Replaces the file whole (through a link, the file it names): writes a
    // temporary of this call's own beside it, syncs it and renames it over
    // the file, so that saves running at the same time never see or take
    // each other's. Of the other files beside it, only the temporaries
    // that saves which died left behind are removed. A file the user may
    // not both read and write is kept. On any failure the old file is
    // untouched, the temporary is gone and false is returned.
    virtual bool writeAll(const std::string& path, const std::string& bytes) = 0;
    // Creates the folder and its parents when missing; false on failure.
    virtual bool makeFolder(const std::string& path) = 0;
    // The file writeAll(path) replaces: through a link, the file the link
    // names at last, as an absolute path; else, and for a link to nothing,
    // `path` as it is.
    virtual std::string replacedFile(const std::string& path) = 0;
    // An exclusive advisory lock on the file at `path` (made when missing),
    // waiting up to `waitMs` for whoever holds it; null when it cannot be
    // had, and then why in `*why` when given. Nothing but a plain file at
    // `path` is ever opened, and for writing where the user may (as an
    // exclusive lock needs on NFS). A lock for the file `guarded` is had
    // only while that file is absent (not a link to nothing) or a plain file
    // the user may read. It is made whole: in that file's group, readable by
    // whoever may read that file and writable by whoever may write it
    // (through its bits or its ACL), so that all of them may lock it. Of a
    // file found at `path`, only an older lock of the user's own (a plain,
    // empty file with no other name) is ever changed: widened to that.
    virtual std::unique_ptr<FileLock> lock(const std::string& path, int waitMs, LockRefusal* why = nullptr,
                                           const std::string& guarded = "") = 0;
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
    std::string preferencesFolder;           // created when missing by preferencesFolder(); "": none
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

// The user's preferences folder, created when missing. Never ends in '/'.
// Raises NilObjectException when there is none.
std::string preferencesFolder();
// Joins a folder and a file name with exactly one separator.
std::string joinPath(const std::string& folder, const std::string& name);

} // namespace plat
