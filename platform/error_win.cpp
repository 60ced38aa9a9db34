/*
 * Windows source of error numbers and their texts. The system's message is fetched as UTF-16,
 * stripped of its sentence ending and converted to UTF-8, so that callers can embed it in a longer
 * line.
 */
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>

namespace platform {

std::string systemErrorText(int code)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast of
    // `&buffer`; IGNORE_INSERTS is needed because no arguments for placeholders are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer), 0,
        nullptr);
    if (length == 0 || buffer == nullptr)
        return "error " + std::to_string(code);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    // System messages usually end in a period and a line break.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return toUtf8(text);
}

int lastErrorCode() noexcept
{
    return static_cast<int>(GetLastError());
}

} // namespace platform
