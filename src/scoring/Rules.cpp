#include "scoring/Rules.h"

namespace scoring {

namespace {

// How many dice show each face 1..6; other faces count nowhere.
std::array<int, 7> countFaces(const Faces& faces)
{
    std::array<int, 7> count{};
    for (std::uint8_t d : faces)
        if (d >= 1 && d <= 6)
            ++count[d];
    return count;
}

bool run(const std::array<int, 7>& count, int from, int length)
{
    for (int f = from; f < from + length; ++f)
        if (count[f] == 0)
            return false;
    return true;
}

bool anyRun(const std::array<int, 7>& count, int length)
{
    for (int from = 1; from + length - 1 <= 6; ++from)
        if (run(count, from, length))
            return true;
    return false;
}

} // namespace

std::uint8_t score(Rule rule, int param, const Faces& faces)
{
    const auto count = countFaces(faces);
    int faceSum = 0;
    for (int f = 1; f <= 6; ++f)
        faceSum += f * count[f];
    switch (rule) {
    case Rule::Upper:
        return std::uint8_t(param * count[param]);
    case Rule::OfAKind:
        for (int f = 1; f <= 6; ++f)
            if (count[f] >= param)
                return std::uint8_t(faceSum);
        return 0;
    case Rule::FullHouse: {
        int triple = 0;
        for (int f = 1; f <= 6; ++f)
            if (count[f] >= 3)
                triple = f;
        if (triple == 0)
            return 0;
        for (int f = 1; f <= 6; ++f)
            if (f != triple && count[f] >= 2)
                return 25;
        return 0;
    }
    case Rule::SmallStreet:
        return anyRun(count, 4) ? 30 : 0;
    case Rule::Street:
        return anyRun(count, 5) ? 40 : 0;
    case Rule::FiveOfAKind:
        for (int f = 1; f <= 6; ++f)
            if (count[f] == 5)
                return 50;
        return 0;
    case Rule::Chance: {
        std::uint8_t sum = 0;
        for (std::uint8_t d : faces)
            sum = std::uint8_t(sum + d);
        return sum;
    }
    }
    return 0;
}

const std::array<Category, 13> kCategories{{
    {1, Rule::Upper, 1, 2, false},
    {2, Rule::Upper, 2, 4, false},
    {3, Rule::Upper, 3, 6, false},
    {4, Rule::Upper, 4, 8, false},
    {5, Rule::Upper, 5, 10, false},
    {6, Rule::Upper, 6, 12, false},
    {7, Rule::OfAKind, 3, 0, false},
    {8, Rule::OfAKind, 4, 0, false},
    {9, Rule::FullHouse, 0, 0, false},
    {10, Rule::SmallStreet, 0, 0, false},
    {11, Rule::Street, 0, 0, false},
    {12, Rule::FiveOfAKind, 0, 0, true},
    {13, Rule::Chance, 0, -1, false},
}};

} // namespace scoring
