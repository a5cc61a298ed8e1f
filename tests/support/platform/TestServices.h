#pragma once
// Recording and scriptable services for tests, and a virtual clock that a
// test advances. Nothing here runs in the game.
#include "platform/Media.h"
#include "platform/Services.h"

#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace plat {
class Window;

// A transparent picture drawn in code, of its own identity.
PicturePtr makePicture(int width, int height);
} // namespace plat

namespace plat::test {

class VirtualClock : public Clock {
public:
    Id schedule(int ms, std::function<void()> fire) override;
    void cancel(Id id) override;
    std::int64_t nowMs() const { return now_; }
    // Moves time forward, firing every callback that falls due, in due
    // order (ties in scheduling order); callbacks scheduled while
    // advancing fire too if they fall within the span.
    void advance(std::int64_t ms);
    // Fires everything pending, however far ahead, up to `limit` firings;
    // returns the number fired.
    int runAll(int limit = 100000);
    std::size_t pending() const { return queue_.size(); }

private:
    struct Entry {
        std::int64_t due;
        Id id;
        std::function<void()> fire;
    };
    std::vector<Entry> queue_;
    std::int64_t now_ = 0;
    Id next_ = 1;
};

// Returns scripted values in turn; when the script is empty, a fixed-seed
// generator.
class ScriptedRandom : public Random {
public:
    std::deque<int> script;
    int inRange(int low, int high) override;

private:
    unsigned state_ = 12345;
};

class RecordingMessages : public MessageBoxes {
public:
    struct Shown {
        std::string text;
        int style;
        std::string title;
    };
    std::vector<Shown> shown;
    std::deque<int> answers; // scripted answers; 1 (OK) when empty
    int show(const std::string& text, int style, const std::string& title) override;
};

class RecordingAudio : public Audio {
public:
    struct Event {
        bool isNote;
        int soundNumber;                // sounds
        int instrument, note, velocity; // notes
    };
    std::vector<Event> events;
    void playSound(const Sound& sound) override;
    void playNote(int instrument, int note, int velocity) override;
    std::vector<int> soundsPlayed() const;
};

class RecordingUrls : public UrlOpener {
public:
    std::vector<std::string> opened;
    bool noBrowser = false; // every address fails to open
    void open(const std::string& url, std::function<void()> failed) override
    {
        opened.push_back(url);
        if (noBrowser && failed)
            failed();
    }
};

class RecordingQuitter : public Quitter {
public:
    std::vector<int> values;
    void quit(int value) override { values.push_back(value); }
};

// An in-memory file system with failure injection. Its locks are the
// files' own, as the real ones: each is read and written through.
class MemoryFiles : public FileSystem, public std::enable_shared_from_this<MemoryFiles> {
public:
    std::map<std::string, std::string> files;
    bool failWrites = false;                                      // every write fails: the disk is full
    FileError::Left failedWritesLeave = FileError::Left::AsItWas; // what such a failure leaves
    std::vector<std::string> unreadable;                          // paths that exist but cannot be read
    bool failMakeFolder = false;
    std::set<std::string> folders; // made by makeFolder (exist from then on)
    int writes = 0;                // writes through a lock, failed ones included
    bool lockedElsewhere = false;  // another game holds every lock
    FileError refused;             // when set, every read and lock is refused so
                                   // (not a plain file, another user's link on the way)
    std::set<std::string> locked;  // locks held now, by path
    int unlockedWrites = 0;        // writes while their path's lock was not held
    bool exists(const std::string& path) override;
    std::optional<std::string> readAll(const std::string& path, std::size_t maxBytes, FileError* why,
                                       int waitMs) override;
    bool makeFolder(const std::string& path, FileError* why) override;
    std::unique_ptr<FileLock> lock(const std::string& path, int waitMs, FileError* why) override;
};

// A resource file whose numbers can be removed to model missing resources.
// Counts reads so tests can see caching.
class FakeResources : public ResourceFile {
public:
    FakeResources();
    std::vector<int> missingPictures, missingSounds;
    int pictureReads = 0, soundReads = 0;
    PicturePtr picture(int number) override;
    SoundPtr sound(int number) override;
};

// Installs the test services for its lifetime and restores the previous set
// after; also closes every window on destruction so each test starts clean.
class Harness {
public:
    Harness();
    ~Harness();
    std::shared_ptr<VirtualClock> clock;
    std::shared_ptr<ScriptedRandom> random;
    std::shared_ptr<RecordingMessages> messages;
    std::shared_ptr<RecordingAudio> audio;
    std::shared_ptr<RecordingUrls> urls;
    std::shared_ptr<RecordingQuitter> quitter;
    std::shared_ptr<MemoryFiles> files;
    std::shared_ptr<FakeResources> resources;
    void advance(std::int64_t ms) { clock->advance(ms); }
    // The preferences folder the harness installs (inside `files`).
    static constexpr const char* kPreferencesFolder = "/home/player/.config";

private:
    Services previous_;
};

// A call on Qt's event loop `ms` from now, owned by the test that makes
// it: gone with it, so it never fires in a later test that shares the
// process (as a QTimer::singleShot would). A guard against a hang:
//   plat::test::Later guard(10000, [] { QCoreApplication::exit(99); });
class Later {
public:
    Later(int ms, std::function<void()> call);

private:
    QTimer timer_;
};

// Saves what the window shows (full-screen windows as presented) as a PNG
// named `fileName` in the folder given by TAVRI_SCREENSHOTS, else in
// "screenshots" under the working folder; returns the path written, or ""
// when it could not be written.
std::string saveScreenshot(const Window& window, const std::string& fileName);
// The same for the whole screen as it is stacked: every window, as far as
// it is in front.
std::string saveScreenScreenshot(const std::string& fileName);

} // namespace plat::test
