/*
 * Checks the platform text helpers: reading the number at the start of a text, narrowing a double
 * to 8- and 16-bit integers, turning a number into text, trimming, and encoding a code point as
 * UTF-8.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plat;

// val skips leading blanks and tabs, then reads an optional sign, digits, a fraction and an
// exponent, stopping at the first character that does not fit. "2e" gives 2 and "- 3" gives 0.
TEST(PlatformText, ValReadsLeadingNumber)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},        {"12abc", 12}, {"  7", 7},    {"-3", -3},    {"abc", 0},       {"+5", 5},
        {"3.75", 3.75}, {".5", 0.5},   {"-", 0},      {"1e3", 1000}, {"2e", 2},        {"\t42 ", 42},
        {"0", 0},       {"007", 7},    {"12 34", 12}, {"- 3", 0},    {"65535", 65535},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(val(c.text), c.value) << '"' << c.text << '"';
}

// The value is first cut toward zero, then only its low bits are kept. So 300 becomes 300 - 256 =
// 44, and -3.9 becomes -3, which is 253 in eight bits and 65533 in sixteen. NaN gives 0.
TEST(PlatformText, NarrowingKeepsLowBits)
{
    const struct {
        double v;
        int u8, u16, i8;
    } cases[] = {
        {300, 44, 300, 44},  {-1, 255, 65535, -1},   {200, 200, 200, -56}, {65536 + 7, 7, 7, 7},
        {3.9, 3, 3, 3},      {-3.9, 253, 65533, -3}, {0, 0, 0, 0},         {NAN, 0, 0, 0},
        {255, 255, 255, -1}, {256, 0, 256, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toU8(c.v), c.u8) << c.v;
        EXPECT_EQ(toU16(c.v), c.u16) << c.v;
        EXPECT_EQ(toI8(c.v), c.i8) << c.v;
    }
}

TEST(PlatformText, NumberToText)
{
    EXPECT_EQ(str(7), "7");
    EXPECT_EQ(str(-3), "-3");
    EXPECT_EQ(str(0), "0");
    EXPECT_EQ(str(toU16(val("65535"))), "65535");
}

TEST(PlatformText, Trim)
{
    EXPECT_EQ(trim("  Ann Lee \t"), "Ann Lee");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(PlatformText, CharacterOfACodeInUtf8)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {1, "\x01"},
        {13, "\r"},
        {65, "A"},
        {127, "\x7f"},
        {128, "\u0080"},
        {252, "ü"},
        {2047, "\u07ff"},
        {2048, "\u0800"},
        {65535, "\uffff"},
        {0x1F600, "😀"},
        {0x10FFFF, "\U0010ffff"},
        {-1, ""},
        {0x110000, ""},
    };
    // Codes below 0 or above 0x10FFFF give an empty text.
    for (const auto& c : cases)
        EXPECT_EQ(chr(c.code), c.text) << c.code;
}
