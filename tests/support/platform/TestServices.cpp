/*
 * Test versions of the platform services. They are a virtual clock that fires scheduled calls only
 * when a test advances it, a scripted random source, recorders for message boxes and audio,
 * in-memory files with per-path locks, and fixed pictures and sounds. Harness builds one of each
 * and installs them together as the platform's services. When it is destroyed it releases the
 * windows and then restores the services in force before. Screenshot helpers save a window grab or
 * a whole-screen grab as a PNG file and return its path, or an empty string on failure.
 */
#include "platform/TestServices.h"
#include "platform/Window.h"

#include "platform/Internal.h"

#include <algorithm>
#include <cerrno>

namespace plat {

PicturePtr makePicture(int width, int height)
{
    // Sizes below 1 are raised to 1, so a zero or negative request still gives a 1x1 transparent
    // picture.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return std::make_shared<detail::QtPicture>(std::move(image));
}

} // namespace plat

namespace plat::test {

// ---- VirtualClock ----

Clock::Id VirtualClock::schedule(int ms, std::function<void()> fire)
{
    // Ids only grow, so they also record scheduling order for breaking ties.
    const Id id = next_++;
    // A negative delay is treated as 0, due at the current time.
    queue_.push_back(Entry{now_ + std::max(ms, 0), id, std::move(fire)});
    return id;
}

void VirtualClock::cancel(Id id)
{
    // An id that is not queued, or has already fired, leaves the queue unchanged.
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [id](const Entry& e) { return e.id == id; }),
                 queue_.end());
}

namespace {
// The entry that fires next: earliest due, ties in scheduling order.
template <class Queue> auto nextDue(Queue& queue)
{
    // Two entries both due at 500 with ids 3 and 5 fire in the order 3 then 5.
    return std::min_element(queue.begin(), queue.end(), [](const auto& a, const auto& b) {
        return a.due != b.due ? a.due < b.due : a.id < b.id;
    });
}
} // namespace

void VirtualClock::advance(std::int64_t ms)
{
    // A negative amount leaves the time where it is.
    const std::int64_t target = now_ + std::max<std::int64_t>(ms, 0);
    for (;;) {
        auto it = nextDue(queue_);
        if (it == queue_.end() || it->due > target)
            break;
        // Time moves to the entry's due time before it fires, so anything it schedules counts from
        // then; anything new that falls due by target is picked up by this same loop.
        now_ = it->due;
        // The call is moved out and its entry erased first, because fire may schedule or cancel
        // entries and invalidate it.
        auto fire = std::move(it->fire);
        queue_.erase(it);
        fire();
    }
    // From 0 with a call due at 1000, advance(999) fires nothing and stops at 999; advance(1000)
    // then fires it at 1000 and ends at 1999.
    now_ = target;
}

// Fires entries in due order whether or not they are due yet, at most limit of them, and returns
// how many fired.
int VirtualClock::runAll(int limit)
{
    int fired = 0;
    while (fired < limit) {
        auto it = nextDue(queue_);
        if (it == queue_.end())
            break;
        // max keeps time from going backwards when an entry was due earlier than now.
        now_ = std::max(now_, it->due);
        auto fire = std::move(it->fire);
        queue_.erase(it);
        fire();
        ++fired;
    }
    return fired;
}

// ---- ScriptedRandom ----

int ScriptedRandom::inRange(int low, int high)
{
    // Scripted values are returned as given, even outside low..high.
    if (!script.empty()) {
        const int v = script.front();
        script.pop_front();
        return v;
    }
    if (low > high)
        std::swap(low, high);
    // A linear congruential step on an unsigned value, so wraparound is well defined.
    state_ = state_ * 1103515245u + 12345u;
    const auto span = static_cast<unsigned>(high - low) + 1u;
    // For low = 1 and high = 6, span is 6 and the result lies in 1..6.
    return low + static_cast<int>((state_ >> 8) % span);
}

// ---- Recorders ----

