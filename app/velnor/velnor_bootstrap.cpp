/*
 * Runs the account start as a coroutine in which only the configuration load is awaited; the
 * sign-in check below relies on that load having finished.
 */
#include "velnor/velnor_bootstrap.h"

#include "common/print.h"
#include "providers/app_state.h"
#include "velnor/config/velnor_config.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"

QCoro::Task<void> initVelnor(state::ProviderContainer &container)
{
    VelnorConfig &config = *container.read(velnorConfigProvider);
    try {
        co_await config.init();
    } catch (const std::exception &error) {
        // A std::exception ends here, so the task completes normally and its caller sees no error.
        commonPrint.log("Account start failed: " + compactError(error));
        co_return;
    }
    // Both states start their loads on this first read; nothing waits here.
    container.read(velnorRemoteConfigProvider);
    if (config.isLoggedIn())
        container.read(velnorSubscribeProvider);
    else
        container.notifier(currentPageLabelProvider)->setState(PageLabel::account);
}
