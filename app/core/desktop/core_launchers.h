#pragma once
// Starting the proxy core for a core session, and stopping it again through
// the lease that every start gives: through the privileged helper (with a
// fall-back to a direct start when the helper cannot verify or launch the
// core), or directly as a child of the app that never outlives it.

#include "common/scheduling/completion.h"
#include "core/desktop/direct_core_process.h"
#include "core/desktop/helper_client.h"
#include "enum/enum_support.h"

#include <QProcess>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

VELNOR_ENUM(CoreProcessOwner, helper, direct);

QString toString(CoreProcessOwner owner);

struct CoreProcessStopResult {
    bool stopped = false;       // the stop request took effect
    bool exitConfirmed = false; // the process is known to be gone

    bool operator==(const CoreProcessStopResult &other) const = default;
};

// The handle of one started core process.
class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;
    virtual CoreProcessOwner owner() const = 0;
    virtual int64_t pid() const = 0;
    virtual QString sessionId() const = 0;
    // Stops the process; concurrent calls share one stop, and a stop that
    // succeeded is given again without asking twice. `limit` bounds the wait
    // for a direct process's exit; a helper lease waits as long as the
    // helper's stop request takes.
    virtual QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) = 0;
};

class CoreLauncher {
public:
    virtual ~CoreLauncher() = default;
    // Starts the core with `address` (the pipe path) as its only argument.
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) = 0;
};

// Picks the launcher of the next session start.
class CoreLauncherResolver {
public:
    virtual ~CoreLauncherResolver() = default;
    virtual QCoro::Task<std::shared_ptr<CoreLauncher>> resolve() = 0;
};

using ProcessProbe = std::function<bool(int64_t pid)>;

// Whether the process with this id still runs.
bool isProcessAlive(int64_t pid);

// A start of the core that the operating system refused.
class CoreLaunchError : public std::runtime_error {
public:
    CoreLaunchError(const std::string &message, std::optional<int> osError)
        : std::runtime_error(message), _osError(osError)
    {
    }
    std::optional<int> osError() const noexcept { return _osError; }

private:
    std::optional<int> _osError;
};

class DirectCoreLauncher : public CoreLauncher {
public:
    explicit DirectCoreLauncher(QString corePath) : _corePath(std::move(corePath)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;
    const QString &corePath() const { return _corePath; }

private:
    QString _corePath;
};

class HelperLauncher : public CoreLauncher {
public:
    HelperLauncher(HelperClient &client, ProcessProbe probe = isProcessAlive)
        : _client(client), _probe(std::move(probe))
    {
    }
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

private:
    HelperClient &_client;
    ProcessProbe _probe;
};

// A helper start that failed without the helper's word that it started no
// core (no answer, or an unreadable one), whose release failed as well: a core
// of the session may still run. The error is the start's own, with a lease of
// the session (its process id unknown, 0) that a later stop retries the
// release through; the session lifecycle keeps it, so that no second core
// starts before that release succeeds.
class HelperStartLeftover : public HelperException {
public:
    HelperStartLeftover(const HelperException &error, std::shared_ptr<CoreProcessLease> lease)
        : HelperException(error), _lease(std::move(lease))
    {
    }
    const std::shared_ptr<CoreProcessLease> &lease() const noexcept { return _lease; }

private:
    std::shared_ptr<CoreProcessLease> _lease;
};

// The lease that a failed start left behind (HelperStartLeftover), if any.
std::shared_ptr<CoreProcessLease> leftoverLease(const std::exception_ptr &error);

class FallbackCoreLauncher : public CoreLauncher {
public:
    FallbackCoreLauncher(std::shared_ptr<CoreLauncher> helper, std::shared_ptr<CoreLauncher> direct)
        : _helper(std::move(helper)), _direct(std::move(direct))
    {
    }
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

private:
    std::shared_ptr<CoreLauncher> _helper;
    std::shared_ptr<CoreLauncher> _direct;
};

class HelperLauncherResolver : public CoreLauncherResolver {
public:
    using ReadinessCheck = std::function<QCoro::Task<HelperReadiness>()>;

    HelperLauncherResolver(std::shared_ptr<CoreLauncher> direct, std::shared_ptr<CoreLauncher> helper,
                           ReadinessCheck readiness)
        : _direct(std::move(direct)), _helper(std::move(helper)), _readiness(std::move(readiness))
    {
    }
    QCoro::Task<std::shared_ptr<CoreLauncher>> resolve() override;

private:
    std::shared_ptr<CoreLauncher> _direct;
    std::shared_ptr<CoreLauncher> _helper;
    ReadinessCheck _readiness;
};

class HelperCoreLease : public CoreProcessLease, public std::enable_shared_from_this<HelperCoreLease> {
public:
    HelperCoreLease(QString sessionId, int64_t pid, HelperClient &client, ProcessProbe probe)
        : _sessionId(std::move(sessionId)), _pid(pid), _client(client), _probe(std::move(probe))
    {
    }
    CoreProcessOwner owner() const override { return CoreProcessOwner::helper; }
    int64_t pid() const override { return _pid; }
    QString sessionId() const override { return _sessionId; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) override;

private:
    static QCoro::Task<void> runStop(std::shared_ptr<HelperCoreLease> self);

    QString _sessionId;
    int64_t _pid;
    HelperClient &_client;
    ProcessProbe _probe;
    std::shared_ptr<OneShot<CoreProcessStopResult>> _stop; // the current stop
};

class DirectCoreLease : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
public:
    DirectCoreLease(QString sessionId, std::unique_ptr<DirectCoreProcess> process);
    DirectCoreLease(QString sessionId, std::shared_ptr<QProcess> process)
        : DirectCoreLease(std::move(sessionId), directCoreProcess(std::move(process)))
    {
    }
    // A lease dropped with its process running ends that process.
    ~DirectCoreLease() override = default;
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    int64_t pid() const override { return _process->pid(); }
    QString sessionId() const override { return _sessionId; }
    QCoro::Task<CoreProcessStopResult> stop(std::chrono::milliseconds limit) override;
    // How often the operating system was asked to end the process.
    int terminations() const { return _terminations; }

private:
    static QCoro::Task<void> runStop(std::shared_ptr<DirectCoreLease> self, std::chrono::milliseconds limit);

    QString _sessionId;
    std::unique_ptr<DirectCoreProcess> _process;
    int _terminations = 0;
    std::shared_ptr<OneShot<CoreProcessStopResult>> _stop;
};

// The launch policy: the operating-system error number of a failed core
// start, whether it names an application control policy, and the Smart App
// Control state for the app's error text.
std::optional<int> launchOsError(const std::exception_ptr &error);
bool isPolicyBlockedLaunch(const std::exception_ptr &error);

enum class SmartAppControlState { off, on, evaluation, unknown };
QString toString(SmartAppControlState state);
SmartAppControlState smartAppControlStateFrom(std::optional<uint32_t> policyValue);
SmartAppControlState readSmartAppControlState();
// The reader the app uses; tests replace it.
extern std::function<SmartAppControlState()> smartAppControlStateReader;

// Lets the app's error texts recognise a core start refused by an application
// control policy (launchOsError and the Smart App Control state).
void installLaunchErrorTextSources();
