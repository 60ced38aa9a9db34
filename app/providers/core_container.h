#pragma once
// Where the core's events meet the application state: the one listener of
// the core's events for as long as it exists. Delay results go to the delay
// map (the groups are refreshed 5 s after the last one), a reloaded provider
// is read again from the core, a crash of a connected core marks it
// disconnected (with a notice while the app is in front), geo-data updates
// and route snapshots go to their actions, and a dialer loop shows at most
// one notice per 3 s. It also keeps the core in step with the settings: a new
// current profile gets a full setup after the next frame, a changed live
// setting one debounced update call, a changed setup setting one debounced
// re-application of the profile. The shell's manager stack owns it.

#include "core/core_event_manager.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CoreContainer : public CoreEventListener {
public:
    static constexpr std::chrono::milliseconds groupRefreshDelay{5000};
    static constexpr std::chrono::milliseconds dialerLoopWindow{3000};

    struct Options {
        // Whether the app is in the foreground (its lifecycle is resumed);
        // by default, whether the window is visible.
        std::function<bool()> isForeground;
    };

    // Registers with `events` and starts following the settings.
    CoreContainer(state::ProviderContainer &container, CoreEventManager &events, Options options);
    CoreContainer(state::ProviderContainer &container, CoreEventManager &events)
        : CoreContainer(container, events, Options{})
    {
    }
    explicit CoreContainer(state::ProviderContainer &container) : CoreContainer(container, coreEventManager()) {}
    // Unregisters; pending work started here touches nothing afterwards.
    ~CoreContainer() override;
    CoreContainer(const CoreContainer &) = delete;
    CoreContainer &operator=(const CoreContainer &) = delete;

    void onDelay(const Delay &delay) override;
    void onLoaded(const std::string &providerName) override;
    void onCrash(const std::string &message) override;
    void onGeoUpdate(const CoreGeoUpdate &update) override;
    void onRouteChanged(const RouteSnapshot &snapshot) override;
    void onDialerLoop(const std::string &proxyName) override;

private:
    QCoro::Task<void> _refreshProvider(std::string name);
    // Runs `work` later only while this container exists.
    std::function<void()> _whileAlive(std::function<void()> work) const;

    state::ProviderContainer &_container;
    CoreEventManager &_events;
    Options _options;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::vector<std::shared_ptr<void>> _subscriptions;
};
