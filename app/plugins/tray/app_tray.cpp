/*
 * Turns the tray state into an icon path, a tooltip and a menu, and hands them to the tray facade
 * as one `TraySpec`. `TrayManager` listens to the tray state and the locale and runs the update
 * function it was given, one call at a time. The menu entries reach the app's notifiers through
 * callbacks that hold a pointer to the container, so the container must outlive the menu. After
 * `shutdown` an update changes nothing.
 */
#include "plugins/tray/app_tray.h"

#include "common/print.h"
#include "l10n/app_localizations.h"
#include "providers/actions/common_action.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/system_action.h"
#include "providers/app_state.h"
#include "providers/shell_state.h"

std::string AppTray::getTrayIcon(bool running, bool safeMode, bool tunEnabled)
{
    // Safe mode wins over the rest: with all three flags true the result is status_4.ico. TUN
    // counts only while running.
    const int status = safeMode ? 4 : !running ? 1 : tunEnabled ? 3 : 2;
    std::string icon = "assets/images/tray/windows/status_";
    icon += std::to_string(status);
    icon += ".ico";
    return icon;
}

std::vector<TrayMenuItem> AppTray::_buildMenu(state::ProviderContainer &container, const TrayState &trayState)
{
    const AppLocalizations &texts = currentAppLocalizations();
    state::ProviderContainer *c = &container;
    // Turns a `SystemAction` method into a menu callback; the notifier is looked up at the click,
    // not when the menu is built.
    auto system = [c](void (SystemAction::*member)()) {
        return [c, member] { (c->notifier(systemActionProvider).get()->*member)(); };
    };
    std::vector<TrayMenuItem> menu;
    menu.emplace_back(TrayMenuAction{texts.show().toStdString(), true, [] {
                                         if (WindowService *window = shellServices().window)
                                             window->show();
                                     }});
    // The label tells the state, so the check mark stays off whether started or not.
    menu.emplace_back(TrayMenuCheckbox{(trayState.isStart ? texts.stop() : texts.start()).toStdString(), false, true,
                                       [c] { c->notifier(commonActionProvider)->toggleRunning(); }});
    menu.emplace_back(TrayMenuSeparator{});
    for (const Mode mode : {Mode::rule, Mode::global, Mode::direct}) {
        const QString label = mode == Mode::rule ? texts.rule() : mode == Mode::global ? texts.global() : texts.direct();
        menu.emplace_back(TrayMenuCheckbox{label.toStdString(), trayState.mode == mode, true,
                                           [c, mode] { c->notifier(setupActionProvider)->changeMode(mode); }});
    }
    menu.emplace_back(TrayMenuSeparator{});
    // These two switches and their separator exist only after a start: the menu then has 14
    // entries, otherwise 11, and the later entries move up.
    if (trayState.isStart) {
        menu.emplace_back(
            TrayMenuCheckbox{texts.tun().toStdString(), trayState.tunEnable, true, system(&SystemAction::updateTun)});
        menu.emplace_back(TrayMenuCheckbox{texts.systemProxy().toStdString(), trayState.systemProxy, true,
                                           system(&SystemAction::updateSystemProxy)});
        menu.emplace_back(TrayMenuSeparator{});
    }
    menu.emplace_back(TrayMenuCheckbox{texts.autoLaunch().toStdString(), trayState.autoLaunch, true,
                                       system(&SystemAction::updateAutoLaunch)});
    menu.emplace_back(TrayMenuAction{texts.copyEnvVar().toStdString(), true, system(&SystemAction::copyProxyEnv)});
    menu.emplace_back(TrayMenuSeparator{});
    menu.emplace_back(TrayMenuAction{texts.exit().toStdString(), true,
                                     [c] { c->notifier(systemActionProvider)->handleExit(); }});
    return menu;
}

