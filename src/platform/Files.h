#pragma once
// The real file system, POSIX: a file read under a shared lock, locked by
// its own descriptor, and written whole, through links that may be
// trusted only.
#include "platform/Services.h"

#include <memory>

namespace plat {

namespace detail {
class Accounts;
}

// The real files. A replacement's temporary is an unnamed file, linked in
// once whole, where the file system makes them; else, or when
// `unnamedTemporaries` is false, a named one from the start.
std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries = true);
// The same, asking `accounts` who is in which group (tests state users and
// groups as data there).
std::shared_ptr<FileSystem> posixFiles(bool unnamedTemporaries, std::shared_ptr<const detail::Accounts> accounts);

} // namespace plat
