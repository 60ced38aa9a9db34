/*
 * Starts and restarts the core and reports the outcome through coreStatusProvider. Both paths run
 * a lifecycle call and then _applyLifecycleResult, which brings the core to its initialised state
 * through initCore. Restarts go through one shared Worker: restartCore counts the request and
 * either joins the running worker or launches one, and _runRestartWorker applies the setup again
 * until the count stops moving.
 */
#include "providers/actions/core_action.h"

#include "common/print.h"
#include "common/scheduling/completion.h"
#include "core/core_controller.h"
#include "core/desktop/core_lifecycle.h"
#include "l10n/app_localizations.h"
#include "l10n/error_texts.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/app_state.h"
#include "providers/core_handler.h"
#include "providers/shell_services.h"

#include <exception>
#include <utility>

// The running restart, awaited by every request it serves.
struct CoreAction::Worker {
    // Completed last, after result or error is written, so a waiter that resumes finds the outcome
    // settled.
    Completion done;
    bool result = false;
    std::exception_ptr error;
};

QCoro::Task<CoreLifecycleResult> CoreAction::startLifecycle()
{
    CoreController *core = ref().read(coreHandlerProvider);
    co_return co_await core->start();
}

QCoro::Task<CoreLifecycleResult> CoreAction::restartLifecycle()
{
    CoreController *core = ref().read(coreHandlerProvider);
    co_return co_await core->restart();
}

QCoro::Task<void> CoreAction::startCore()
{
    auto self = keepAlive(this);
    auto status = ref().notifier(coreStatusProvider);
    status->setState(CoreStatus::connecting);
    try {
        auto starting = startLifecycle();
        const CoreLifecycleResult result = co_await std::move(starting);
        _startFailed = false;
        co_await _applyLifecycleResult(result, false);
    } catch (...) {
        // Covers a failure of initCore as well as of the start itself, since both are awaited in
        // this try; the flag cleared above is then set again.
        _startFailed = true;
        status->setState(CoreStatus::disconnected);
        // The failure's full form (code, phase, session, cause) is for the log; the user
        // gets a short text in their language.
        const std::exception_ptr error = std::current_exception();
        CommonPrint::log("startCore ===> " + compactError(error));
        showNotifier(userFacingErrorMessage(error, currentAppLocalizations()).toStdString(), MessageLevel::error);
    }
}

QCoro::Task<bool> CoreAction::_applyLifecycleResult(CoreLifecycleResult result, bool statusFirst)
{
    auto self = keepAlive(this);
    // A superseded result leaves the status and the core untouched and reports false.
    if (result.outcome == CoreLifecycleOutcome::superseded)
        co_return false;
    auto status = ref().notifier(coreStatusProvider);
    // A restart shows connected before initialising, a first start only afterwards, so there an
    // exception from initCore means connected was never shown.
    if (statusFirst)
        status->setState(CoreStatus::connected);
    co_await initCore();
    if (!statusFirst)
        status->setState(CoreStatus::connected);
    co_return true;
}

QCoro::Task<void> CoreAction::initCore()
{
    auto self = keepAlive(this);
    CoreController *core = ref().read(coreHandlerProvider);
    const bool initialised = co_await core->isInit();
    const std::int64_t version = ref().read(versionProvider);
    if (initialised) {
        co_await ref().notifier(proxiesActionProvider)->updateGroups();
        co_return;
    }
    const bool answer = co_await core->init(version);
    CommonPrint::log(std::string("init result: ") + (answer ? "true" : "false"));
}

QCoro::Task<bool> CoreAction::restartCore()
{
    // Counted even when joining: the running worker compares this number to learn that another
    // request came in.
    ++_restartRequests;
    if (_restartWorker)
        return _awaitWorker(_restartWorker);
    // Held here too: a worker that fails at once has already cleared the field.
    auto worker = std::make_shared<Worker>();
    _restartWorker = worker;
    {
        // The lambda captures nothing and takes its owners as parameters, which are copied into
        // the coroutine frame; captures would die with the temporary closure at the first
        // suspension.
        [](std::shared_ptr<CoreAction> self, std::shared_ptr<Worker> worker) -> QCoro::Task<void> {
            try {
                worker->result = co_await self->_runRestartWorker();
            } catch (...) {
                worker->error = std::current_exception();
            }
            // Cleared before completing, so a waiter that asks for another restart as it resumes
            // gets a new worker, not the finished one.
            if (self->_restartWorker == worker)
                self->_restartWorker.reset();
            worker->done.complete();
        }(keepAlive(this), worker);
    }
    return _awaitWorker(worker);
}

QCoro::Task<bool> CoreAction::_awaitWorker(std::shared_ptr<Worker> worker)
{
    // The shared pointer parameter keeps the outcome readable after the field is cleared. Each
    // waiter gets the same result or the same exception.
    co_await worker->done.wait();
    if (worker->error)
        std::rethrow_exception(worker->error);
    co_return worker->result;
}

QCoro::Task<bool> CoreAction::_runRestartWorker()
{
    auto self = keepAlive(this);
    auto status = ref().notifier(coreStatusProvider);
    try {
        status->setState(CoreStatus::connecting);
        auto restarting = restartLifecycle();
        CoreLifecycleResult result;
        try {
            result = co_await std::move(restarting);
        } catch (...) {
            // Set only when the lifecycle call itself fails; a later failure in initialising or
            // applying leaves the flag false, because the core did restart.
            _startFailed = true;
            throw;
        }
        _startFailed = false;
        const bool applied = co_await _applyLifecycleResult(result, true);
        if (!applied)
            co_return false;
        int handled = 0;
        bool ok = true;
        // The counter is not reset, and handled starts at 0, so at least one pass runs. With one
        // request handled becomes 1; if a second arrives during that pass, 1 < 2 gives another
        // pass with no new core restart. The last pass decides the result.
        while (handled < _restartRequests) {
            handled = _restartRequests;
            auto setup = ref().notifier(setupActionProvider);
            // Read anew in each pass, so a switch made during the previous one is respected.
            if (ref().read(isStartProvider)) {
                auto request = setup->_makeRunRequest(true, true);
                auto starting = setup->_start(std::move(request));
                ok = co_await std::move(starting);
            } else {
                auto applying = setup->applyProfile(true);
                ok = co_await std::move(applying);
            }
        }
        co_return ok;
    } catch (...) {
        if (mounted())
            status->setState(CoreStatus::disconnected);
        throw;
    }
}

const ActionProvider<CoreAction> coreActionProvider("coreActionProvider", state::Lifetime::keepAlive);
