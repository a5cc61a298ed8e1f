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

using namespace std::string_view_literals;

// NUL bytes keep the marks out of any text a person types. The head names
// where the old bytes end; the tail, last in the file, where the head is,
// the new content's length and a checksum of both, so a journal cut off
// anywhere, or written back only in part after a cut, never reads as whole.
constexpr std::string_view kHead = "\0tavri-journal\0"sv;
constexpr std::string_view kTail = "\0tavri-journal-end\0"sv;
constexpr std::size_t kNumber = 16; // hexadecimal digits
constexpr std::size_t kHeadSize = kHead.size() + kNumber;
constexpr std::size_t kTailSize = kTail.size() + 3 * kNumber;

std::string hex(std::uint64_t n)
{
    std::string text(kNumber, '0');
    for (std::size_t i = kNumber; i-- > 0; n >>= 4)
        text[i] = "0123456789abcdef"[n & 0xf];
    return text;
}

bool parseHex(std::string_view text, std::uint64_t& n)
{
    if (text.size() != kNumber)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n, 16);
    return error == std::errc() && end == text.data() + text.size();
}

// FNV-1a, 64 bits: enough to tell a journal whole from one that a cut
// left half written.
std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Where the old bytes end, from a head at `at`; false where none is whole.
bool headAt(std::string_view bytes, std::size_t at, std::uint64_t& oldLength)
{
    return at + kHeadSize <= bytes.size() && bytes.substr(at, kHead.size()) == kHead &&
           parseHex(bytes.substr(at + kHead.size(), kNumber), oldLength) && oldLength <= at;
}

// Makes the file's bytes what they were before a journal was put after
// them: the old bytes end at `length`.
int undo(int fd, std::size_t length)
{
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0)
        return errno;
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

std::size_t withJournalRoom(std::size_t maxBytes)
{
    // The old content and what stops its readers, the new content, and the
    // marks; the stop is a few record ends at most.
    return 2 * maxBytes + kHeadSize + kTailSize + 4096;
}

Journaled fromJournal(std::string bytes)
{
    const std::string_view all = bytes;
    std::uint64_t start = 0, length = 0, sum = 0, oldLength = 0;
    if (all.size() >= kTailSize) {
        const std::string_view tail = all.substr(all.size() - kTailSize);
        if (tail.substr(0, kTail.size()) == kTail && parseHex(tail.substr(kTail.size(), kNumber), start) &&
            parseHex(tail.substr(kTail.size() + kNumber, kNumber), length) &&
            parseHex(tail.substr(kTail.size() + 2 * kNumber, kNumber), sum) && start <= all.size() &&
            length <= all.size() && start + kHeadSize + length + kTailSize == all.size() &&
            headAt(all, start, oldLength) && checksum(all.substr(start, kHeadSize + length)) == sum)
            return {Journaled::State::Written, bytes.substr(start + kHeadSize, length), 0};
    }
    for (std::size_t at = all.find(kHead); at != std::string_view::npos; at = all.find(kHead, at + 1))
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
    journal.append(kHead).append(hex(oldLength)).append(bytes);
    const std::uint64_t sum = checksum(std::string_view(journal).substr(headAt));
    journal.append(kTail).append(hex(start)).append(hex(bytes.size())).append(hex(sum));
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
    if (::fsync(fd) != 0) {
        const int failed = errno;
        return FileError::system(failed, undo(fd, oldLength) == 0 ? Left::AsItWas : Left::NewContent);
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
