#pragma once
// The rule texts behind the game window's fifteen help buttons.
#include <string>

namespace input {

constexpr int kHelpButtons = 15;

// The text of help button n (1..15), lines joined with carriage returns as
// the message box shows them; "" outside 1..15.
std::string helpText(int n);

} // namespace input
