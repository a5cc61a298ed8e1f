#pragma once
// What a whole game must come to, worked out from the rules alone: the score
// of a throw in each category, a player's sums, and the top-ten table that
// the finished sheets build. The whole-game tests compare the program with
// this, so it shares no code with the scorers or the high-score table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace gamemodel {

constexpr int kCategories = 13;
constexpr int kRanks = 10;

using Faces = std::array<int, 5>;

enum Category {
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
    kFiveOfAKind,
    kChance
};

inline std::array<int, 7> counts(const Faces& d)
{
    std::array<int, 7> c{};
    for (int v : d)
        ++c.at(v);
    return c;
}

inline bool hasRun(const std::array<int, 7>& c, int length)
{
    for (int from = 1; from + length - 1 <= 6; ++from) {
        bool all = true;
        for (int f = from; f < from + length; ++f)
            all = all && c[f] > 0;
        if (all)
            return true;
    }
    return false;
}

// The score a throw earns in category k.
inline int score(int k, const Faces& d)
{
    const auto c = counts(d);
    const int sum = std::accumulate(d.begin(), d.end(), 0);
    const int most = *std::max_element(c.begin() + 1, c.end());
    switch (k) {
    case kThreeOfAKind:
        return most >= 3 ? sum : 0;
    case kFourOfAKind:
        return most >= 4 ? sum : 0;
    case kFullHouse: {
        // Three of one face and two of another; five alike is no full house.
        const bool three = std::count(c.begin() + 1, c.end(), 3) == 1;
        const bool two = std::count(c.begin() + 1, c.end(), 2) == 1;
        return three && two ? 25 : 0;
    }
    case kSmallStreet:
        return hasRun(c, 4) ? 30 : 0;
    case kStreet:
        return hasRun(c, 5) ? 40 : 0;
    case kFiveOfAKind:
        return most == 5 ? 50 : 0;
    case kChance:
        return sum;
    default:
        return k * c[k]; // 1's .. 6's
    }
}

// One player's column: the thirteen categories, open until scored.
struct Column {
    std::array<std::optional<int>, kCategories + 1> cells; // index 1..13

    bool open(int k) const { return !cells[k].has_value(); }
    bool full() const
    {
        for (int k = 1; k <= kCategories; ++k)
            if (open(k))
                return false;
        return true;
    }
    int value(int k) const { return cells[k].value_or(0); }
    int upper() const
    {
        int s = 0;
        for (int k = kOnes; k <= kSixes; ++k)
            s += value(k);
        return s;
    }
    int bonus() const { return upper() >= 63 ? 35 : 0; }
    int totalA() const { return upper() + bonus(); }
    int totalB() const
    {
        int s = 0;
        for (int k = kThreeOfAKind; k <= kChance; ++k)
            s += value(k);
        return s;
    }
    int total() const { return totalA() + totalB(); }
};

// A scripted player's taste, shared by the whole-game tests: which face to
// keep, and how much a row is worth for a throw to someone who plays for
// the bonus.
inline int mostSeenFace(const Faces& d)
{
    const auto c = counts(d);
    int best = 6;
    for (int f = 6; f >= 1; --f)
        if (c[f] > c[best])
            best = f;
    return best;
}

// The dice (1..5) to click so that exactly those showing the face seen most
// end held, given which are held now.
inline std::vector<int> togglesToKeepMostSeen(const Faces& d, const std::array<bool, 5>& held)
{
    const int keep = mostSeenFace(d);
    std::vector<int> dice;
    for (int n = 1; n <= 5; ++n)
        if ((d[n - 1] == keep) != held[n - 1])
            dice.push_back(n);
    return dice;
}

inline int rowWorth(int k, const Faces& d)
{
    const int s = score(k, d);
    if (k <= kSixes)
        return s >= 3 * k ? s + 20 : s - 3 * k; // three or more keep the bonus in reach
    if (k == kChance || k == kThreeOfAKind || k == kFourOfAKind)
        return s - 18;
    return s > 0 ? s : -10; // the fixed scores, or a zero to give away
}

// The open row of the column worth most for the throw.
inline int bestRow(const Column& column, const Faces& d)
{
    int best = 0;
    for (int k = 1; k <= kCategories; ++k)
        if (column.open(k) && (best == 0 || rowWorth(k, d) > rowWorth(best, d)))
            best = k;
    return best;
}

struct Entry {
    int score = 0;
    std::string name;
    bool operator==(const Entry&) const = default;
};

// The top ten as the players see it: a total enters only when it beats the
// tenth score, and goes below every equal score already there.
class TopTen {
public:
    TopTen() { ranks_.fill(Entry{}); }

    // The rank (1..10) the total took, or 0.
    int enter(int total, const std::string& name)
    {
        if (ranks_[kRanks - 1].score >= total)
            return 0;
        int at = 0;
        while (ranks_[at].score >= total)
            ++at;
        for (int i = kRanks - 1; i > at; --i)
            ranks_[i] = ranks_[i - 1];
        ranks_[at] = Entry{total, name};
        return at + 1;
    }
    const std::array<Entry, kRanks>& ranks() const { return ranks_; }
    bool holds(int total, const std::string& name) const
    {
        return std::find(ranks_.begin(), ranks_.end(), Entry{total, name}) != ranks_.end();
    }
    // The file as the game writes it after an entry: "score name" records,
    // each ended by a carriage return.
    std::string fileText() const
    {
        std::string text;
        for (const Entry& e : ranks_)
            text += std::to_string(e.score) + " " + e.name + "\r";
        return text;
    }

private:
    std::array<Entry, kRanks> ranks_;
};

} // namespace gamemodel
