// The steps the README gives a player who joins a shared table, run as
// they stand there, by the shell, in a home of the test's own: run twice,
// they keep the player's own table and leave the link made, in the
// configuration folder the game itself uses.
#include "highscores/TopTen.h"
#include "platform/Services.h"
#include "readme_blocks.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kShared = "/srv/tavri/scores";

// The README's code block for each player: the one that links the table.
std::string playersSteps()
{
    return readme::block("ln -s");
}

// Runs `script` with /bin/sh in `cwd`, with only HOME, XDG_CONFIG_HOME
// (when not null) and PATH set; its exit status, -1 where it did not end.
int runShell(const std::string& script, const std::string& cwd, const std::string& home,
             const char* xdgConfigHome)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::clearenv();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("PATH", "/usr/bin:/bin", 1);
        if (xdgConfigHome)
            ::setenv("XDG_CONFIG_HOME", xdgConfigHome, 1);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::optional<std::string> bytesOf(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::optional<std::string> linkOf(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::nullopt : std::optional(target.string());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(SharingSteps, RunTwiceTheyKeepThePlayersTableAndLinkWhereTheGameLooks)
{
    const std::string steps = playersSteps();
    ASSERT_NE(steps.find(kShared), std::string::npos) << "no player's steps in the README:\n" << steps;
    struct Player {
        const char* what;
        const char* xdgConfigHome; // relative to the test's folder where absolute is false; null: unset
        bool absolute;
        bool hadATable;
    };
    const Player players[] = {
        {"a player with a table, no XDG_CONFIG_HOME", nullptr, false, true},
        {"a player with no table yet", nullptr, false, false},
        {"a player with a table in XDG_CONFIG_HOME", "xdg/config", true, true},
        {"a relative XDG_CONFIG_HOME, which the game ignores", "relative/config", false, true},
    };
    for (const Player& p : players) {
        SCOPED_TRACE(p.what);
        QTemporaryDir dir;
        const std::string top = dir.path().toStdString(), home = plat::joinPath(top, "home");
        ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
        const std::string xdg =
            p.xdgConfigHome ? (p.absolute ? plat::joinPath(top, p.xdgConfigHome) : p.xdgConfigHome) : "";
        const std::string folder = plat::configFolder(p.xdgConfigHome ? xdg.c_str() : nullptr, home.c_str());
        ASSERT_FALSE(folder.empty());
        const std::string table = plat::joinPath(folder, highscores::kFileName),
                          own = "300 The player's own\r";
        if (p.hadATable) {
            std::filesystem::create_directories(folder);
            std::ofstream(table, std::ios::binary) << own;
        }
        for (int run = 1; run <= 2; ++run)
            EXPECT_EQ(runShell(steps, top, home, p.xdgConfigHome ? xdg.c_str() : nullptr), 0)
                << "run " << run;

        EXPECT_EQ(linkOf(table), std::optional<std::string>(kShared));
        EXPECT_EQ(bytesOf(table + ".mine"), p.hadATable ? std::optional(own) : std::nullopt);
        if (p.xdgConfigHome && p.absolute) {
            EXPECT_FALSE(exists(plat::joinPath(home, ".config")));
        }
        if (p.xdgConfigHome && !p.absolute) {
            EXPECT_FALSE(exists(plat::joinPath(top, "relative")));
        }
    }
}

} // namespace
