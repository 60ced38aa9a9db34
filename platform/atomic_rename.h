#pragma once
// Replacing a file by renaming another over it in one step, with an optional
// retry hook for targets that another process holds open.

#include <filesystem>
#include <functional>

namespace platform {

class Error;

// Renames `from` over `to`, replacing an existing target, in one step.
// Throws platform::Error on failure (on Windows typically a sharing violation
// while another process holds the target open).
void renameReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

// The same, but after each failure asks `retry(attempt, error)` (attempt counts
// from 1) whether to try again; the hook does any waiting. The last error is
// re-thrown when the hook says no.
void renameReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                     const std::function<bool(int attempt, const Error &error)> &retry);

} // namespace platform
