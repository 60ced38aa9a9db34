/*
 * Renames through std::rename, which on POSIX replaces an existing target atomically; a failure
 * throws with both paths.
 */
#include "platform/atomic_rename.h"
#include "platform/error.h"

#include <cstdio>

namespace platform {

void renameReplacing(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw lastFileError("rename", from, to);
}

} // namespace platform
