#include "platform/FileJournal.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

#include <unistd.h>

namespace plat::detail {

namespace {

std::string hex(std::uint64_t n)
{
    std::string text(kJournalDigits, '0');
    for (std::size_t i = kJournalDigits; i-- > 0; n >>= 4)
        text[i] = "0123456789abcdef"[n & 0xf];
    return text;
}

bool parseHex(std::string_view text, std::uint64_t& n)
{
    if (text.size() != kJournalDigits)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n, 16);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// FNV-1a, 64 bits: enough to tell a journal whole from one that a cut
// left half written.
std::uint64_t journalChecksum(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

namespace {

// Where the old bytes end, from a head at `at`; false where none is whole.
bool headAt(std::string_view bytes, std::size_t at, std::uint64_t& oldLength)
{
    return at + kJournalHeadSize <= bytes.size() && bytes.substr(at, kJournalHead.size()) == kJournalHead &&
           parseHex(bytes.substr(at + kJournalHead.size(), kJournalDigits), oldLength) && oldLength <= at;
}

// Makes the file's bytes what they were before a journal was put after
// them: the old bytes end at `length`. Once `cut` is set, every reader
// reads them so, whether or not the sync after worked.
int undo(int fd, std::size_t length, bool* cut = nullptr)
{
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        return errno;
    if (cut)
        *cut = true;
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

std::size_t withJournalRoom(std::size_t maxBytes)
{
    // The old content and what stops its readers, the new content, and the
    // marks; the stop is a few record ends at most.
    return 2 * maxBytes + kJournalHeadSize + kJournalTailSize + 4096;
}

// A whole journal's new content, copied over the file's start, ends before
// its head (see journalFor): one whose parts overlap would be written over
// its own head as it is finished, and a kill there would leave a mix.
Journaled fromJournal(std::string bytes)
{
    const std::string_view all = bytes;
    std::uint64_t start = 0, length = 0, sum = 0, oldLength = 0;
    if (all.size() >= kJournalTailSize) {
        const std::string_view tail = all.substr(all.size() - kJournalTailSize);
        if (tail.substr(0, kJournalTail.size()) == kJournalTail &&
            parseHex(tail.substr(kJournalTail.size(), kJournalDigits), start) &&
            parseHex(tail.substr(kJournalTail.size() + kJournalDigits, kJournalDigits), length) &&
            parseHex(tail.substr(kJournalTail.size() + 2 * kJournalDigits, kJournalDigits), sum) &&
            start <= all.size() && length <= start &&
            start + kJournalHeadSize + length + kJournalTailSize == all.size() &&
            headAt(all, start, oldLength) &&
            journalChecksum(all.substr(start, kJournalHeadSize + length)) == sum)
            return {Journaled::State::Written, bytes.substr(start + kJournalHeadSize, length), 0};
    }
    for (std::size_t at = all.find(kJournalHead); at != std::string_view::npos;
         at = all.find(kJournalHead, at + 1))
        if (headAt(all, at, oldLength)) {
            bytes.resize(oldLength);
            return {Journaled::State::Cut, std::move(bytes), oldLength};
        }
    return {Journaled::State::Plain, std::move(bytes), 0};
}

int settle(int fd, const Journaled& found)
{
    switch (found.state) {
    case Journaled::State::Plain:
        return 0;
    case Journaled::State::Cut:
        return undo(fd, found.oldLength);
    case Journaled::State::Written:
        if (const int failed = writeFully(fd, found.content, 0))
            return failed;
        if (::fsync(fd) != 0)
            return errno;
        return undo(fd, found.content.size());
    }
    return 0;
}

std::string journalFor(const std::string& old, const std::string& bytes, const std::string& stop)
{
    // The journal starts past both the old content and the new, so that
    // neither the copy over the old nor a reader's stop ever reaches it.
    const std::size_t oldLength = old.size();
    const std::size_t start = std::max(oldLength + stop.size(), bytes.size());
    std::string journal = stop;
    journal.append(start - oldLength - stop.size(), '\0');
    const std::size_t headAt = journal.size();
    journal.append(kJournalHead).append(hex(oldLength)).append(bytes);
    const std::uint64_t sum = journalChecksum(std::string_view(journal).substr(headAt));
    journal.append(kJournalTail).append(hex(start)).append(hex(bytes.size())).append(hex(sum));
    return journal;
}

FileError writeJournaled(int fd, const std::string& old, const std::string& bytes, const std::string& stop)
{
    using Left = FileError::Left;
    const std::size_t oldLength = old.size();
    const std::string journal = journalFor(old, bytes, stop);

    // Past the end, the file grows: a full disk or a quota fails here, with
    // not a byte of the old content changed. A journal cut short holds no
    // whole tail, so it reads as the old content even where it stays.
    if (const int failed = writeFully(fd, journal, static_cast<long long>(oldLength))) {
        undo(fd, oldLength);
        return FileError::system(failed);
    }
    // The journal whole in the file, but perhaps not on the disk: cut away
    // again, it leaves the old content to every reader, even where the
    // cut's own sync fails too; left there, it is the new content.
    if (::fsync(fd) != 0) {
        const int failed = errno;
        bool cut = false;
        undo(fd, oldLength, &cut);
        return FileError::system(failed, cut ? Left::AsItWas : Left::NewContent);
    }
    // From here on the new content stands, whole in the journal, whatever
    // becomes of the copy over the old.
    if (const int failed = writeFully(fd, bytes, 0))
        return FileError::system(failed, Left::NewContent);
    if (::fsync(fd) != 0)
        return FileError::system(errno, Left::NewContent);
    if (const int failed = undo(fd, bytes.size()))
        return FileError::system(failed, Left::NewContent);
    return {};
}

} // namespace plat::detail
