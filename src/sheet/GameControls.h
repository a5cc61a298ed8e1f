#pragma once
// The game window's 229 controls as data: one record per control, each made
// by the one function of its kind, in the order the window creates them.
// Creation order matters: a control created later lies in front, which is
// how the row click areas come to receive the presses over the sheet.
#include "platform/Window.h"

#include <string>
#include <vector>

namespace sheet {

using ControlRecord = plat::ControlRecord;

// The records in creation order, split into the window's creation batches.
const std::vector<std::vector<ControlRecord>>& gameControlBatches();

// The timers' names in creation order.
const std::vector<std::string>& timerNames();

} // namespace sheet