int RecordingMessages::show(const std::string& text, int style, const std::string& title)
{
    shown.push_back(Shown{text, style, title});
    // With no queued answer, every message is answered with 1.
    if (answers.empty())
        return 1;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

void RecordingAudio::playSound(const Sound& sound)
{
    events.push_back(Event{false, sound.number(), 0, 0, 0});
}

void RecordingAudio::playNote(int instrument, int note, int velocity)
{
    events.push_back(Event{true, 0, instrument, note, velocity});
}

std::vector<int> RecordingAudio::soundsPlayed() const
{
    std::vector<int> out;
    for (const auto& e : events) {
        if (!e.isNote)
            out.push_back(e.soundNumber);
    }
    return out;
}

// ---- MemoryFiles ----

bool MemoryFiles::exists(const std::string& path)
{
    // Paths listed as unreadable count as existing, so a test can tell "cannot read" apart from
    // "not there".
    return files.count(path) != 0 || folders.count(path) != 0 ||
           std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end();
}

namespace {

std::optional<std::string> failed(FileError error, FileError* why)
{
    if (why)
        *why = std::move(error);
    return std::nullopt;
}

} // namespace

std::optional<std::string> MemoryFiles::readAll(const std::string& path, std::size_t maxBytes, FileError* why,
                                                int)
{
    // Checked in this order: refusal, unreadable (EACCES), absent (ENOENT), then too large; a size
    // equal to maxBytes is still read.
    if (refused)
        return failed(refused, why);
    if (std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end())
        return failed(FileError::system(EACCES), why);
    auto it = files.find(path);
    if (it == files.end())
        return failed(FileError::system(ENOENT), why);
    if (it->second.size() > maxBytes)
        return failed(FileError::of(FileError::Kind::TooLarge), why);
    return it->second;
}

bool MemoryFiles::makeFolder(const std::string& path, FileError* why)
{
    // A failed folder creation reports EACCES with nothing left behind.
    if (failMakeFolder) {
        if (why)
            *why = FileError::system(EACCES, FileError::Left::NoFile);
        return false;
    }
    folders.insert(path);
    return true;
}

namespace {
// Reads and writes its path's file; lets go of the path when dropped,
// unless the files are gone before it.
class MemoryLock : public FileLock {
public:
    MemoryLock(std::weak_ptr<MemoryFiles> files, std::string path)
        : files_(std::move(files)), path_(std::move(path))
    {
    }
    ~MemoryLock() override
    {
        // If the MemoryFiles object is already gone, there is no entry to release.
        if (auto files = files_.lock())
            files->locked.erase(path_);
    }
    std::optional<std::string> read(std::size_t maxBytes, FileError* why) override
    {
        const auto files = files_.lock();
        return files ? files->readAll(path_, maxBytes, why, 0) : failed(FileError::system(ENOENT), why);
    }
    FileError write(const std::string& bytes, std::size_t maxBytes, const ReadersStop&) override
    {
        const auto files = files_.lock();
        if (!files)
            return FileError::system(ENOENT);
        if (const auto it = files->files.find(path_);
            it != files->files.end() && it->second.size() > maxBytes)
            return FileError::of(FileError::Kind::TooLarge);
        // writes counts every attempt, even failed ones; unlockedWrites adds 1 when the path is
        // not currently locked.
        ++files->writes;
        files->unlockedWrites += files->locked.count(path_) == 0;
        // When writes fail with any outcome other than NewContent, nothing is stored and ENOSPC is
        // reported; with NewContent, the bytes are stored and EIO is still reported.
        if (files->failWrites && files->failedWritesLeave != FileError::Left::NewContent)
            return FileError::system(ENOSPC, files->failedWritesLeave);
        files->files[path_] = bytes;
        if (files->failWrites)
            return FileError::system(EIO, FileError::Left::NewContent);
        return {};
    }

private:
    std::weak_ptr<MemoryFiles> files_;
    std::string path_;
};
} // namespace

std::unique_ptr<FileLock> MemoryFiles::lock(const std::string& path, int, FileError* why)
{
    // A path stays unlockable until its earlier lock object is dropped; refused takes precedence
    // over Held as the reported error.
    if (refused || lockedElsewhere || locked.count(path)) {
        if (why)
            *why = refused ? refused : FileError::of(FileError::Kind::Held);
        return nullptr;
    }
    locked.insert(path);
    // weak_from_this needs MemoryFiles to be owned by a shared_ptr, as Harness does.
    return std::make_unique<MemoryLock>(weak_from_this(), path);
}

// ---- FakeResources ----

namespace {
class FakeSound : public Sound {
public:
    explicit FakeSound(int number) : Sound(number) {}
};

bool listed(const std::vector<int>& list, int n)
{
    return std::find(list.begin(), list.end(), n) != list.end();
}
} // namespace

FakeResources::FakeResources() = default;

PicturePtr FakeResources::picture(int number)
{
    // The counter counts every request, including ones that return no picture.
    ++pictureReads;
    // Only pictures 168..181 exist; 180 and 181 have their own sizes, and every other one is
    // 80x75, the size of the dice wells in the game window.
    if (number < 168 || number > 181 || listed(missingPictures, number))
        return nullptr;
    if (number == 180)
        return makePicture(65, 70); // logo
    if (number == 181)
        return makePicture(1024, 768); // welcome backdrop
    return makePicture(80, 75);        // die faces
}

SoundPtr FakeResources::sound(int number)
{
    ++soundReads;
    // Sounds exist for 168..180 unless listed in missingSounds.
    if (number < 168 || number > 180 || listed(missingSounds, number))
        return nullptr;
    return std::make_shared<FakeSound>(number);
}

// ---- Harness ----

Later::Later(int ms, std::function<void()> call)
{
    timer_.setSingleShot(true);
    // Uses real Qt time, not VirtualClock; connecting with timer_ as context means the call cannot
    // run after this object is gone.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(call));
    timer_.start(ms);
}

Harness::Harness()
    : clock(std::make_shared<VirtualClock>()), random(std::make_shared<ScriptedRandom>()),
      messages(std::make_shared<RecordingMessages>()), audio(std::make_shared<RecordingAudio>()),
      urls(std::make_shared<RecordingUrls>()), quitter(std::make_shared<RecordingQuitter>()),
      files(std::make_shared<MemoryFiles>()), resources(std::make_shared<FakeResources>())
{
    Services s;
    s.clock = clock;
    s.random = random;
    s.messages = messages;
    s.audio = audio;
    s.urls = urls;
    s.quitter = quitter;
    s.files = files;
    s.resources = resources;
    s.preferencesFolder = kPreferencesFolder;
    // previous_ keeps the services that were installed before, for the destructor to restore.
    previous_ = installServices(std::move(s));
}

Harness::~Harness()
{
    // Windows are released while this harness's services are still installed, and only then are
    // the earlier ones put back.
    releaseWindows();
    installServices(std::move(previous_));
}

} // namespace plat::test

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace plat::test {

namespace {

std::string savePicture(const QPixmap& picture, const std::string& fileName)
{
    const QByteArray env = qgetenv("TAVRI_SCREENSHOTS");
    // TAVRI_SCREENSHOTS names the folder; when it is unset or empty, files go to a screenshots
    // folder under the current directory.
    const QString folder =
        env.isEmpty() ? QDir::current().filePath(QStringLiteral("screenshots")) : QString::fromLocal8Bit(env);
    // A null grab or a folder that cannot be made yields an empty path, just like a failed save.
    if (picture.isNull() || !QDir().mkpath(folder))
        return "";
    const QString path = QDir(folder).filePath(QString::fromUtf8(fileName.c_str()));
    if (!picture.save(path, "PNG"))
        return "";
    return path.toStdString();
}

} // namespace

std::string saveScreenshot(const Window& window, const std::string& fileName)
{
    QWidget* shown = window.screenWidget();
    if (!shown)
        return "";
    return savePicture(shown->grab(), fileName);
}

std::string saveScreenScreenshot(const std::string& fileName)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return "";
    // grabWindow(0) grabs the whole primary screen, not one window.
    return savePicture(screen->grabWindow(0), fileName);
}

} // namespace plat::test
