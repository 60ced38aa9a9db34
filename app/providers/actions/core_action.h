#pragma once
// Brings the proxy core to its running state when the app starts, restarts it
// on demand (one restart for a burst of requests, then the running state the
// user had is applied again), and mirrors the outcome in the core status.

#include "providers/actions/action.h"

#include <qcoro/qcorotask.h>

#include <memory>

struct CoreLifecycleResult;

class CoreAction : public ActionNotifier {
public:
    // Never fails: a failure leaves the status disconnected and shows a notice.
    QCoro::Task<void> startCore();
    // True when the core restarted and the running state was applied again;
    // false when superseded or the application failed. Requests made while a
    // restart runs share it.
    QCoro::Task<bool> restartCore();
    // Initialises a fresh core, or refreshes the groups of an initialised one.
    QCoro::Task<void> initCore();
    QCoro::Task<CoreLifecycleResult> startLifecycle();
    QCoro::Task<CoreLifecycleResult> restartLifecycle();

    int restartRequests() const { return _restartRequests; }
    // Whether the last start or restart of the core failed: nothing answers
    // calls then until the next start.
    bool startFailed() const { return _startFailed; }

private:
    struct Worker;
    QCoro::Task<bool> _applyLifecycleResult(CoreLifecycleResult result, bool statusFirst);
    QCoro::Task<bool> _runRestartWorker();
    static QCoro::Task<bool> _awaitWorker(std::shared_ptr<Worker> worker);

    int _restartRequests = 0;
    bool _startFailed = false;
    std::shared_ptr<Worker> _restartWorker;
};

extern const ActionProvider<CoreAction> coreActionProvider;
