// The score rules alone, without the sheet.
#include "scoring/Rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The rules alone, over every ordered throw.
TEST(ScoreRules, StreetsOverAllThrows)
{
    int small = 0, full = 0;
    std::set<std::string> smallSorted, fullSorted;
    scoring::Faces f{};
    // 7776 = 6^5. The five base-6 digits of i, each plus one, run through every ordered throw of
    // five dice.
    for (int i = 0; i < 7776; ++i) {
        for (int n = 0, v = i; n < 5; ++n, v /= 6)
            f[n] = std::uint8_t(v % 6 + 1);
        std::string sorted;
        for (auto d : f)
            sorted += char('0' + d);
        std::sort(sorted.begin(), sorted.end());
        // Small street scores 30 for 1200 ordered throws. The 16 sorted throws listed below are
        // exactly those holding 1-2-3-4, 2-3-4-5 or 3-4-5-6.
        if (scoring::score(scoring::Rule::SmallStreet, 0, f) == 30) {
            ++small;
            smallSorted.insert(sorted);
        }
        if (scoring::score(scoring::Rule::Street, 0, f) == 40) {
            ++full;
            fullSorted.insert(sorted);
        }
    }
    EXPECT_EQ(small, 1200);
    // A street needs five different faces in a run, so 2 sorted throws times 5! = 120 orders gives
    // 240.
    EXPECT_EQ(full, 240);
    EXPECT_EQ(smallSorted, (std::set<std::string>{"11234", "12234", "12334", "12344", "12345", "12346",
                                                  "13456", "22345", "23345", "23445", "23455", "23456",
                                                  "33456", "34456", "34556", "34566"}));
    EXPECT_EQ(fullSorted, (std::set<std::string>{"12345", "23456"}));
}

TEST(ScoreRules, FacesOutsideOneToSixBelongToNoFace)
{
    using scoring::Rule;
    struct Case {
        Rule rule;
        int param;
        scoring::Faces faces;
        int score;
    };
    // A face of 0 belongs to no face but still adds its value: three of a kind sums all five,
    // 4+4+4+2+0 = 14, while three 3s with two 0s make no full house.
    for (const Case& c : std::vector<Case>{
             {Rule::OfAKind, 3, {4, 4, 4, 2, 0}, 14},
             {Rule::Upper, 4, {4, 4, 4, 2, 0}, 12},
             {Rule::FiveOfAKind, 0, {0, 0, 0, 0, 0}, 0},
             {Rule::FullHouse, 0, {3, 3, 3, 0, 0}, 0},
             {Rule::SmallStreet, 0, {1, 2, 3, 0, 0}, 0},
         })
        EXPECT_EQ(scoring::score(c.rule, c.param, c.faces), c.score);
}

} // namespace
