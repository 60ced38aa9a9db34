/*
 * Puts together the launchers, lifecycle and RPC client that control the core, then passes calls
 * on to them: method calls go to the RPC client, start and restart to the lifecycle. Failures
 * reported by the lifecycle become text for a crash sink. Closing runs once as a detached
 * coroutine that ends the lifecycle first and the RPC client second, and its outcome is shared by
 * all callers through a one-shot. The app-wide instance is built on first use.
 */
#include "core/core_service.h"

#include "common/files/app_path.h"
#include "common/print.h"
#include "core/core_event_manager.h"
#include "core/desktop/core_session_id.h"

#include <QDir>
#include <QPointer>

CoreService::CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, std::unique_ptr<CoreRpcClient> rpc,
                         CrashSink crashes, QObject *parent)
    : QObject(parent), _lifecycle(std::move(lifecycle)), _rpc(std::move(rpc)), _crashes(std::move(crashes))
{
    _failures = connect(_lifecycle.get(), &DesktopCoreLifecycle::failed, this, &CoreService::handleFailure);
}

CoreService::~CoreService()
{
    disconnect(_failures);
}

void CoreService::handleFailure(const DesktopCoreFailure &failure)
{
    // A failure without a cause still needs a text, so the sink gets "core done" then.
    const QString text = failure.cause() ? QString::fromStdString(compactError(failure.cause())) : QStringLiteral("core done");
    if (_crashes)
        _crashes(text);
}

QCoro::Task<std::optional<Json>> CoreService::invokeMethod(CoreMethod method, Json arguments,
                                                           std::optional<std::chrono::milliseconds> timeout,
                                                           CoreResultType type)
{
    return _rpc->invoke(method, std::move(arguments), timeout, type);
}

QCoro::Task<CoreLifecycleResult> CoreService::start()
{
    return _lifecycle->start();
}

QCoro::Task<CoreLifecycleResult> CoreService::restart()
{
    return _lifecycle->restart();
}

QCoro::Task<CoreLifecycleResult> CoreService::close()
{
    // The one-shot is stored before the closing starts, so a second call made while the first
    // still runs joins it instead of closing twice.
    if (!_close) {
        _close = OneShot<CoreLifecycleResult>::create();
        runClose(QPointer<CoreService>(this), _close);
    }
    // The local copy keeps the one-shot alive while this caller waits, even if the service is
    // destroyed meanwhile.
    auto done = _close;
    co_return co_await done->get();
}

QCoro::Task<void> CoreService::runClose(QPointer<CoreService> self,
                                        std::shared_ptr<OneShot<CoreLifecycleResult>> done)
{
    std::optional<CoreLifecycleResult> result;
    // The error is kept rather than handled in the catch block, because co_await is not allowed
    // there and the RPC client must still be closed.
    std::exception_ptr error;
    try {
        auto closing = self->_lifecycle->close();
        result = co_await std::move(closing);
    } catch (...) {
        error = std::current_exception();
    }
    // The RPC client closes and the failures are let go also when the
    // lifecycle's close failed.
    if (self) {
        try {
            auto closingRpc = self->_rpc->close();
            co_await std::move(closingRpc);
        } catch (const std::exception &rpcError) {
            // A failed RPC close is only logged; callers get the lifecycle's outcome.
            CommonPrint::log(QStringLiteral("Core RPC client close failed: ") + QString::fromUtf8(rpcError.what()));
        }
    }
    // Checked again because the service may have been destroyed during the wait above.
    if (self)
        disconnect(self->_failures);
    if (error)
        done->fail(error);
    else
        done->complete(*result);
}

std::unique_ptr<CoreService> CoreService::create(const QString &corePath, const QString &spillDir, CrashSink crashes)
{
    installLaunchErrorTextSources();
    const QString pipeName = windowsPipeName();
    auto direct = std::make_shared<DirectCoreLauncher>(corePath);
    auto helper = std::make_shared<HelperLauncher>(helperClient(), isProcessAlive);
    auto resolver = std::make_shared<HelperLauncherResolver>(direct, helper, [] { return helperClient().readiness(); });
    // The factory holds its own copy of the pipe name, so every transport it makes uses the same
    // one.
    auto lifecycle = std::make_unique<DesktopCoreLifecycle>(
        resolver, [pipeName] { return std::make_unique<IpcCoreTransport>(pipeName); });
    // The client keeps a raw pointer to the lifecycle's binding. The service declares the client
    // after the lifecycle, so the client is destroyed first.
    auto rpc = std::make_unique<CoreRpcClient>(lifecycle->binding(), spillDir);
    return std::make_unique<CoreService>(std::move(lifecycle), std::move(rpc), std::move(crashes));
}

void CoreService::sendCrashEvent(const QString &text)
{
    CoreEvent event;
    event.type = CoreEventType::crash;
    event.data = text.toStdString();
    coreEventManager().sendEvent(std::move(event));
}

namespace {

// The home folder, which the app has resolved before core control is used
// (its resolution does not wait); empty when it is not known.
QString homeFolderNow()
{
    // Shared with the coroutine, which may outlast this function: a late answer is then written to
    // live memory, while the caller has already got an empty string.
    auto folder = std::make_shared<std::optional<QString>>();
    // The folder is a parameter, not a capture, because a coroutine's parameters live in its frame
    // while captures end with the lambda object.
    auto read = [](std::shared_ptr<std::optional<QString>> folder) -> QCoro::Task<void> {
        try {
            auto home = appPath().homeDirPath();
            *folder = co_await std::move(home);
        } catch (const std::exception &error) {
            CommonPrint::log(QStringLiteral("Core service: no home folder: ") + QString::fromUtf8(error.what()));
        }
    };
    read(folder);
    return folder->value_or(QString());
}

} // namespace

CoreService &coreService()
{
    // Kept to the end of the process.
    // Without a home folder no spilled reply is accepted (an empty spill folder
    // matches no file) rather than reading one beside the working folder.
    static CoreService *const service = [] {
        // Nothing called while building may call coreService() itself, since re-entering a
        // static's initialisation is undefined.
        const QString home = homeFolderNow();
        const QString spillDir = home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral("responses"));
        return CoreService::create(AppPath::corePath(), spillDir, &CoreService::sendCrashEvent).release();
    }();
    return *service;
}
