#pragma once
// The real file system: POSIX files replaced whole through a temporary,
// advisory locks, and the leftovers of saves that died.
#include "platform/Services.h"

#include <memory>

namespace plat {

std::shared_ptr<FileSystem> posixFiles();

} // namespace plat
