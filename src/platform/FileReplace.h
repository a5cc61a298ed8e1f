#pragma once
// The steps of replacing a file whole: a temporary beside it, written,
// synced and renamed over it, so that a kill or a full disk at any step
// leaves the old file. Each returns 0 or an errno value; which way a file
// is written is decided by their one caller. Platform code only.
#include "platform/FileDescriptor.h"

#include <string>

namespace plat::detail {

// A save's temporary, locked while the save works on it. Unnamed until it
// is whole where the file system makes such files, so a save killed before
// leaves nothing behind; else named from the start. Either name is hidden,
// after the file, the game's own marker and six letters or digits
// (".scores.tavri-save-k3J9xQ").
struct Temporary {
    Descriptor fd;
    std::string name; // "" while unnamed
};

// Makes a temporary for the file `fileName` in the folder open on `folder`
// (O_PATH will do): unnamed when `unnamed` and the file system makes them.
// EACCES or EPERM: the user may not make files there.
int makeTemporary(int folder, const std::string& fileName, bool unnamed, Temporary& out);

// Puts the temporary, whole and synced, in the place of `fileName`: an
// unnamed one is linked in first, through /proc, the one way an ordinary
// user may; a restricted /proc or a file system without hard links
// refuses that (then a named temporary serves).
int putInPlace(int folder, Temporary& temporary, const std::string& fileName);

// Removes a temporary that is not to take the file's place.
void discard(int folder, Temporary& temporary);

// Removes the temporaries of this user's saves of `fileName` that were
// killed: a save holds its temporary's lock until the rename, so one that
// can be locked is a leftover. One whose writer still runs, another
// user's and anything but a plain file are left alone.
void removeLeftovers(int folder, const std::string& fileName);

// Whether `entry` has the form of a temporary of the file `fileName`.
bool isTemporaryOf(const std::string& entry, const std::string& fileName);

} // namespace plat::detail
