// The plays on three and on four of a kind. Both hold with the dice's click,
// at once, and never release a die.
#include "computer/Holds.h"
#include "computer/Strategy.h"

namespace computer {
namespace {

// clang-format off
// Where each set play enters its last throw once its own rows are filled.
constexpr int kFourKindFallback[] = {
    kChance, kFullHouse, kStreet, kSmallStreet,
    kOnes, kTwos, kThrees, kFours, kFives, kSixes,
    kTavri};
constexpr int kThreeKindFallback[] = {
    kChance, kFullHouse, kStreet, kSmallStreet,
    kOnes, kTwos, kThrees, kFours, kFives, kSixes,
    kFourOfAKind, kTavri};
// clang-format on

void keepAndThrow(Plan& p, int face)
{
    holdFace(p, face, HoldWhen::Now);
    p.start(Timer::Decision);
}

// The set's own upper row: kept for while a throw is left, else entered.
void playUpperRow(Plan& p, int face)
{
    if (p.state().throwLeft())
        keepAndThrow(p, face);
    else
        p.enter(face);
}

// Nothing of the set's own left to take: the last throw falls back, else all
// free dice are thrown again as they are.
void fallbackOrThrow(Plan& p, std::span<const int> order)
{
    if (p.state().throwLeft())
        p.start(Timer::Decision);
    else
        p.fallback(order);
}

} // namespace

void com4Kind(Plan& p)
{
    const Snapshot& s = p.state();
    // A throw that is not four alike has no set of its own to play for.
    if (const int face = faceShownBy(s, 4)) {
        if (s.isOpen(kTavri) && s.throwLeft())
            return keepAndThrow(p, face);
        if (s.isOpen(face))
            return playUpperRow(p, face);
        if (s.isOpen(kFourOfAKind))
            return p.enter(kFourOfAKind);
        if (s.isOpen(kThreeOfAKind))
            return p.enter(kThreeOfAKind);
    }
    fallbackOrThrow(p, kFourKindFallback);
}

void com3Kind(Plan& p)
{
    const Snapshot& s = p.state();
    const int face = faceShownBy(s, 3);
    if ((s.isOpen(kTavri) || s.isOpen(kFourOfAKind)) && s.throwLeft())
        return keepAndThrow(p, face);
    // A throw that is not three alike has no set of its own to play for.
    if (face != 0) {
        if (s.isOpen(face))
            return playUpperRow(p, face);
        if (s.isOpen(kThreeOfAKind))
            return p.enter(kThreeOfAKind);
    }
    fallbackOrThrow(p, kThreeKindFallback);
}

} // namespace computer
