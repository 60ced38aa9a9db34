#include "core/desktop/core_launchers.h"

#include "common/print.h"
#include "core/desktop/core_lifecycle.h"
#include "l10n/error_texts.h"
#include "platform/core_process.h"
#include "platform/error.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>

#include <utility>

using namespace std::chrono_literals;

QString toString(CoreProcessOwner owner)
{
    return QString::fromStdString(enumText(owner));
}

bool isProcessAlive(int64_t pid)
{
    return platform::isProcessAlive(pid);
}

// ---------------------------------------------------------------------------
// Direct start

#ifdef _WIN32
namespace {

void logUnconfinedCore(const std::string &reason)
{
    static bool told = false;
    if (!std::exchange(told, true))
        CommonPrint::log("Core is not confined (" + reason
                         + "); the Core and the processes that it starts may outlive the app");
}

} // namespace
#endif

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString address, QString sessionId)
{
#ifndef _WIN32
    // A PID namespace of its own: nothing it starts outlives it or the app.
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), startConfinedCore(_corePath, address));
#else
    auto process = std::make_shared<QProcess>();
    process->setProgram(_corePath);
    process->setArguments({address});
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    // The core starts inside a job object of its own, which ends it with all
    // that it started at its stop and with the app. Without the job it still
    // starts: the direct start keeps the VPN usable.
    std::shared_ptr<platform::CoreJob> job;
    try {
        job = std::make_shared<platform::CoreJob>();
    } catch (const platform::Error &error) {
        logUnconfinedCore(error.what());
    }
    process->setCreateProcessArgumentsModifier([job](QProcess::CreateProcessArguments *arguments) {
        if (!job)
            return;
        unsigned long flags = arguments->flags;
        if (void *startup = job->prepareStart(arguments->startupInfo, &flags)) {
            arguments->startupInfo = static_cast<Q_STARTUPINFO *>(startup);
            arguments->flags = flags;
        } else {
            logUnconfinedCore("the start in its job could not be prepared");
        }
    });
    QProcess *raw = process.get();
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                     [raw] { logCoreOutputChunk(raw->readAllStandardOutput()); });
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw] { logCoreOutputChunk(raw->readAllStandardError()); });
    // The start is awaited without blocking the event loop: true once the
    // core runs, false when the system refused it (with its error number).
    auto started = OneShot<bool>::create();
    auto osError = std::make_shared<std::optional<int>>();
    const auto onStarted = QObject::connect(raw, &QProcess::started, raw, [started] { started->complete(true); });
    const auto onError = QObject::connect(raw, &QProcess::errorOccurred, raw, [started, osError](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (const int code = platform::lastErrorCode(); code != 0)
            *osError = code;
        started->complete(false);
    });
    process->start();
    const std::optional<bool> outcome = co_await started->wait(10s);
    QObject::disconnect(onStarted);
    QObject::disconnect(onError);
    if (!outcome || !*outcome) {
        if (!outcome)
            process->kill();
        const std::string message = "Unable to start Core: " + process->errorString().toStdString();
        throw CoreLaunchError(message, *osError);
    }
    process->setCreateProcessArgumentsModifier({});
    // A core that runs outside its job (its start could not be prepared, or
    // the system did not put it in) is stopped by walking its process tree:
    // ending an empty job would leave what it started running.
    if (job && !job->holds(process->processId())) {
        logUnconfinedCore("it runs outside its job");
        job.reset();
    }
    co_return std::make_shared<DirectCoreLease>(std::move(sessionId), directCoreProcess(std::move(process), job));
#endif
}

