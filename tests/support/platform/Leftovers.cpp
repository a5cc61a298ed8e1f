#include "platform/Leftovers.h"

// Qt's hook table for tools that follow every QObject (debuggers use the
// same): the only way to find a QTimer::singleShot, which no one holds.
#include <QtCore/private/qhooks_p.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <mutex>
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

// Qt's own threads, started at first need and kept: its pool's (image
// scaling uses it) for a while after their work, D-Bus's to the end.
bool qtsOwn(const QThread& thread)
{
    return thread.objectName() == QLatin1String("Thread (pooled)") ||
           std::string_view(thread.metaObject()->className()) == "QDBusConnectionManager";
}

} // namespace

void watchForLeftovers()
{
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
        } else if (auto* timer = qobject_cast<QTimer*>(object); timer && timer->isActive() && !timer->parent()) {
            found.push_back("a running QTimer that nothing owns");
            timer->stop();
        } else if (auto* thread = qobject_cast<QThread*>(object);
                   thread && thread->isRunning() && !qtsOwn(*thread)) {
            found.push_back(std::string("a running ") + type);
        }
    }
    return found;
}

} // namespace plat::test
