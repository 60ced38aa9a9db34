#pragma once
// The user's system proxy: pointing it at the app's local port, reading it
// back and switching it off again. On Windows through WinINet's per-connection
// options of the LAN settings and of each dial-up and VPN connection, giving
// back at the clear what the user had there before (automatic detection, the
// setup script, a proxy of their own; system_proxy_win.h); elsewhere through
// GNOME's proxy settings (the "gsettings" program, run with an argument list,
// never through a shell).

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
// brackets). On Windows each connection's settings are recorded first, unless
// they are a proxy of ours already. Throws platform::Error (on Windows the
// first failure, after every connection was tried).
void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass);

// Switches the proxy off only when it is one that setSystemProxy set: a fixed
// proxy at 127.0.0.1 with a port. A proxy the user set for another server
// stays. On Windows, per connection, the recorded settings come back (or,
// without a record, just no proxy) and the record goes. Gives whether a proxy
// was switched off. Throws platform::Error.
bool clearOwnSystemProxy();

// The current setting (on Windows the LAN's). Throws platform::Error.
SystemProxySetting readSystemProxy();

// Whether `server` is "127.0.0.1:<port>" as setSystemProxy writes it.
bool isOwnProxyServer(const std::string &server);

} // namespace platform
