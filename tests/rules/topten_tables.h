#pragma once
// Top-ten tables and file texts for the tests.
#include "highscores/TopTen.h"

#include <string>
#include <vector>

namespace toptentest {

inline std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// A table of these score texts from rank 1 ("0" for the ranks not given),
// named "p1".."p10".
inline highscores::Table tableOf(const std::vector<std::string>& scores)
{
    highscores::Table t;
    for (int i = 0; i < highscores::kRanks; ++i)
        t[i] = {i < int(scores.size()) ? scores[i] : "0", std::string("p").append(std::to_string(i + 1))};
    return t;
}

} // namespace toptentest
