/*
 * Picks one address of this machine out of its network interfaces. getLocalIpAddress calls
 * whatever lister is stored behind listNetworkInterfaces, ranks the interfaces, then ranks the
 * addresses of the best one that has any. Loopback and link-local entries are dropped in the
 * platform listing, not in the ranking, so a replaced lister has to do its own filtering.
 */
#include "common/local_address.h"

#include <QNetworkInterface>

#include <algorithm>

namespace NetworkInterfaceExt {

bool isWifi(const LocalNetworkInterface &networkInterface)
{
    const QString name = networkInterface.name.toLower();
    return name.contains(QLatin1String("wlan")) || name.contains(QLatin1String("wi-fi")) ||
           name == QLatin1String("en0") || name == QLatin1String("eth0");
}

bool includesIPv4(const LocalNetworkInterface &networkInterface)
{
    return std::any_of(networkInterface.addresses.begin(), networkInterface.addresses.end(),
                       [](const QHostAddress &address) { return address.protocol() == QAbstractSocket::IPv4Protocol; });
}

} // namespace NetworkInterfaceExt

namespace {

QList<LocalNetworkInterface> platformInterfaces()
{
    QList<LocalNetworkInterface> result;
    for (const QNetworkInterface &platform : QNetworkInterface::allInterfaces()) {
        if (platform.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        LocalNetworkInterface networkInterface{platform.humanReadableName(), {}};
        for (const QNetworkAddressEntry &entry : platform.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            networkInterface.addresses.append(address);
        }
        // An interface that lost all its addresses to the filter is still listed, with an empty
        // address list; getLocalIpAddress skips it.
        result.append(networkInterface);
    }
    return result;
}

} // namespace

NetworkInterfaceLister &listNetworkInterfaces()
{
    // Handed out by reference, so assigning to the result replaces the lister for later calls.
    static NetworkInterfaceLister lister = platformInterfaces;
    return lister;
}

QString getLocalIpAddress()
{
    QList<LocalNetworkInterface> interfaces = listNetworkInterfaces()();
    // Wi-Fi outranks IPv4: "wlan0" with only an IPv6 address sorts before "eth1" with an IPv4 one,
    // and its IPv6 address is returned. The stable sort keeps the lister's order among equals.
    std::stable_sort(interfaces.begin(), interfaces.end(), [](const auto &a, const auto &b) {
        using namespace NetworkInterfaceExt;
        if (isWifi(a) != isWifi(b))
            return isWifi(a);
        return includesIPv4(a) && !includesIPv4(b);
    });
    for (const auto &networkInterface : interfaces) {
        if (networkInterface.addresses.isEmpty())
            continue;
        QList<QHostAddress> addresses = networkInterface.addresses;
        std::stable_sort(addresses.begin(), addresses.end(), [](const QHostAddress &a, const QHostAddress &b) {
            return a.protocol() == QAbstractSocket::IPv4Protocol && b.protocol() != QAbstractSocket::IPv4Protocol;
        });
        return addresses.first().toString();
    }
    return {};
}
