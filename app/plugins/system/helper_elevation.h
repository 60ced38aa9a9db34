#pragma once
// Making sure the privileged helper runs the core for TUN: when it is not
// ready, the helper is started elevated with its install arguments and
// watched for readiness for at most 6 seconds (at most 6 probes). The
// outcome is none (it was ready), success (installed and ready) or error.
// `System` holds the platform hooks of start-up and exit.

#include "common/scheduling/clock.h"
#include "core/desktop/helper_client.h"
#include "enum/enums.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class HelperElevation {
public:
    // The helper's readiness within a limit (none: the client's own), failures logged or not.
    using Probe = std::function<QCoro::Task<HelperReadiness>(std::optional<std::chrono::milliseconds> limit,
                                                             bool logFailure)>;
    static constexpr std::chrono::milliseconds kWaitBudget{6000};
    static constexpr int kMaxProbes = 6;

    explicit HelperElevation(Probe probe, Clock &clock = systemClock());

    // `install` yields true when the elevated start was launched.
    QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<bool>()> install);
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
