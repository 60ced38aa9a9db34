/*
 * Switches the running state and polls the core for traffic. toggleRunning works out the target
 * and hands it to the setup action under safeRun. updateTraffic starts both readings before
 * awaiting either and publishes what arrived, with _trafficPolling keeping a second poll out.
 */
#include "providers/actions/common_action.h"

#include "common/print.h"
#include "core/core_controller.h"
#include "providers/actions/setup_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/global_state.h"

#include <optional>

namespace {

// The traffic read, or none after logging its failure.
QCoro::Task<std::optional<Traffic>> readTraffic(QCoro::Task<Traffic> reading)
{
    // Catching here, per reading, lets one fail while the other is still published.
    try {
        co_return co_await std::move(reading);
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("updateTraffic error: ") + error.what());
    } catch (...) {
        CommonPrint::log("updateTraffic error: " + compactError(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

void CommonAction::toggleRunning()
{
    const bool target = !ref().read(isStartProvider);
    // Initialization is asked for only when switching on before initProvider is true; stopped and
    // uninitialized gives target and initialize both true, while running gives both false.
    const bool initialize = target && !ref().read(initProvider);
    auto setup = ref().notifier(setupActionProvider);
    auto toggle = [setup, target, initialize]() { return setup->setRunning(target, initialize); };
    globalState().safeRun<bool>(std::move(toggle));
}

std::function<void()> CommonAction::toggleRunningCallback()
{
    auto self = keepAlive(this);
    // The callback owns the action, so it can be kept and called later.
    return [self] { self->toggleRunning(); };
}

QCoro::Task<void> CommonAction::updateTraffic()
{
    if (_trafficPolling)
        co_return;
    auto self = keepAlive(this);
    // Set before the first suspension, so a tick arriving during the awaits returns at the check
    // above.
    _trafficPolling = true;
    try {
        const bool onlyProxy = ref().read(appSettingProvider).onlyStatisticsProxy;
        CoreController *core = ref().read(coreHandlerProvider);
        auto rate = readTraffic(core->getTraffic(onlyProxy));
        auto total = readTraffic(core->getTotalTraffic(onlyProxy));
        const std::optional<Traffic> current = co_await std::move(rate);
        const std::optional<Traffic> totals = co_await std::move(total);
        if (mounted()) {
            // A missing reading leaves the earlier value in place instead of resetting it.
            if (current)
                ref().notifier(trafficsProvider)->addTraffic(*current);
            if (totals)
                ref().notifier(totalTrafficProvider)->setState(*totals);
        }
    } catch (...) {
        // The flag must fall on this path too, or later polls would all return at once.
        _trafficPolling = false;
        throw;
    }
    _trafficPolling = false;
}

const ActionProvider<CommonAction> commonActionProvider("commonActionProvider", state::Lifetime::keepAlive);
