#include "setup/Names.h"

namespace setup {

std::string withoutControlChars(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    const auto byte = [&](std::size_t i) {
        return i < name.size() ? static_cast<unsigned char>(name[i]) : 0u;
    };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = byte(i);
        if (c < 0x20 || c == 0x7F) { // C0 controls, DEL
            i += 1;
        } else if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) { // C1 controls
            i += 2;
        } else if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
            i += 3; // line and paragraph separators
        } else {
            out += name[i++];
        }
    }
    return out;
}

} // namespace setup
