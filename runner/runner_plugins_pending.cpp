// MERGE(desktop): the desktop integration provides these exports (system
// proxy, single-instance window and link hand-over); drop this file then.
// Until it does: no running window is found (the data-folder lock still keeps
// a second process away from the settings) and the clean-up reports failure.
#include "runner_plugins.h"

#include <cstdio>

bool ProxyPluginClearStaleProxy()
{
    std::fprintf(stderr, "clear stale proxy: the system-proxy plug-in is not built in\n");
    return false;
}

RunningWindow WindowPluginFindRunningWindow()
{
    return 0;
}

void WindowPluginActivateWindow(RunningWindow) {}

void SendAppLink(RunningWindow, const std::vector<std::string> &) {}
