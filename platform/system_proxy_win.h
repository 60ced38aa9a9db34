#pragma once
// Windows only: the per-connection proxy options that the system proxy of
// system_proxy.h reads and writes (WinINet's, for the LAN settings and each
// dial-up or VPN connection that the remote access service lists), and the
// record of what the user had before the program set its proxy, which lives
// under HKEY_CURRENT_USER\Software\<company>\<product>\SavedSystemProxy so
// that a clear after a crash still gives it back (one key per connection, and
// the value OwnServers: the servers the program has set). Tests put a
// stand-in in place of WinINet and the connection list; the record stays the
// real one.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// One connection's options. `flags` are WinINet's PROXY_TYPE_* bits (direct,
// fixed proxy, setup script, automatic detection).
struct ConnectionProxyOptions {
    unsigned long flags = 0;
    std::string server;
    std::string bypass;        // entries separated by ";"
    std::string autoConfigUrl; // the setup script's address
    bool operator==(const ConnectionProxyOptions &) const = default;
};

// A connection is named as the remote access service names it; the LAN
// settings are the connection "" (empty).
struct ConnectionProxyAccess {
    // The names of the dial-up and VPN connections (not the LAN).
    std::function<std::vector<std::string>()> dialUpConnections;
    // Throw platform::Error.
    std::function<ConnectionProxyOptions(const std::string &connection)> read;
    std::function<void(const std::string &connection, const ConnectionProxyOptions &options)> write;
};

// WinINet and the remote access service's list, or a stand-in while one is
// set (nullptr: the real ones again). The stand-in must outlive its use.
void setConnectionProxyAccessForTesting(const ConnectionProxyAccess *access);

// What the user had on `connection` before the program set its proxy there,
// as recorded; nothing when there is no record or it cannot be read.
std::optional<ConnectionProxyOptions> savedConnectionProxy(const std::string &connection);

// The key of that record below HKEY_CURRENT_USER.
std::string savedConnectionProxyKey(const std::string &connection);

} // namespace platform
