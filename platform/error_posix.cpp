#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string systemErrorText(int code)
{
    char buffer[256] = {};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char *text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string("error ") + std::to_string(code);
}

int lastErrorCode() noexcept
{
    return errno;
}

Error lastError(const std::string &operation, const std::string &subject)
{
    const int code = errno;
    std::string detail = systemErrorText(code);
    if (!subject.empty())
        detail = subject + ": " + detail;
    return Error(operation, code, detail);
}

} // namespace platform
