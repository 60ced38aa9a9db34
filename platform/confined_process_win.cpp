#include "platform/confined_process.h"
#include "platform/command_line.h"
#include "platform/kill_on_close_job_win.h"
#include "platform/utf16_win.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

Error callError(const char *operation)
{
    const int code = static_cast<int>(GetLastError());
    return Error(operation, code, systemErrorText(code));
}

class WinProcess final : public ConfinedProcess {
public:
    WinProcess(HANDLE process, HANDLE thread, HANDLE job, DWORD pid)
        : _process(process), _thread(thread), _job(job), _pid(pid)
    {
    }
    ~WinProcess() override
    {
        CloseHandle(_process);
        CloseHandle(_thread);
        CloseHandle(_job); // kill-on-close: ends whatever is still in the job
    }
    std::uint32_t pid() const override { return _pid; }
    void terminate() noexcept override { TerminateProcess(_process, 1); }
    std::optional<ExitStatus> exitStatus() override
    {
        const DWORD wait = WaitForSingleObject(_process, 0);
        if (wait == WAIT_TIMEOUT)
            return std::nullopt;
        if (wait != WAIT_OBJECT_0)
            throw callError("wait for process");
        DWORD code = 0;
        if (!GetExitCodeProcess(_process, &code))
            throw callError("read exit code");
        return ExitStatus{false, code};
    }

private:
    HANDLE _process;
    HANDLE _thread;
    HANDLE _job;
    DWORD _pid;
};

class HandleReader final : public PipeReader {
public:
    explicit HandleReader(HANDLE handle) : _handle(handle) {}
    ~HandleReader() override { CloseHandle(_handle); }
    std::size_t read(void *buffer, std::size_t size) override
    {
        DWORD got = 0;
        if (!ReadFile(_handle, buffer, static_cast<DWORD>(size), &got, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE)
                return 0;
            throw callError("read pipe");
        }
        return got;
    }

private:
    HANDLE _handle;
};

// The caller's standard handles that the child is given, as inheritable
// copies (the caller's own keep their inheritance); closed once the child has
// its own.
class InheritedStandardHandles {
public:
    InheritedStandardHandles(const InheritedStandardHandles &) = delete;
    InheritedStandardHandles &operator=(const InheritedStandardHandles &) = delete;
    InheritedStandardHandles() = default;
    ~InheritedStandardHandles()
    {
        for (HANDLE handle : _copies)
            CloseHandle(handle);
    }
    // A copy of the caller's handle `which` (STD_INPUT_HANDLE, ...); null when
    // the caller has none (a service has no console) or it cannot be copied.
    HANDLE copyOf(DWORD which)
    {
        const HANDLE own = GetStdHandle(which);
        if (own == nullptr || own == INVALID_HANDLE_VALUE)
            return nullptr;
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
            return nullptr;
        _copies.push_back(copy);
        return copy;
    }
    const std::vector<HANDLE> &copies() const { return _copies; }

private:
    std::vector<HANDLE> _copies;
};

} // namespace

LaunchedProcess launchConfined(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                               const LaunchOptions &options)
{
    // The image stays open (shared for reading only) in the caller's hands, so
    // the file that was verified is the file that starts.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0))
        throw LaunchError(false, callError("create pipe"));
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    // Standard error is the pipe. Standard output joins it when captured, and
    // standard input then reads nothing; otherwise both are the caller's own.
    InheritedStandardHandles inherited;
    HANDLE input = nullptr;
    HANDLE output = writeEnd;
    if (!options.captureStandardOutput) {
        input = inherited.copyOf(STD_INPUT_HANDLE);
        output = inherited.copyOf(STD_OUTPUT_HANDLE);
    }
    // Only these handles may reach the child.
    std::vector<HANDLE> handles{writeEnd};
    handles.insert(handles.end(), inherited.copies().begin(), inherited.copies().end());
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto *attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
        const Error error = callError("prepare process attributes");
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        throw LaunchError(false, error);
    }
    if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        const Error error = callError("prepare process attributes");
        DeleteProcThreadAttributeList(attributes);
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        throw LaunchError(false, error);
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = writeEnd;
    startup.lpAttributeList = attributes;

    std::wstring commandLine = toWide(quoteWindowsArgument(toUtf8(program.wstring())));
    for (const auto &argument : arguments)
        commandLine += L" " + toWide(quoteWindowsArgument(argument));

    // Created suspended and resumed only once it is in the job: a process that
    // ran at once could start processes of its own before the assignment, and
    // those would escape the job and outlive the helper.
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                        nullptr, options.workingDir.empty() ? nullptr : options.workingDir.c_str(),
                                        &startup.StartupInfo, &info);
    const DWORD startError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        throw LaunchError(false, Error("start process", static_cast<int>(startError),
                                       systemErrorText(static_cast<int>(startError))));
    }

    // From here the process exists: any failure ends it.
    auto abandon = [&](bool confinement, const Error &error, HANDLE job) -> LaunchError {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, 1500);
        if (job)
            CloseHandle(job);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(readEnd);
        return LaunchError(confinement, error);
    };
    HANDLE job = nullptr;
    try {
        job = createKillOnCloseJob();
    } catch (const Error &error) {
        throw abandon(true, error, nullptr);
    }
    if (!AssignProcessToJobObject(job, info.hProcess))
        throw abandon(true, callError("assign process to job"), job);
    if (ResumeThread(info.hThread) == static_cast<DWORD>(-1))
        throw abandon(false, callError("resume process"), job);

    return {std::make_unique<WinProcess>(info.hProcess, info.hThread, job, info.dwProcessId),
            std::make_unique<HandleReader>(readEnd)};
}

} // namespace platform
