#pragma once
// A play's case as data: the throw, the holds, the counter and the filled
// categories go in; the moves come out in order.
#include "computer/Strategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace computer {

inline std::ostream& operator<<(std::ostream& os, const Move& m)
{
    switch (m.kind) {
    case Move::Kind::ReleaseAll:
        return os << "release all";
    case Move::Kind::HoldNow:
        return os << "hold die " << m.die;
    case Move::Kind::Start:
        return os << "start " << timerName(m.timer);
    case Move::Kind::GiveUp:
        return os << "give up";
    }
    return os;
}

} // namespace computer

namespace playtest {

using namespace computer;
using T = Timer;
using Play = void (*)(Plan&);

inline Move release()
{
    return Move::releaseAll();
}
inline Move hold(int die)
{
    return Move::holdNow(die);
}
inline Move start(Timer t)
{
    return Move::start(t);
}
inline Move giveUp()
{
    return Move::giveUp();
}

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

struct Case {
    const char* what;
    std::array<std::uint8_t, kDice> faces;
    const char* held; // 'h' = held, '-' free, '.' no picture
    double counter;   // whichTurnField
    Sheet sheet;
    Moves expected;
};

inline Snapshot snapshot(const std::array<std::uint8_t, kDice>& faces, const std::string& held,
                         double counter, const Sheet& sheet)
{
    Snapshot s;
    s.faces = faces;
    for (int n = 0; n < kDice; ++n)
        s.pictures[n] = held[n] == 'h' ? Picture::Held : held[n] == '.' ? Picture::None : Picture::Free;
    s.open = sheet.open();
    s.throwNumber = counter;
    return s;
}

inline Moves run(Play play, const Snapshot& s)
{
    Plan p(s);
    play(p);
    return p.take();
}

inline void check(Play play, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(run(play, snapshot(c.faces, c.held, c.counter, c.sheet)), c.expected) << c.what;
}

// On the last throw with its own choices filled, a play takes the first open
// category of `order`, and gives up when all thirteen are filled. `own` are
// the categories the play prefers before the order (filled throughout).
inline void checkFallback(Play play, const std::array<std::uint8_t, kDice>& faces,
                          const std::vector<int>& own, const std::vector<int>& order)
{
    for (double counter : {4.0, 5.0}) {
        for (std::size_t i = 0; i < order.size(); ++i) {
            Sheet sheet{own, false};
            sheet.filled.insert(sheet.filled.end(), order.begin(), order.begin() + i);
            SCOPED_TRACE("counter " + std::to_string(counter) + ", first " + std::to_string(i) + " filled");
            EXPECT_EQ(run(play, snapshot(faces, "-----", counter, sheet)),
                      Moves{start(categoryTimer(order[i]))});
        }
        EXPECT_EQ(run(play, snapshot(faces, "-----", counter, allFilled())), Moves{giveUp()});
    }
}

} // namespace playtest
