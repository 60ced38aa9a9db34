#pragma once

#include "platform/error.h"
#include "platform/read_only_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a process ended: its exit code, or (elsewhere than Windows) the signal
// that ended it.
struct ExitStatus {
    bool signaled = false;
    std::uint32_t code = 0;
};

// A started process held in its own confinement: a job object that ends every
// process of the job when the last handle closes (Windows), or a process group
// of its own with a parent-death signal (elsewhere).
class ConfinedProcess {
public:
    virtual ~ConfinedProcess() = default;
    virtual std::uint32_t pid() const = 0;
    // Asks the process to end at once (exit code 1 on Windows, SIGKILL to its
    // group elsewhere). Failures are ignored: the exit wait decides.
    virtual void terminate() noexcept = 0;
    // Nothing while it runs; its status once it has ended. Throws platform::Error.
    virtual std::optional<ExitStatus> exitStatus() = 0;
    // Destruction releases the confinement, which ends every process still in it.
};

// The read end of a pipe.
class PipeReader {
public:
    virtual ~PipeReader() = default;
    // Up to `size` bytes; 0 at the end of the stream. Throws platform::Error.
    virtual std::size_t read(void *buffer, std::size_t size) = 0;
};

struct LaunchedProcess {
    std::unique_ptr<ConfinedProcess> process;
    std::unique_ptr<PipeReader> errorOutput;
};

// A failed launch: `confinement` tells whether the process was started but
// could not be confined (it is then ended before this is thrown).
class LaunchError : public Error {
public:
    LaunchError(bool confinement, const Error &cause) : Error(cause), confinement_(confinement) {}
    bool confinement() const noexcept { return confinement_; }

private:
    bool confinement_;
};

// Starts `image` (the open, already verified file at `program`) with
// `arguments`, in `workingDir`, with the caller's environment. Standard error
// goes to a new pipe whose read end is returned; no other handle or descriptor
// is inherited. The process is confined before it runs a single instruction of
// its own. Throws LaunchError.
LaunchedProcess launchConfined(const ReadOnlyFile &image, const std::filesystem::path &program,
                               const std::vector<std::string> &arguments, const std::filesystem::path &workingDir);

} // namespace platform
