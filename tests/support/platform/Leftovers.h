#pragma once
// What a test started and left running when it ended: a timer still due, a
// call still posted, a thread still running. Tests share a process, so any
// of these would fire in a later test, with the first test's locals gone.
#include <string>
#include <vector>

namespace plat::test {

// Starts noting the QObjects made from now on on this thread, and which
// threads the process runs.
void watchForLeftovers();

// Names what the test left, and takes it down so that nothing of it fires
// later: due timers are stopped, posted calls dropped without running.
// Running threads are only named. Stops noting.
std::vector<std::string> takeLeftovers();

} // namespace plat::test
