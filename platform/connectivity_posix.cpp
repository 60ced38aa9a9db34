/*
 * Derives the kinds of the connected interfaces from getifaddrs and sysfs, and reports later
 * changes from a thread that listens on a route-netlink socket. A query gathers interface names,
 * reads the facts of each name and turns them into a kind. The watcher shares its socket and a
 * stop event with its thread through Impl. It passes no details of a change, so a callback that
 * needs the new state has to query again.
 */
#include "platform/connectivity.h"
#include "platform/error.h"
#include "platform/wait_readable_posix.h"

#include <net/if_arp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <set>
#include <thread>

namespace platform {

namespace {

const std::string kSysNet = "/sys/class/net/";

bool sysExists(const std::string &name, const char *entry)
{
    struct stat info {};
    return ::stat((kSysNet + name + "/" + entry).c_str(), &info) == 0;
}

InterfaceFacts factsOf(const std::string &name)
{
    // A file that is missing or unreadable leaves the field at its default instead of failing the
    // whole query.
    InterfaceFacts facts;
    std::ifstream type(kSysNet + name + "/type");
    type >> facts.hardwareType;
    facts.wireless = sysExists(name, "wireless") || sysExists(name, "phy80211");
    facts.tunDevice = sysExists(name, "tun_flags");
    facts.physical = sysExists(name, "device");
    std::ifstream uevent(kSysNet + name + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        // rfind with position 0 matches only at the start of the line; "DEVTYPE=wlan" gives
        // "wlan", what follows the 8 characters of the key.
        if (line.rfind("DEVTYPE=", 0) == 0)
            facts.deviceType = line.substr(8);
    }
    return facts;
}

// An address that shows a connection: any IPv4 address, an IPv6 address
// outside the link-local range (which an unconnected cable also gets).
bool connectedAddress(const sockaddr *address)
{
    if (!address)
        return false;
    if (address->sa_family == AF_INET)
        return true;
    if (address->sa_family != AF_INET6)
        return false;
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
    return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
}

} // namespace

ConnectionKind connectionKindOf(const InterfaceFacts &facts)
{
    // The order of the tests matters. Wireless cards commonly report the Ethernet hardware type
    // and have a device behind them, so they would end as ethernet if this came later.
    if (facts.wireless || facts.deviceType == "wlan")
        return ConnectionKind::wifi;
    if (facts.deviceType == "wwan")
        return ConnectionKind::mobile;
    switch (facts.hardwareType) {
    case ARPHRD_NONE: // tun, WireGuard
    case ARPHRD_PPP:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_IPGRE:
    case 823: // ARPHRD_IP6GRE
    case ARPHRD_SIT:
        return ConnectionKind::vpn;
    default:
        break;
    }
    // A tap device reports the Ethernet hardware type and so passes the switch; its tun_flags
    // entry is what marks it here.
    if (facts.tunDevice || facts.deviceType == "wireguard")
        return ConnectionKind::vpn;
    if (facts.hardwareType == ARPHRD_ETHER && facts.physical)
        return ConnectionKind::ethernet;
    return ConnectionKind::other; // bridges, veth pairs and the like
}

std::vector<ConnectionKind> currentConnectionKinds()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        throw lastError("list network interfaces");
    // getifaddrs gives an entry for each address, so an interface with an IPv4 and an IPv6 address
    // comes up more than once. The set makes sysfs be read once for each name.
    std::set<std::string> names;
    for (const ifaddrs *entry = list; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // IFF_UP alone is only the administrative state; IFF_RUNNING also asks for a working link,
        // which an unplugged cable lacks.
        if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && connectedAddress(entry->ifa_addr))
            names.insert(entry->ifa_name);
    }
    ::freeifaddrs(list);
    std::set<ConnectionKind> kinds;
    for (const std::string &name : names)
        kinds.insert(connectionKindOf(factsOf(name)));
    // The set sorts by enum value, which gives the declared order: two Ethernet cards and one
    // Wi-Fi card yield wifi, ethernet.
    return {kinds.begin(), kinds.end()};
}

struct ConnectivityWatcher::Impl {
    int socket = -1;
    int stop = -1;
    std::thread thread;
};

ConnectivityWatcher::ConnectivityWatcher(std::function<void()> changed) : _impl(std::make_unique<Impl>())
{
    _impl->socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (_impl->socket < 0)
        throw lastError("open route netlink");
    sockaddr_nl groups{};
    groups.nl_family = AF_NETLINK;
    groups.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(_impl->socket, reinterpret_cast<sockaddr *>(&groups), sizeof groups) != 0) {
        // The error is taken before close, which may overwrite errno.
        const Error error = lastError("bind route netlink");
        ::close(_impl->socket);
        throw error;
    }
    _impl->stop = ::eventfd(0, EFD_CLOEXEC);
    if (_impl->stop < 0) {
        const Error error = lastError("create stop event");
        ::close(_impl->socket);
        throw error;
    }
    // The thread keeps a plain pointer to Impl. That holds because Impl stays at one heap address
    // and the destructor joins the thread before freeing it.
    _impl->thread = std::thread([impl = _impl.get(), changed = std::move(changed)] {
        char buffer[16 * 1024];
        for (;;) {
            if (!waitReadable(impl->socket, impl->stop))
                return;
            // Read what is queued; an overrun (ENOBUFS) lost messages but is a change all the same.
            bool any = false;
            // The socket is non-blocking, so recv fails once the queue is empty and the loop ends.
            // Three queued messages thus lead to one call of `changed`.
            for (;;) {
                const ssize_t got = ::recv(impl->socket, buffer, sizeof buffer, 0);
                if (got > 0 || (got < 0 && errno == ENOBUFS)) {
                    any = true;
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                break;
            }
            if (any)
                changed();
        }
    });
}

ConnectivityWatcher::~ConnectivityWatcher()
{
    // An eventfd takes a 64-bit value; a nonzero one makes it readable, which wakes the waiting
    // thread.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(_impl->stop, &one, sizeof one);
    // The join comes before the closes so that the thread never waits on a closed descriptor. It
    // also waits for a running callback, so `changed` must not destroy the watcher.
    _impl->thread.join();
    ::close(_impl->stop);
    ::close(_impl->socket);
}

} // namespace platform
