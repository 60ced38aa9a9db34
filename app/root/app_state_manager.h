#pragma once
// The managers of the root that keep state in step and need no screen of
// their own: AppStateManager turns the window's lifecycle into
// appVisibleProvider (a resume also refreshes the location permission and,
// after the next frame, tells the route tracker), saves the settings 600 ms
// after their last change, refreshes the groups when their trigger changes,
// syncs the core's suspension, follows the platform's brightness and warms the
// proxy icons in use up (followIconsInUse).

#include "startup/manager_rules.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace state {
class ProviderContainer;
}

class AppStateManager : public QObject {
public:
    // `window` (may be null) drives the lifecycle: shown, minimised, active.
    AppStateManager(state::ProviderContainer &container, QQuickWindow *window);
    ~AppStateManager() override;

    // A lifecycle change (the window's, or a test's).
    void lifecycleChanged(AppLifecycleState state);
    std::optional<AppLifecycleState> lifecycle() const { return _lifecycle; }
    // The platform reports that its brightness may have changed (its
    // palette, or the system's light or dark setting).
    void platformBrightnessChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindow();
    void _updateVisible(AppLifecycleState state);

    state::ProviderContainer &_container;
    QPointer<QQuickWindow> _window;
    std::optional<AppLifecycleState> _lifecycle;
    std::shared_ptr<bool> _mounted = std::make_shared<bool>(true);
    std::vector<std::shared_ptr<void>> _subscriptions;
};
