#pragma once
// What the app needs of the operating system to run the proxy core as its own
// child: on Windows a job object of the core's own, which ends the core and
// all that it started at a stop or with the app (elsewhere confined_process.h
// holds the core), ending a process tree, telling whether a
// process still runs, and the Smart App Control setting that explains a start
// refused by an application control policy.

#include <cstdint>
#include <optional>

namespace platform {

// Whether the process with this id still runs. Ids of 0 or less are never
// alive; a process that exists but may not be opened counts as alive.
bool isProcessAlive(std::int64_t pid) noexcept;

#ifdef _WIN32
// Windows: a job object of one core, which holds the core and every process
// that it starts. Its handle is the app's alone (never inherited), and the
// job ends every process in it when that handle closes: when this object is
// destroyed, or when the app ends, however it ends.
class CoreJob {
public:
    // Throws platform::Error when the job cannot be made.
    CoreJob();
    // Ends every process still in the job.
    ~CoreJob();
    CoreJob(const CoreJob &) = delete;
    CoreJob &operator=(const CoreJob &) = delete;

    // Prepares a CreateProcessW call so that the new process starts inside
    // the job: `startupInfo` points to the call's STARTUPINFOW and `flags` to
    // its creation flags. Gives the STARTUPINFOW to pass instead (it lives
    // until the next call or the end of this object), or nullptr when the
    // start cannot be prepared.
    void *prepareStart(void *startupInfo, unsigned long *flags) noexcept;
    // Whether the process with this id runs inside the job: a start whose
    // preparation failed, or that the system could not put into the job,
    // leaves the process outside it.
    bool holds(std::int64_t pid) const noexcept;
    // Ends every process in the job at once (exit code 1). Gives whether the
    // request was delivered.
    bool terminate() noexcept;
    // The job's HANDLE.
    void *handle() const noexcept { return _job; }

private:
    void *_job = nullptr;
    struct Startup;
    Startup *_startup = nullptr;
};
#endif

// Ends the process and every process that it started, at once (exit code 1
// on Windows): on Windows the process and its descendants as the system's
// process list links them, elsewhere the process and its process group.
// Gives whether the request was delivered to the process itself.
bool terminateProcessTree(std::int64_t pid) noexcept;

// The value "VerifiedAndReputablePolicyState" under
// HKLM\SYSTEM\CurrentControlSet\Control\CI\Policy, or nothing when it cannot
// be read (always nothing elsewhere than Windows).
std::optional<std::uint32_t> readSmartAppControlPolicyState() noexcept;

} // namespace platform
