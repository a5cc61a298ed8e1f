#pragma once
// A descriptor owned by one object, and the writes and syncs the file code
// shares. Platform code only.
#include <string>
#include <utility>

#include <sys/stat.h>

namespace plat::detail {

// Closed when it goes out of scope, unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    int get() const { return fd_; }
    // Hands the descriptor over to whoever closes it now.
    int release() { return std::exchange(fd_, -1); }
    bool valid() const { return fd_ >= 0; }
    // 0, or the errno of a failed close: it can be the first report of a
    // failed write.
    int close();

private:
    int fd_;
};

// Writes all of `bytes` at `offset` (the current position when negative);
// 0, or the errno of the write that failed.
int writeFully(int fd, const std::string& bytes, long long offset = -1);

// Whether two looks found one file.
inline bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Makes a change of the entries of the folder open on `folder` (O_PATH
// will do) survive a crash; 0 or an errno value. A file system that cannot
// sync a folder (EINVAL) keeps its entries its own way: that is no failure.
int syncFolder(int folder);

} // namespace plat::detail
