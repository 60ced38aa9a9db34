#include "platform/elevation.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

namespace {

// shell32.dll, loaded once for the life of the process.
HMODULE shell32()
{
    static HMODULE module = LoadLibraryW(L"shell32.dll");
    return module;
}

} // namespace

long long runElevated(const std::string &program, const std::string &arguments, bool showWindow)
{
    HMODULE module = shell32();
    if (!module)
        return 0;
    using ShellExecuteFn = HINSTANCE(WINAPI *)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);
    auto shellExecute = reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void *>(GetProcAddress(module, "ShellExecuteW")));
    if (!shellExecute)
        return 0;
    const std::wstring file = toWide(program);
    const std::wstring parameters = toWide(arguments);
    HINSTANCE result = shellExecute(nullptr, L"runas", file.c_str(), parameters.c_str(), nullptr,
                                    showWindow ? SW_SHOWNORMAL : SW_HIDE);
    return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

int osMajorVersion()
{
    using RtlGetVersionFn = LONG(WINAPI *)(OSVERSIONINFOW *);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto getVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
              : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!getVersion || getVersion(&info) != 0)
        return 0;
    return static_cast<int>(info.dwMajorVersion);
}

} // namespace platform