QCoro::Task<void> AppTray::update(state::ProviderContainer &container, Traffic traffic, TrayState trayState)
{
    // An update that comes after `shutdown` would otherwise put the icon back.
    if (_shutDown)
        co_return;
    // Suspension affects only the icon: started but suspended gives status_1.ico outside safe
    // mode, while the menu still offers stop and the TUN and proxy switches.
    const bool running = trayState.isStart && !trayState.suspended;
    TraySpec spec;
    spec.icon = TrayIcon{getTrayIcon(running, trayState.safeMode, trayState.tunEnable), false, 16};
    spec.toolTip = trayState.safeMode
                       ? currentAppLocalizations().safeModeAppTitle(QStringLiteral("Velnor VPN")).toStdString()
                       : std::string("Velnor VPN");
    spec.menu = _buildMenu(container, trayState);
    auto show = _tray.show(std::move(spec));
    co_await std::move(show);
    co_await updateTitle(trayState.showTrayTitle, std::move(traffic));
}

QCoro::Task<void> AppTray::updateTitle(bool, Traffic) { co_return; }

QCoro::Task<void> AppTray::shutdown()
{
    // Set before the wait, so that no new update begins while the icon is being hidden. A show
    // already queued in `_tray` runs ahead of this hide, so the tray still ends hidden.
    _shutDown = true;
    co_await _tray.hide();
}

AppTray &appTray()
{
    // `tray()` is complete before this object is, so it is destroyed later and the reference held
    // here stays valid.
    static AppTray instance(tray());
    return instance;
}

TrayManager::TrayManager(state::ProviderContainer &container, Tray &tray,
                         std::function<QCoro::Task<void>()> updateTray, std::function<void()> showWindow)
    : _tray(tray), _updateTray(std::move(updateTray)), _showWindow(std::move(showWindow))
{
    _token = _tray.listen([this](TrayEvent event) {
        if (event == TrayEvent::iconActivated) {
            if (_showWindow)
                _showWindow();
        } else if (event == TrayEvent::menuRequested) {
            // The tray comes in as a parameter because a coroutine keeps its parameters in its own
            // frame, whereas captures would die with this lambda while the menu call is still
            // waiting. Nobody awaits the task, so failures are caught and logged inside it.
            auto open = [](Tray *tray) -> QCoro::Task<void> {
                try {
                    co_await tray->openMenu();
                } catch (const std::exception &error) {
                    CommonPrint::log(std::string("Tray operation failed: ") + error.what());
                }
            };
            open(&_tray);
        }
    });
    _trayState = container.listen(trayStateProvider, [this](const TrayState *previous, const TrayState &next) {
        if (!previous || !(*previous == next))
            requestUpdate();
    });
    // The menu texts are fetched when the menu is built, so a changed locale needs a rebuild.
    _locale = container.listen(loadedLocaleProvider, [this](const std::optional<LocaleValue> *previous,
                                                             const std::optional<LocaleValue> &next) {
        if (previous && *previous && *previous != next)
            requestUpdate();
    });
}

TrayManager::~TrayManager()
{
    *_alive = false;
    _tray.unlisten(_token);
}

void TrayManager::requestUpdate()
{
    // While an update runs, a request only leaves a mark: three requests during one update lead to
    // a single further one.
    if (_running) {
        _pending = true;
        return;
    }
    _running = true;
    drain();
}

QCoro::Task<void> TrayManager::drain()
{
    // This copy keeps the flag readable if the manager is destroyed during the wait; once it reads
    // false, no member may be touched.
    auto alive = _alive;
    try {
        do {
            // Cleared before the update starts, so a request made during the wait sets it again
            // and the loop goes round once more.
            _pending = false;
            co_await _updateTray();
            if (!*alive)
                co_return;
        } while (_pending);
        _running = false;
    } catch (const std::exception &error) {
        if (!*alive)
            co_return;
        // Must be false before `requestUpdate`, which would otherwise only set `_pending` and
        // start nothing. A failed update is not repeated unless another request came in meanwhile.
        _running = false;
        CommonPrint::log(std::string("Tray operation failed: ") + error.what());
        if (_pending)
            requestUpdate();
    }
}
