#pragma once
// Runs a check in a child process, for what a test must not do to its own
// process: lower its limits, or risk blocking for good.
#include <cerrno>
#include <functional>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childtest {

// `check`'s answer from a child process; false as well when the child
// dies, or is still busy after `seconds` (it is then killed), so a check
// that blocks fails instead of hanging the test.
inline bool inChild(const std::function<bool()>& check, unsigned seconds = 10)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace childtest
