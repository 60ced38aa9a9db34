#pragma once
// What the tray shows for the tray state: the icon of the run state, the
// tooltip and the context menu whose entries call the app's actions; and the
// tray manager that keeps it up to date, folding bursts of changes into one
// more update, and answers the icon's click and menu request.

#include "plugins/tray/tray.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"

#include "l10n/locale_value.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppTray : public TrayService {
public:
    explicit AppTray(Tray &tray) : _tray(tray) {}

    QCoro::Task<void> update(state::ProviderContainer &container, Traffic traffic, TrayState trayState) override;
    QCoro::Task<void> shutdown() override;

    // "assets/images/tray/windows/status_<n>.ico": 4 in safe mode, 1 when not
    // running, 3 running with TUN, 2 running without.
    static std::string getTrayIcon(bool running, bool safeMode, bool tunEnabled);
    // The title beside the icon: none on this platform.
    QCoro::Task<void> updateTitle(bool showTrayTitle, Traffic traffic);
    static std::vector<TrayMenuItem> _buildMenu(state::ProviderContainer &container, const TrayState &trayState);

    bool isShutDown() const { return _shutDown; }

private:
    Tray &_tray;
    bool _shutDown = false;
};

AppTray &appTray();

// The tray manager's logic: updates on every other tray state and on a change
// between two known locales (not at creation), at most one at a time plus one
// pending; a click on the icon shows the window, a menu request opens the menu.
class TrayManager {
public:
    TrayManager(state::ProviderContainer &container, Tray &tray, std::function<QCoro::Task<void>()> updateTray,
                std::function<void()> showWindow);
    ~TrayManager();

    void requestUpdate();
    bool isRunning() const { return _running; }

private:
    QCoro::Task<void> drain();

    Tray &_tray;
    std::function<QCoro::Task<void>()> _updateTray;
    std::function<void()> _showWindow;
    int _token = 0;
    bool _running = false;
    bool _pending = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    state::ProviderSubscription<TrayState> _trayState;
    state::ProviderSubscription<std::optional<LocaleValue>> _locale;
};
