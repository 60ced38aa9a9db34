/*
 * Connects the process-wide tray, proxy queue, Wi-Fi manager and elevation call to the shared
 * shell services, which keep plain pointers to them and own none.
 */
#include "plugins/desktop_services.h"

#include "plugins/proxy/system_proxy.h"
#include "plugins/system/helper_elevation.h"
#include "plugins/tray/app_tray.h"
#include "plugins/window/window.h"
#include "plugins/wifi/wifi_ssid.h"
#include "providers/shell_services.h"

void installDesktopServices(Window *window)
{
    ShellServices &services = shellServices();
    if (window) {
        // Evaluated at each call, so a tray that shuts down later counts as absent.
        window->trayShown = [] { return tray().isShown() && !appTray().isShutDown(); };
        services.window = window;
    }
    services.tray = &appTray();
    services.systemProxyQueue = &systemProxyQueue();
    services.wifiSsid = &wifiSsidManager();
    services.authorizeCore = [] { return System::authorizeCore(); };
}
