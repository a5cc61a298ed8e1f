#pragma once
// The score sheet's numbering: every reader and writer of a cell names it
// through these, never by a number of its own.
#include "scoring/Dice.h"

#include <string>

namespace sheet {

using scoring::kCategories;

constexpr int kPlayers = 6;
constexpr int kRows = 17;     // rows 0..16: 1's .. TOTAL B; TOTAL is separate
constexpr int kTotalRow = 17; // the TOTAL row, for the functions below

// Rows by meaning.
constexpr int kSubtotalRow = 6, kBonusRow = 7, kTotalARow = 8, kTotalBRow = 16;

// Field number of row r's label (r = 0..16, or kTotalRow for TOTAL).
constexpr int labelNumber(int row) { return row == kTotalRow ? 1 : 8 + 7 * row; }
// Field number of player p's cell (p = 1..6) in row r (0..16 or kTotalRow).
constexpr int cellNumber(int row, int player)
{
    return row == kTotalRow ? 126 + player : 8 + 7 * row + player;
}
// Row of category k (1 = 1's .. 13 = CHANCE).
constexpr int categoryRow(int k) { return scoring::category(k).row; }

inline std::string fieldName(int number) { return "EditField" + std::to_string(number); }
inline std::string cellName(int row, int player) { return fieldName(cellNumber(row, player)); }
inline std::string categoryCell(int k, int player) { return cellName(categoryRow(k), player); }

} // namespace sheet
