/*
 * Renames with MoveFileExW, replacing an existing target; write-through delays the return until
 * the move has reached the disk.
 */
#include "platform/atomic_rename.h"
#include "platform/error.h"

#include <windows.h>

namespace platform {

void renameReplacing(const std::filesystem::path &from, const std::filesystem::path &to)
{
    if (!MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw lastFileError("rename", from, to);
}

} // namespace platform
