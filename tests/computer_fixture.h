#pragma once
// A game window with a computer player whose throw is set by hand: these
// faces, these holds, this throw counter, these categories filled. The
// play then runs as the window's timers run it, and the test reads what it
// did: the timers armed, the holds and releases heard on the note player
// (with the die each one moved), the message shown.
#include "computer/Plays.h"
#include "turn/Turn.h"
#include "turn_fixture.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace computertest {

using computer::kChance, computer::kFives, computer::kFourOfAKind, computer::kFours, computer::kFullHouse,
    computer::kOnes, computer::kSixes, computer::kSmallStreet, computer::kStreet, computer::kTavri,
    computer::kThreeOfAKind, computer::kThrees, computer::kTwos;
using gamedriver::caption;
using gamedriver::cell;
using gamedriver::die;
using gamedriver::Faces;
using gamedriver::holds;
using gamedriver::picture;
using gamedriver::showDice;
using sheet::PlayerKind;

// One hold toggle as heard: the die it moved and its note (60 hold, 50 release).
struct Heard {
    int die;
    int note;
    bool operator==(const Heard&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Heard& h)
{
    return os << "die " << h.die << (h.note == 60 ? " held" : h.note == 50 ? " released" : " note ?");
}

// The two buttons that leave a game at any moment, as a person presses them.
struct Stop {
    const char* name;
    void (*press)(win::Game&);
};
inline const Stop kNewAndExit[] = {
    {"New", [](win::Game& g) { g.method("PushButton2_MouseDown")({}); }},
    {"Exit", [](win::Game& g) { g.method("PushButton1_Action")({}); }},
};

class ComputerTest : public turntest::GameTest {
protected:
    static constexpr int kDiceInstrument = 116;

    void SetUp() override
    {
        GameTest::SetUp();
        listener_ = std::make_shared<Listener>(*this);
        plat::services().audio = listener_;
    }

    // A new game for these players ('C' computer, 'H' human), with nothing
    // armed: the test sets the throw and runs the play.
    void startComputerGame(const std::string& kinds = "CH")
    {
        startGame(kinds);
        turn::cancelGameTimers(g);
    }

    // The current player's categories: these filled, all others open, and the
    // open-category fields as the throw left them.
    void fill(std::initializer_list<int> filled) { setFilled(filled); }
    void fillAllBut(std::initializer_list<int> open)
    {
        std::vector<int> filled;
        for (int k = 1; k <= sheet::kCategories; ++k)
            if (std::find(open.begin(), open.end(), k) == open.end())
                filled.push_back(k);
        setFilled(filled);
    }
    void setFilled(const std::vector<int>& filled)
    {
        const int p = gamedriver::currentPlayer();
        for (int k = 1; k <= sheet::kCategories; ++k)
            g.setText(sheet::categoryCell(k, p),
                      std::find(filled.begin(), filled.end(), k) == filled.end() ? "" : "1");
        g.Brain();
    }

    // The dice as a throw left them: the faces, 'h' at position n for a
    // held die n, and the throw counter (2 after the first throw).
    void throwShows(const Faces& faces, const std::string& held = "-----", int counter = 2)
    {
        showDice(faces, held);
        g.setThrowCounter(counter);
        settle();
        heard_.clear();
    }

    // The throw is read as when TimerRun fires: its play runs now. Nothing
    // the play starts has fired yet when this returns.
    void readThrow() { fire("TimerRun"); }

    // Starts one of the window's timers and lets it fire.
    void fire(const std::string& timer)
    {
        auto& t = g.get<plat::Timer>(timer);
        t.start();
        h.advance(t.period());
    }

    // Every hold toggle since the throw was set, in order.
    std::vector<Heard> heard() const
    {
        std::vector<Heard> out = heard_;
        resolve(out, holds());
        return out;
    }

    std::vector<std::string> messagesShown() const
    {
        std::vector<std::string> texts;
        for (const auto& m : h.messages->shown)
            texts.push_back(m.text);
        return texts;
    }

private:
    // Forwards to the harness's recorder and notes which die each dice note
    // moved: the toggle sounds its note just before it swaps the picture, so
    // the die is found at the next note or when the test asks.
    class Listener : public plat::Audio {
    public:
        explicit Listener(ComputerTest& t) : t_(t) {}
        void playSound(const plat::Sound& s) override { t_.h.audio->playSound(s); }
        void playNote(int instrument, int note, int velocity) override
        {
            t_.h.audio->playNote(instrument, note, velocity);
            if (instrument != kDiceInstrument)
                return;
            const std::string now = holds();
            t_.resolve(t_.heard_, now);
            t_.heard_.push_back({0, note});
            t_.before_ = now;
        }

    private:
        ComputerTest& t_;
    };

    // Names the die of the last note not yet placed: the die whose hold
    // differs between the state before that note and `now`.
    void resolve(std::vector<Heard>& list, const std::string& now) const
    {
        if (list.empty() || list.back().die != 0)
            return;
        for (int n = 0; n < 5; ++n)
            if (before_[n] != now[n])
                list.back().die = n + 1;
    }

    std::shared_ptr<Listener> listener_;
    std::vector<Heard> heard_;
    std::string before_ = ".....";
};

} // namespace computertest
