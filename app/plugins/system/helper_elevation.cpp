/*
 * Brings the helper service to readiness, asking for elevation when a first probe finds it
 * unavailable. `System::authorizeCore` leads to `Windows::registerService`, which supplies the
 * real probe and installer to `HelperElevation`; the class itself sees just these two functions
 * and a clock. The flow is probe, install, check how the installer ended, then probe again until
 * ready or out of time. Each step that fails ends it with an error code and a log line, and some
 * failures also notify the user.
 */
#include "plugins/system/helper_elevation.h"

#include "common/files/app_path.h"
#include "common/print.h"
#include "common/scheduling/run_on_worker.h"
#include "l10n/app_localizations.h"
#include "platform/elevation.h"
#include "platform/helper_install.h"
#include "providers/shell_services.h"

#include <QCoreApplication>

using namespace std::chrono;

HelperElevation::HelperElevation(Probe probe, Clock &clock) : _probe(std::move(probe)), _clock(clock) {}

QCoro::Task<AuthorizeCode> HelperElevation::registerHelperService(std::function<QCoro::Task<HelperInstallRun>()> install)
{
    // No limit is passed, so the client's own applies, and failures are logged; the repeated
    // probes after an installation keep quiet.
    auto probe = _probe(std::nullopt, true);
    const HelperReadiness readiness = co_await std::move(probe);
    if (readiness == HelperReadiness::ready) {
        CommonPrint::log("helper service is ready");
        co_return AuthorizeCode::none;
    }
    // Ends before the elevation prompt, since this state is reported to the user as a damaged
    // helper and not answered with an installation.
    if (readiness == HelperReadiness::manifestMissing) {
        CommonPrint::log("Core manifest is missing or invalid; Helper service unavailable, falling back to direct Core");
        showNotifier(currentAppLocalizations().helperCorruptTip().toStdString(), MessageLevel::error);
        co_return AuthorizeCode::error;
    }
    CommonPrint::log("helper service is unavailable, requesting elevated installation");
    const HelperInstallRun run = co_await install();
    if (!run.launched) {
        CommonPrint::log("failed to launch elevated helper installation");
        co_return AuthorizeCode::error;
    }
    // A missing exit code means the installer was still running when the wait ended. That is not
    // treated as a failure: the readiness probes decide, as they do after exit code 0.
    if (run.exitCode && *run.exitCode != 0) {
        const QString reason = QString::fromStdString(platform::helperInstallFailureText(*run.exitCode));
        CommonPrint::log(QStringLiteral("helper service installation failed: ") + reason);
        showNotifier(currentAppLocalizations().helperInstallFailed(reason).toStdString(), MessageLevel::error);
        co_return AuthorizeCode::error;
    }
    if (!run.exitCode)
        CommonPrint::log("helper service installer has not ended; waiting for the helper");
    if (co_await _waitForHelperService()) {
        CommonPrint::log("helper service installation completed");
        co_return AuthorizeCode::success;
    }
    CommonPrint::log("helper service did not become ready after installation");
    co_return AuthorizeCode::error;
}

// Two limits apply, the time budget and the probe count. With probes that answer at once they run
// at about 0, 1, 2, 3, 4 and 5 seconds, and the sixth failure ends the wait. If the first takes 4
// seconds, the second starts at 5 with a limit of 1000 ms, and the budget is then used up.
QCoro::Task<bool> HelperElevation::_waitForHelperService()
{
    const milliseconds start = _clock.now();
    auto remaining = [&] { return kWaitBudget - (_clock.now() - start); };
    for (int i = 0; i < kMaxProbes; ++i) {
        milliseconds left = remaining();
        if (left <= milliseconds::zero())
            co_return false;
        // Each probe gets just the time that is left, so a slow one is asked not to run past the
        // whole budget.
        auto probe = _probe(left, false);
        if (co_await std::move(probe) == HelperReadiness::ready)
            co_return true;
        left = remaining();
        // Checked again because the probe itself took time; after the last probe there is nothing
        // to sleep for.
        if (left <= milliseconds::zero() || i == kMaxProbes - 1)
            co_return false;
        // Pauses one second, or less when the budget ends sooner.
        co_await _clock.sleep(std::min(left, milliseconds(1000)));
    }
    co_return false;
}

QString Windows::installArguments(qint64 processId) { return QStringLiteral("install --owner-pid %1").arg(processId); }

namespace {
void logRunas(const QString &executable, const QString &arguments, long long result)
{
    CommonPrint::log(QStringLiteral("windows runas: ") + executable + QLatin1Char(' ') + arguments +
                     QStringLiteral(" resultCode:") + QString::number(result));
}
} // namespace

bool Windows::runas(const QString &executable, const QString &arguments, bool showWindow)
{
    const long long result = platform::runElevated(executable.toStdString(), arguments.toStdString(), showWindow);
    logRunas(executable, arguments, result);
    // Follows the ShellExecute convention, in which results above 32 mean success: 33 gives true,
    // 32 gives false.
    return result > 32;
}

QCoro::Task<HelperInstallRun> Windows::runasAndWait(QString executable, QString arguments, bool showWindow,
                                                    milliseconds limit)
{
    // Converted up front so that the waiting thread works on its own copies, while the original
    // strings stay here for the log line after the wait.
    const std::string program = executable.toStdString();
    const std::string parameters = arguments.toStdString();
    auto wait = [program, parameters, showWindow, limit] {
        return platform::runElevatedAndWait(program, parameters, showWindow, limit);
    };
    // The prompt and the installer can take a minute: waited for on a thread
    // of its own, so that the configuration build and the proxy calls keep
    // the shared workers meanwhile.
    const platform::ElevatedRun run = co_await runWaitOnOwnThread(std::move(wait));
    logRunas(executable, arguments, run.shellResult);
    // `launched` and `exitCode` are separate answers: a program that started but outlasted the
    // limit has the first without the second.
    co_return HelperInstallRun{run.shellResult > 32, run.exitCode};
}

QCoro::Task<AuthorizeCode> Windows::registerService()
{
    HelperElevation elevation([](std::optional<milliseconds> limit, bool logFailure) {
        return helperClient().readiness(limit, logFailure);
    });
    // Wrapped in a function so that the elevation prompt appears when `registerHelperService`
    // calls it, and not when the helper is already ready.
    auto install = []() -> QCoro::Task<HelperInstallRun> {
        // The installer gets this process's id as its owner and runs with `showWindow` false.
        auto run = runasAndWait(AppPath::helperPath(), installArguments(QCoreApplication::applicationPid()), false,
                                HelperElevation::kInstallerWait);
        co_return co_await std::move(run);
    };
    co_return co_await elevation.registerHelperService(std::move(install));
}

QCoro::Task<int> System::init() { co_return platform::osMajorVersion(); }
QCoro::Task<AuthorizeCode> System::authorizeCore() { co_return co_await Windows::registerService(); }
QCoro::Task<void> System::exit() { co_return; }
QCoro::Task<void> System::back() { co_return; }
