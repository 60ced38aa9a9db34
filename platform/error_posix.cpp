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

} // namespace platform
