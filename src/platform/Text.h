#pragma once
// Text and number utilities with the framework's semantics. All texts are
// UTF-8 std::string; a character code is a Unicode code point.
#include <cstdint>
#include <string>

namespace plat {

// The longest text a text field holds, in characters, and the most bytes
// that one character takes in UTF-8.
constexpr int kMaxFieldChars = 32767;
constexpr int kMaxUtf8Bytes = 4;

// Decimal conversion: reads a leading (optionally signed, optionally
// fractional) number after leading blanks; anything else, and the empty
// text, read as 0. "12abc" -> 12, "  7" -> 7, "-3" -> -3, "abc" -> 0.
double val(const std::string& text);

// Whole number to decimal text: 7 -> "7", -3 -> "-3".
std::string str(long long n);

// Narrowing keeps the low bits, as the framework's conversions do:
// toU8(300) == 44, toU8(-1) == 255, toI8(200) == -56. Fractions truncate.
std::uint8_t toU8(double v);
std::uint16_t toU16(double v);
std::int8_t toI8(double v);

// Blanks (spaces, tabs and the other ASCII white space) removed at both ends.
std::string trim(const std::string& text);

// One-character text of a character code.
std::string chr(int code);

} // namespace plat
