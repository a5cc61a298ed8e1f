// The sums of every player column in play, then who acts next.
#include "platform/Text.h"
#include "sheet/Game.h"
#include "sheet/Sheet.h"

#include <array>

namespace win {

void Game::Totals()
{
    constexpr int kBonusFrom = 63;
    constexpr std::uint16_t kBonus = 35;
    const int players = playerCount();

    // Every cell is read before any sum is written.
    std::array<std::uint16_t, sheet::kPlayers> upper{}, lower{};
    // Sums every column up to kPlayers, but the loop below writes only the columns of players in
    // play.
    for (int p = 1; p <= sheet::kPlayers; ++p) {
        double up = 0, low = 0;
        for (int k = 1; k <= sheet::kCategories; ++k)
            (scoring::isUpper(k) ? up : low) += plat::val(text(sheet::categoryCell(k, p)));
        upper[p - 1] = plat::toU16(up);
        lower[p - 1] = plat::toU16(low);
    }

    for (int p = 1; p <= sheet::kPlayers && p <= players; ++p) {
        const std::uint16_t u = upper[p - 1];
        // Example: an upper sum of 63 earns the 35 bonus, which makes Total A 98; a sum of 62
        // stays at 62.
        const bool bonus = u >= kBonusFrom;
        const std::uint16_t a = bonus ? std::uint16_t(u + kBonus) : u;
        setText(sheet::cellName(sheet::kSubtotalRow, p), plat::str(u));
        setText(sheet::cellName(sheet::kBonusRow, p), plat::str(bonus ? kBonus : 0));
        setText(sheet::cellName(sheet::kTotalARow, p), plat::str(a));
        setText(sheet::cellName(sheet::kTotalBRow, p), plat::str(lower[p - 1]));
        // Total is Total A plus Total B, narrowed to 16 bits.
        setText(sheet::cellName(sheet::kTotalRow, p), plat::str(std::uint16_t(a + lower[p - 1])));
    }

    // CheckKind runs only after every sum has been written, and ComputerPlayer runs after it.
    CheckKind();
    ComputerPlayer();
}

} // namespace win
