#pragma once
// Making sure the privileged helper runs the core for TUN: when it is not
// ready, the helper is started elevated with its install arguments, the
// installer is waited for (replacing a running service takes a while), and
// the helper is then watched for readiness for at most 6 seconds (at most 6
// probes). An installer that fails tells its reason through its exit code
// (platform/helper_install.h), which the user is shown. The outcome is none
// (it was ready), success (installed and ready) or error. `System` holds
// the platform hooks of start-up and exit.

#include "common/scheduling/clock.h"
#include "core/desktop/helper_client.h"
#include "enum/enums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// What the elevated start of the helper's installer came to.
struct HelperInstallRun {
    bool launched = false;                 // the shell started it (the user allowed the prompt)
    std::optional<std::uint32_t> exitCode; // the installer's, when it ended within the wait
};

class HelperElevation {
public:
    // The helper's readiness within a limit (none: the client's own), failures logged or not.
    using Probe = std::function<QCoro::Task<HelperReadiness>(std::optional<std::chrono::milliseconds> limit,
                                                             bool logFailure)>;
    static constexpr std::chrono::milliseconds kWaitBudget{6000};
    static constexpr int kMaxProbes = 6;
    // The longest wait for the installer to end; it gives up its own waits
    // for the service manager after about half of it.
    static constexpr std::chrono::milliseconds kInstallerWait{60000};

    explicit HelperElevation(Probe probe, Clock &clock = systemClock());

    // `install` starts the installer elevated and waits for it (at most
    // kInstallerWait); the readiness probes start once it has ended.
    QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<HelperInstallRun>()> install);
    QCoro::Task<bool> _waitForHelperService();

private:
    Probe _probe;
    Clock &_clock;
};

namespace Windows {
// "install --owner-pid <pid>": the helper's install command line.
QString installArguments(qint64 processId);
// Starts `executable` elevated; true when the shell accepted the start.
bool runas(const QString &executable, const QString &arguments, bool showWindow = true);
// The same, waiting at most `limit` for the program to end, off the event
// loop; logged as runas is.
QCoro::Task<HelperInstallRun> runasAndWait(QString executable, QString arguments, bool showWindow,
                                           std::chrono::milliseconds limit);
// Starts the helper beside the program elevated with the install arguments
// and waits for it as above.
QCoro::Task<AuthorizeCode> registerService();
} // namespace Windows

namespace System {
// The operating system's major version (10 on Windows 10 and 11).
QCoro::Task<int> init();
QCoro::Task<AuthorizeCode> authorizeCore();
// No effect here; their callers end the process or hide the window themselves.
QCoro::Task<void> exit();
QCoro::Task<void> back();
} // namespace System
