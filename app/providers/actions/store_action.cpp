/*
 * Writes the settings record to the preferences through the container's shared debouncer, so a
 * burst of requests ends in one save.
 */
#include "providers/actions/store_action.h"

#include "database/preferences.h"
#include "enum/enums.h"
#include "providers/app_state.h"
#include "providers/config.h"

namespace {
QCoro::Task<void> saveConfigNow(state::ProviderContainer *container)
{
    // Read when the delayed call runs, so the save holds the values of that moment, not those of
    // the request.
    const Config config = container->read(configProvider);
    co_await preferences().saveConfig(config);
}
} // namespace

void StoreAction::savePreferencesDebounce()
{
    // The debouncer lives in the container, so a pending save never outlives it.
    state::ProviderContainer *container = &ref().container();
    ref().read(debouncerProvider)
        ->call(enumText(FunctionTag::savePreferences), [container] { return saveConfigNow(container); }, saveDelay);
}

const ActionProvider<StoreAction> storeActionProvider("storeActionProvider", state::Lifetime::keepAlive);
