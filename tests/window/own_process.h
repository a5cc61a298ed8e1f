#pragma once
// Programs a test starts beside it (a sound server, a window manager, a
// session bus): each in a process group of its own, so that a signal sent to
// it reaches what it starts, and each ends with the test however the test
// ends: killed, or stopped at the keyboard, which signals the test's group
// but not theirs.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace ownprocess {

inline void endsWithTest(QProcess& p)
{
    const pid_t test = ::getpid();
    p.setChildProcessModifier([test] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != test) // the test ended before it could be told
            ::_exit(1);
    });
}

// A session bus of the test's own, listening on `socket`, for a program that
// wants one: dbus-daemon itself, since dbus-run-session leaves its bus behind
// when it is killed. The program and its arguments.
inline QStringList sessionBus(const QString& socket)
{
    return {"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + socket};
}

} // namespace ownprocess
