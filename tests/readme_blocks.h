#pragma once
// What the README tells a user to type, taken from the README itself, so
// that the tests run the steps a user reads and not a copy that may drift.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace readme {

inline std::string text()
{
    const std::filesystem::path readme =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "README.md";
    std::ifstream file(readme);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The first shell block that holds `words`; "" when none does.
inline std::string block(const std::string& words)
{
    const std::string all = text(), open = "```sh\n";
    for (std::size_t start = all.find(open), end; start != std::string::npos;
         start = all.find(open, end + 3)) {
        if ((end = all.find("```", start + open.size())) == std::string::npos)
            break;
        const std::string found = all.substr(start + open.size(), end - start - open.size());
        if (found.find(words) != std::string::npos)
            return found;
    }
    return "";
}

// The command quoted in the text (`like this`) that begins with `words`;
// "" when none does.
inline std::string command(const std::string& words)
{
    const std::string all = text();
    const std::size_t start = all.find("`" + words);
    const std::size_t end = start == std::string::npos ? start : all.find('`', start + 1);
    return end == std::string::npos ? "" : all.substr(start + 1, end - start - 1);
}

// The text quoted in the README ("like this") that begins with `words`,
// the quotation marks left out and a line's end read as the space it
// shows as; "" when none does.
inline std::string quoted(const std::string& words)
{
    std::string all = text();
    std::replace(all.begin(), all.end(), '\n', ' ');
    const std::size_t start = all.find("\"" + words);
    const std::size_t end = start == std::string::npos ? start : all.find('"', start + 1);
    return end == std::string::npos ? "" : all.substr(start + 1, end - start - 1);
}

} // namespace readme
