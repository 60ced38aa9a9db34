#include "platform/error.h"

namespace platform {

namespace {
std::string compose(const std::string &operation, int code, const std::string &detail)
{
    std::string text = operation + " failed (" + std::to_string(code) + ")";
    if (!detail.empty())
        text += ": " + detail;
    return text;
}
} // namespace

std::string osErrorText(int code)
{
    return systemErrorText(code) + " (os error " + std::to_string(code) + ")";
}

Error::Error(std::string operation, int code, const std::string &detail)
    : std::runtime_error(compose(operation, code, detail)), _operation(std::move(operation)), _code(code)
{
}

} // namespace platform
