#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A failure of an operating-system call. `code` is the system's own error
// number (errno on POSIX, GetLastError() on Windows); `operation` names the
// step that failed ("lock file", "rename").
class Error : public std::runtime_error {
public:
    Error(std::string operation, int code, const std::string &detail);

    const std::string &operation() const noexcept { return operation_; }
    int code() const noexcept { return code_; }

private:
    std::string operation_;
    int code_;
};

// Builds an Error from the calling thread's last system error.
[[nodiscard]] Error lastError(const std::string &operation, const std::string &subject = {});

// Text of a system error number.
std::string systemErrorText(int code);

} // namespace platform
