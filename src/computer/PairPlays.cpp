// The plays on one pair and on two pairs.
#include "computer/Strategy.h"

namespace computer {

void timer2Kind(Plan&) {}
void timer22Kind(Plan&) {}

} // namespace computer
