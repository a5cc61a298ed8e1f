#pragma once
// Test services with the high-score file in memory, and the table as the
// high-score window shows it.
#include "highscores/Highscore.h"
#include "highscores/Store.h"
#include "highscores/TopTen.h"
#include "platform/TestServices.h"
#include "rules/topten_tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace hstest {

constexpr const char* kClassName = "Highscore.Highscore";

using toptentest::repeat;
using toptentest::tableOf;

class HighscoreTest : public testing::Test {
protected:
    plat::test::Harness h;

    std::string path() const { return highscores::filePath(); }
    void store(const std::string& bytes) { h.files->files[path()] = bytes; }
    std::optional<std::string> stored() const
    {
        auto it = h.files->files.find(path());
        return it == h.files->files.end() ? std::nullopt : std::optional(it->second);
    }
    static bool windowExists() { return plat::findWindow(kClassName) != nullptr; }

    // The ten rows as the window shows them, and all ten set to one row.
    static std::vector<highscores::Row> shown()
    {
        std::vector<highscores::Row> rows;
        for (int r = 1; r <= highscores::kRanks; ++r)
            rows.push_back({::Highscore().text(highscores::scoreField(r)),
                            ::Highscore().text(highscores::nameField(r))});
        return rows;
    }
    static void fill(const highscores::Row& row)
    {
        for (int r = 1; r <= highscores::kRanks; ++r) {
            ::Highscore().setText(highscores::scoreField(r), row.score);
            ::Highscore().setText(highscores::nameField(r), row.name);
        }
    }
};

} // namespace hstest
