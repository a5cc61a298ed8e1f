#pragma once
// Users and groups that the system knows by name, as on a real site, for
// tests that play them. Their account files are the system's own with the
// test's users and groups added, put over /etc/passwd and /etc/group only in
// a child's own mount namespace: the system's files are never changed, and
// nothing outlives the child. Only root may do this.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace realusers {

// A group in the site's group file: the system's own where it has one of
// that name (its number kept), else the site's.
struct Group {
    std::string name;
    gid_t id;
    std::vector<std::string> members;
};

struct User {
    std::string name;
    uid_t id;
    std::string group; // the primary group's name
    std::string home;
};

class Site {
public:
    // The account files are written into `folder`; `srv`, when not empty,
    // is what the site's /srv holds.
    Site(std::string folder, std::string srv = "") : folder_(std::move(folder)), srv_(std::move(srv))
    {
        for (const std::string& line : linesOf("/etc/group")) {
            std::vector<std::string> f = fieldsOf(line);
            if (f.size() < 4)
                continue;
            Group g{f[0], static_cast<gid_t>(std::stoul(f[2])), {}};
            std::stringstream members(f[3]);
            for (std::string m; std::getline(members, m, ',');)
                if (!m.empty())
                    g.members.push_back(m);
            groups_.push_back(std::move(g));
        }
    }

    // A group the system does not have yet, numbered `id`; the system's
    // own, where it has one of that name.
    Group& group(const std::string& name, gid_t id)
    {
        for (Group& g : groups_)
            if (g.name == name)
                return g;
        return groups_.emplace_back(Group{name, id, {}});
    }
    // `name` numbered `id`, whose primary group is `group` (a group of its
    // own of the same number where empty), a member of `also` besides,
    // living in `home`. Root may be given a home of the test's this way.
    const User& user(const std::string& name, uid_t id, const std::string& home, std::string group = "",
                     const std::vector<std::string>& also = {})
    {
        if (group.empty())
            this->group(group = name, id);
        for (const std::string& other : also)
            memberOf(other).push_back(name);
        users_.erase(
            std::remove_if(users_.begin(), users_.end(), [&](const User& u) { return u.name == name; }),
            users_.end());
        return users_.emplace_back(User{name, id, group, home});
    }
    std::vector<std::string>& memberOf(const std::string& group) { return groups_[indexOf(group)].members; }
    // The site's user's number, or the system's.
    uid_t uid(const std::string& name) const
    {
        for (const User& u : users_)
            if (u.name == name)
                return u.id;
        for (const std::string& line : linesOf("/etc/passwd"))
            if (const std::vector<std::string> f = fieldsOf(line); f.size() > 2 && f[0] == name)
                return static_cast<uid_t>(std::stoul(f[2]));
        std::fprintf(stderr, "no user %s on the site\n", name.c_str());
        std::abort();
    }
    gid_t gid(const std::string& group) const { return groups_[indexOf(group)].id; }
    // Writes the account files: the system's with the site's users and
    // groups in.
    bool write() const
    {
        std::string passwd;
        for (const std::string& line : linesOf("/etc/passwd")) {
            const std::vector<std::string> f = fieldsOf(line);
            if (f.empty() ||
                std::none_of(users_.begin(), users_.end(), [&](const User& u) { return u.name == f[0]; }))
                passwd += line + "\n";
        }
        for (const User& u : users_)
            passwd += u.name + ":x:" + std::to_string(u.id) + ":" + std::to_string(gid(u.group)) +
                      "::" + u.home + ":/bin/sh\n";
        std::string group;
        for (const Group& g : groups_) {
            group += g.name + ":x:" + std::to_string(g.id) + ":";
            for (std::size_t m = 0; m < g.members.size(); ++m)
                group += (m ? "," : "") + g.members[m];
            group += "\n";
        }
        return writeFile(passwdPath(), passwd) && writeFile(groupPath(), group);
    }

    // In a child, as root: the site's account files, and its /srv, in a
    // mount namespace of the child's own. Says why not on the error output.
    bool enter() const
    {
        const auto failed = [](const char* what) {
            std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
            return false;
        };
        if (::unshare(CLONE_NEWNS) != 0)
            return failed("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return failed("making / private");
        if (::mount(passwdPath().c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(groupPath().c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            return failed("binding the account files");
        if (!srv_.empty() && ::mount(srv_.c_str(), "/srv", nullptr, MS_BIND, nullptr) != 0)
            return failed("binding /srv");
        return true;
    }

    // Then, still in that child, becomes `name` as a login does: by the
    // name, through the system's own look-up, with the groups the group
    // file gives, `mask` as umask, only HOME (from the account), PATH and
    // XDG_CONFIG_HOME (when given) set.
    bool become(const std::string& name, mode_t mask, const char* xdgConfigHome = nullptr) const
    {
        const passwd* pw = ::getpwnam(name.c_str());
        if (!pw || pw->pw_uid != uid(name)) {
            std::fprintf(stderr, "the system does not know %s by name in the namespace\n", name.c_str());
            return false;
        }
        const uid_t id = pw->pw_uid;
        const gid_t primary = pw->pw_gid;
        const std::string home = pw->pw_dir;
        if (::initgroups(name.c_str(), primary) != 0 || ::setgid(primary) != 0 || ::setuid(id) != 0) {
            std::fprintf(stderr, "cannot become %s: %s\n", name.c_str(), std::strerror(errno));
            return false;
        }
        ::umask(mask);
        ::clearenv();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
        if (xdgConfigHome)
            ::setenv("XDG_CONFIG_HOME", xdgConfigHome, 1);
        return ::chdir(home.c_str()) == 0 || ::chdir("/") == 0;
    }

private:
    std::string folder_, srv_;
    std::vector<Group> groups_;
    std::vector<User> users_;

    std::size_t indexOf(const std::string& group) const
    {
        for (std::size_t g = 0; g < groups_.size(); ++g)
            if (groups_[g].name == group)
                return g;
        std::fprintf(stderr, "no group %s on the site\n", group.c_str());
        std::abort();
    }
    std::string passwdPath() const { return folder_ + "/passwd"; }
    std::string groupPath() const { return folder_ + "/group"; }

    static std::vector<std::string> linesOf(const char* path)
    {
        std::ifstream file(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            if (!line.empty())
                lines.push_back(line);
        return lines;
    }
    static std::vector<std::string> fieldsOf(const std::string& line)
    {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t colon; (colon = line.find(':', start)) != std::string::npos; start = colon + 1)
            fields.push_back(line.substr(start, colon - start));
        fields.push_back(line.substr(start));
        return fields;
    }
    // Readable by all: the users look themselves and their groups up.
    static bool writeFile(const std::string& path, const std::string& text)
    {
        {
            std::ofstream file(path, std::ios::trunc);
            if (!(file << text))
                return false;
        }
        return ::chmod(path.c_str(), 0644) == 0;
    }
};

} // namespace realusers
