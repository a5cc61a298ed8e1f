// Plays N whole computer solitaire games headless, through the game window's
// own timer chain under the virtual clock, and prints how fast and how well
// the computer plays. Figures only: nothing here fails on time.
//
//   tavri_bench [N [SEED]]   N games (20000), game i thrown with seed SEED + i
//
// Exits 1 when a game stalled or a message box came up; the seed printed
// with it replays that game alone (N = 1).
#include "game_driver.h"

#include "app/Media.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/TestServices.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

// The highest total a column can reach: 5 x 6 in each upper row, the
// bonus, and every lower row at its best.
constexpr int kMaxTotal = 5 * (1 + 2 + 3 + 4 + 5 + 6) + 35 + 30 + 30 + 25 + 30 + 40 + 50 + 30;

double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

int number(const std::string& text)
{
    return text.empty() ? 0 : std::atoi(text.c_str());
}

// Totals kept as counts per value: the figures need no list of games, so
// memory does not grow with N.
struct Figures {
    long games = 0, bonuses = 0, tavris = 0, throws = 0, stalls = 0, messages = 0;
    double sum = 0, sumSquares = 0;
    std::array<long, kMaxTotal + 1> counts{};

    void add(int total)
    {
        ++games;
        sum += total;
        sumSquares += double(total) * total;
        ++counts[std::min(std::max(total, 0), kMaxTotal)];
    }
    double mean() const { return games ? sum / games : 0; }
    double sd() const
    {
        if (games < 2)
            return 0;
        return std::sqrt(std::max(0.0, (sumSquares - sum * sum / games) / (games - 1)));
    }
    // The total at rank k (0-based) of the sorted totals.
    int at(long k) const
    {
        for (int t = 0; t <= kMaxTotal; ++t) {
            if (k < counts[t])
                return t;
            k -= counts[t];
        }
        return kMaxTotal;
    }
    int min() const { return games ? at(0) : 0; }
    int max() const { return games ? at(games - 1) : 0; }
    double median() const
    {
        if (!games)
            return 0;
        return games % 2 ? at(games / 2) : (at(games / 2 - 1) + at(games / 2)) / 2.0;
    }
};

double percent(long part, long whole)
{
    return whole ? 100.0 * double(part) / double(whole) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const long n = argc > 1 ? std::atol(argv[1]) : 20000;
    const unsigned firstSeed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 1u;
    if (n < 1) {
        std::fprintf(stderr, "usage: tavri_bench [N [SEED]]\n");
        return 2;
    }
    plat::initRuntime(argc, argv);

    Figures f;
    double warmPeak = 0;
    std::chrono::duration<double> elapsed{};
    {
        plat::test::Harness h;
        media::releaseAll();
        const int diceSound = ::Dice()->number();

        const auto begin = std::chrono::steady_clock::now();
        for (long i = 0; i < n; ++i) {
            const unsigned seed = firstSeed + unsigned(i);
            plat::services().random = std::make_shared<plat::SeededRandom>(seed);
            if (i == 0)
                gamedriver::startFromWelcome("C");
            else
                gamedriver::pressNew();

            const gamedriver::Stop stop = gamedriver::runComputerTurns(*h.clock);
            if (i + 1 == std::max(1L, n / 10))
                warmPeak = peakMemoryMiB();
            for (const auto& e : h.audio->events)
                f.throws += !e.isNote && e.soundNumber == diceSound;
            h.audio->events.clear();
            if (!h.messages->shown.empty()) {
                std::fprintf(stderr, "game %ld (seed %u): message \"%s\"\n", i + 1, seed,
                             h.messages->shown.front().text.c_str());
                f.messages += long(h.messages->shown.size());
                h.messages->shown.clear();
            }
            if (stop != gamedriver::Stop::Ended) {
                ++f.stalls;
                std::fprintf(stderr, "game %ld (seed %u): stalled at \"%s\"\n", i + 1, seed,
                             gamedriver::caption().c_str());
                continue;
            }
            win::Game& g = ::Game();
            f.add(number(g.text(sheet::cellName(sheet::kTotalRow, 1))));
            f.bonuses += g.text(sheet::cellName(sheet::kBonusRow, 1)) == "35";
            f.tavris += g.text(sheet::categoryCell(12, 1)) == "50";

            // What the event loop would deliver between games: the events
            // posted meanwhile, closed windows among them.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        elapsed = std::chrono::steady_clock::now() - begin;
    }

    const double seconds = elapsed.count();
    std::printf("games: %ld (seeds %u to %u), %u processors, one thread\n", n, firstSeed,
                firstSeed + unsigned(n - 1), std::thread::hardware_concurrency());
    std::printf("time: %.1f s, %.1f games per second\n", seconds, seconds > 0 ? double(n) / seconds : 0.0);
    std::printf("final total: mean %.1f, sd %.1f, min %d, median %.1f, max %d\n", f.mean(), f.sd(), f.min(),
                f.median(), f.max());
    std::printf("upper bonus: %ld games (%.1f %%)\n", f.bonuses, percent(f.bonuses, f.games));
    std::printf("TAVRI of 50: %ld games (%.1f %%)\n", f.tavris, percent(f.tavris, f.games));
    std::printf("throws per game: %.2f\n", n ? double(f.throws) / double(n) : 0.0);
    std::printf("stalls: %ld\n", f.stalls);
    std::printf("messages: %ld\n", f.messages);
    std::printf("peak memory: %.1f MiB (%.1f MiB after the first tenth of the games)\n", peakMemoryMiB(),
                warmPeak);
    return f.stalls == 0 && f.messages == 0 ? 0 : 1;
}
