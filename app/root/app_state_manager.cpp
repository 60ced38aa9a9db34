/*
 * Ties the window and the application object to the providers for as long as the manager lives.
 * Window signals are turned into a lifecycle state, which sets the app's visibility and, on a move
 * to resumed, starts the resume work. Provider subscriptions pass changes on to the group, suspend
 * and icon code, and an event filter reports palette changes. The container is held by reference
 * and must outlive the manager.
 */
#include "root/app_state_manager.h"

#include "common/scheduling/run_after_frame.h"
#include "providers/actions/proxies_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/theme_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/location_permissions.h"
#include "providers/proxy_state.h"
#include "providers/route_tracker.h"
#include "providers/state/container.h"
#include "startup/error_hook.h"
#include "widgets/icon/icon_cache.h"
#include "widgets/icon/icons_in_use.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQuickWindow>
#include <QTimer>

AppStateManager::AppStateManager(state::ProviderContainer &container, QQuickWindow *window)
    : _container(container), _window(window)
{
    // The listeners capture the container rather than the manager, as they need nothing else from
    // it.
    state::ProviderContainer *owner = &_container;
    _subscriptions.push_back(state::keptSubscription(listenForSettingsSave(_container)));
    _subscriptions.push_back(state::keptSubscription(_container.listen(
        needUpdateGroupsProvider, [owner](const NeedUpdateGroupsState *, const NeedUpdateGroupsState &) {
            owner->notifier(proxiesActionProvider)->updateGroupsDebounce();
        })));
    _subscriptions.push_back(state::keptSubscription(_container.listen(suspendProvider, [owner](const bool *, const bool &) {
        owner->notifier(setupActionProvider)->syncSuspend();
    })));
    // Proxy icons are warmed up ahead of the screens that show them.
    for (std::shared_ptr<void> &kept : followIconsInUse(_container, [](QStringList urls) {
             startUnawaited(precacheTargetIcons(std::move(urls)));
         }))
        _subscriptions.push_back(std::move(kept));
    // A filter on the application object is offered the events of every object in the main thread,
    // so eventFilter has to check which object was meant.
    QCoreApplication::instance()->installEventFilter(this);
    followWindow();
    // The current state once, on the next turn of the loop.
    std::weak_ptr<bool> mounted = _mounted;
    QTimer::singleShot(0, this, [this, mounted] {
        // A window signal may have set the lifecycle before this turn; that newer reading is kept.
        if (!mounted.lock() || !_window || _lifecycle)
            return;
        // Set directly and not through lifecycleChanged, so that this first reading does not run
        // the resume steps.
        _lifecycle = lifecycleStateOf(_window->isVisible(), _window->visibility() == QWindow::Minimized,
                                      _window->isActive());
        _updateVisible(*_lifecycle);
    });
}

AppStateManager::~AppStateManager()
{
    *_mounted = false;
    // The instance is null once the application object has been destroyed.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void AppStateManager::followWindow()
{
    if (!_window)
        return;
    auto update = [this] {
        lifecycleChanged(lifecycleStateOf(_window->isVisible(), _window->visibility() == QWindow::Minimized,
                                          _window->isActive()));
    };
    // Both signals are needed, because a window can lose focus while its visibility stays the
    // same.
    connect(_window, &QWindow::visibilityChanged, this, update);
    connect(_window, &QWindow::activeChanged, this, update);
}

void AppStateManager::lifecycleChanged(AppLifecycleState state)
{
    // One user action can raise both window signals; the second then computes the same state and
    // stops here, so the resume steps run once per change.
    if (_lifecycle == state)
        return;
    _lifecycle = state;
    _updateVisible(state);
    if (state != AppLifecycleState::resumed)
        return;
    startUnawaited(_container.notifier(locationPermissionsProvider)->refresh());
    std::weak_ptr<bool> mounted = _mounted;
    state::ProviderContainer *owner = &_container;
    // The callback may run after the manager is gone, so it captures no this and does nothing once
    // the lock fails.
    runAfterFrame([mounted, owner] {
        if (mounted.lock())
            owner->notifier(routeTrackerProvider)->markResumed();
    });
}

void AppStateManager::_updateVisible(AppLifecycleState state)
{
    _container.notifier(appVisibleProvider)->setState(isAppVisible(state));
}

bool AppStateManager::eventFilter(QObject *watched, QEvent *event)
{
    // The platform's colours changed (light or dark).
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        platformBrightnessChanged();
    // The base class returns false, so the event still reaches its target.
    return QObject::eventFilter(watched, event);
}

void AppStateManager::platformBrightnessChanged() { _container.notifier(themeActionProvider)->updateBrightness(); }
