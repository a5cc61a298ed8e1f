/*
 * A display-services instance for tests that logs each call in arrival order and can answer it
 * with a scripted result. The query helpers (names, namesExcept, count, args) only read that log.
 * intercept is where each call is logged and given a queued or fixed result. isMissing decides,
 * lookup by lookup, whether a function counts as absent. ScopedDisplays installs a fresh instance
 * and puts the earlier one back when it goes.
 */
#include "displayservices/ScriptedDisplays.h"

#include <algorithm>

namespace ds::test {

std::vector<std::string> ScriptedDisplays::names(const std::set<std::string>& only) const
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (only.empty() || only.count(c.name))
            out.push_back(c.name);
    return out;
}

std::vector<std::string> ScriptedDisplays::namesExcept(const std::set<std::string>& skip) const
{
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (!skip.count(c.name))
            out.push_back(c.name);
    return out;
}

int ScriptedDisplays::count(const std::string& name) const
{
    return int(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

std::string ScriptedDisplays::args(const std::string& name, int n) const
{
    // n counts down over matching calls only, so n = 1 returns the second call of that name.
    for (const Call& c : calls)
        if (c.name == name && n-- == 0)
            return c.args;
    return "";
}

bool ScriptedDisplays::isMissing(std::string_view name)
{
    const std::string key(name);
    if (missing.count(key))
        return true;
    auto it = missingAfter.find(key);
    if (it == missingAfter.end())
        return false;
    // With missingAfter["X"] = 2, the first two lookups succeed, decrementing to 0, and every
    // lookup after that reports X missing.
    if (it->second <= 0)
        return true;
    --it->second;
    return false;
}

std::optional<std::int64_t> ScriptedDisplays::intercept(const char* name,
                                                        const std::function<std::string()>& args)
{
    if (onCall)
        onCall(name);
    // onCall runs before this call is appended, so it sees only the earlier calls; the argument
    // text is built here.
    calls.push_back(Call{name, args()});
    // Queued results win over always; once the queue for a name is drained, always applies, and
    // nullopt means no scripted result.
    if (auto it = results.find(name); it != results.end() && !it->second.empty()) {
        const std::int64_t v = it->second.front();
        it->second.pop_front();
        return v;
    }
    if (auto it = always.find(name); it != always.end())
        return it->second;
    return std::nullopt;
}

// displays is declared before previous_, so it already exists when install receives it.
ScopedDisplays::ScopedDisplays()
    : displays(std::make_shared<ScriptedDisplays>()), previous_(ds::install(displays))
{
}

ScopedDisplays::~ScopedDisplays()
{
    ds::install(std::move(previous_));
}

} // namespace ds::test
