// The plug-in exports that the runner calls before the app runs.
#include "runner/runner_plugins.h"

#include "platform/app_link.h"
#include "platform/error.h"
#include "runner/plugins/proxy_plugin.h"

namespace {

// The current user's link endpoint, or empty when it cannot be named.
std::string linkAddress()
{
    try {
        return platform::appLinkAddress();
    } catch (const platform::Error &) {
        return {};
    }
}

} // namespace

bool ProxyPluginClearStaleProxy()
{
    return ProxyPlugin::clearStaleProxy();
}

RunningWindow WindowPluginFindRunningWindow()
{
    const std::string address = linkAddress();
    // The result is a yes/no flag, not a native window handle. An endpoint that cannot be named
    // counts as no running instance, so the launch carries on by itself.
    return !address.empty() && platform::appLinkServerRunning(address) ? 1 : 0;
}

void WindowPluginActivateWindow(RunningWindow window)
{
    // Sends a default message; AppLinkPlugin runs its activation for a kind other than link.
    if (window)
        platform::sendAppLinkMessage(linkAddress(), platform::AppLinkMessage{});
}

void SendAppLink(RunningWindow window, const std::vector<std::string> &arguments)
{
    if (!window)
        return;
    // A launch without a link sends nothing here; main still asks for activation afterwards.
    if (const std::optional<std::string> link = launchAppLink(arguments))
        platform::sendAppLinkMessage(linkAddress(), platform::AppLinkMessage{platform::AppLinkMessage::Kind::link, *link});
}

std::optional<std::string> launchAppLink(const std::vector<std::string> &arguments)
{
    // The first match wins: of two links on the command line, the second is ignored.
    for (const std::string &argument : arguments)
        if (platform::isAppLinkText(argument))
            return argument;
    return std::nullopt;
}
