// Every category's score and sound, entered through its scorer.
#include "scoring/Rules.h"
#include "turn_fixture.h"

namespace turntest {
namespace {

// One throw, with the score and the sound each of the 13 categories gives it, in sheet order.
struct Throw {
    Faces faces;
    // 1's 2's 3's 4's 5's 6's, 3K 4K FH SS ST TAVRI CHANCE
    std::array<int, 13> scores;
    // In this table an upper box sounds A only where at least three dice show its face. Five 1s
    // give 5 and A in ones, while 5, 5, 4, 5, 1 gives 1 and L in ones; chance sounds A for every
    // throw.
    std::string sounds; // A = Achiever, L = Looser, per category
};

// clang-format off
const std::vector<Throw> kThrows{
    {{6, 6, 6, 6, 6}, {0, 0, 0, 0, 0, 30, 30, 30,  0,  0,  0, 50, 30}, "LLLLLAAALLLAA"},
    {{1, 1, 1, 1, 1}, {5, 0, 0, 0, 0,  0,  5,  5,  0,  0,  0, 50,  5}, "ALLLLLAALLLAA"},
    {{1, 1, 1, 5, 5}, {3, 0, 0, 0, 10, 0, 13,  0, 25,  0,  0,  0, 13}, "ALLLLLALALLLA"},
    {{3, 3, 5, 5, 3}, {0, 0, 9, 0, 10, 0, 19,  0, 25,  0,  0,  0, 19}, "LLALLLALALLLA"},
    {{2, 2, 2, 3, 3}, {0, 6, 6, 0, 0,  0, 12,  0, 25,  0,  0,  0, 12}, "LALLLLALALLLA"},
    {{5, 5, 4, 5, 1}, {1, 0, 0, 4, 15, 0, 20,  0,  0,  0,  0,  0, 20}, "LLLLALALLLLLA"},
    {{5, 5, 5, 5, 1}, {1, 0, 0, 0, 20, 0, 21, 21,  0,  0,  0,  0, 21}, "LLLLALAALLLLA"},
    {{4, 4, 4, 4, 2}, {0, 2, 0, 16, 0, 0, 18, 18,  0,  0,  0,  0, 18}, "LLLALLAALLLLA"},
    {{1, 2, 3, 4, 6}, {1, 2, 3, 4, 0,  6,  0,  0,  0, 30,  0,  0, 16}, "LLLLLLLLLALLA"},
    {{6, 5, 4, 3, 2}, {0, 2, 3, 4, 5,  6,  0,  0,  0, 30, 40,  0, 20}, "LLLLLLLLLAALA"},
    {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5,  0,  0,  0,  0, 30, 40,  0, 15}, "LLLLLLLLLAALA"},
    {{1, 3, 4, 5, 6}, {1, 0, 3, 4, 5,  6,  0,  0,  0, 30,  0,  0, 19}, "LLLLLLLLLALLA"},
    {{1, 2, 3, 5, 6}, {1, 2, 3, 0, 5,  6,  0,  0,  0,  0,  0,  0, 17}, "LLLLLLLLLLLLA"},
    {{3, 3, 5, 5, 6}, {0, 0, 6, 0, 10, 6,  0,  0,  0,  0,  0,  0, 22}, "LLLLLLLLLLLLA"},
    {{1, 1, 2, 2, 3}, {2, 4, 3, 0, 0,  0,  0,  0,  0,  0,  0,  0,  9}, "LLLLLLLLLLLLA"},
};
// clang-format on

class Scoring : public GameTest {
protected:
    void SetUp() override
    {
        startGame("HH");
        GameTest::SetUp();
    }
};

TEST_F(Scoring, EveryThrowInEveryCategory)
{
    for (const Throw& t : kThrows) {
        for (int k = 1; k <= 13; ++k) {
            SCOPED_TRACE("faces " + ::testing::PrintToString(t.faces) + " category " + std::to_string(k));
            g.setCurrentPlayer(1);
            g.setCategoryFlag(12, 0);
            // Odd categories are entered with every die free, even ones with dice 1, 3 and 5 held.
            showDice(t.faces, k % 2 ? "-----" : "h-h-h"); // held dice count like free ones
            settle();

            // kScorers holds one scorer per category, at index k - 1 for category k.
            kScorers[k - 1](g);

            // For 1, 1, 1, 5, 5 the cells read 3 in ones and 10 in fives, 13 for three of a kind,
            // 25 for full house and 13 for chance.
            EXPECT_EQ(cell(k, 1), std::to_string(t.scores[k - 1]));
            // Exactly one sound per entry.
            EXPECT_EQ(sounds(), std::vector<int>{t.sounds[k - 1] == 'A' ? kAchiever : kLooser});
            // Emptying the cell leaves category k open for the next throw, since a filled cell
            // refuses the entry.
            g.setText(sheet::categoryCell(k, 1), "");
        }
    }
}

} // namespace
} // namespace turntest
