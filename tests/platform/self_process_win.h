#pragma once
// Windows tests that need a second process run this test program again with
// one test of it, told what to do through a variable of its environment.

#include <windows.h>

#include <string>

namespace selfprocess {

// This program with only the test `filter` ("Suite.Name"), `variable` set to
// `value` in its environment, created with `flags`. A null process handle
// when it could not be started.
inline PROCESS_INFORMATION start(const std::string &filter, const char *variable, const std::string &value,
                                 DWORD flags = 0)
{
    wchar_t self[MAX_PATH] {};
    PROCESS_INFORMATION info {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return info;
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=";
    commandLine.append(filter.begin(), filter.end());
    SetEnvironmentVariableA(variable, value.c_str());
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &info))
        info = PROCESS_INFORMATION {};
    SetEnvironmentVariableA(variable, nullptr);
    return info;
}

// Waits a minute at most for the process (ending it after that) and closes
// its handles; gives its exit code.
inline DWORD finish(PROCESS_INFORMATION &process)
{
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 10000);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    process = PROCESS_INFORMATION {};
    return code;
}

} // namespace selfprocess
