#pragma once
// The real file system: POSIX files replaced whole through a temporary,
// advisory locks, and the leftovers of saves that died.
#include "platform/Services.h"

#include <memory>

namespace plat {

// The real files. A save's temporary is an unnamed file, linked in once
// whole, where the file system makes them; else, or when
// `unnamedTemporaries` is false, a named one from the start.
std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries = true);

} // namespace plat
