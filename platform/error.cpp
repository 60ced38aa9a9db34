/*
 * Turns a system error number into an Error whose message names the step, the code and what it
 * concerned. The last-error functions read the calling thread's error number first and only then
 * build strings, because allocation or path conversion may overwrite it. They then share one
 * helper that looks up the system's text and puts the subject in front.
 */
#include "platform/error.h"
#include "platform/path_text.h"

namespace platform {

namespace {
// For example, "lock file", 13 and "a.lock: Permission denied" give "lock file failed (13):
// a.lock: Permission denied"; an empty detail leaves out the colon.
std::string compose(const std::string &operation, int code, const std::string &detail)
{
    std::string text = operation + " failed (" + std::to_string(code) + ")";
    if (!detail.empty())
        text += ": " + detail;
    return text;
}
Error errorWithCode(const std::string &operation, int code, const std::string &subject)
{
    std::string detail = systemErrorText(code);
    if (!subject.empty())
        detail = subject + ": " + detail;
    return Error(operation, code, detail);
}
} // namespace

Error lastError(const std::string &operation, const std::string &subject)
{
    const int code = lastErrorCode();
    return errorWithCode(operation, code, subject);
}

Error lastFileError(const std::string &operation, const std::filesystem::path &path)
{
    const int code = lastErrorCode();
    return errorWithCode(operation, code, pathText(path));
}

Error lastFileError(const std::string &operation, const std::filesystem::path &from, const std::filesystem::path &to)
{
    const int code = lastErrorCode();
    return errorWithCode(operation, code, pathText(from) + " -> " + pathText(to));
}

std::string osErrorText(int code)
{
    return systemErrorText(code) + " (os error " + std::to_string(code) + ")";
}

// The base class is initialized before the members, so compose() still reads `operation` before it
// is moved into `_operation`.
Error::Error(std::string operation, int code, const std::string &detail)
    : std::runtime_error(compose(operation, code, detail)), _operation(std::move(operation)), _code(code)
{
}

} // namespace platform
