/*
 * Starts the core inside a kill-on-close job, and examines or ends processes by id. For a start,
 * prepareStart builds an attribute list that names the job, the caller passes the result to
 * CreateProcessW, and holds can then confirm the membership. Ending a tree does not need a job: it
 * takes a snapshot of the process list and follows parent ids down from the given process.
 */
#include "platform/core_process.h"

#include "platform/error.h"
#include "platform/kill_on_close_job_win.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

bool isProcessAlive(std::int64_t pid) noexcept
{
    // Process ids are 32 bits wide here; without the upper bound 0x100000001 would be cut to 1 and
    // name another process.
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    // OpenProcess gives ERROR_INVALID_PARAMETER for an id that no process has. Other failures,
    // such as denied access, still mean that it exists.
    if (!process)
        return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const BOOL read = GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (!read)
        return true;
    return code == STILL_ACTIVE;
}

// Holds what a prepared start points to. CreateProcessW reads the attribute list, and through it
// `job`, only after prepareStart has returned, so none of this can be local to that call.
struct CoreJob::Startup {
    STARTUPINFOEXW info {};
    alignas(void *) unsigned char attributes[256] {};
    HANDLE job = nullptr;
    bool initialised = false;

    // Can be called repeatedly: the flag ensures that a list is deleted once and that one never
    // set up is left alone.
    void reset()
    {
        if (initialised)
            DeleteProcThreadAttributeList(info.lpAttributeList);
        initialised = false;
    }
};

CoreJob::CoreJob()
{
    // Held by a unique_ptr until the job exists, since the destructor does not run if
    // createKillOnCloseJob throws.
    auto startup = std::make_unique<Startup>();
    _job = createKillOnCloseJob();
    _startup = startup.release();
}

CoreJob::~CoreJob()
{
    _startup->reset();
    delete _startup;
    CloseHandle(static_cast<HANDLE>(_job));
}

void *CoreJob::prepareStart(void *startupInfo, unsigned long *flags) noexcept
{
    if (!startupInfo || !flags)
        return nullptr;
    Startup &startup = *_startup;
    startup.reset();
    SIZE_T size = 0;
    // This call is meant to fail; it only reports the size that a list with one attribute needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    if (size == 0 || size > sizeof startup.attributes)
        return nullptr;
    auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup.attributes);
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        return nullptr;
    // Set before the update, so that a list whose update fails is still deleted by the next reset.
    startup.initialised = true;
    startup.job = static_cast<HANDLE>(_job);
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &startup.job, sizeof(HANDLE), nullptr,
                                   nullptr))
        return nullptr;
    // Copies the caller's settings, then raises cb to the extended size. Together with the flag
    // set below, this tells CreateProcessW that an attribute list follows. The caller's flags
    // change only on success.
    startup.info.StartupInfo = *static_cast<STARTUPINFOW *>(startupInfo);
    startup.info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
    startup.info.lpAttributeList = list;
    *flags |= EXTENDED_STARTUPINFO_PRESENT;
    return &startup.info.StartupInfo;
}

bool CoreJob::holds(std::int64_t pid) const noexcept
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    BOOL inJob = FALSE;
    const BOOL read = IsProcessInJob(process, static_cast<HANDLE>(_job), &inJob);
    CloseHandle(process);
    return read && inJob;
}

bool CoreJob::terminate() noexcept
{
    return TerminateJobObject(static_cast<HANDLE>(_job), 1) != FALSE;
}

namespace {

// Gives the start time as one comparable number of 100-nanosecond units, or 0 when it cannot be
// read.
std::uint64_t creationTime(HANDLE process)
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (std::uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

struct ProcessEntry {
    DWORD pid;
    DWORD parent;
};

std::vector<ProcessEntry> processList()
{
    std::vector<ProcessEntry> entries;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return entries;
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
    CloseHandle(snapshot);
    return entries;
}

// Ends `process`, then its descendants. A process whose recorded parent id
// is `pid` counts as a child only when it started after `process`: the id
// of a parent that ended long ago may name a new process now.
bool terminateDescendantsThenSelf(HANDLE process, DWORD pid, const std::vector<ProcessEntry> &entries, int depth)
{
    const std::uint64_t started = creationTime(process);
    // Ended first, so that it starts nothing more meanwhile.
    const bool ended = TerminateProcess(process, 1) != FALSE;
    // Without a start time, children cannot be told from processes whose recorded parent id was
    // reused, so only this process is ended. The depth limit bounds the recursion.
    if (depth > 64 || started == 0)
        return ended;
    for (const ProcessEntry &entry : entries) {
        if (entry.parent != pid || entry.pid == pid || entry.pid == 0)
            continue;
        HANDLE child = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.pid);
        if (!child)
            continue;
        // With a parent started at 500, an entry started at 700 is its child, while one started at
        // 300 belonged to an earlier holder of the id. An unreadable time is 0 and is passed over
        // too.
        if (creationTime(child) >= started)
            terminateDescendantsThenSelf(child, entry.pid, entries, depth + 1);
        CloseHandle(child);
    }
    return ended;
}

} // namespace

bool terminateProcessTree(std::int64_t pid) noexcept
{
    if (pid <= 0 || pid > 0xFFFFFFFFll)
        return false;
    HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return false;
    // The list is taken before anything ends: an ended process's children
    // keep its id as their parent's.
    std::vector<ProcessEntry> entries;
    // Building the list may throw, which must not leave a noexcept function. With an empty list
    // the process itself is still ended.
    try {
        entries = processList();
    } catch (...) {
    }
    const bool delivered = terminateDescendantsThenSelf(process, static_cast<DWORD>(pid), entries, 0);
    CloseHandle(process);
    return delivered;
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
    // The value counts only as a full 32-bit number; another registry type or a shorter value
    // gives nothing.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value)
        return std::nullopt;
    return value;
}

} // namespace platform
