/*
 * Repeats the platform's two-argument rename until it succeeds or the hook declines; with an empty
 * hook the first Error goes straight to the caller.
 */
#include "platform/atomic_rename.h"
#include "platform/error.h"

namespace platform {

void renameReplacing(const std::filesystem::path &from, const std::filesystem::path &to,
                     const std::function<bool(int attempt, const Error &error)> &retry)
{
    for (int attempt = 1;; ++attempt) {
        try {
            renameReplacing(from, to);
            return;
        } catch (const Error &error) {
            if (!retry || !retry(attempt, error))
                throw;
        }
    }
}

} // namespace platform
