/*
 * Holds the rule text of each of the fifteen help buttons as separate lines, and joins one
 * button's lines into the single string that the game's message box shows.
 */
#include "input/HelpTexts.h"

#include "platform/Text.h"

#include <string_view>
#include <vector>

namespace input {
namespace {

// One entry per button, line by line; "" is an empty line between paragraphs.
const std::vector<std::vector<std::string_view>> kHelpLines = {
    {"1's: Only dice with 1 are counted.", "", "Example: 1 1 4 3 1 will result to 3 points in 1's.",
     "Try to enter at least three 1's for your bonus."},
    {"2's: Only dice with 2 are counted.", "", "Example: 2 2 4 3 2 will result to 6 points in 2's.",
     "Try to enter at least three 2's for your bonus."},
    {"3's: Only dice with 3 are counted.", "", "Example: 6 3 3 3 1 will result to 9 points in 3's.",
     "Try to enter at least three 3's for your bonus."},
    {"4's: Only dice with 4 are counted.", "", "Example: 4 1 4 3 4 will result to 12 points in 4's.",
     "Try to enter at least three 4's for your bonus."},
    {"5's: Only dice with 5 are counted.", "", "Example: 1 5 5 3 5 will result to 15 points in 5's.",
     "Try to enter at least three 5's for your bonus."},
    {"6's: Only dice with 6 are counted.", "", "Example: 6 6 4 3 6 will result to 18 points in 6's.",
     "Try to enter at least three 6's for your bonus."},
    {"Bonus of 35 points when reaching 63 points.", "", "(3*1)+(3*2)+(3*3)+(3*4)+(3*5)+(3*6) = 63"},
    {"3 OF A KIND: Three dice of the same kind, all dice are counted.", "",
     "Example: 5 5 4 5 1 will result to 20 points in 3 OF A KIND."},
    {"4 OF A KIND: Four dice of the same kind, all dice are counted.", "",
     "Example: 5 5 5 5 1 will result to 21 points in 4 OF A KIND."},
    {"FULL HOUSE: Three dice of the same kind plus two dice of the same kind.", "",
     "Example: 5 4 5 4 4 will result to 25 points in FULL HOUSE."},
    {"SMALL STREET: Four dice in numeric sequence.", "",
     "Example: 2 1 4 3 1 (= 1234 sequence) will result to 30 points in SMALL STREET."},
    {"STREET: Five dice in numeric sequence.", "",
     "Example: 2 6 3 5 4 (= 23456 sequence) will result to 40 points in STREET."},
    {"TAVRI: Five dice of the same kind.", "", "Example: 5 5 5 5 5 will result to 50 points in TAVRI."},
    {"CHANCE: Anything, all dice are counted.", "", "Example: 3 6 5 1 1 will result to 16 points in CHANCE."},
    {"Each player has 3 throws per round.", "",
     "Fill all 13 empty fields with values according to the rules of the help tags on the left.", "",
     "Click the dice to select or deselect them. Selected dice (indicated by red color) will be locked and "
     "NOT thrown again with the next throw.",
     "", "To close the 'High Scores' window press <return> or <enter> or <escape> key.", "",
     "Enjoy the game!"},
};

} // namespace

std::string helpText(int n)
{
    // The index into kHelpLines is n - 1, and the table has exactly fifteen entries, one per
    // button. Any n outside 1..15 returns an empty string instead of reading past either end of
    // the table.
    if (n < 1 || n > kHelpButtons)
        return "";
    std::string text;
    // The separator put between lines is the character with code 13, a carriage return, as the
    // header says; it is built once here rather than for each line in the loop.
    const std::string cr = plat::chr(13);
    bool first = true;
    for (std::string_view line : kHelpLines[n - 1]) {
        // The separator goes before every line but the first, so the text has no separator at its
        // start or its end. An empty line "" in the table still gets its own separator, which puts
        // two separators in a row and shows as a blank line. Button 7's three lines, for example,
        // come out as "Bonus of 35 points…", CR, CR, then "(3*1)+…".
        if (!first)
            text += cr;
        text += line;
        first = false;
    }
    return text;
}

} // namespace input
