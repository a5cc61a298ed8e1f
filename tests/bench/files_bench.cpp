// Times the high-score file's reads and saves through the real files where
// the system's lists hold 35 users and again 100,000, with 2,000 groups,
// in set-ups where someone besides the player is on the way to the table
// and where no one is. Figures only: nothing here fails on time.
//
//   tavri_files_bench [N]   N saves and N reads of each set-up (300)
//
// Root only: a child with a mount namespace of its own puts generated lists
// over /etc/passwd and /etc/group (bind mounts that go with the namespace),
// so the system's own files are never touched, and plays a generated user.
// A system file replaced meanwhile (useradd and userdel do that) takes its
// bind mount away: the run then stops, saying so.
// It uses nothing but plat::posixFiles(), so that it builds against earlier
// versions of the files code too (tools/files_bench.sh).
#include "platform/Files.h"
#include "platform/Services.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kGroups = 2000, kMembersPerGroup = 3;
// How many users the lists hold, in turn.
constexpr int kUserCounts[] = {35, 100000};
constexpr uid_t kPlayer = 62000, kKeeper = 62001, kFirstUser = 62100;
constexpr gid_t kGames = 63000, kFirstGroup = 64000;

std::string slurp(const char* path)
{
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool spill(const std::string& path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// The system's lists with `users` generated users and the groups after
// them, each group listing a few; then, as useradd adds them, the player,
// whose group is their own, and the keeper of a folder, who does not play,
// both in `tavrigames`.
bool writeLists(const std::string& folder, int users)
{
    std::string passwd = slurp("/etc/passwd"), group = slurp("/etc/group");
    for (int u = 0; u < users; ++u) {
        const std::string id = std::to_string(kFirstUser + u);
        passwd += "tavriuser" + std::to_string(u) + ":x:" + id + ":" + id + "::/nonexistent:/bin/sh\n";
    }
    for (int g = 0; g < kGroups; ++g) {
        group += "tavrigroup" + std::to_string(g) + ":x:" + std::to_string(kFirstGroup + g) + ":";
        for (int m = 0; m < kMembersPerGroup; ++m) {
            if (m > 0)
                group += ',';
            group += "tavriuser" + std::to_string((g * 7 + m * 101) % users);
        }
        group += '\n';
    }
    passwd += "tavriplayer:x:" + std::to_string(kPlayer) + ":" + std::to_string(kPlayer) +
              "::/nonexistent:/bin/sh\n";
    passwd += "tavrikeeper:x:" + std::to_string(kKeeper) + ":" + std::to_string(kKeeper) +
              "::/nonexistent:/bin/sh\n";
    group += "tavriplayer:x:" + std::to_string(kPlayer) + ":\n";
    group += "tavrikeeper:x:" + std::to_string(kKeeper) + ":\n";
    group += "tavrigames:x:" + std::to_string(kGames) + ":tavriplayer,tavrikeeper\n";
    return spill(folder + "/passwd", passwd) && spill(folder + "/group", group);
}

bool bindOver(const std::string& made, const char* system)
{
    return ::mount(made.c_str(), system, nullptr, MS_BIND, nullptr) == 0;
}

bool folderOf(const std::string& path, uid_t owner, gid_t group, mode_t mode)
{
    return ::mkdir(path.c_str(), 0700) == 0 && ::chown(path.c_str(), owner, group) == 0 &&
           ::chmod(path.c_str(), mode) == 0;
}

bool tableOf(const std::string& path, uid_t owner, gid_t group, mode_t mode)
{
    return spill(path, "") && ::chown(path.c_str(), owner, group) == 0 && ::chmod(path.c_str(), mode) == 0;
}

struct SetUp {
    const char* what;
    std::string table;
};

// Milliseconds each of `n` runs of `run` took: the median and the mean,
// and how many failed.
void timed(const char* what, int n, const std::function<bool()>& run)
{
    std::vector<double> ms;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        const auto start = std::chrono::steady_clock::now();
        failed += run() ? 0 : 1;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double m : ms)
        sum += m;
    std::printf("  %-5s median %7.3f ms  mean %7.3f ms%s\n", what, ms[ms.size() / 2], sum / n,
                failed ? ("  (" + std::to_string(failed) + " refused)").c_str() : "");
}

// In a child with a mount namespace of its own and lists of `users`
// users, as the player: `n` saves and `n` reads of each set-up, in a folder
// of its own in `top`. Whether it ran to the end.
bool run(const std::string& top, int users, int n)
{
    const std::string root = top + "/" + std::to_string(users);
    if (!folderOf(root, 0, 0, 0755))
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !writeLists(root, users) ||
            !bindOver(root + "/passwd", "/etc/passwd") || !bindOver(root + "/group", "/etc/group")) {
            std::perror("files_bench: the lists");
            ::_exit(1);
        }
        // The player's own folder; the group's folder as `chmod 2775`
        // makes it; a folder of an account that does not play, in the
        // group; a folder the player's own group may write, as a umask of
        // 002 makes it, holding a table a umask of 022 made; and the
        // README's sharing under a umask of 002: such a folder, holding the
        // player's link to the group's table in a folder of root's.
        const SetUp setUps[] = {
            {"no one else on the way: the player's own folder, 0755", root + "/own/TavriHighScores"},
            {"the group on the way: its folder, 2775, table 0660", root + "/games/scores"},
            {"a keeper on the way: their folder, 0755, in the group, table 0660", root + "/keeper/scores"},
            {"the player's own group on the way: folder 0775, table 0644", root + "/private/TavriHighScores"},
            {"the player's own group on the way: folder 0775, a link to root's 0755 folder, table 0660",
             root + "/config/TavriHighScores"},
        };
        if (!folderOf(root + "/own", kPlayer, kPlayer, 0755) ||
            !folderOf(root + "/games", 0, kGames, 02775) || !tableOf(setUps[1].table, 0, kGames, 0660) ||
            !folderOf(root + "/keeper", kKeeper, kKeeper, 0755) ||
            !tableOf(setUps[2].table, 0, kGames, 0660) ||
            !folderOf(root + "/private", kPlayer, kPlayer, 0775) ||
            !tableOf(setUps[3].table, kPlayer, kPlayer, 0644) || !folderOf(root + "/srv", 0, 0, 0755) ||
            !tableOf(root + "/srv/scores", 0, kGames, 0660) ||
            !folderOf(root + "/config", kPlayer, kPlayer, 0775) ||
            ::symlink((root + "/srv/scores").c_str(), setUps[4].table.c_str()) != 0 ||
            ::lchown(setUps[4].table.c_str(), kPlayer, kPlayer) != 0) {
            std::perror("files_bench: the folders");
            ::_exit(1);
        }
        const gid_t games = kGames;
        if (::setgroups(1, &games) != 0 || ::setgid(kPlayer) != 0 || ::setuid(kPlayer) != 0) {
            std::perror("files_bench: the player");
            ::_exit(1);
        }
        ::umask(022);
        std::printf("%d users and %d groups listed; %d saves and %d reads of each\n", users + 2, kGroups + 3,
                    n, n);
        const std::shared_ptr<plat::FileSystem> files = plat::posixFiles();
        const std::string row = "300 tavriplayer\r";
        for (const SetUp& s : setUps) {
            std::printf("%s\n", s.what);
            timed("save", n, [&] { return files->writeAll(s.table, row); });
            timed("read", n, [&] { return files->readAll(s.table, 1 << 20).has_value(); });
            if (!::getpwnam("tavriplayer")) {
                std::printf(
                    "the system's lists were replaced during the run: these figures are not of ours\n");
                std::fflush(stdout);
                ::_exit(1);
            }
        }
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    if (::geteuid() != 0) {
        std::fprintf(stderr, "files_bench: needs root, for a mount namespace and another user\n");
        return 1;
    }
    char made[] = "/tmp/tavri-files-bench-XXXXXX";
    if (!::mkdtemp(made) || ::chmod(made, 0755) != 0)
        return 1;
    bool ran = true;
    for (const int users : kUserCounts)
        ran = ran && run(made, users, n);
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
    return ran ? 0 : 1;
}
