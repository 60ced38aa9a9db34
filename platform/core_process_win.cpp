#include "platform/core_process.h"

#include <windows.h>

namespace platform {

bool isProcessAlive(std::int64_t pid) noexcept
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const BOOL read = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!read)
        return true;
    return code == STILL_ACTIVE;
}

void *appCoreJob() noexcept
{
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made)
            return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        // Never closed by the app: the system closes it when the app ends,
        // which ends the cores in it.
        return made;
    }();
    return job;
}

namespace {

struct JobStartup {
    STARTUPINFOEXW info {};
    alignas(void *) unsigned char attributes[256] {};
    HANDLE job = nullptr;
    bool initialised = false;

    ~JobStartup()
    {
        if (initialised)
            DeleteProcThreadAttributeList(info.lpAttributeList);
    }
};

} // namespace

void *startInAppJob(void *startupInfo, unsigned long *flags) noexcept
{
    thread_local JobStartup startup;
    HANDLE job = static_cast<HANDLE>(appCoreJob());
    if (!job || !startupInfo || !flags)
        return nullptr;
    if (startup.initialised) {
        DeleteProcThreadAttributeList(startup.info.lpAttributeList);
        startup.initialised = false;
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof startup.attributes)
        return nullptr;
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup.attributes);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        return nullptr;
    startup.initialised = true;
    startup.job = job;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &startup.job, sizeof(HANDLE), nullptr,
                                   nullptr))
        return nullptr;
    startup.info.StartupInfo = *static_cast<STARTUPINFOW *>(startupInfo);
    startup.info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    startup.info.lpAttributeList = list;
    *flags |= EXTENDED_STARTUPINFO_PRESENT;
    return &startup.info.StartupInfo;
}

bool terminateProcessTree(std::int64_t pid) noexcept
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    const BOOL done = TerminateProcess(process, 1);
    CloseHandle(process);
    return done != FALSE;
}

std::optional<std::uint32_t> readSmartAppControlPolicyState() noexcept
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\CI\\Policy", 0, KEY_READ, &key)
        != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, L"VerifiedAndReputablePolicyState", nullptr, &type, reinterpret_cast<BYTE *>(&value),
                         &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

} // namespace platform
