#pragma once
// Profile scripts: JavaScript that defines `main(config)` and returns the new
// configuration. Runs in a bare JavaScript engine (no file, network or process
// access, no Qt or console objects) under a time limit.

#include <chrono>
#include <string>

namespace velnor::native {

struct ScriptResult {
    bool ok = false;
    std::string text; // the configuration as JSON text, or the error text
};

// Blocks the calling thread; call it off the UI thread.
ScriptResult evaluateProfileScript(const std::string &script, const std::string &configJson,
                                   std::chrono::milliseconds timeLimit);

} // namespace velnor::native
