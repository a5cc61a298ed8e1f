#pragma once
// A file's POSIX access ACL as the kernel keeps it: raw bytes, copied from
// one file to another unread. Platform code only.
#include <optional>
#include <string>

namespace plat::detail {

// The access ACL of the file open on `fd`; "" when it has none beyond its
// bits or its file system keeps none; nothing when it cannot be read.
std::optional<std::string> accessAcl(int fd);

// Gives the file open on `fd` the access ACL `acl` from accessAcl(): for
// "", none beyond its bits (an ACL it took from its folder's default
// goes). Whether it has it now.
bool giveAccessAcl(int fd, const std::string& acl);

} // namespace plat::detail
