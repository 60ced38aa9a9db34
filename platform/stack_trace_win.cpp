/*
 * Captures the return addresses above this function and writes each as a module's file name plus
 * the offset from its load address. No symbols are looked up; the offset does not depend on where
 * the module was loaded, so it can be matched with the module's symbols afterwards.
 */
#include "platform/stack_trace.h"

#include "platform/utf16_win.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace platform {

std::string currentStackTrace() noexcept
{
    try {
        constexpr unsigned long maxFrames = 62; // the limit of RtlCaptureStackBackTrace on older systems
        void *frames[maxFrames];
        // Skips this function's own frame.
        const unsigned short count = ::RtlCaptureStackBackTrace(1, maxFrames, frames, nullptr);
        std::string text;
        for (unsigned short i = 0; i < count; ++i) {
            const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
            std::string module = "?";
            // Stays when no loaded module holds the address: the line then shows "?" and the full
            // address.
            std::uintptr_t offset = address;
            HMODULE handle = nullptr;
            // The handle is only borrowed: the module's reference count is unchanged, so there is
            // nothing to release.
            if (::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                     static_cast<LPCWSTR>(frames[i]), &handle)) {
                wchar_t path[MAX_PATH];
                const DWORD length = ::GetModuleFileNameW(handle, path, MAX_PATH);
                if (length > 0) {
                    std::wstring_view name(path, length);
                    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
                        name.remove_prefix(slash + 1);
                    module = toUtf8(name);
                }
                // A module handle is its load address: 0x7ff612341a2b in a module at
                // 0x7ff612340000 gives "+0x1a2b".
                offset = address - reinterpret_cast<std::uintptr_t>(handle);
            }
            char line[64];
            std::snprintf(line, sizeof line, "+0x%llx", static_cast<unsigned long long>(offset));
            if (!text.empty())
                text += '\n';
            text += '#' + std::to_string(i) + ' ' + module + line;
        }
        return text;
    } catch (...) {
        return {};
    }
}

} // namespace platform
