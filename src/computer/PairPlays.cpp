// The plays on one pair and on two pairs. Both hold through the dice's
// half-second timers, so the hold notes sound after the play has ended and
// before the next throw.
#include "computer/Holds.h"
#include "computer/Strategy.h"

namespace computer {
namespace {

// clang-format off
// Where both pair plays enter their last throw once no pair's own row is open.
constexpr int kPairFallback[] = {
    kChance,
    kOnes, kTwos, kThrees, kFours, kFives, kSixes,
    kStreet, kSmallStreet, kFullHouse, kFourOfAKind, kThreeOfAKind, kTavri};
// clang-format on

bool isPair(const Snapshot& s, int face)
{
    return s.counts()[face] == 2;
}

// The lowest pair face whose upper row is open; 0 if none.
int lowestOpenPair(const Snapshot& s)
{
    for (int face = 1; face <= kFaces; ++face)
        if (isPair(s, face) && s.isOpen(face))
            return face;
    return 0;
}

// The highest face shown by `least` to `most` dice; 0 if none.
int highestFace(const Snapshot& s, int least, int most)
{
    const FaceCounts count = s.counts();
    for (int face = kFaces; face >= 1; --face)
        if (count[face] >= least && count[face] <= most)
            return face;
    return 0;
}

// Every pair's dice, the lower face first: the order the hold notes are heard in.
void holdPairsLater(Plan& p)
{
    for (int face = 1; face <= kFaces; ++face)
        if (isPair(p.state(), face))
            holdFace(p, face, HoldWhen::Later);
}

bool setRowOpen(const Snapshot& s)
{
    return s.isOpen(kTavri) || s.isOpen(kThreeOfAKind) || s.isOpen(kFourOfAKind);
}

// The last throw: a pair's own row, the lower face first, else the fallback order.
void scorePairRowOrFallback(Plan& p)
{
    if (const int face = lowestOpenPair(p.state()))
        p.enter(face);
    else
        p.fallback(kPairFallback);
}

} // namespace

void timer2Kind(Plan& p)
{
    const Snapshot& s = p.state();
    if (!s.throwLeft()) {
        scorePairRowOrFallback(p);
        return;
    }
    const int pair = faceShownBy(s, 2);
    if (pair == 0)
        return; // the dice were cleared by a new game or an exit before the timer fired
    holdPairsLater(p);
    if (s.isOpen(pair)) {
        p.start(Timer::Decision);
        return;
    }
    if (setRowOpen(s)) {
        // Only the pair may stay held. A pair die that was free has its timer
        // started twice now; it fires once, so the die ends held.
        p.releaseAll();
        holdFace(p, highestFace(p.state(), 2, kDice), HoldWhen::Later);
    }
    p.start(Timer::TimerThrow);
}

void timer22Kind(Plan& p)
{
    p.releaseAll();
    const Snapshot& s = p.state();
    // From six filled categories on, two pairs go for the full house.
    if (s.progress > 40 && s.isOpen(kFullHouse) && s.throwLeft()) {
        holdPairsLater(p);
        p.start(Timer::Decision);
        return;
    }
    if (s.throwLeft()) {
        if (const int face = lowestOpenPair(s))
            holdFace(p, face, HoldWhen::Later);
        else if (setRowOpen(s))
            holdFace(p, highestFace(s, 2, 2), HoldWhen::Later);
        p.start(Timer::TimerThrow);
        return;
    }
    scorePairRowOrFallback(p);
}

} // namespace computer
