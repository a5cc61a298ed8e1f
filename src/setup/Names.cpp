#include "setup/Names.h"

namespace setup {

namespace {
// Characters that names lose besides the C0 controls and DEL: the C1
// controls, the Arabic letter mark U+061C, the left-to-right and
// right-to-left marks U+200E and U+200F, the line and paragraph separators
// and the bidirectional embeddings and overrides U+2028 to U+202E, the
// isolates U+2066 to U+2069 and the byte order mark U+FEFF. The direction
// marks would turn the rest of a caption around, or hide in a name unseen.
struct Range {
    char32_t first, last;
};
constexpr Range kDropped[] = {{0x80, 0x9F},     {0x61C, 0x61C},   {0x200E, 0x200F},
                              {0x2028, 0x202E}, {0x2066, 0x2069}, {0xFEFF, 0xFEFF}};

bool dropped(char32_t c)
{
    for (const Range& r : kDropped)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

// The character a well-formed UTF-8 sequence at `i` encodes, and its
// length; length 0 where the bytes are no such sequence.
struct Decoded {
    char32_t c;
    std::size_t length;
};

Decoded decode(const std::string& text, std::size_t i)
{
    const auto byte = [&](std::size_t k) {
        return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned char lead = byte(i);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead >= 0xF5)
        return {0, 0};
    char32_t c = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {0, 0};
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    return {c, length};
}
} // namespace

std::string withoutControlChars(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) {
            i += 1;
            continue;
        }
        const Decoded d = c < 0x80 ? Decoded{c, 1} : decode(name, i);
        if (d.length == 0) { // not UTF-8: kept as it is
            out += name[i++];
            continue;
        }
        if (!dropped(d.c))
            out.append(name, i, d.length);
        i += d.length;
    }
    return out;
}

} // namespace setup
