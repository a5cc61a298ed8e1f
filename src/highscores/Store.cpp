#include "highscores/Store.h"

#include "platform/Exceptions.h"
#include "platform/Services.h"

namespace highscores {

std::string filePath()
{
    return plat::joinPath(plat::preferencesFolder(), kFileName);
}

Stored readStored()
{
    Stored stored;
    try {
        plat::FileSystem& files = *plat::services().files;
        const std::string path = filePath();
        if (!files.exists(path))
            return stored;
        const std::optional<std::string> text = files.readAll(path, kMaxFileBytes);
        if (!text) {
            stored.status = ReadStatus::Unreadable;
            return stored;
        }
        stored.records = parseRecords(*text);
        if (!stored.records.empty())
            stored.status = ReadStatus::Loaded;
    } catch (const plat::FrameworkException&) {
        // No preferences folder: no table, and a save says so.
        stored.status = ReadStatus::None;
    }
    return stored;
}

namespace {

// The file a save replaces: through a link, the one it names.
std::string replacedPath()
{
    return plat::services().files->replacedFile(filePath());
}

// Beside the file that is replaced, so that every way to one table
// (folders whose tables are links to it) takes the one lock.
std::string lockPath(const std::string& table)
{
    return table + ".lock";
}

} // namespace

TableLock lockTable(WhyUnsaved* why)
{
    WhyUnsaved refused;
    try {
        plat::LockRefusal refusal = plat::LockRefusal::Failed;
        // Everyone who may use a shared table may take its lock.
        const std::string table = replacedPath();
        const std::string lock = lockPath(table);
        if (TableLock held = plat::services().files->lock(lock, kLockWaitMs, &refusal, table))
            return held;
        if (refusal == plat::LockRefusal::InTheWay)
            refused = {Unsaved::LockInTheWay, lock};
        else if (refusal == plat::LockRefusal::LinkToNothing)
            refused.reason = Unsaved::LinkToNothing;
    } catch (const plat::FrameworkException&) {
        refused.reason = Unsaved::NoFolder;
    }
    if (why)
        *why = refused;
    return nullptr;
}

bool save(const TableLock& lock, const std::string& bytes)
{
    if (!lock)
        return false;
    try {
        plat::FileSystem& files = *plat::services().files;
        const std::string folder = plat::preferencesFolder();
        if (!files.makeFolder(folder))
            return false;
        return files.writeAll(plat::joinPath(folder, kFileName), bytes);
    } catch (const plat::FrameworkException&) {
        return false;
    }
}

namespace {

std::string describedPath()
{
    try {
        return filePath();
    } catch (const plat::FrameworkException&) {
        return kFileName;
    }
}

void tell(const std::string& text)
{
    plat::services().messages->show(text, 0, "");
}

} // namespace

void reportReadFailure(const std::string& consequence)
{
    tell("The high scores could not be read from " + describedPath() + ". " + consequence);
}

void reportWriteFailure(const WhyUnsaved& why, const std::string& consequence)
{
    switch (why.reason) {
    case Unsaved::NotWritten:
        tell("The high scores could not be saved to " + describedPath() + ". " + consequence);
        break;
    case Unsaved::LockInTheWay:
        // Named so that the player knows what to remove: the table itself
        // is fine.
        tell("The high scores could not be saved to " + describedPath() + ": its lock file " + why.lockFile +
             " is not a plain file the game may open. Remove the lock file, and the high scores can be saved "
             "again. " +
             consequence);
        break;
    case Unsaved::NoFolder:
        tell("The high scores could not be saved: there is no folder to save them in, as neither "
             "XDG_CONFIG_HOME nor HOME is an absolute path. Nothing has been saved. " +
             consequence);
        break;
    case Unsaved::LinkToNothing:
        tell("The high scores could not be saved to " + describedPath() +
             ": it is a link to a file that does not exist, and the game makes no file through a link. Make "
             "the file it names (an empty one will do), or remove the link, and the high scores can be "
             "saved. " +
             consequence);
        break;
    }
}

bool fileKept(const WhyUnsaved& why)
{
    return why.reason != Unsaved::NoFolder && why.reason != Unsaved::LinkToNothing;
}

} // namespace highscores
