#pragma once
// The words every part of the game uses for the dice and the categories: five
// dice of six faces, how many dice show each face, and the thirteen
// categories in sheet order with their row on the score sheet, their name and
// the click area a person enters them with.
#include <array>
#include <cstdint>
#include <string_view>

namespace scoring {

inline constexpr int kDice = 5;
inline constexpr int kFaces = 6;

// The dice's faces, die 1 first, as the face fields read narrowed to 8 bits;
// a value outside 1..6 (an empty field reads 0) is no face.
using Faces = std::array<std::uint8_t, kDice>;

constexpr bool isFace(int value)
{
    return value >= 1 && value <= kFaces;
}

// How many dice show each face; a value that is no face counts nowhere.
class FaceCounts {
public:
    constexpr explicit FaceCounts(const Faces& faces)
    {
        for (std::uint8_t f : faces)
            if (isFace(f))
                ++n_[f];
    }
    // The dice showing `face`; 0 for a value that is no face.
    constexpr int operator[](int face) const { return isFace(face) ? n_[face] : 0; }
    // Whether some face shows on exactly `dice` dice, and on how many faces.
    constexpr bool any(int dice) const { return faces(dice) > 0; }
    constexpr int faces(int dice) const
    {
        int n = 0;
        for (int f = 1; f <= kFaces; ++f)
            n += n_[f] == dice;
        return n;
    }
    // The lowest face shown by exactly `dice` dice; 0 if none.
    constexpr int lowestShownBy(int dice) const
    {
        for (int f = 1; f <= kFaces; ++f)
            if (n_[f] == dice)
                return f;
        return 0;
    }
    // Every face from `from` to `to` shows: on at least one die, or on
    // exactly one when `once`.
    constexpr bool run(int from, int to, bool once = false) const
    {
        for (int f = from; f <= to; ++f)
            if (once ? n_[f] != 1 : n_[f] < 1)
                return false;
        return true;
    }

private:
    std::array<int, kFaces + 1> n_{}; // n_[0] unused
};

// The categories by their number: sheet order, as the category flags, the
// scorers and the category timers count them.
enum Category : int {
    kOnes = 1,
    kTwos,
    kThrees,
    kFours,
    kFives,
    kSixes,
    kThreeOfAKind,
    kFourOfAKind,
    kFullHouse,
    kSmallStreet,
    kStreet,
    kTavri,
    kChance
};
inline constexpr int kCategories = 13;

struct CategoryInfo {
    Category number;
    int row;                    // the score sheet's row (0..16); the sums lie between 6's and 3 OF A KIND
    std::string_view name;      // the sheet's label
    std::string_view clickArea; // the game window's canvas over the row
};

inline constexpr std::array<CategoryInfo, kCategories> kCategoryTable{{
    {kOnes, 0, "1's", "Canvas1"},
    {kTwos, 1, "2's", "Canvas2"},
    {kThrees, 2, "3's", "Canvas3"},
    {kFours, 3, "4's", "Canvas4"},
    {kFives, 4, "5's", "Canvas5"},
    {kSixes, 5, "6's", "Canvas6"},
    {kThreeOfAKind, 9, "3 OF A KIND", "Canvas8"},
    {kFourOfAKind, 10, "4 OF A KIND", "Canvas9"},
    {kFullHouse, 11, "FULL HOUSE", "Canvas10"},
    {kSmallStreet, 12, "SMALL STREET", "Canvas11"},
    {kStreet, 13, "STREET", "Canvas12"},
    {kTavri, 14, "TAVRI", "Canvas13"},
    {kChance, 15, "CHANCE", "Canvas14"},
}};

// Category k (1..13).
constexpr const CategoryInfo& category(int k)
{
    return kCategoryTable[k - 1];
}
// The upper section: the categories that count one face.
constexpr bool isUpper(int k)
{
    return k >= kOnes && k <= kSixes;
}

} // namespace scoring
