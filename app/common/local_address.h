#pragma once
// The machine's network interfaces and its own LAN address.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

struct LocalNetworkInterface {
    QString name;
    QList<QHostAddress> addresses; // IPv4 or IPv6
};

namespace NetworkInterfaceExt {
// The name in lower case holds "wlan" or "wi-fi", or is "en0" or "eth0".
bool isWifi(const LocalNetworkInterface &networkInterface);
bool includesIPv4(const LocalNetworkInterface &networkInterface);
} // namespace NetworkInterfaceExt

// Lists the interfaces without loopback interfaces and link-local addresses.
// Process-wide and replaceable (tests); by default the platform's listing.
using NetworkInterfaceLister = std::function<QList<LocalNetworkInterface>()>;
NetworkInterfaceLister &listNetworkInterfaces();

// One local address: Wi-Fi interfaces first, then those with an IPv4 address;
// of the first interface with any address, an IPv4 address before IPv6. The
// empty text when there is none.
QString getLocalIpAddress();
