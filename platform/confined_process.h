#pragma once
// Starting a program so that nothing it starts outlives it, its holder or its
// stop: the helper's managed core and the app's directly started core.
//
// Windows: a job object that ends every process of the job when the last
// handle to it closes (the holder's handle: its stop, its end, its death).
// Linux: a PID namespace of its own whose first process is the program
// itself. Everything it starts, also what starts a new session or is
// orphaned, lives in that namespace, and the kernel ends all of it when the
// program ends; the program gets SIGKILL when its holder dies. A caller that
// may not make a PID namespace (a plain user) makes it inside a user namespace
// of its own when allowed. Where the kernel refuses both, the program gets a
// process group of its own and the parent-death signal: only the group ends
// with it, and the launch says so (`partialConfinement`).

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

// A started process held in its confinement.
class ConfinedProcess {
public:
    virtual ~ConfinedProcess() = default;
    // The process id as the caller's system sees it (also inside a namespace
    // of its own: the id that a peer-credential check of a socket reports).
    virtual std::uint32_t pid() const = 0;
    // Asks the process to end at once (exit code 1 on Windows, SIGKILL
    // elsewhere), which ends the whole confinement with it. Failures are
    // ignored: the exit wait decides.
    virtual void terminate() noexcept = 0;
    // Nothing while it runs; its status once it has ended (and, in a
    // namespace of its own, once everything it started has ended too).
    // Throws platform::Error.
    virtual std::optional<ExitStatus> exitStatus() = 0;
    // A descriptor that turns readable when the process ends (a pidfd), for an
    // event loop; -1 when there is none (Windows, older kernels): poll exitStatus.
    virtual std::intptr_t exitNotifier() const { return -1; }
    // Destruction releases the confinement, which ends every process still in it.
};

// The read end of a pipe.
class PipeReader {
public:
    virtual ~PipeReader() = default;
    // Up to `size` bytes; 0 at the end of the stream. Throws platform::Error.
    virtual std::size_t read(void *buffer, std::size_t size) = 0;
    // The descriptor, for an event loop to learn when read() will not block;
    // -1 when there is none (Windows).
    virtual std::intptr_t nativeDescriptor() const { return -1; }
};

struct LaunchedProcess {
    std::unique_ptr<ConfinedProcess> process;
    // The process's standard error (and standard output when captured).
    std::unique_ptr<PipeReader> errorOutput;
    // Why only the process group is held (the kernel refused the namespaces);
    // nothing when every process it starts ends with it.
    std::optional<Error> partialConfinement;
};

struct LaunchOptions {
    // The open file at the program's path to run (verified by the caller, and
    // kept open by it until the launch returns); the path is run otherwise.
    const ReadOnlyFile *image = nullptr;
    // The folder it starts in; the caller's own when empty.
    std::filesystem::path workingDir;
    // Standard output joins standard error in the returned pipe and standard
    // input reads nothing; otherwise both are the caller's own.
    bool captureStandardOutput = false;
    // Elsewhere than Windows: a caller that may not make a PID namespace may
    // make one in a user namespace of its own (the program keeps its user and
    // group ids there). Never for a program that must keep its rights over
    // the system, which a user namespace takes away.
    bool allowUserNamespace = false;
};

// A failed launch: `confinement` tells whether the process was started but
// could not be confined (it is then ended before this is thrown).
class LaunchError : public Error {
public:
    LaunchError(bool confinement, const Error &cause) : Error(cause), _confinement(confinement) {}
    bool confinement() const noexcept { return _confinement; }

private:
    bool _confinement;
};

// Starts `program` with `arguments` and the caller's environment. Standard
// error goes to a new pipe whose read end is returned; besides the standard
// streams no handle or descriptor is inherited. The process is confined before it runs a single
// instruction of its own. Throws LaunchError.
LaunchedProcess launchConfined(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                               const LaunchOptions &options);

// The helper's launch: the open, verified `image` at `program`, in `workingDir`.
inline LaunchedProcess launchConfined(const ReadOnlyFile &image, const std::filesystem::path &program,
                                      const std::vector<std::string> &arguments,
                                      const std::filesystem::path &workingDir)
{
    LaunchOptions options;
    options.image = &image;
    options.workingDir = workingDir;
    return launchConfined(program, arguments, options);
}

} // namespace platform
