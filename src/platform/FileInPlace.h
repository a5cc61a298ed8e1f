#pragma once
// Writing a file's content in place, for a file a replacement could not
// stand in for: one of another user's, or with more than one name. The
// file keeps its owner, group, bits, ACL and names. Platform code only.
#include "platform/Services.h"

#include <string>

namespace plat::detail {

// Writes `bytes` over the content of the file open for writing on `fd`.
// The room is reserved first, so a full disk or a quota fails the write
// before anything changes. The whole text goes in one write from the
// start, which a kill cannot cut short within one page of the page cache.
// Where the old content was longer, `cutMark` follows `bytes` until the
// file is cut to its length: a kill in between leaves `bytes`, the mark
// and a tail of the old content, which a reader that ignores what follows
// the mark takes for `bytes` alone.
FileError writeInPlace(int fd, const std::string& bytes, const std::string& cutMark);

} // namespace plat::detail
