/*
 * Checks pipe names against a fixed ASCII set without slashes, so that a name stays a single path
 * component, and on Windows converts text to UTF-16.
 */
#include "native/pipe_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace velnor::native {

bool isValidPipeName(std::string_view pipeName)
{
    // substr shortens its count to what is there, so a text shorter than the prefix just compares
    // unequal.
    if (pipeName.substr(0, kPipePrefix.size()) != kPipePrefix)
        return false;
    const std::string_view name = pipeName.substr(kPipePrefix.size());
    if (name.empty() || name.size() > 100 || name.front() == '.')
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

#ifdef _WIN32
std::wstring widen(std::string_view text)
{
    if (text.empty())
        return {};
    // The first call only measures; invalid UTF-8 gives 0 and so an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}
#endif

} // namespace velnor::native
