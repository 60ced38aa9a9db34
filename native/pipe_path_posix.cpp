/*
 * Maps a pipe name to a socket path in a per-user folder, which is created when missing and
 * inspected on every call before the path is returned.
 */
#include "native/pipe_path.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace velnor::native {

namespace {

std::string privateFolder()
{
    const uid_t uid = geteuid();
    std::string base;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        // 077 selects the group and other bits: mode 0700 passes, while 0750 leaves 050 and the
        // folder under /tmp is used instead.
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0)
            base = std::string(runtime) + "/velnor-pipes";
    }
    if (base.empty())
        base = "/tmp/velnor-pipes-" + std::to_string(uid);
    // An existing entry is accepted here and judged below.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create pipe folder: " + std::string(std::strerror(errno)));
    struct stat st {};
    // lstat does not follow a link, so a link under this name fails the S_ISDIR test.
    if (::lstat(base.c_str(), &st) != 0)
        throw std::runtime_error("cannot inspect pipe folder: " + std::string(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
        throw std::runtime_error("pipe folder is not private to the current user");
    return base;
}

} // namespace

std::string socketPathForPipe(std::string_view pipeName)
{
    if (!isValidPipeName(pipeName))
        throw std::runtime_error("invalid pipe name");
    return privateFolder() + "/" + std::string(pipeName.substr(kPipePrefix.size()));
}

} // namespace velnor::native
