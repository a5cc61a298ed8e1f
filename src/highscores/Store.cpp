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

TableLock lockTable()
{
    try {
        const std::string folder = plat::preferencesFolder();
        return plat::services().files->lock(plat::joinPath(folder, std::string(kFileName) + ".lock"),
                                            kLockWaitMs);
    } catch (const plat::FrameworkException&) {
        return nullptr;
    }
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

void reportWriteFailure(const std::string& consequence)
{
    tell("The high scores could not be saved to " + describedPath() + ". " + consequence);
}

} // namespace highscores
