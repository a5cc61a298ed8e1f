#pragma once
// The computer's decisions: how a throw is classed, and one play per class.
// Each play reads the plan's snapshot and appends its moves to the plan; a
// play that hands the throw on calls the other play with the same plan.
#include "computer/Moves.h"

namespace computer {

// The eleven classes of a throw, in dispatch order.
enum class Strategy : std::uint8_t {
    Tavri,
    FourKind,
    ThreeKind,
    FullHouse,
    Street,
    SmallStreet1,
    SmallStreet2,
    SmallStreet3,
    TwoTimes2Kind,
    TwoKind,
    Nothing,
};

// Classes the five faces; a value outside 1..6 counts for no face.
Strategy classify(const Faces& faces);

// The plays, by the game window's method each one is.
void comTavri(Plan& p);        // ComTavri
void com4Kind(Plan& p);        // Com4Kind
void com3Kind(Plan& p);        // Com3Kind
void comFullHouse(Plan& p);    // ComFullHouse
void comStreet(Plan& p);       // ComStreet
void comSmallStreet1(Plan& p); // ComSmallStreet1
void comSmallStreet2(Plan& p); // ComSmallStreet2
void comSmallStreet3(Plan& p); // ComSmallStreet3
void com2Times2(Plan& p);      // Com2Times2: starts Timer22Kind
void com2Kind(Plan& p);        // Com2Kind: starts Timer2Kind
void comNothing(Plan& p);      // ComNothing
void timer2Kind(Plan& p);      // Timer2Kind_Action: the one-pair play
void timer22Kind(Plan& p);     // Timer22Kind_Action: the two-pair play

} // namespace computer
