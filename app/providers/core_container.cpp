/*
 * Connects core events and settings changes to the actions that handle them. Events arrive through
 * the listener methods, settings through three subscriptions made in the constructor. Work that
 * runs later captures the provider container and a weak reference to the _alive flag; the
 * destructor drops the flag, and such work then does nothing. The provider container itself must
 * outlive this object.
 */
#include "providers/core_container.h"

#include "common/print.h"
#include "common/scheduling/debouncer.h"
#include "common/scheduling/run_after_frame.h"
#include "common/scheduling/scheduled_task.h"
#include "l10n/app_localizations.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/resources_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/updating_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/route_tracker.h"
#include "providers/setup_state.h"
#include "providers/shell_services.h"

namespace {

template <class S>
std::shared_ptr<void> held(state::ProviderSubscription<S> subscription)
{
    // shared_ptr<void> remembers how to destroy the real type, so subscriptions of different state
    // types fit in one vector and still end properly when it is cleared.
    return std::make_shared<state::ProviderSubscription<S>>(std::move(subscription));
}

} // namespace

CoreContainer::CoreContainer(state::ProviderContainer &container, CoreEventManager &events, Options options)
    : _container(container), _events(events), _options(std::move(options))
{
    _events.addListener(this);
    // The result is dropped; the call is made only to have this notifier set up from the start.
    _container.notifier(updatingActionProvider);

    state::ProviderContainer *owner = &_container;
    std::weak_ptr<bool> alive = _alive;
    _subscriptions.push_back(held(_container.listen(
        currentProfileIdProvider,
        [owner, alive](const std::optional<std::int64_t> *previous, const std::optional<std::int64_t> &next) {
            // Only an equal previous id is skipped; a null previous counts as a change.
            if (previous && *previous == next)
                return;
            runAfterFrame(
                [owner, alive] {
                    // Checked when the frame callback runs, as this object may be destroyed
                    // between the profile change and the next frame.
                    if (alive.lock())
                        runAndReport("fullSetup", makeScheduledTask([owner] {
                            return owner->notifier(setupActionProvider)->fullSetup();
                        }));
                },
                owner->clock());
        })));
    _subscriptions.push_back(held(_container.listen(updateParamsProvider, [owner](const UpdateParams *, const UpdateParams &) {
        owner->notifier(setupActionProvider)->updateConfigDebounce();
    })));
    _subscriptions.push_back(held(_container.listen(setupPatchProvider, [owner](const SetupPatch *, const SetupPatch &) {
        owner->notifier(setupActionProvider)->applyProfileDebounce();
    })));
}

CoreContainer::~CoreContainer()
{
    // Events and subscriptions stop first, so no new work starts while the flag and the pending
    // calls are taken down.
    _events.removeListener(this);
    _subscriptions.clear();
    _alive.reset();
    // Reading the provider would create a debouncer just to cancel nothing, so its existence is
    // tested first.
    if (_container.exists(debouncerProvider)) {
        auto debouncer = _container.read(debouncerProvider);
        debouncer->cancel(enumText(FunctionTag::updateDelay));
        debouncer->cancel(enumText(FunctionTag::loadedProvider));
    }
}

std::function<void()> CoreContainer::_whileAlive(std::function<void()> work) const
{
    // Weak on purpose: a shared copy in the closure would keep the flag alive and the test would
    // always pass.
    std::weak_ptr<bool> alive = _alive;
    return [alive, work = std::move(work)] {
        if (alive.lock())
            work();
    };
}

void CoreContainer::onDelay(const Delay &delay)
{
    // The delay is stored at once and only the group refresh waits. Results at 0, 2 and 4 s lead
    // to one refresh request at 9 s.
    _container.notifier(proxiesActionProvider)->setDelay(delay);
    state::ProviderContainer *owner = &_container;
    _container.read(debouncerProvider)
        ->call(enumText(FunctionTag::updateDelay),
               _whileAlive([owner] { owner->notifier(proxiesActionProvider)->updateGroupsDebounce(); }),
               groupRefreshDelay);
}

void CoreContainer::onLoaded(const std::string &providerName)
{
    // The name is copied, since the task can run on after the caller's string is gone.
    runAndReport("loadedProvider", [this, name = providerName] { return _refreshProvider(name); });
}

QCoro::Task<void> CoreContainer::_refreshProvider(std::string name)
{
    // Taken before the wait, because `this` may no longer exist after it. Members may be used
    // again only once the flag has been checked.
    std::weak_ptr<bool> alive = _alive;
    state::ProviderContainer *owner = &_container;
    CoreController *core = owner->read(coreHandlerProvider);
    const std::optional<ExternalProvider> provider = co_await core->getExternalProvider(name);
    if (!alive.lock())
        co_return;
    // An empty result changes no entry, yet the group refresh still follows. Its tag differs from
    // the one for delays, so the two do not push each other back.
    owner->notifier(providersProvider)->setProvider(provider);
    owner->read(debouncerProvider)
        ->call(enumText(FunctionTag::loadedProvider),
               _whileAlive([owner] { owner->notifier(proxiesActionProvider)->updateGroupsDebounce(); }),
               groupRefreshDelay);
}

void CoreContainer::onCrash(const std::string &message)
{
    // Once the status is disconnected, further crash reports end here, so one crash gives one
    // notice.
    if (_container.read(coreStatusProvider) != CoreStatus::connected)
        return;
    _container.notifier(coreStatusProvider)->setState(CoreStatus::disconnected);
    // The visibility state is read only when no isForeground function was given.
    const bool foreground = _options.isForeground ? _options.isForeground() : _container.read(appVisibleProvider);
    if (foreground)
        showNotifier(message, MessageLevel::error);
}

void CoreContainer::onGeoUpdate(const CoreGeoUpdate &update)
{
    _container.notifier(geoResourceActionProvider)->handleCoreUpdate(update.type, update.updating, update.skipped,
                                                                     update.error);
}

void CoreContainer::onRouteChanged(const RouteSnapshot &snapshot)
{
    _container.notifier(routeTrackerProvider)->applySnapshot(snapshot);
}

void CoreContainer::onDialerLoop(const std::string &proxyName)
{
    // The key is the same for all proxies, so loops of two proxies within 3 s share one window.
    // The name is captured by value, and the text is looked up in the language current when the
    // notice is shown.
    _container.read(throttlerProvider)
        ->call(
            enumText(FunctionTag::dialerLoopNotifier),
            [name = QString::fromStdString(proxyName)] {
                showNotifier(currentAppLocalizations().dialerProxyLoopStopped(name).toStdString(),
                             MessageLevel::error);
            },
            dialerLoopWindow);
}
