#pragma once
// Table tests of the computer's plays: a throw and a sheet written compactly
// in, the moves out under the game window's own names, in order.
#include "computer/Strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace table {

using computer::kCategories;
using Play = void (*)(computer::Plan&);

// The current player's sheet: which categories hold a score.
struct Sheet {
    std::vector<int> filled;
    bool allBut = false; // `filled` then lists the open ones

    std::array<bool, kCategories> open() const
    {
        std::array<bool, kCategories> o{};
        for (int k = 1; k <= kCategories; ++k) {
            const bool listed = std::find(filled.begin(), filled.end(), k) != filled.end();
            o[k - 1] = allBut ? listed : !listed;
        }
        return o;
    }
};
inline Sheet filled(std::initializer_list<int> k)
{
    return {k, false};
}
inline Sheet openOnly(std::initializer_list<int> k)
{
    return {k, true};
}
inline Sheet allOpen()
{
    return {};
}
inline Sheet allFilled()
{
    return {{}, true};
}

// A throw as a play finds it, written in a chain:
// dice("22356").holding("14").turn(4).open(filled({kTwos})).progress(46)
class Throw {
public:
    // Die 1 first; '0' is an empty face field, which shows no picture.
    explicit Throw(std::string_view faces)
    {
        for (int n = 0; n < computer::kDice; ++n) {
            s_.faces[n] = static_cast<std::uint8_t>(faces.at(n) - '0');
            s_.pictures[n] = s_.faces[n] == 0 ? computer::Picture::None : computer::Picture::Free;
        }
        s_.open = allOpen().open();
        s_.throwNumber = 2;
    }
    // The dice showing a held picture: "14".
    Throw& holding(std::string_view dice)
    {
        for (char die : dice)
            s_.pictures.at(die - '1') = computer::Picture::Held;
        return *this;
    }
    Throw& turn(double whichTurnField)
    {
        s_.throwNumber = whichTurnField;
        return *this;
    }
    Throw& open(const Sheet& sheet)
    {
        s_.open = sheet.open();
        return *this;
    }
    Throw& progress(double percent)
    {
        s_.progress = percent;
        return *this;
    }
    operator const computer::Snapshot&() const { return s_; }

private:
    computer::Snapshot s_;
};

inline Throw dice(std::string_view faces)
{
    return Throw(faces);
}

inline std::string name(const computer::Move& m)
{
    switch (m.kind) {
    case computer::Move::Kind::ReleaseAll:
        return "NeutralDice";
    case computer::Move::Kind::HoldNow:
        return "Dice" + std::to_string(m.die) + "Click";
    case computer::Move::Kind::Start:
        return computer::timerName(m.timer);
    case computer::Move::Kind::GiveUp:
        return "message";
    }
    return "?";
}

// "TimerDice1 TimerDice2 Decision"
inline std::string describe(const computer::Moves& moves)
{
    std::string out;
    for (const auto& m : moves)
        out.append(out.empty() ? "" : " ").append(name(m));
    return out;
}

inline computer::Moves moves(Play play, const computer::Snapshot& s)
{
    computer::Plan p(s);
    play(p);
    return p.take();
}

inline std::string run(Play play, const computer::Snapshot& s)
{
    return describe(moves(play, s));
}

struct Case {
    const char* what;
    computer::Snapshot in;
    const char* moves;
};

// Checks each case at its own counter and at the others that must act alike:
// "1" to "3" all leave a throw, "4" and anything above it do not.
inline void check(Play play, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        const computer::Snapshot& s = c.in;
        // Arrays, not initializer lists: a list picked by ?: outlives its values.
        const std::array<double, 3> turns =
            s.throwLeft() ? std::array{1.0, 2.0, 3.0} : std::array{4.0, 5.0, 6.0};
        for (double turn : turns) {
            computer::Snapshot at = s;
            at.throwNumber = turn;
            EXPECT_EQ(run(play, at), c.moves) << c.what << " (whichTurnField " << turn << ")";
        }
    }
}

inline int categoryOf(computer::Timer t)
{
    for (int k = 1; k <= kCategories; ++k)
        if (computer::categoryTimer(k) == t)
            return k;
    return 0;
}

// The categories a last throw is entered in, run after run, each marked
// filled before the next run, up to the message: "Timer2s TimerChance ... message".
inline std::string categoriesInTurn(Play play, computer::Snapshot s)
{
    std::string out;
    for (int run = 0; run <= kCategories; ++run) {
        const computer::Moves moves = table::moves(play, s);
        if (moves.empty())
            return out + " (nothing)";
        for (std::size_t i = 0; i + 1 < moves.size(); ++i)
            if (moves[i].kind != computer::Move::Kind::ReleaseAll)
                return out + " (also " + name(moves[i]) + ")";
        out.append(out.empty() ? "" : " ").append(name(moves.back()));
        const int k = moves.back().kind == computer::Move::Kind::Start ? categoryOf(moves.back().timer) : 0;
        if (k == 0)
            return out;
        s.open[k - 1] = false;
    }
    return out;
}

// The same at every counter past the last throw: the order a play falls
// back through once its own categories are filled.
inline void checkLastThrowOrder(Play play, computer::Snapshot s, const std::string& expected)
{
    for (double turn : {4.0, 5.0, 6.0}) {
        s.throwNumber = turn;
        EXPECT_EQ(categoriesInTurn(play, s), expected) << "whichTurnField " << turn;
    }
}

} // namespace table
