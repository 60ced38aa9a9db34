#include "platform/folder_access.h"
#include "platform/error.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool writableByOrdinaryUsers(const std::filesystem::path &folder)
{
    std::filesystem::path current = std::filesystem::absolute(folder).lexically_normal();
    bool first = true;
    for (;;) {
        struct stat info {};
        if (::stat(current.c_str(), &info) != 0)
            throw lastError("inspect folder", current.string());
        if (info.st_uid != 0 && info.st_uid != ::geteuid())
            return true;
        const bool othersWrite = info.st_mode & (S_IWGRP | S_IWOTH);
        // Above the folder itself a sticky bit (as on /tmp) keeps others from
        // renaming or deleting entries they do not own.
        if (othersWrite && (first || !(info.st_mode & S_ISVTX)))
            return true;
        if (current == current.root_path() || !current.has_parent_path())
            return false;
        current = current.parent_path();
        first = false;
    }
}

} // namespace platform
