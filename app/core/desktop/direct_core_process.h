#pragma once
// The core process that the app starts itself, as its direct lease drives it:
// its id, whether it runs, its termination and its end. On Linux the core
// runs in the platform layer's confinement (a PID namespace of its own, in a
// user namespace where a plain user needs one), so that nothing it starts
// outlives it or the app; on Windows it is a QProcess in a job object of its
// own, which ends it with all that it started at its stop, at its end and
// with the app.

#include "common/scheduling/completion.h"

#include <QString>

#include <cstdint>
#include <memory>

class QProcess;

#ifdef _WIN32
namespace platform {
class CoreJob;
}
#endif

class DirectCoreProcess {
public:
    // Ends the process when it still runs.
    virtual ~DirectCoreProcess() = default;
    // The id that the app's pipe reports for the process's connection.
    virtual int64_t pid() const = 0;
    virtual bool running() const = 0;
    // Asks the system to end the process at once; gives whether the request
    // was delivered.
    virtual bool terminate() = 0;
    // Completes once the process has ended.
    virtual std::shared_ptr<VoidCompletion> exited() const = 0;
};

// A QProcess that has started, with its output already being logged.
std::unique_ptr<DirectCoreProcess> directCoreProcess(std::shared_ptr<QProcess> process);
#ifdef _WIN32
// The same, held in `job` (none when the job could not be made or the core
// runs outside it, and then its stop walks its process tree): its
// termination and its end end the job, and with it what the core started.
std::unique_ptr<DirectCoreProcess> directCoreProcess(std::shared_ptr<QProcess> process,
                                                     std::shared_ptr<platform::CoreJob> job);
#endif

#ifndef _WIN32
// Starts the core at `corePath` with `address` as its only argument, in the
// app's folder and environment, confined; its standard output and error are
// logged chunk by chunk. Throws CoreLaunchError when the system refuses.
std::unique_ptr<DirectCoreProcess> startConfinedCore(const QString &corePath, const QString &address);
#endif

// Logs one chunk of the core's output when it is valid, non-empty UTF-8.
void logCoreOutputChunk(const QByteArray &chunk);
