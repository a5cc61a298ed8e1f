#include "platform/FileInPlace.h"

#include "platform/FileDescriptor.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::detail {

FileError writeInPlace(int fd, const std::string& bytes, const std::string& cutMark)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return FileError::system(errno);
    const bool shorter = static_cast<unsigned long long>(st.st_size) > bytes.size();
    const std::string text = shorter ? bytes + cutMark : bytes;
    // Where the file system cannot reserve room (NFS before 4.2, some
    // others), the write itself says when there is none.
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS && errno != EINVAL)
        return FileError::system(errno);
    if (const int failed = writeFully(fd, text, 0))
        return FileError::system(failed);
    if (shorter && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        return FileError::system(errno);
    if (::fsync(fd) != 0)
        return FileError::system(errno);
    return {};
}

} // namespace plat::detail
