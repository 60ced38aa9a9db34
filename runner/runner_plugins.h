#pragma once
// The native plug-in exports that the runner calls itself, before the app
// runs: the stale system-proxy clean-up, and finding, activating and handing
// links to an already running instance. The running instance takes links
// only from its own user; the plug-ins check that.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A running instance's window, or 0.
using RunningWindow = std::uintptr_t;

// Clears a system proxy that a previous run left behind; true on success.
bool ProxyPluginClearStaleProxy();
// The window of an already running instance of the product, or 0.
RunningWindow WindowPluginFindRunningWindow();
// Brings the running instance's window to the front.
void WindowPluginActivateWindow(RunningWindow window);
// Hands this launch's link (its arguments) over to the running instance.
void SendAppLink(RunningWindow window, const std::vector<std::string> &arguments);
// This launch's link: the first argument that may travel as one.
std::optional<std::string> launchAppLink(const std::vector<std::string> &arguments);
