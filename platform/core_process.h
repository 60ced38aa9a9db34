#pragma once
// What the app needs of the operating system to run the proxy core as its own
// child: on Windows the app's job object, which ends the core with the app
// (elsewhere confined_process.h holds the core), ending it, telling whether a
// process still runs, and the Smart App Control setting that explains a start
// refused by an application control policy.

#include <cstdint>
#include <optional>

namespace platform {

// Whether the process with this id still runs. Ids of 0 or less are never
// alive; a process that exists but may not be opened counts as alive.
bool isProcessAlive(std::int64_t pid) noexcept;

#ifdef _WIN32
// Windows: the app's job object, made on first use, which ends every process
// in it when the app's last handle to it closes (that is, when the app ends).
// Gives nullptr when it cannot be made.
void *appCoreJob() noexcept;

// Prepares a CreateProcessW call so that the new process starts inside the
// app's job: `startupInfo` points to the call's STARTUPINFOW and `flags` to
// its creation flags. Gives the STARTUPINFOW to pass instead (it lives until
// the next call on this thread), or nullptr when the job is not available.
void *startInAppJob(void *startupInfo, unsigned long *flags) noexcept;
#endif

// Ends the process (and, elsewhere than Windows, its process group) at once.
// Gives whether the request was delivered.
bool terminateProcessTree(std::int64_t pid) noexcept;

// The value "VerifiedAndReputablePolicyState" under
// HKLM\SYSTEM\CurrentControlSet\Control\CI\Policy, or nothing when it cannot
// be read (always nothing elsewhere than Windows).
std::optional<std::uint32_t> readSmartAppControlPolicyState() noexcept;

} // namespace platform
