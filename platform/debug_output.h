#pragma once
// The system's debugger output: where a Windows debugger (or DebugView) shows
// the app's log lines. Nothing elsewhere.

#include <string_view>

namespace platform {

// Writes one line (UTF-8, without its line end) to the debugger output.
void writeDebugOutput(std::string_view line) noexcept;

} // namespace platform
