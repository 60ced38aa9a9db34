/*
 * Runs at most one recorded core at a time, kept in a slot behind a lock. A start holds that lock
 * while it ends the old core, hashes the file beside the helper, launches it from the still open
 * file and records it with its session id. A detached thread for that start copies the error
 * output to the log and, once the stream ends, polls the slot under the same lock for the exit.
 * The session id ties the thread to its core, so it leaves the record of another session alone.
 */
#include "service/managed_core.h"

#include "platform/known_folders.h"
#include "platform/sha256.h"
#include "platform/utf8.h"
#include "service/helper_failure.h"
#include "service/log_ring.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace helper {

namespace {
using Clock = std::chrono::steady_clock;
// Shared by the stop and the watcher: at most 1500 ms in steps of 20 ms, so about 75 polls.
constexpr auto exitWait = std::chrono::milliseconds(1500);
constexpr auto exitPoll = std::chrono::milliseconds(20);
constexpr std::size_t hashReadSize = 4096;
constexpr std::size_t outputBufferSize = 8192;

CoreError systemError(const platform::Error &error)
{
    return CoreError{osErrorText(error.code()), error.code()};
}

// Each line of the core's output as it arrives, without its line end: the
// line feed and a carriage return right before it. A last line that the
// stream ends without a line feed is kept as it is. Bytes that are not UTF-8
// are replaced, so a stray byte never ends the capture.
void pushOutputLine(std::string_view line, bool endedByLineFeed)
{
    if (endedByLineFeed && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    push_log_line(platform::toValidUtf8(line));
}
} // namespace

ManagedCoreSlot &managedCore()
{
    static ManagedCoreSlot *slot = new ManagedCoreSlot;
    return *slot;
}

std::string exitStatusText(const platform::ExitStatus &status)
{
    if (status.signaled)
        return "signal: " + std::to_string(status.code);
    // Codes with the highest bit set, such as Windows exception codes, are shown in hex:
    // 3221225477 becomes 0xc0000005, while 3 stays decimal.
    if (status.code & 0x80000000u) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(status.code));
        return std::string("exit code: ") + text;
    }
    return "exit code: " + std::to_string(status.code);
}

// The slot is emptied only once an exit status is seen. After a failed query or a timeout the core
// stays recorded, so a later stop can try again.
std::optional<CoreError> stop_managed_core(ManagedCoreSlot &slot)
{
    if (!slot.core)
        return std::nullopt;
    slot.core->process->terminate();
    const auto deadline = Clock::now() + exitWait;
    for (;;) {
        std::optional<platform::ExitStatus> status;
        try {
            status = slot.core->process->exitStatus();
        } catch (const platform::Error &error) {
            return systemError(error);
        }
        if (status) {
            slot.core.reset();
            return std::nullopt;
        }
        // Checked after the status, so an exit during the last sleep still counts as success.
        if (Clock::now() >= deadline)
            return CoreError{"Core did not exit after termination", std::nullopt};
        std::this_thread::sleep_for(exitPoll);
    }
}

std::variant<std::filesystem::path, CoreError> core_executable_path()
{
    std::filesystem::path executable;
    try {
        executable = platform::executablePath();
    } catch (const platform::Error &error) {
        return systemError(error);
    }
    if (!executable.has_parent_path())
        return CoreError{"helper executable has no parent directory", std::nullopt};
    return executable.parent_path() / CORE_FILE_NAME;
}

std::variant<platform::ReadOnlyFile, CoreError> verify_core_executable(const std::filesystem::path &path)
{
    try {
        auto file = platform::ReadOnlyFile::open(path);
        platform::Sha256 hash;
        std::vector<unsigned char> buffer(hashReadSize);
        // A read of 0 bytes ends the loop. If each read fills the buffer, a file of 10000 bytes is
        // hashed as 4096, 4096 and 1808.
        while (const std::size_t got = file.read(buffer.data(), buffer.size()))
            hash.update(buffer.data(), got);
        if (platform::toLowerHex(hash.finish()) != CORE_SHA256)
            return CoreError{"Core executable SHA256 mismatch", std::nullopt};
        return file;
    } catch (const platform::Error &error) {
        return systemError(error);
    }
}

