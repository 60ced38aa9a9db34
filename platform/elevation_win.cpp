#include "platform/elevation.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>

namespace platform {

namespace {

// shell32.dll, loaded once for the life of the process.
HMODULE shell32()
{
    static HMODULE module = LoadLibraryW(L"shell32.dll");
    return module;
}

// The shell's start of `program` by the verb "runas"; with `keepProcess`,
// `process` receives the started process (none when the shell handed the
// start on without one). The shell's answer: greater than 32 when started.
long long shellRunas(const std::string &program, const std::string &arguments, bool showWindow, bool keepProcess,
                     HANDLE &process)
{
    process = nullptr;
    HMODULE module = shell32();
    if (!module)
        return 0;
    using ShellExecuteExFn = BOOL(WINAPI *)(SHELLEXECUTEINFOW *);
    auto shellExecute =
        reinterpret_cast<ShellExecuteExFn>(reinterpret_cast<void *>(GetProcAddress(module, "ShellExecuteExW")));
    if (!shellExecute)
        return 0;
    // The shell may hand the start to extensions that need COM on this
    // thread; a thread that has it already keeps its own.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = toWide(program);
    const std::wstring parameters = toWide(arguments);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | (keepProcess ? SEE_MASK_NOCLOSEPROCESS : 0);
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = showWindow ? SW_SHOWNORMAL : SW_HIDE;
    const BOOL started = shellExecute(&info);
    if (SUCCEEDED(com))
        CoUninitialize();
    long long result = static_cast<long long>(reinterpret_cast<INT_PTR>(info.hInstApp));
    if (!started) {
        // A refused prompt among others: keep the shell's small error code.
        if (result > 32)
            result = 0;
        if (info.hProcess)
            CloseHandle(info.hProcess);
        return result;
    }
    if (result <= 32)
        result = 33; // started: the instance value only says so by being greater than 32
    process = info.hProcess;
    return result;
}

} // namespace

long long runElevated(const std::string &program, const std::string &arguments, bool showWindow)
{
    HANDLE process = nullptr;
    return shellRunas(program, arguments, showWindow, false, process);
}

ElevatedRun runElevatedAndWait(const std::string &program, const std::string &arguments, bool showWindow,
                               std::chrono::milliseconds limit)
{
    ElevatedRun run;
    HANDLE process = nullptr;
    run.shellResult = shellRunas(program, arguments, showWindow, true, process);
    if (!process)
        return run;
    const long long milliseconds = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
    DWORD code = 0;
    if (WaitForSingleObject(process, static_cast<DWORD>(milliseconds)) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process, &code))
        run.exitCode = code;
    CloseHandle(process);
    return run;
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
