#pragma once
// A file's access ACL as the kernel keeps it in its extended attribute, for
// tests that give a table one and read back what a save or a lock has.
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include <endian.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

namespace acltest {

constexpr const char* kAccessAcl = "system.posix_acl_access";

struct Entry {
    std::uint16_t tag;
    std::uint16_t perms;
    std::uint32_t id = static_cast<std::uint32_t>(ACL_UNDEFINED_ID);
};

// The attribute's bytes for `entries`, given in the kernel's order.
inline std::string bytes(std::initializer_list<Entry> entries)
{
    const posix_acl_xattr_header header{htole32(POSIX_ACL_XATTR_VERSION)};
    std::string acl(reinterpret_cast<const char*>(&header), sizeof header);
    for (const Entry& e : entries) {
        const posix_acl_xattr_entry entry{htole16(e.tag), htole16(e.perms), htole32(e.id)};
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    }
    return acl;
}

inline bool give(const std::string& path, const std::string& acl)
{
    return ::setxattr(path.c_str(), kAccessAcl, acl.data(), acl.size(), 0) == 0;
}

// The file's ACL; "" when it has none beyond its bits; nothing when it
// cannot be read.
inline std::optional<std::string> of(const std::string& path)
{
    char acl[4096];
    const ssize_t size = ::getxattr(path.c_str(), kAccessAcl, acl, sizeof acl);
    if (size < 0)
        return errno == ENODATA ? std::optional<std::string>("") : std::nullopt;
    return std::string(acl, static_cast<std::size_t>(size));
}

} // namespace acltest
