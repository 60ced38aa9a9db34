#pragma once
// The typed error of every failed operating-system call of the platform layer.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace platform {

// A failure of an operating-system call. `code` is the system's own error
// number (errno on POSIX, GetLastError() on Windows); `operation` names the
// step that failed ("lock file", "rename").
class Error : public std::runtime_error {
public:
    Error(std::string operation, int code, const std::string &detail);

    const std::string &operation() const noexcept { return _operation; }
    int code() const noexcept { return _code; }

private:
    std::string _operation;
    int _code;
};

// Builds an Error from the calling thread's last system error.
[[nodiscard]] Error lastError(const std::string &operation, const std::string &subject = {});
// The same for an operation on files: the error is read before the paths
// become text, a conversion that may itself set the last error on Windows.
[[nodiscard]] Error lastFileError(const std::string &operation, const std::filesystem::path &path);
[[nodiscard]] Error lastFileError(const std::string &operation, const std::filesystem::path &from,
                                  const std::filesystem::path &to);

// The calling thread's last system error number (errno, GetLastError()).
int lastErrorCode() noexcept;

// Text of a system error number.
std::string systemErrorText(int code);

// The text of a system error number followed by " (os error <code>)".
std::string osErrorText(int code);

} // namespace platform
