#pragma once
// Replacing a file whole: a temporary beside it, written, synced and
// renamed over it, so that a kill or a full disk at any step leaves the old
// file. Platform code only.
#include "platform/Services.h"

#include <functional>
#include <optional>
#include <string>

namespace plat::detail {

// Gives a temporary, written but not yet renamed, what the file it will
// replace has (its group, ACL, bits); false when it cannot.
using Prepare = std::function<bool(int fd)>;

// Replaces the file `name` in the folder open on `folder` (O_PATH will do)
// with `bytes`. The temporary is an unnamed file, linked in once whole,
// where the file system makes them and `unnamed` allows; else a named one
// from the start. Either is hidden, named after the file, the game's own
// marker and six letters or digits (".scores.tavri-save-k3J9xQ"), and
// locked while a save works on it. Before it makes one, a save removes the
// temporaries of this user's saves that were killed. Nothing when
// `prepare` declined or the user may not make files in the folder: nothing
// was changed, and the file may be written another way; else what became
// of the replacement.
std::optional<FileError> replaceWhole(int folder, const std::string& name, const std::string& bytes,
                                      const Prepare& prepare, bool unnamed);

// Whether `entry` has the form of a temporary of the file `fileName`.
bool isTemporaryOf(const std::string& entry, const std::string& fileName);

} // namespace plat::detail
