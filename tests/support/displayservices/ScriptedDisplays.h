#pragma once
// A display-services instance for tests: records every call in order, can
// take any function away from its library (from the start or after a number
// of lookups) and can replace the result of any call.
#include "displayservices/DisplayServices.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ds::test {

class ScriptedDisplays : public Displays {
public:
    struct Call {
        std::string name;
        std::string args;
    };
    std::vector<Call> calls;
    // Missing from the start, or after this many successful lookups.
    std::set<std::string> missing;
    std::map<std::string, int> missingAfter;
    // Results in place of the model's: one per call, then the model again;
    // or the same for every call.
    std::map<std::string, std::deque<std::int64_t>> results;
    std::map<std::string, std::int64_t> always;
    // Commands that no handler took, in order.
    std::vector<FourCC> defaultCommands;
    // Runs at every call, before it (tests use it to see what else has
    // happened by then).
    std::function<void(const std::string& name)> onCall;

    // The names of the recorded calls, in order; with `only`, just those.
    std::vector<std::string> names(const std::set<std::string>& only = {}) const;
    std::vector<std::string> namesExcept(const std::set<std::string>& skip) const;
    int count(const std::string& name) const;
    // The arguments of the n-th call (from 0) of `name`; "" when there was none.
    std::string args(const std::string& name, int n = 0) const;

    bool isMissing(std::string_view name) override;
    std::optional<std::int64_t> intercept(const char* name,
                                          const std::function<std::string()>& args) override;

protected:
    void defaultCommand(FourCC command) override { defaultCommands.push_back(command); }
};

// Installs a fresh scripted instance for its lifetime, then puts back the
// one in force before.
class ScopedDisplays {
public:
    ScopedDisplays();
    ~ScopedDisplays();
    ScopedDisplays(const ScopedDisplays&) = delete;
    ScopedDisplays& operator=(const ScopedDisplays&) = delete;
    ScriptedDisplays* operator->() const { return displays.get(); }
    ScriptedDisplays& operator*() const { return *displays; }
    std::shared_ptr<ScriptedDisplays> displays;

private:
    std::shared_ptr<Displays> previous_;
};

} // namespace ds::test
