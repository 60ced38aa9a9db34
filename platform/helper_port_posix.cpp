/*
 * Passes a port number between processes through a small text file. The publisher checks the
 * folder, writes Port.new and renames it over Port; the reader checks the file it has opened
 * before it parses the text. Both find the folder through helperRuntimeDir, so they meet only when
 * VELNOR_HELPER_RUNTIME_DIR is the same for both.
 */
#include "platform/helper_port.h"
#include "platform/error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::filesystem::path helperRuntimeDir()
{
    // A relative or empty value is ignored, so the folder never depends on the current directory.
    if (const char *dir = std::getenv("VELNOR_HELPER_RUNTIME_DIR"); dir && *dir == '/')
        return dir;
    return "/run/VelnorHelperService";
}

void publishHelperPort(std::uint16_t port)
{
    const auto dir = helperRuntimeDir();
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw lastError("create runtime folder", dir.string());
    struct stat info {};
    // lstat does not follow a symbolic link, so a link at this path fails the S_ISDIR test below.
    if (lstat(dir.c_str(), &info) != 0)
        throw lastError("inspect runtime folder", dir.string());
    // The app trusts this folder: it must be ours and writable by nobody else.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)))
        throw Error("check runtime folder", EPERM, dir.string() + ": " + systemErrorText(EPERM));
    const auto temporary = dir / "Port.new";
    const auto target = dir / "Port";
    // Written under a second name first, so a reader of Port meets the old text or the new, never
    // half of one.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        throw lastError("write runtime port", temporary.string());
    const std::string text = std::to_string(port) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved at once because close and unlink may overwrite errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throw Error("write runtime port", writeError, systemErrorText(writeError));
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // Built before unlink, which may overwrite errno.
        const Error error = lastError("publish runtime port", target.string());
        ::unlink(temporary.c_str());
        throw error;
    }
}

void deleteHelperRuntime() noexcept
{
    const auto dir = helperRuntimeDir();
    ::unlink((dir / "Port").c_str());
    ::unlink((dir / "Port.new").c_str());
    ::rmdir(dir.c_str());
}

std::optional<std::uint16_t> readHelperPort() noexcept
{
    const auto path = helperRuntimeDir() / "Port";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    char buffer[16] = {};
    // Tested on the open descriptor, so the file checked is the file read even if Port is replaced
    // meanwhile.
    const bool trusted = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == 0 &&
                         !(info.st_mode & (S_IWGRP | S_IWOTH));
    // The last byte of the zeroed buffer is never filled, so strtoul always meets a NUL.
    const ssize_t got = trusted ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    char *end = nullptr;
    const unsigned long port = std::strtoul(buffer, &end, 10);
    // "8080\n" gives 8080, while "80x", "0" and "70000" give nothing.
    if (end == buffer || (*end != '\n' && *end != '\0') || port == 0 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

} // namespace platform