StartOutcome startManagedCore(const std::string &address, const std::string &sessionId)
{
    using Kind = StartOutcome::Kind;
    auto &slot = managedCore();
    std::lock_guard lock(slot.mutex);

    // The old core goes first. If it can't be ended, nothing new starts; if a later step fails, no
    // core is left running.
    if (auto failure = stop_managed_core(slot)) {
        push_log_line("Helper could not release the managed Core: " + failure->message);
        return {Kind::StopFailed, failure->message, std::nullopt, 0};
    }
    auto resolved = core_executable_path();
    if (auto *failure = std::get_if<CoreError>(&resolved))
        return {Kind::VerificationFailed, failure->message, std::nullopt, 0};
    const auto path = std::get<std::filesystem::path>(resolved);
    if (!path.has_parent_path())
        return {Kind::VerificationFailed, "Core executable has no parent directory", std::nullopt, 0};
    auto verified = verify_core_executable(path);
    if (auto *failure = std::get_if<CoreError>(&verified))
        return {Kind::VerificationFailed, failure->message, std::nullopt, 0};
    // Kept open until the core is recorded: the file that was hashed is the file that runs.
    const auto &file = std::get<platform::ReadOnlyFile>(verified);

    platform::LaunchedProcess launched;
    try {
        launched = platform::launchConfined(file, path, {address}, path.parent_path());
    } catch (const platform::LaunchError &error) {
        const std::string text = osErrorText(error.code());
        // A confinement failure gives the system error only as text, while a plain launch failure
        // also returns its code.
        if (error.confinement()) {
            push_log_line("Helper could not confine the Core: " + text);
            return {Kind::ConfinementFailed, "Core confinement failed: " + text, std::nullopt, 0};
        }
        push_log_line(text);
        return {Kind::LaunchFailed, text, error.code(), 0};
    }
    // Partial confinement doesn't stop the start; it only leaves this warning in the log.
    if (launched.partialConfinement)
        push_log_line("Helper could not confine the Core's processes as a whole, only its process group: " +
                      osErrorText(launched.partialConfinement->code()));
    const std::uint32_t pid = launched.process->pid();
    // If the thread cannot be made this throws, and the unrecorded core is ended.
    std::thread(watch_core_output, sessionId, std::move(launched.errorOutput)).detach();
    // The watcher may already be running, but it can't look at the slot until this function
    // releases the lock. It therefore finds the core recorded even if the core ended at once.
    slot.core = ManagedCore{std::move(launched.process), sessionId};
    return {Kind::Started, {}, std::nullopt, pid};
}

void watch_core_output(std::string sessionId, std::unique_ptr<platform::PipeReader> reader)
{
    {
        std::string pending;
        std::unique_ptr<char[]> buffer(new char[outputBufferSize]);
        for (;;) {
            std::size_t got = 0;
            try {
                got = reader->read(buffer.get(), outputBufferSize);
            } catch (const platform::Error &) {
                // A failed read is treated like the end of the stream: the pending text is still
                // logged and the exit still looked for.
                break;
            }
            if (got == 0)
                break;
            // A read can end in the middle of a line. If "ab", a line feed and "cd" arrive, "ab"
            // is logged and "cd" waits; "ef" with a line feed then completes it as "cdef".
            pending.append(buffer.get(), got);
            std::size_t start = 0;
            for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
                pushOutputLine(std::string_view(pending).substr(start, end - start), true);
            pending.erase(0, start);
        }
        if (!pending.empty())
            pushOutputLine(pending, false);
        reader.reset();
    }

    auto &slot = managedCore();
    // The stream can end before the process has an exit status, so the exit is polled for a while.
    const auto deadline = Clock::now() + exitWait;
    for (;;) {
        {
            // Taken anew for each poll and released before the sleep, so a start or stop can get
            // in between.
            std::lock_guard lock(slot.mutex);
            // An empty slot or another session means the core was stopped or replaced, so no exit
            // of its own is logged.
            if (!slot.core || slot.core->sessionId != sessionId)
                return;
            std::optional<platform::ExitStatus> status;
            try {
                status = slot.core->process->exitStatus();
            } catch (const platform::Error &) {
                return;
            }
            if (status) {
                push_log_line("Core exited on its own: " + exitStatusText(*status));
                slot.core.reset();
                return;
            }
        }
        // A core that still runs by now stays recorded, and the next stop or start deals with it.
        if (Clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(exitPoll);
    }
}

} // namespace helper
