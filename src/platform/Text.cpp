/*
 * Implements the framework's text and number conversions over UTF-8 std::string, keeping no state
 * between calls. val scans a leading decimal number by hand and passes only the scanned span to
 * std::from_chars. The narrowing conversions share one helper that wraps a truncated double into
 * an unsigned range. chr encodes a code point as UTF-8.
 */
#include "platform/Text.h"

#include <charconv>
#include <cmath>

namespace plat {

namespace {

// Matches the six ASCII white-space characters without the locale, so val and trim agree
// everywhere.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Keeps the low `bits` bits of the truncated value, as two's complement
// arithmetic would; NaN and infinities read as 0.
std::uint64_t lowBits(double v, int bits)
{
    if (!std::isfinite(v))
        return 0;
    const double modulus = std::ldexp(1.0, bits);
    double r = std::fmod(std::trunc(v), modulus);
    // fmod keeps the dividend's sign: toU8(-1) gives -1 here and 255 after adding 256, while
    // toU8(300) gives 44 directly.
    if (r < 0)
        r += modulus;
    return static_cast<std::uint64_t>(r);
}
} // namespace

double val(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // start keeps the sign's position, used both for the from_chars span and for the sign of an
    // overflowed result.
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // A lone sign or dot, such as "-" or ".", reads as 0; returning here also guarantees
    // text[start] exists below.
    if (digits == 0)
        return 0;
    // An exponent counts only when digits follow it ("2e" reads as 2).
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    std::size_t from = start;
    if (text[from] == '+')
        ++from; // from_chars takes no plus sign
    double result = 0;
    auto [ptr, ec] = std::from_chars(text.data() + from, text.data() + i, result);
    (void)ptr;
    // "1e999" reads as HUGE_VAL and "-1e999" as -HUGE_VAL rather than 0.
    if (ec == std::errc::result_out_of_range) {
        return text[start] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return ec == std::errc() ? result : 0;
}

std::string str(long long n)
{
    return std::to_string(n);
}

std::uint8_t toU8(double v)
{
    return static_cast<std::uint8_t>(lowBits(v, 8));
}
std::uint16_t toU16(double v)
{
    return static_cast<std::uint16_t>(lowBits(v, 16));
}
std::int8_t toI8(double v)
{
    // The low byte is read as signed: 200 becomes -56.
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(lowBits(v, 8)));
}

std::string trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string chr(int code)
{
    if (code < 0 || code > 0x10FFFF)
        return "";
    const auto c = static_cast<unsigned>(code);
    std::string out;
    // UTF-8 by range: 0xE9 takes the two-byte branch, giving 0xC3 then 0xA9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Codes from 0x10000 take four bytes; 0x10FFFF shifted by 18 is 4, so the lead byte is
        // 0xF4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace plat
