#pragma once
// A file's POSIX access ACL as the kernel keeps it: raw bytes, copied from
// one file to another unread. Platform code only.
#include <string>

namespace plat::detail {

// The access ACL of the file open on `fd` into `acl`: "" when it has none
// beyond its bits or its file system keeps none. 0 or an errno value.
int accessAcl(int fd, std::string& acl);
// The same of the file at `path`, followed where it is a link: of a file
// open only as a place (O_PATH), through its name in /proc/self/fd.
int accessAclAt(const std::string& path, std::string& acl);

// Gives the file open on `fd` the access ACL `acl` from accessAcl(): for
// "", none beyond its bits (an ACL it took from its folder's default
// goes). 0 or an errno value.
int giveAccessAcl(int fd, const std::string& acl);

} // namespace plat::detail