DirectCoreLease::DirectCoreLease(QString sessionId, std::unique_ptr<DirectCoreProcess> process)
    : _sessionId(std::move(sessionId)), _process(std::move(process))
{
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(std::chrono::milliseconds limit)
{
    // A stop that fails or stays unconfirmed forgets itself (perhaps at once),
    // so this call keeps its own reference.
    auto current = _stop;
    if (!current) {
        current = _stop = OneShot<CoreProcessStopResult>::create();
        runStop(shared_from_this(), limit);
    }
    co_return co_await current->get();
}

QCoro::Task<void> DirectCoreLease::runStop(std::shared_ptr<DirectCoreLease> self, std::chrono::milliseconds limit)
{
    auto current = self->_stop;
    ++self->_terminations;
    bool delivered = false;
    if (self->_process->running())
        delivered = self->_process->terminate();
    auto exited = self->_process->exited();
    co_await exited->wait(limit);
    const bool confirmed = exited->isCompleted();
    if (!confirmed && self->_stop == current)
        self->_stop.reset(); // the next stop tries again
    current->complete(CoreProcessStopResult {delivered, confirmed});
}

// ---------------------------------------------------------------------------
// Through the helper

namespace {

// Whether a failed helper start may have left a core running: the helper gave
// no answer, or one that could not be read, instead of an error saying that
// it started none.
bool mayHaveStartedCore(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HelperException &error) {
        return error.code() == QStringLiteral("transportError") || error.code() == QStringLiteral("invalidResponse")
               || error.code() == QStringLiteral("unexpectedStatus");
    } catch (...) {
        return true;
    }
}

} // namespace

