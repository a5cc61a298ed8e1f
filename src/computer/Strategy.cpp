// Classing a throw, and the plays on five alike, a full house, the streets
// and a throw with nothing.
#include "computer/Strategy.h"

#include <array>

namespace computer {

namespace {

// The three small straights, by their lowest face.
constexpr std::array kSmallStreets{Strategy::SmallStreet1, Strategy::SmallStreet2, Strategy::SmallStreet3};

// Stands in a preference list for the upper row of the face that all five
// dice show.
constexpr int kRowOfTheFace = 0;

// A play that takes the first open category of `prefer` on any throw; when
// all are filled it throws again while a throw is left (releasing every
// hold first when `releaseBeforeThrow`), else goes through `fallback`.
struct Preference {
    std::span<const int> prefer;
    std::span<const int> fallback;
    bool releaseBeforeThrow = false;
};

// 0 when no face shows on all five: no row, never open.
int rowOfTheFace(const Snapshot& s)
{
    return s.counts().lowestShownBy(kDice);
}

void play(Plan& p, const Preference& table)
{
    const Snapshot& s = p.state();
    for (int k : table.prefer) {
        const int category = k == kRowOfTheFace ? rowOfTheFace(s) : k;
        if (s.isOpen(category)) {
            p.enter(category);
            return;
        }
    }
    if (s.throwLeft()) {
        if (table.releaseBeforeThrow)
            p.releaseAll();
        p.start(Timer::Decision);
        return;
    }
    p.fallback(table.fallback);
}

// Five alike.
constexpr int kTavriPrefer[] = {kTavri, kRowOfTheFace, kFourOfAKind, kThreeOfAKind};
constexpr int kTavriFallback[] = {kChance, kFullHouse, kStreet, kSmallStreet, kOnes,
                                  kTwos,   kThrees,    kFours,  kFives,       kSixes};

// A straight.
constexpr int kStreetPrefer[] = {kStreet, kSmallStreet};
constexpr int kStreetFallback[] = {kChance, kOnes,      kTwos,        kThrees,       kFours, kFives,
                                   kSixes,  kFullHouse, kFourOfAKind, kThreeOfAKind, kTavri};

// No combination.
constexpr int kNothingFallback[] = {kChance,      kOnes,         kTwos,   kThrees,      kFours,
                                    kFives,       kSixes,        kStreet, kSmallStreet, kFullHouse,
                                    kFourOfAKind, kThreeOfAKind, kTavri};

// A small straight: its run goes for STREET while a throw is left, else
// SMALL STREET is taken on any throw.
constexpr int kSmallStreetPrefer[] = {kSmallStreet};
constexpr int kSmallStreetFallback[] = {kChance, kOnes,      kTwos,        kThrees,       kFours, kFives,
                                        kSixes,  kFullHouse, kFourOfAKind, kThreeOfAKind, kTavri, kStreet};

// Keeps one die of each face of the run, the lowest-numbered one, holding
// face by face in ascending order, after releasing every hold.
void holdRun(Plan& p, int lowestFace)
{
    p.releaseAll();
    for (int f = lowestFace; f < lowestFace + 4; ++f) {
        for (int die = 1; die <= kDice; ++die) {
            if (p.state().faces[die - 1] == f) {
                p.holdNow(die);
                break;
            }
        }
    }
}

void comSmallStreet(Plan& p, int lowestFace)
{
    if (p.state().isOpen(kStreet) && p.state().throwLeft()) {
        holdRun(p, lowestFace);
        p.start(Timer::Decision);
        return;
    }
    play(p, {kSmallStreetPrefer, kSmallStreetFallback});
}

} // namespace

Strategy classify(const Faces& faces)
{
    const FaceCounts c(faces);
    if (c.any(5))
        return Strategy::Tavri;
    if (c.any(4))
        return Strategy::FourKind;
    if (c.any(3))
        return c.any(2) ? Strategy::FullHouse : Strategy::ThreeKind;
    if (c.run(1, 5, true) || c.run(2, 6, true))
        return Strategy::Street;
    for (int low = 1; low <= 3; ++low)
        if (c.run(low, low + 3))
            return kSmallStreets[low - 1];
    if (c.any(2))
        return c.faces(2) == 2 ? Strategy::TwoTimes2Kind : Strategy::TwoKind;
    return Strategy::Nothing;
}

void comTavri(Plan& p)
{
    play(p, {kTavriPrefer, kTavriFallback});
}

void comFullHouse(Plan& p)
{
    if (p.state().isOpen(kFullHouse)) {
        p.enter(kFullHouse);
        return;
    }
    p.releaseAll();
    com3Kind(p);
}

void comStreet(Plan& p)
{
    play(p, {kStreetPrefer, kStreetFallback});
}

void comSmallStreet1(Plan& p)
{
    comSmallStreet(p, 1);
}
void comSmallStreet2(Plan& p)
{
    comSmallStreet(p, 2);
}
void comSmallStreet3(Plan& p)
{
    comSmallStreet(p, 3);
}

void comNothing(Plan& p)
{
    play(p, {{}, kNothingFallback, true});
}

void com2Times2(Plan& p)
{
    p.start(Timer::Timer22Kind);
}

void com2Kind(Plan& p)
{
    p.start(Timer::Timer2Kind);
}

} // namespace computer
