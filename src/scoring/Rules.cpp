/*
 * Scores five dice under one of the category rules by counting how many dice show each face.
 * scoringOf holds, in category order, each category's rule, its parameter and the threshold above
 * which its score earns the Achiever sound. A value that is no face counts toward no rule except
 * Chance, which adds up the raw bytes.
 */
#include "scoring/Rules.h"

namespace scoring {

namespace {

bool anyRun(const FaceCounts& count, int length)
{
    // Tries each window of consecutive faces. For length 4 these are 1-4, 2-5 and 3-6; for length
    // 5 they are 1-5 and 2-6.
    for (int from = 1; from + length - 1 <= kFaces; ++from)
        if (count.run(from, from + length - 1))
            return true;
    return false;
}

} // namespace

std::uint8_t score(Rule rule, int param, const Faces& faces)
{
    const FaceCounts count(faces);
    // The sum over the counts leaves out any value that is no face.
    int faceSum = 0;
    for (int f = 1; f <= kFaces; ++f)
        faceSum += f * count[f];
    switch (rule) {
    case Rule::Upper:
        // Example: param 3 and faces 3,3,5,3,1 give 3 × 3 = 9.
        return std::uint8_t(param * count[param]);
    case Rule::OfAKind:
        // At least param alike scores the sum of all the dice. For example, 4,4,4,2,6 scores 20 as
        // three of a kind.
        for (int f = 1; f <= kFaces; ++f)
            if (count[f] >= param)
                return std::uint8_t(faceSum);
        return 0;
    case Rule::FullHouse: {
        // The triple is the highest face on three or more dice, and a different face must show on
        // two or more. So 2,2,2,5,5 scores 25, while 3,3,3,3,3 has no other face and scores 0.
        int triple = 0;
        for (int f = 1; f <= kFaces; ++f)
            if (count[f] >= 3)
                triple = f;
        if (triple == 0)
            return 0;
        for (int f = 1; f <= kFaces; ++f)
            if (f != triple && count[f] >= 2)
                return 25;
        return 0;
    }
    case Rule::SmallStreet:
        return anyRun(count, 4) ? 30 : 0;
    case Rule::Street:
        return anyRun(count, 5) ? 40 : 0;
    case Rule::FiveOfAKind:
        return count.any(kDice) ? 50 : 0;
    case Rule::Chance: {
        // Every byte is added, including values that are no face, and the sum wraps at 8 bits.
        std::uint8_t sum = 0;
        for (std::uint8_t d : faces)
            sum = std::uint8_t(sum + d);
        return sum;
    }
    }
    return 0;
}

const Scoring& scoringOf(int k)
{
    // In category order: 1's .. CHANCE.
    static constexpr std::array<Scoring, kCategories> kScoring{{
        {Rule::Upper, 1, 2},
        {Rule::Upper, 2, 4},
        {Rule::Upper, 3, 6},
        {Rule::Upper, 4, 8},
        {Rule::Upper, 5, 10},
        {Rule::Upper, 6, 12},
        {Rule::OfAKind, 3, 0},
        {Rule::OfAKind, 4, 0},
        {Rule::FullHouse, 0, 0},
        {Rule::SmallStreet, 0, 0},
        {Rule::Street, 0, 0},
        {Rule::FiveOfAKind, 0, 0},
        {Rule::Chance, 0, -1},
    }};
    // k must lie in 1..13.
    return kScoring[k - 1];
}

} // namespace scoring
