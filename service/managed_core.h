#pragma once
// The one core that the helper runs: the integrity check of the core file, its
// confined start and stop, and the watcher of its error output.

#include "platform/confined_process.h"
#include "platform/read_only_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace helper {

// SHA-256 of the one core executable this helper accepts, 64 lowercase hex
// digits. Each executable that links the helper defines it (generated at build time).
extern const std::string_view CORE_SHA256;

// File name of the core beside the helper's executable.
#ifdef _WIN32
inline constexpr const char *CORE_FILE_NAME = "VelnorCore.exe";
#else
inline constexpr const char *CORE_FILE_NAME = "VelnorCore";
#endif

// The running core: its confined process and the session it serves.
// Destroying it closes its handles; the confinement ends the core's processes.
struct ManagedCore {
    std::unique_ptr<platform::ConfinedProcess> process;
    std::string sessionId;
};

// MANAGED_CORE: the one-core slot behind its lock. Never destroyed (watcher
// threads may outlive the service body).
struct ManagedCoreSlot {
    std::mutex mutex;
    std::optional<ManagedCore> core;
};
ManagedCoreSlot &managedCore();

// A failure of the core work, with the system error code when it has one.
struct CoreError {
    std::string message;
    std::optional<int> osError;
};

// Ends the recorded core and empties the slot; success at once when empty.
// The caller holds the slot's lock.
std::optional<CoreError> stop_managed_core(ManagedCoreSlot &slot);

// "<helper's folder>/VelnorCore.exe".
std::variant<std::filesystem::path, CoreError> core_executable_path();

// Opens the file (others may only read it meanwhile), hashes it and compares
// the digest with CORE_SHA256. The open file on success.
std::variant<platform::ReadOnlyFile, CoreError> verify_core_executable(const std::filesystem::path &path);

struct StartOutcome {
    enum class Kind { Started, StopFailed, VerificationFailed, LaunchFailed, ConfinementFailed };
    Kind kind = Kind::Started;
    std::string message;
    std::optional<int> osError;
    std::uint32_t pid = 0;
};

// The core work of a start request: release the running core, verify, launch
// confined with `address` as the only argument, start the output watcher and
// record the core. Holds the slot's lock throughout. Throws when the watcher
// thread cannot be made (the new core is then ended).
StartOutcome startManagedCore(const std::string &address, const std::string &sessionId);

// Copies the core's error output into the log ring line by line, then notices
// whether the core of `sessionId` ended by itself.
void watch_core_output(std::string sessionId, std::unique_ptr<platform::PipeReader> reader);

// "exit code: 3", "exit code: 0xc0000005" (highest bit set) or "signal: 9".
std::string exitStatusText(const platform::ExitStatus &status);

} // namespace helper
