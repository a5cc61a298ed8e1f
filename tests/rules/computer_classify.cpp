// How a throw is classed: every ordered throw of five dice, the number of
// different throws in each class, the ties between classes, and dice that
// show no face.
#include "computer/Strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

using namespace computer;

namespace {

using Faces = std::array<std::uint8_t, kDice>;

// The classes by the names of the plays they go to (ComTavri, Com4Kind, ...),
// for readable failures.
std::string nameOf(const Faces& f)
{
    // The names follow the order of the Strategy values, so the result of classify can index the
    // list directly.
    constexpr const char* kNames[] = {
        "Tavri",        "4Kind",        "3Kind",       "FullHouse", "Street",  "SmallStreet1",
        "SmallStreet2", "SmallStreet3", "2Times2Kind", "2Kind",     "Nothing",
    };
    // Compilation fails if a class is added to or removed from Strategy without a matching name
    // here, because the list must have one entry for each value from 0 to Nothing.
    static_assert(std::size(kNames) == static_cast<std::size_t>(Strategy::Nothing) + 1);
    return kNames[static_cast<int>(classify(f))];
}

TEST(ComputerClassify, EveryOrderOfTheSameFacesGivesOneClassAndTheClassesHaveTheirSizes)
{
    std::map<Faces, std::string> bySortedFaces;
    // 7776 is 6 to the power 5, so each ordered throw of five dice with faces 1 to 6 is met
    // exactly once.
    for (int code = 0; code < 7776; ++code) {
        Faces f{};
        // The code is read as five base-6 digits, lowest first, each plus 1. For example, code 7
        // gives 2, 2, 1, 1, 1.
        for (int n = 0, c = code; n < kDice; ++n, c /= 6)
            f[n] = static_cast<std::uint8_t>(c % 6 + 1);
        Faces sorted = f;
        std::sort(sorted.begin(), sorted.end());
        const std::string name = nameOf(f);
        // emplace keeps the name stored for the first order of these faces, so the assert compares
        // every later order with that first one.
        const auto [it, first] = bySortedFaces.emplace(sorted, name);
        ASSERT_EQ(it->second, name) << "throw number " << code << " differs from another order of its faces";
    }
    // 252 is the number of ways to pick five faces from six with repeats, so this checks that
    // every sorted throw was reached.
    ASSERT_EQ(bySortedFaces.size(), 252u);

    std::map<std::string, int> sizes;
    for (const auto& [faces, name] : bySortedFaces)
        ++sizes[name];
    // The sizes count sorted throws and add up to 252. 2Kind has 48 and not the 60 throws of a
    // pair and three other faces, because the 12 of those whose faces form a run of four are
    // classed as small streets.
    const std::map<std::string, int> expected{
        {"Tavri", 6},        {"4Kind", 30},       {"FullHouse", 30},   {"3Kind", 60},
        {"Street", 2},       {"SmallStreet1", 5}, {"SmallStreet2", 4}, {"SmallStreet3", 5},
        {"2Times2Kind", 60}, {"2Kind", 48},       {"Nothing", 2},
    };
    EXPECT_EQ(sizes, expected);
}

TEST(ComputerClassify, NamedThrows)
{
    const struct {
        Faces faces;
        const char* name;
    } cases[] = {
        {{6, 6, 6, 6, 6}, "Tavri"},        {{4, 4, 4, 4, 1}, "4Kind"},
        {{3, 3, 3, 6, 6}, "FullHouse"},    {{6, 3, 6, 3, 3}, "FullHouse"},
        {{3, 3, 3, 6, 5}, "3Kind"},        {{1, 2, 3, 4, 5}, "Street"},
        {{6, 5, 4, 3, 2}, "Street"},       {{1, 2, 3, 4, 4}, "SmallStreet1"},
        {{1, 2, 3, 4, 6}, "SmallStreet1"}, {{4, 3, 2, 1, 1}, "SmallStreet1"},
        {{5, 3, 3, 2, 4}, "SmallStreet2"}, {{2, 3, 4, 5, 5}, "SmallStreet2"},
        {{1, 6, 4, 5, 3}, "SmallStreet3"}, {{3, 4, 5, 6, 6}, "SmallStreet3"},
        {{2, 2, 5, 5, 1}, "2Times2Kind"},  {{2, 2, 1, 3, 5}, "2Kind"},
        {{1, 2, 3, 5, 6}, "Nothing"},      {{1, 2, 4, 5, 6}, "Nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(c.faces), c.name)
            << int(c.faces[0]) << int(c.faces[1]) << int(c.faces[2]) << int(c.faces[3]) << int(c.faces[4]);
}

// A value that is not 1 to 6 counts for no face; the others are classed
// as they stand.
TEST(ComputerClassify, ValuesOutsideOneToSixCountForNoFace)
{
    // Two 200s make no pair, so 3 3 3 200 200 is three alike rather than a full house.
    const struct {
        Faces faces;
        const char* name;
    } cases[] = {
        {{0, 0, 0, 0, 0}, "Nothing"},
        {{1, 2, 3, 4, 0}, "SmallStreet1"},
        {{1, 2, 3, 4, 7}, "SmallStreet1"},
        {{7, 7, 7, 7, 7}, "Nothing"},
        {{255, 255, 255, 255, 255}, "Nothing"},
        {{5, 5, 5, 5, 0}, "4Kind"},
        {{2, 2, 0, 0, 0}, "2Kind"},
        {{3, 3, 3, 200, 200}, "3Kind"},
        {{1, 2, 3, 5, 9}, "Nothing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(c.faces), c.name)
            << int(c.faces[0]) << "," << int(c.faces[1]) << "," << int(c.faces[2]) << "," << int(c.faces[3])
            << "," << int(c.faces[4]);
}

} // namespace
