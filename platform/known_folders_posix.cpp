/*
 * Answers from environment variables first and falls back to the password database or a fixed
 * path; the program's own path comes from the /proc/self/exe link.
 */
#include "platform/known_folders.h"
#include "platform/error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// An empty HOME counts as missing, as does an empty folder in the password entry.
std::filesystem::path homeDir()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    throw Error("find home folder", ENOENT, "no HOME and no password entry");
}
} // namespace

std::filesystem::path roamingAppDataDir()
{
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    return homeDir() / ".config";
}

std::filesystem::path tempDir()
{
    std::string dir = "/tmp";
    if (const char *tmp = std::getenv("TMPDIR"); tmp && *tmp == '/')
        dir = tmp;
    // "/var/tmp//" becomes "/var/tmp", while "/" alone is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::filesystem::path executablePath()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            throw lastError("read executable path", "/proc/self/exe");
        // readlink cuts a long path without an error and adds no NUL, so a completely filled
        // buffer may hold a cut path and is doubled for another try.
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

ProductNames productNames()
{
    return {VELNOR_COMPANY_NAME, VELNOR_PRODUCT_NAME};
}

} // namespace platform
