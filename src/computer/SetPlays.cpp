// The plays on three and on four of a kind.
#include "computer/Strategy.h"

namespace computer {

void com3Kind(Plan&) {}
void com4Kind(Plan&) {}

} // namespace computer
