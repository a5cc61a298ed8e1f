#pragma once
// A HOME and runtime folder of their own (the XDG folders inside it) for
// the programs a test starts beside the game (a window manager, a bus, a
// sound server and its clients), so that their logs, caches, cookies and
// sockets stay out of the user's; removed with it.
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace plat::test {

class OwnFolders {
public:
    OwnFolders();
    bool valid() const { return root_.isValid(); }
    // Where the folders are, for a test's own files beside them.
    QString path() const { return root_.path(); }
    // The system environment with these folders in place.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir root_;
};

} // namespace plat::test