std::shared_ptr<CoreProcessLease> leftoverLease(const std::exception_ptr &error)
{
    if (!error)
        return nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const HelperStartLeftover &leftover) {
        return leftover.lease();
    } catch (...) {
        return nullptr;
    }
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> HelperLauncher::start(QString address, QString sessionId)
{
    std::exception_ptr failure;
    try {
        auto request = _client.start(address, sessionId);
        HelperStartResponse response = co_await std::move(request);
        co_return std::make_shared<HelperCoreLease>(response.sessionId, response.pid, _client, _probe);
    } catch (...) {
        failure = std::current_exception();
    }
    // Release whatever the helper may have started for this session.
    bool released = false;
    try {
        auto release = _client.stop(sessionId);
        co_await std::move(release);
        released = true;
    } catch (...) {
        CommonPrint::log(QStringLiteral("Failed to release Helper session %1 after a start failure: %2")
                             .arg(sessionId, QString::fromStdString(compactError(std::current_exception()))));
    }
    if (!released && mayHaveStartedCore(failure)) {
        try {
            std::rethrow_exception(failure);
        } catch (const HelperException &error) {
            throw HelperStartLeftover(error, std::make_shared<HelperCoreLease>(sessionId, 0, _client, _probe));
        } catch (...) {
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::stop(std::chrono::milliseconds)
{
    // A stop that fails forgets itself (perhaps at once), so this call keeps
    // its own reference.
    auto current = _stop;
    if (!current) {
        current = _stop = OneShot<CoreProcessStopResult>::create();
        runStop(shared_from_this());
    }
    co_return co_await current->get();
}

QCoro::Task<void> HelperCoreLease::runStop(std::shared_ptr<HelperCoreLease> self)
{
    auto current = self->_stop;
    std::exception_ptr failure;
    try {
        // As long as the helper's stop request takes.
        auto request = self->_client.stop(self->_sessionId);
        HelperStopResponse response = co_await std::move(request);
        current->complete(CoreProcessStopResult {response.stopped, true});
        co_return;
    } catch (const HelperException &error) {
        // A lease whose process id is unknown (0) cannot be probed: the core may run.
        if (error.code() == QStringLiteral("transportError") && self->_pid > 0 && !self->_probe(self->_pid)) {
            CommonPrint::log(QStringLiteral("Helper is unreachable and Core %1 has already exited; session %2 is released")
                                 .arg(self->_pid)
                                 .arg(self->_sessionId));
            current->complete(CoreProcessStopResult {false, true});
            co_return;
        }
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self->_stop == current)
        self->_stop.reset();
    current->fail(failure);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FallbackCoreLauncher::start(QString address, QString sessionId)
{
    try {
        auto helperStart = _helper->start(address, sessionId);
        co_return co_await std::move(helperStart);
    } catch (const HelperException &error) {
        if (error.code() != QStringLiteral("coreVerificationFailed") && error.code() != QStringLiteral("processLaunchFailed"))
            throw;
        CommonPrint::log(QStringLiteral("Helper could not start the Core (%1); falling back to direct Core")
                             .arg(QString::fromUtf8(error.what())));
    }
    auto directStart = _direct->start(address, sessionId);
    co_return co_await std::move(directStart);
}

QCoro::Task<std::shared_ptr<CoreLauncher>> HelperLauncherResolver::resolve()
{
    auto check = _readiness();
    const HelperReadiness readiness = co_await std::move(check);
    if (readiness == HelperReadiness::ready)
        co_return std::make_shared<FallbackCoreLauncher>(_helper, _direct);
    std::shared_ptr<CoreLauncher> direct = _direct; // co_return would move the member out
    co_return direct;
}

// ---------------------------------------------------------------------------
// Launch policy

std::optional<int> launchOsError(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const DesktopCoreFailure &failure) {
        return launchOsError(failure.cause());
    } catch (const CoreLaunchError &launch) {
        if (launch.osError() && *launch.osError() != 0)
            return launch.osError();
        return std::nullopt;
    } catch (const HelperException &helper) {
        if (helper.code() != QStringLiteral("processLaunchFailed"))
            return std::nullopt;
        if (helper.details() && helper.details()->is_object()) {
            const auto found = helper.details()->find("osError");
            if (found != helper.details()->end() && found->is_number_integer())
                return found->get<int>();
        }
        static const QRegularExpression pattern(QStringLiteral("os error (\\d+)"));
        const auto match = pattern.match(helper.message());
        if (match.hasMatch())
            return match.captured(1).toInt();
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

bool isPolicyBlockedLaunch(const std::exception_ptr &error)
{
    const auto code = launchOsError(error);
    return code && (*code == 225 || *code == 577 || *code == 1260);
}

QString toString(SmartAppControlState state)
{
    switch (state) {
    case SmartAppControlState::off:
        return QStringLiteral("SmartAppControlState.off");
    case SmartAppControlState::on:
        return QStringLiteral("SmartAppControlState.on");
    case SmartAppControlState::evaluation:
        return QStringLiteral("SmartAppControlState.evaluation");
    case SmartAppControlState::unknown:
        return QStringLiteral("SmartAppControlState.unknown");
    }
    return {};
}

SmartAppControlState smartAppControlStateFrom(std::optional<uint32_t> policyValue)
{
    if (!policyValue)
        return SmartAppControlState::unknown;
    switch (*policyValue) {
    case 0:
        return SmartAppControlState::off;
    case 1:
        return SmartAppControlState::on;
    case 2:
        return SmartAppControlState::evaluation;
    default:
        return SmartAppControlState::unknown;
    }
}

SmartAppControlState readSmartAppControlState()
{
    return smartAppControlStateFrom(platform::readSmartAppControlPolicyState());
}

std::function<SmartAppControlState()> smartAppControlStateReader = readSmartAppControlState;

void installLaunchErrorTextSources()
{
    auto &sources = errorTextSources();
    sources.launchOsError = [](const std::exception_ptr &error) { return launchOsError(error); };
    sources.smartAppControlState = [] {
        switch (smartAppControlStateReader()) {
        case SmartAppControlState::off:
            return ErrorTextSources::SmartAppControlState::off;
        case SmartAppControlState::on:
            return ErrorTextSources::SmartAppControlState::on;
        case SmartAppControlState::evaluation:
            return ErrorTextSources::SmartAppControlState::evaluation;
        case SmartAppControlState::unknown:
            break;
        }
        return ErrorTextSources::SmartAppControlState::unknown;
    };
    // A lifecycle failure's text form names its code, phase, session and cause for the log;
    // the user gets what failed and what to do.
    sources.internalFailureMessage = [](const std::exception_ptr &error,
                                        const AppLocalizations &l10n) -> std::optional<QString> {
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &failure) {
            if (failure.phase() == DesktopCorePhase::starting || failure.code() == QStringLiteral("start_failed"))
                return l10n.coreStartFailedTip();
            return l10n.coreStoppedTip();
        } catch (...) {
        }
        return std::nullopt;
    };
}
