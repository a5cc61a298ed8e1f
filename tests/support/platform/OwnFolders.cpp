#include "platform/OwnFolders.h"

#include <QDir>
#include <QFile>

namespace plat::test {

OwnFolders::OwnFolders()
{
    QDir root(root_.path());
    for (const char* folder : {"home/.config", "home/.cache", "home/.local/state", "home/.local/share", "run"})
        root.mkpath(folder);
    // Programs refuse a runtime folder others may enter.
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A sound client that finds no server here would start one of its own,
    // which would outlive the test.
    QFile conf(root.filePath("pulse-client.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write("autospawn = no\n");
}

QProcessEnvironment OwnFolders::environment() const
{
    const QDir root(root_.path());
    const QString home = root.filePath("home");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_CACHE_HOME", home + "/.cache");
    env.insert("XDG_STATE_HOME", home + "/.local/state");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("PULSE_CLIENTCONFIG", root.filePath("pulse-client.conf"));
    // Nor the user's session bus, where settings are written for good.
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    return env;
}

} // namespace plat::test
