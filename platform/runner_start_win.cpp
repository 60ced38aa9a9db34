/*
 * Connects the process and its window to Windows through four separate steps: console, COM
 * apartment, icon and title bar. A Windows call that fails here does not throw; the outcome comes
 * back as a value, and the caller decides whether it matters.
 */
#include "platform/runner_start.h"
#include "platform/system_theme.h"

#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace platform {

namespace {

// Reopens `stream` on the new console; on failure its descriptor becomes a
// copy of the standard output's.
void reopenOnConsole(FILE *stream, int descriptor)
{
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

ConsoleAttachment attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return ConsoleAttachment::parent;
    // The debugger test must come first, because AllocConsole already opens a console window when
    // it is called.
    if (!IsDebuggerPresent() || !AllocConsole())
        return ConsoleAttachment::none;
    // Standard output goes first, since the fallback for the error stream copies its descriptor.
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
    return ConsoleAttachment::opened;
}

// The object must be destroyed on the thread that made it, because COM counts its initialisations
// per thread.
ComApartment::ComApartment()
{
    const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    _entered = SUCCEEDED(result); // S_FALSE (already entered) is balanced by the uninitialise too
}

ComApartment::~ComApartment()
{
    // A failed start, such as on a thread already in a multithreaded apartment, must not be
    // balanced by an uninitialise.
    if (_entered)
        CoUninitialize();
}

bool applyProgramIcon(std::uintptr_t window)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto load = [instance](int size) {
        return static_cast<HICON>(
            LoadImageW(instance, MAKEINTRESOURCEW(programIconResource), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    };
    const HICON large = load(GetSystemMetrics(SM_CXICON));
    const HICON little = load(GetSystemMetrics(SM_CXSMICON));
    // Both sizes are needed: if one fails to load, the other is freed and the window class stays
    // as it was.
    if (!large || !little) {
        for (HICON icon : {large, little})
            if (icon)
                DestroyIcon(icon);
        return false;
    }
    const HWND handle = reinterpret_cast<HWND>(window);
    // The icons are not destroyed after this, because the window class goes on using them.
    SetClassLongPtrW(handle, GCLP_HICON, reinterpret_cast<LONG_PTR>(large));
    SetClassLongPtrW(handle, GCLP_HICONSM, reinterpret_cast<LONG_PTR>(little));
    // The setter returns the previous value, which may be 0 even on success, so the large icon is
    // read back instead.
    return GetClassLongPtrW(handle, GCLP_HICON) == reinterpret_cast<ULONG_PTR>(large);
}

bool updateTitleBarTheme(std::uintptr_t window)
{
    const std::optional<bool> dark = systemPrefersDark();
    if (!dark)
        return false;
    // The attribute is read as a four-byte BOOL, so a C++ bool would have the wrong size.
    const BOOL enabled = *dark ? TRUE : FALSE;
    constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
    return SUCCEEDED(DwmSetWindowAttribute(reinterpret_cast<HWND>(window), kImmersiveDarkMode, &enabled, sizeof enabled));
}

} // namespace platform
