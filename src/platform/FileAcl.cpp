/*
 * Reads and writes a file's POSIX access ACL as its raw extended attribute, by descriptor or by
 * path, returning 0 or an errno value. A missing attribute, or a filesystem without them, counts
 * as an empty ACL.
 */
#include "platform/FileAcl.h"

#include <cerrno>

#include <sys/xattr.h>

namespace plat::detail {

namespace {

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Reads the ACL with `get`, a getxattr of one file: asked its size, then
// read.
template <typename Get> int readAcl(const Get& get, std::string& acl)
{
    // It may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) {
            acl.clear();
            // No attribute or no support yields an empty ACL and success.
            return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
        }
        acl.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t read = get(acl.data(), acl.size());
        if (read >= 0) {
            acl.resize(static_cast<std::size_t>(read));
            return 0;
        }
        // ERANGE means the attribute outgrew the buffer, so it asks the size again; after ten
        // tries ERANGE is returned.
        if (errno != ERANGE)
            return errno;
    }
    return ERANGE;
}

} // namespace

int accessAcl(int fd, std::string& acl)
{
    return readAcl([fd](void* value, std::size_t size) { return ::fgetxattr(fd, kAccessAcl, value, size); },
                   acl);
}

int accessAclAt(const std::string& path, std::string& acl)
{
    return readAcl(
        [&path](void* value, std::size_t size) { return ::getxattr(path.c_str(), kAccessAcl, value, size); },
        acl);
}

int giveAccessAcl(int fd, const std::string& acl)
{
    // An empty ACL removes the attribute; an already absent one still succeeds.
    if (acl.empty())
        return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
    return ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0 ? 0 : errno;
}

} // namespace plat::detail
