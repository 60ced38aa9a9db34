/*
 * Converts a line to UTF-16, ends it with a newline and passes it to the debugger, dropping it if
 * that throws.
 */
#include "platform/debug_output.h"
#include "platform/utf16_win.h"

#include <windows.h>

#include <string>

namespace platform {

void writeDebugOutput(std::string_view line) noexcept
{
    try {
        std::wstring wide = toWide(line);
        wide += L'\n';
        OutputDebugStringW(wide.c_str());
    } catch (...) {
        // Logging never fails its caller.
    }
}

} // namespace platform
