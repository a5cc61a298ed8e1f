// Names as they are kept: only control characters and direction marks go.
#include "setup/Names.h"

#include <gtest/gtest.h>

namespace {

struct Cleaning {
    const char* raw;
    const char* kept;
};

TEST(Names, KeepEverythingButControlCharacters)
{
    const Cleaning cases[] = {
        {"Player1", "Player1"},
        {"", ""},
        {"Ann\r", "Ann"},
        {"\nAnn\r\nBob\n", "AnnBob"},
        {"Tab\there", "Tabhere"},
        {"Esc\x1b[31m", "Esc[31m"},
        {"Del\x7f", "Del"},
        {"Nel\xc2\x85x", "Nelx"},                         // U+0085
        {"Line\xe2\x80\xa8Para\xe2\x80\xa9", "LinePara"}, // U+2028, U+2029
        {"\xe2\x80\xaeRLO\xe2\x80\xacPDF", "RLOPDF"},     // U+202E, U+202C
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xad-", "-"},   // U+202A, U+202B, U+202D
        {"\u2066a\u2067b\u2068c\u2069", "abc"},
        {"\u200eL\u200fR\u061cA", "LRA"},                                     // direction marks
        {"\ufeffBOM\ufeff", "BOM"},                                           // U+FEFF
        {"\u200d\u2010\u061b\u061d\ufefe", "\u200d\u2010\u061b\u061d\ufefe"}, // their neighbours kept
        {"\u2027\u202f\u2065\u206a", "\u2027\u202f\u2065\u206a"},             // their neighbours kept
        {"bad\xff\xe2\x80", "bad\xff\xe2\x80"},                               // not UTF-8: kept as it is
        {"Zo\xc3\xab \xe2\x82\xac 5", "Zo\xc3\xab \xe2\x82\xac 5"},           // letters, blanks, euro kept
        {"  two  blanks  ", "  two  blanks  "},
        {"\xf0\x9f\x8e\xb2 die", "\xf0\x9f\x8e\xb2 die"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(setup::withoutControlChars(c.raw), c.kept) << c.raw;
}

} // namespace
