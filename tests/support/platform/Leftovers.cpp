#include "platform/Leftovers.h"

// Qt's hook table for tools that follow every QObject (debuggers use the
// same): the only way to find a QTimer::singleShot, which no one holds.
#include <QtCore/private/qhooks_p.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_set>

namespace plat::test {

namespace {

std::mutex guard;
std::unordered_set<QObject*> made; // by the main thread, while watching
bool watching = false;
std::thread::id mainThread;
QHooks::AddQObjectCallback previousAdd = nullptr;
QHooks::RemoveQObjectCallback previousRemove = nullptr;

// Called inside QObject's constructor and destructor: nothing here may make
// a QObject (QThread::currentThread() can, on a thread Qt did not start).
void added(QObject* object)
{
    {
        std::lock_guard lock(guard);
        if (watching && std::this_thread::get_id() == mainThread)
            made.insert(object);
    }
    if (previousAdd)
        previousAdd(object);
}

void removed(QObject* object)
{
    {
        std::lock_guard lock(guard);
        made.erase(object);
    }
    if (previousRemove)
        previousRemove(object);
}

bool hooked()
{
    static const bool ok = [] {
        if (qtHookData[QHooks::HookDataSize] <= QHooks::RemoveQObject)
            return false;
        previousAdd = reinterpret_cast<QHooks::AddQObjectCallback>(qtHookData[QHooks::AddQObject]);
        previousRemove = reinterpret_cast<QHooks::RemoveQObjectCallback>(qtHookData[QHooks::RemoveQObject]);
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removed);
        return true;
    }();
    return ok;
}

// Swallows the calls still posted, so that none runs after its test.
class PostedCalls : public QObject {
public:
    std::vector<std::string> seen;
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::MetaCall)
            return false;
        seen.push_back(std::string("a posted call to a ") + receiver->metaObject()->className() +
                       " still waiting");
        return true;
    }
};

std::set<long> threadsBefore; // the process's, when the test started

// The process's threads by their ids, whoever started them (Qt, a
// std::thread, a library).
std::set<long> threads()
{
    std::set<long> ids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        ids.insert(std::stol(entry.path().filename().string()));
    return ids;
}

// As the system names it: a QThread's object or class name, or the
// program's for a thread that was given none. Empty once it has ended.
std::string threadName(long id)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Qt's own threads, started at first need and kept: its pool's (image
// scaling uses it) for a while after their work, D-Bus's to the end.
bool qtsOwn(const std::string& name)
{
    return name == "Thread (pooled)" || name.starts_with("QDBusConnection");
}

// What the kernel says of a thread: gone, on its way out (it has begun to
// exit, or is a zombie), or still running or sleeping in its own code.
enum class ThreadState { gone, exiting, alive };

ThreadState threadState(long id)
{
    std::ifstream file("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string stat;
    if (!std::getline(file, stat))
        return ThreadState::gone;
    // The name, in parentheses, may hold spaces and parentheses itself.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    char state = 0;
    long skipped = 0;
    unsigned long flags = 0;
    fields >> state >> skipped >> skipped >> skipped >> skipped >> skipped >> flags;
    constexpr unsigned long kExiting = 0x4; // PF_EXITING
    if (state == 'Z' || state == 'X' || (flags & kExiting))
        return ThreadState::exiting;
    return ThreadState::alive;
}

// The threads started since the test began and still running, Qt's own
// aside. One just joined or waited for may still be finishing its last
// steps (a QThread's wait() returns before its system thread ends): each is
// given a moment to go, far shorter than anything a test leaves doing work,
// and one the kernel is already taking down is let go.
std::vector<std::string> threadsLeft()
{
    std::vector<long> started;
    std::ranges::set_difference(threads(), threadsBefore, std::back_inserter(started));
    std::erase_if(started, [](long id) { return qtsOwn(threadName(id)); });
    const auto going = [](long id) { return threadState(id) != ThreadState::alive; };
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
         !std::ranges::all_of(started, going) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::string> names;
    for (long id : started)
        if (!going(id))
            names.push_back("a running thread named \"" + threadName(id) + "\"");
    return names;
}

} // namespace

void watchForLeftovers()
{
    threadsBefore = threads();
    if (!hooked())
        return;
    std::lock_guard lock(guard);
    mainThread = std::this_thread::get_id();
    made.clear();
    watching = true;
}

std::vector<std::string> takeLeftovers()
{
    std::vector<std::string> found;
    if (auto* app = QCoreApplication::instance()) {
        PostedCalls calls;
        app->installEventFilter(&calls);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        app->removeEventFilter(&calls);
        found = std::move(calls.seen);
    }

    // Guarded: dropping a timer drops what its call held, which may own
    // another of these objects.
    std::vector<QPointer<QObject>> objects;
    {
        std::lock_guard lock(guard);
        watching = false;
        objects.assign(made.begin(), made.end());
        made.clear();
    }
    auto* dispatcher = QAbstractEventDispatcher::instance();
    for (const QPointer<QObject>& object : objects) {
        if (!object)
            continue;
        const char* type = object->metaObject()->className();
        if (std::string_view(type) == "QSingleShotTimer") {
            // One that has fired waits only for its deletion.
            if (dispatcher && !dispatcher->registeredTimers(object).isEmpty()) {
                found.push_back("a QTimer::singleShot still due");
                delete object.data();
            }
        } else if (auto* timer = qobject_cast<QTimer*>(object); timer && timer->isActive()) {
            // Whatever holds it outlives the test: the application, a
            // singleton, or nothing at all.
            const QObject* owner = timer->parent();
            found.push_back(owner ? std::string("a running QTimer owned by a ") + owner->metaObject()->className()
                                  : std::string("a running QTimer that nothing owns"));
            timer->stop();
        }
    }
    for (std::string& thread : threadsLeft())
        found.push_back(std::move(thread));
    return found;
}

} // namespace plat::test
