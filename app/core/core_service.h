#pragma once
// The core control of one app run, put together once: the pipe name, the
// launchers and their resolver, the session lifecycle with its transport, and
// the RPC client over the lifecycle's binding. It carries the method calls,
// starts, restarts and closes the core, and turns every loss of the running
// core into a crash event.

#include "core/core_handler_interface.h"
#include "core/core_rpc_client.h"
#include "core/desktop/core_lifecycle.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CoreService : public QObject, public CoreHandlerInterface {
    Q_OBJECT
public:
    // Receives the text of every crash (the lost session's cause, or "core done").
    using CrashSink = std::function<void(const QString &text)>;
    // The app's sink: a crash event for the core event manager.
    static void sendCrashEvent(const QString &text);

    // Subscribes to the lifecycle's failures; starts nothing.
    CoreService(std::unique_ptr<DesktopCoreLifecycle> lifecycle, std::unique_ptr<CoreRpcClient> rpc,
                CrashSink crashes, QObject *parent = nullptr);
    ~CoreService() override;

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, Json arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultType type = CoreResultType::any) override;
    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    // Closes for the app's exit; every later call gives the first call's result.
    QCoro::Task<CoreLifecycleResult> close();

    DesktopCoreLifecycle &lifecycle() { return *_lifecycle; }
    CoreRpcClient &rpc() { return *_rpc; }

    // The product's parts: the direct and helper launchers over the core at
    // `corePath`, the helper client, and transports on this run's pipe name;
    // spilled replies are read from `spillDir`.
    static std::unique_ptr<CoreService> create(const QString &corePath, const QString &spillDir, CrashSink crashes);

private:
    static QCoro::Task<void> runClose(QPointer<CoreService> self,
                                      std::shared_ptr<OneShot<CoreLifecycleResult>> done);
    void handleFailure(const DesktopCoreFailure &failure);

    std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
    std::unique_ptr<CoreRpcClient> _rpc;
    CrashSink _crashes;
    QMetaObject::Connection _failures;
    std::shared_ptr<OneShot<CoreLifecycleResult>> _close;
};

// The service of this app run, built on first use with the product's parts
// (nothing is started, bound or sent by building it).
CoreService &coreService();
