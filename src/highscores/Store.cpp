#include "highscores/Store.h"

#include "platform/Exceptions.h"
#include "platform/Services.h"

#include <optional>

namespace highscores {

std::string filePath()
{
    return plat::joinPath(plat::preferencesFolder(), kFileName);
}

namespace {

// What a read found: an absent table, or one behind a link to a table not
// made yet (a share not mounted, say), is no table; any other failure
// leaves the file alone.
Stored storedFrom(const std::optional<std::string>& text, const plat::FileError& why)
{
    Stored stored;
    if (!text) {
        if (!why.absent() && why.kind != plat::FileError::Kind::LinkToNothing) {
            stored.status = ReadStatus::Unreadable;
            stored.why = why;
        }
        return stored;
    }
    stored.records = parseRecords(*text);
    if (!stored.records.empty())
        stored.status = ReadStatus::Loaded;
    return stored;
}

} // namespace

Stored readStored(int waitMs)
{
    try {
        plat::FileError why;
        const std::optional<std::string> text =
            plat::services().files->readAll(filePath(), kMaxFileBytes, &why, waitMs);
        return storedFrom(text, why);
    } catch (const plat::FrameworkException&) {
        // No preferences folder: no table, and a save says so.
        return {};
    }
}

Stored readStored(const TableLock& lock)
{
    plat::FileError why;
    const std::optional<std::string> text = lock->read(kMaxFileBytes, &why);
    return storedFrom(text, why);
}

TableLock lockTable(WhyUnsaved* why)
{
    WhyUnsaved refused;
    try {
        // Only a save makes the folder: reading the table makes nothing.
        const std::string folder = plat::preferencesFolder();
        if (plat::services().files->makeFolder(folder, &refused.error))
            if (TableLock held = plat::services().files->lock(plat::joinPath(folder, kFileName), kLockWaitMs,
                                                              &refused.error))
                return held;
    } catch (const plat::FrameworkException&) {
        refused.noFolder = true;
    }
    if (why)
        *why = refused;
    return nullptr;
}

bool save(const TableLock& lock, const std::string& bytes, WhyUnsaved* why)
{
    if (!lock)
        return false;
    const plat::FileError error = lock->write(bytes, kMaxFileBytes, readersStop);
    if (error && why)
        *why = WhyUnsaved{false, error};
    return !error;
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

// The place that let others change the way to the file, and who they are,
// named so that the player can look at it (whoever may change it may mean
// the game to use a file of the player's own for them), then what would
// make it work, as the README's set-ups that work say it.
std::string changedWay(const plat::FileError& why, const std::string& use)
{
    using Cause = plat::FileError::Cause;
    const std::string by = (why.changedBy == "everyone" ? "" : "the ") + why.changedBy;
    const std::string couldNot = " could not " + use + " that file. ";
    switch (why.cause) {
    case Cause::Writers:
        break;
    case Cause::Owner:
        return why.changeable + " is " + by + "'s, who" + couldNot +
               "Make it a folder of root's or of the table's owner";
    case Cause::Link:
        return "the link " + why.changeable + " is " + by + "'s, who" + couldNot +
               "Put a link of your own in its place";
    case Cause::SecondName:
        return "it is a second name of a file, which " + by + " may have put in " + why.changeable + " but" +
               couldNot + "Use a table that has no other name";
    }
    return why.changeable + " may be changed by " + by + ", who" + couldNot +
           "Make it sticky (chmod +t), a group's 2775 folder whose group may write the table, or a folder of "
           "root's";
}

// What the player is told of why, after the file's path, of a failure to
// `use` ("read", "write" or "make") the file.
std::string because(const plat::FileError& why, const std::string& use)
{
    using Kind = plat::FileError::Kind;
    switch (why.kind) {
    case Kind::None:
        break;
    case Kind::System:
        return " (" + why.systemText() + ")";
    case Kind::Held:
        return ": another program kept it busy for " + std::to_string(kLockWaitMs / 1000) + " seconds";
    case Kind::NotAFile:
        return ": it is not a plain file";
    case Kind::TooLarge:
        return ": it is too large to be a table of high scores";
    case Kind::OthersMayChangeTheWay:
        return ": " + changedWay(why, use);
    case Kind::LinkToNothing:
        return ": it is a link to a file that does not exist, and the game makes no file through a link. "
               "Make "
               "the file it names (an empty one will do), or remove the link, and the high scores can be "
               "saved";
    }
    return "";
}

// The file a failure is about: the one a link led to, where it names one.
std::string failedFile(const plat::FileError& why)
{
    return why.file.empty() ? describedPath() : why.file;
}

} // namespace

void reportReadFailure(const plat::FileError& why, const std::string& consequence)
{
    tell("The high scores could not be read from " + failedFile(why) + because(why, "read") + ". " +
         consequence);
}

void reportWriteFailure(const WhyUnsaved& why, const Consequences& told, Change change)
{
    const bool deleting = change == Change::Delete;
    const std::string undone = deleting ? "deleted" : "saved";
    if (why.noFolder) {
        tell("The high scores could not be " + undone +
             ": there is no folder to save them in, as neither XDG_CONFIG_HOME nor HOME is an absolute path. "
             "Nothing has been saved. " +
             told.unknown);
        return;
    }
    using Left = plat::FileError::Left;
    // A link to nothing has been told as such, and a way the game does not
    // take hides what is behind it, unless a file made for the save has
    // been removed again.
    using Kind = plat::FileError::Kind;
    const bool hidden = why.error.kind == Kind::LinkToNothing ||
                        (why.error.kind == Kind::OthersMayChangeTheWay && why.error.left != Left::NoFile);
    const std::string& consequence = hidden                               ? told.unknown
                                     : why.error.left == Left::NoFile     ? told.noFile
                                     : why.error.left == Left::NewContent ? told.newContent
                                                                          : told.kept;
    // Where no file was there, it would have been made.
    const char* use = why.error.left == Left::NoFile ? "make" : "write";
    tell("The high scores could not be " + undone + (deleting ? " from " : " to ") + failedFile(why.error) +
         because(why.error, use) + ". " + consequence);
}

} // namespace highscores
