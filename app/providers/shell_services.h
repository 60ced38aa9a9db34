#pragma once
// The desktop pieces that the state and its actions reach: notices and
// dialogs, the main window, the tray, the system-proxy queue, the boot guard,
// the navigation items, the clipboard, the platform's brightness and the end
// of the process. The shell installs each when it starts; while one is
// absent, the step that needs it is skipped (a notice without a screen is
// dropped, no navigation object gives no items).

#include "enum/enums.h"
#include "models/state_records.h"
#include "models/theme_props.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace state {
class ProviderContainer;
}

// Notices and message dialogs of code that runs outside any screen.
class DialogsService {
public:
    virtual ~DialogsService() = default;
    // A status message; dropped when there is no screen to show it on.
    virtual void showNotifier(const std::string &text, MessageLevel level = MessageLevel::info,
                              std::optional<MessageActionState> actionState = std::nullopt) = 0;
    // A message dialog titled `title` (the localised "Tip" when none); true
    // when confirmed, false when cancelled, none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showMessage(std::string message, std::optional<std::string> title,
                                                         bool cancelable = true) = 0;
    // Asks for the age secret key of an encrypted profile (a concealed,
    // non-blank entry); none when cancelled or when there is no screen.
    virtual QCoro::Task<std::optional<std::string>> showAgeSecretKeyInput() { co_return std::nullopt; }
};

// The main window.
class WindowService {
public:
    virtual ~WindowService() = default;
    // The window's normal geometry (the current settings updated), or none
    // while it is maximised, minimised or full screen.
    virtual QCoro::Task<std::optional<WindowProps>> captureNormalGeometry(WindowProps current) = 0;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> hide() = 0;
    virtual QCoro::Task<void> close() = 0;
};

// The tray icon and its menu.
class TrayService {
public:
    virtual ~TrayService() = default;
    // Shows the state; the container gives the actions the menu calls.
    virtual QCoro::Task<void> update(state::ProviderContainer &container, Traffic traffic, TrayState trayState) = 0;
    // Removes the icon; later updates do nothing.
    virtual QCoro::Task<void> shutdown() = 0;
};

// The one ordered queue in front of the system-proxy setting.
class SystemProxyService {
public:
    virtual ~SystemProxyService() = default;
    virtual QCoro::Task<void> apply(ProxyState proxyState) = 0;
    // Closes the queue and clears the system proxy after what is queued.
    virtual QCoro::Task<void> close() = 0;
};

// Where start-up and exit report to the boot guard.
class BootGuardService {
public:
    virtual ~BootGuardService() = default;
    virtual QCoro::Task<void> exitStep() = 0;
};

// The location permission that reading the Wi-Fi network's name needs.
VELNOR_ENUM(WifiSsidPermission, granted, denied, permanentlyDenied);

// The permission calls of the Wi-Fi name plug-in.
class WifiSsidService {
public:
    virtual ~WifiSsidService() = default;
    // Fail with PlatformChannelException when the plug-in cannot be reached.
    virtual QCoro::Task<WifiSsidPermission> checkPermission() = 0;
    virtual QCoro::Task<WifiSsidPermission> requestPermission() = 0;
};

// A plug-in's method channel failed (the plug-in is missing or answered
// with an error).
class PlatformChannelException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The app's top-level destinations.
class NavigationService {
public:
    virtual ~NavigationService() = default;
    virtual std::vector<NavigationItem> getItems() = 0;
};

struct ShellServices {
    DialogsService *dialogs = nullptr;
    WindowService *window = nullptr;
    TrayService *tray = nullptr;
    SystemProxyService *systemProxyQueue = nullptr;
    BootGuardService *bootGuard = nullptr;
    NavigationService *navigation = nullptr;
    WifiSsidService *wifiSsid = nullptr;
    // Goes back to the root navigator's first route.
    std::function<void()> popToFirstRoute;
    // Puts a text on the clipboard.
    std::function<void(const std::string &text)> setClipboardText;
    // The platform's brightness now.
    std::function<Brightness()> platformBrightness;
    // Makes sure the privileged helper runs the core (installing it elevated
    // when it is not ready): none (it was ready), success (installed and now
    // ready) or error.
    std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
    // Ends the process with the code (the window's exit; the shell installs it).
    std::function<void(int code)> endProcess;
};

// The process's services; empty until the shell installs them.
ShellServices &shellServices();

// A status message through the installed dialogs service, if any.
void showNotifier(const std::string &text, MessageLevel level = MessageLevel::info);
