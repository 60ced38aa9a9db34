#pragma once
// The user's system proxy: pointing it at the app's local port, reading it
// back and switching it off again, giving back at the clear what the user had
// before: on Windows through WinINet's per-connection options of the LAN
// settings and of each dial-up and VPN connection (automatic detection, the
// setup script, a proxy of their own; system_proxy_win.h); elsewhere through
// GNOME's proxy settings (the "gsettings" program, run with an argument list,
// never through a shell; system_proxy_posix.h). What the user had is recorded
// before the first set, where a clear in another process (after a crash)
// finds it; system_proxy_rules.h says what a set and a clear do with it.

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
// brackets). What is there is recorded first unless a record exists (a run
// that ended without clearing). A connection whose record cannot be read is
// left as it is unless it holds the app's proxy already. Throws
// platform::Error after every connection was tried, naming each that failed.
void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass);

// Switches off only a proxy that setSystemProxy set (a server it noted as its
// own), giving back what was recorded (without a record: no proxy) and
// dropping the record; settings the user changed meanwhile stay, and their
// stale record goes. A record that cannot be read is kept and reported (the
// app's proxy still goes). Gives whether a proxy was switched off. Throws
// platform::Error after every connection was tried.
bool clearOwnSystemProxy();

// The current setting (on Windows the LAN's). Throws platform::Error.
SystemProxySetting readSystemProxy();

// Whether `server` has the form "127.0.0.1:<port>" that setSystemProxy writes.
bool isOwnProxyServer(const std::string &server);

} // namespace platform
