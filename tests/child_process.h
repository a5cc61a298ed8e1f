#pragma once
// Runs a check in a child process, for what a test must not do to its own
// process: lower its limits, risk blocking for good, or race another
// process.
#include <cerrno>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace childtest {

// Starts `check` in a child process killed after `seconds`; -1 when no
// child could be started.
inline pid_t startChild(const std::function<bool()>& check, unsigned seconds = 10)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(check() ? 0 : 1);
    }
    return pid;
}

// How the child ended, once it has.
inline int waitFor(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
}

// Whether the child's check said yes; false as well when it died or was
// killed for taking too long.
inline bool succeeded(pid_t pid)
{
    if (pid < 0)
        return false;
    const int status = waitFor(pid);
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether the child's check said yes, once it has ended; nothing while it
// runs.
inline std::optional<bool> ifEnded(pid_t pid)
{
    if (pid < 0)
        return false;
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == 0 || (ended < 0 && errno == EINTR))
        return std::nullopt;
    return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits until the child sleeps, as one blocked in a call does: at most
// about five seconds, a guard only.
inline void waitUntilAsleep(pid_t pid)
{
    const auto asleep = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string number, command, state;
        stat >> number >> command >> state;
        return state == "S";
    };
    for (int poll = 0; poll < 5000 && !asleep(); ++poll)
        ::usleep(1000);
}

// What `say` returned in a child process that `start` starts with the
// check it is given; nothing when the child ended before it had said it
// all, or was killed.
inline std::optional<std::string> saidInChild(const std::function<std::string()>& say,
                                              const std::function<pid_t(const std::function<bool()>&)>& start)
{
    int said[2];
    if (::pipe2(said, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = start([&] {
        ::close(said[0]);
        const std::string text = say();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(said[1], text.data() + done, text.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    });
    ::close(said[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    ::close(said[0]);
    return succeeded(pid) ? std::optional(text) : std::nullopt;
}

// The same from a child killed after `seconds`.
inline std::optional<std::string> saidInChild(const std::function<std::string()>& say, unsigned seconds = 10)
{
    return saidInChild(say, [seconds](const std::function<bool()>& check) { return startChild(check, seconds); });
}

// `check`'s answer from a child process; false as well when the child
// dies, or is still busy after `seconds` (it is then killed), so a check
// that blocks fails instead of hanging the test.
inline bool inChild(const std::function<bool()>& check, unsigned seconds = 10)
{
    return succeeded(startChild(check, seconds));
}

// Plays the user `user`, of primary group `group` and in `groups` besides,
// in a child process of root's killed after `seconds`, with `umask`:
// `play`'s answer.
inline bool playedAs(uid_t user, gid_t group, const std::vector<gid_t>& groups, mode_t umask,
                     const std::function<bool()>& play, unsigned seconds)
{
    return inChild(
        [&] {
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
                return false;
            ::umask(umask);
            return play();
        },
        seconds);
}

} // namespace childtest
