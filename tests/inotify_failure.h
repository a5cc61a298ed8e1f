#pragma once
// Why a test could not watch a file through inotify, for its failure: a
// machine whose instances are all in use says so, rather than the test
// blaming the code it watches.
#include <cerrno>
#include <cstring>
#include <string>

namespace inotifytest {

// The cause of a failed inotify_init1, from its errno.
inline std::string noInstance(int error)
{
    if (error == EMFILE)
        return "no inotify instance left (EMFILE): the user's limit, fs.inotify.max_user_instances, is "
               "reached";
    return std::string("no inotify instance (") + ::strerrorname_np(error) + "): " + std::strerror(error);
}

} // namespace inotifytest
