#pragma once
// Writing a file's content in place, for a file a replacement could not
// stand in for (another user's, one with a second name): the file keeps its
// owner, group, bits, ACL and names. A write in place is never atomic, so
// the new content goes first past the old one's end, with its length and a
// checksum (a journal inside the file), and only then over the old: a
// kill, a cut or a full disk at any moment leaves bytes from which the old
// content or the new one can be told exactly. Platform code only.
#include "platform/Services.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::detail {

// A journal's marks. NUL bytes keep them out of any text a person types.
// The head names where the old bytes end; the tail, last in the file, where
// the head is, the new content's length and a checksum of both, so a journal
// cut off anywhere, or written back only in part after a cut, never reads
// as whole. Each number is written in kJournalDigits hexadecimal digits.
inline constexpr char kJournalHeadText[] = "\0tavri-journal\0";
inline constexpr char kJournalTailText[] = "\0tavri-journal-end\0";
inline constexpr std::string_view kJournalHead(kJournalHeadText, sizeof kJournalHeadText - 1);
inline constexpr std::string_view kJournalTail(kJournalTailText, sizeof kJournalTailText - 1);
inline constexpr std::size_t kJournalDigits = 16;
inline constexpr std::size_t kJournalHeadSize = kJournalHead.size() + kJournalDigits;
inline constexpr std::size_t kJournalTailSize = kJournalTail.size() + 3 * kJournalDigits;

// The checksum a journal's tail holds, of its head and new content.
std::uint64_t journalChecksum(std::string_view bytes);

// What a file's bytes stand for.
struct Journaled {
    enum class State {
        Plain,   // no journal: the bytes are the content
        Written, // a whole journal: the content is the new one it holds
        Cut,     // a journal cut off while it was written: the content is the old bytes before it
    };
    State state = State::Plain;
    std::string content;
    std::size_t oldLength = 0; // Cut: where the old bytes end
};

// Reads what `bytes`, a file's whole bytes, stand for.
Journaled fromJournal(std::string bytes);

// How large a file's bytes may be while it holds content of up to
// `maxBytes` and a journal.
std::size_t withJournalRoom(std::size_t maxBytes);

// What a journaled write puts past the end of `old` before it touches a
// byte of it: `stop`, the journal's head, `bytes` and its tail.
std::string journalFor(const std::string& old, const std::string& bytes, const std::string& stop);

// Finishes (Written) or undoes (Cut) the journal `found` in the file open
// for writing on `fd`, so that its bytes are its content again; 0 or an
// errno value. Nothing to do for a plain file.
int settle(int fd, const Journaled& found);

// Writes `bytes` over the file open for writing on `fd`, whose bytes are
// `old` (settled). `stop` follows the old bytes before the journal, so that
// readers that do not know it read nothing of it (see ReadersStop). On
// failure, what the file was left with is said: a failure before the old
// content is touched leaves it byte for byte (the journal cut away again).
FileError writeJournaled(int fd, const std::string& old, const std::string& bytes, const std::string& stop);

} // namespace plat::detail
