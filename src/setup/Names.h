#pragma once
// Player names as they may be kept.
#include <string>

namespace setup {

// A name as it may be kept: every control character (line breaks, tabs,
// escapes, Unicode line and paragraph separators) and every invisible
// direction mark removed. Names end up in the line-based high-score file.
std::string withoutControlChars(const std::string& name);

} // namespace setup
