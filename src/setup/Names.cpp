#include "setup/Names.h"

namespace setup {

namespace {
// Three-byte characters that names lose: U+2028 to U+202E (the line and
// paragraph separators, and the bidirectional embeddings and overrides) and
// U+2066 to U+2069 (the isolates). The bidirectional ones would turn the
// rest of a caption around.
struct ThreeByteRange {
    unsigned char first, second, lowThird, highThird;
};
constexpr ThreeByteRange kDroppedThreeByte[] = {{0xE2, 0x80, 0xA8, 0xAE}, {0xE2, 0x81, 0xA6, 0xA9}};
} // namespace

std::string withoutControlChars(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    const auto byte = [&](std::size_t i) {
        return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
    };
    const auto droppedThreeByte = [&](std::size_t i) {
        for (const ThreeByteRange& r : kDroppedThreeByte)
            if (byte(i) == r.first && byte(i + 1) == r.second && byte(i + 2) >= r.lowThird &&
                byte(i + 2) <= r.highThird)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7F) { // C0 controls, DEL
            i += 1;
        } else if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) { // C1 controls
            i += 2;
        } else if (droppedThreeByte(i)) {
            i += 3;
        } else {
            out += name[i++];
        }
    }
    return out;
}

} // namespace setup
