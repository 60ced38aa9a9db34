#pragma once
// The user's system proxy: pointing it at the app's local port, reading it
// back and switching it off again, on Windows through WinINet's per-connection
// options of the LAN settings, elsewhere through GNOME's proxy settings (the
// "gsettings" program, run with an argument list, never through a shell).

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SystemProxySetting {
    bool enabled = false;      // a fixed proxy server is in use
    std::string server;        // "host:port" (Windows' proxy server text; GNOME's HTTP proxy)
    std::vector<std::string> bypass;
};

// The loopback address that setSystemProxy writes.
inline constexpr const char *kSystemProxyHost = "127.0.0.1";

// Uses "127.0.0.1:<port>" for every protocol, with the bypass entries
// (Windows' forms: "<local>" for plain host names, IPv6 addresses in
// brackets). Throws platform::Error.
void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass);

// Switches the proxy off only when it is one that setSystemProxy set: a fixed
// proxy at 127.0.0.1 with a port. A proxy the user set for another server
// stays. Gives whether a proxy was switched off. Throws platform::Error.
bool clearOwnSystemProxy();

// The current setting. Throws platform::Error.
SystemProxySetting readSystemProxy();

// Whether `server` is "127.0.0.1:<port>" as setSystemProxy writes it.
bool isOwnProxyServer(const std::string &server);

} // namespace platform
