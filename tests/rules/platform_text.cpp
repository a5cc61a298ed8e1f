#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plat;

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

TEST(PlatformText, FieldsAtSeparator)
{
    const std::string cr = chr(13);
    const struct {
        std::string text, sep;
        int count;
        std::vector<std::string> fields;
    } cases[] = {
        {"", cr, 1, {""}},
        {"a", cr, 1, {"a"}},
        {"12 Ann" + cr + "9 Bob" + cr, cr, 3, {"12 Ann", "9 Bob", ""}},
        {cr + cr, cr, 3, {"", "", ""}},
        {"a::b::c", "::", 3, {"a", "b", "c"}},
        {"a b", "", 1, {"a b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countFields(c.text, c.sep), c.count) << c.text;
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(nthField(c.text, c.sep, i + 1), c.fields[i]) << c.text;
        EXPECT_EQ(nthField(c.text, c.sep, 0), "");
        EXPECT_EQ(nthField(c.text, c.sep, c.count + 1), "");
    }
}

TEST(PlatformText, ReplaceFirstAndTrim)
{
    EXPECT_EQ(replaceFirst("12 12 Ann", "12", ""), " 12 Ann");
    EXPECT_EQ(replaceFirst("abc", "x", "y"), "abc");
    EXPECT_EQ(replaceFirst("abc", "", "y"), "abc");
    EXPECT_EQ(replaceFirst("0", "0", ""), "");
    EXPECT_EQ(trim("  Ann Lee \t"), "Ann Lee");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim(""), "");
}

TEST(PlatformText, CharactersNotBytes)
{
    EXPECT_EQ(len(""), 0);
    EXPECT_EQ(len("abc"), 3);
    EXPECT_EQ(len("Jürgen"), 6);
    EXPECT_EQ(chr(13), "\r");
    EXPECT_EQ(chr(252), "ü");
    EXPECT_EQ(asc("ü"), 252);
    EXPECT_EQ(asc("A"), 65);
    EXPECT_EQ(asc(""), 0);
    for (int code : {1, 65, 127, 128, 2047, 2048, 65535, 0x1F600})
        EXPECT_EQ(asc(chr(code)), code) << code;
}
