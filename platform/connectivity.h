#pragma once
// The computer's network connections by kind (Wi-Fi, Ethernet, VPN, mobile,
// other) and a watcher of their changes: on Windows the IP Helper's adapter
// list and interface-change notification, elsewhere the interfaces that are
// up with an address and a route-netlink socket of link and address changes.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class ConnectionKind { wifi, ethernet, vpn, mobile, other };

// The kinds of the interfaces that are up and carry an address, each once,
// in the order above; empty without a connection (loopback never counts).
// Throws platform::Error.
std::vector<ConnectionKind> currentConnectionKinds();

#ifndef _WIN32
// One interface as sysfs shows it: its hardware type ("type", ARPHRD_*),
// whether it is wireless ("wireless" or "phy80211"), a tun or tap device
// ("tun_flags"), backed by hardware ("device"), and its device type
// ("DEVTYPE" of "uevent": "wlan", "wwan", "bridge", "wireguard", ...).
struct InterfaceFacts {
    int hardwareType = 0;
    bool wireless = false;
    bool tunDevice = false;
    bool physical = false;
    std::string deviceType;
};
ConnectionKind connectionKindOf(const InterfaceFacts &facts);
#endif

// Calls `changed` on a thread of its own after each change of the
// computer's interfaces or addresses (a burst of changes may give several
// calls); stops before its destructor returns. Throws platform::Error when
// the notification cannot be set up.
class ConnectivityWatcher {
public:
    explicit ConnectivityWatcher(std::function<void()> changed);
    ~ConnectivityWatcher();
    ConnectivityWatcher(const ConnectivityWatcher &) = delete;
    ConnectivityWatcher &operator=(const ConnectivityWatcher &) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
