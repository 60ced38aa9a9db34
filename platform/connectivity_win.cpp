/*
 * Lists the kinds of the connected adapters through the IP Helper and forwards its change
 * notifications to one callback. A query walks the adapter list, drops adapters that are down,
 * loopback or without a connected address, and maps the interface type of the rest to a kind. The
 * watcher makes two registrations, for interfaces and for addresses, which share the function held
 * in Impl.
 */
#include "platform/connectivity.h"
#include "platform/error.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>

#include <set>

namespace platform {

namespace {

// Mobile broadband (GSM and CDMA); not every SDK names them.
constexpr IFTYPE kWwanGsm = 243;
constexpr IFTYPE kWwanCdma = 244;

ConnectionKind kindOf(IFTYPE type)
{
    switch (type) {
    case IF_TYPE_IEEE80211:
        return ConnectionKind::wifi;
    case IF_TYPE_ETHERNET_CSMACD:
        return ConnectionKind::ethernet;
    case IF_TYPE_PPP:
    case IF_TYPE_TUNNEL:
    case IF_TYPE_PROP_VIRTUAL: // Wintun and other virtual adapters of VPN clients
        return ConnectionKind::vpn;
    case kWwanGsm:
    case kWwanCdma:
        return ConnectionKind::mobile;
    default:
        return ConnectionKind::other;
    }
}

// An address that shows a connection: any IPv4 address, an IPv6 address
// outside the link-local range.
bool connectedAddress(const SOCKET_ADDRESS &address)
{
    if (!address.lpSockaddr)
        return false;
    if (address.lpSockaddr->sa_family == AF_INET)
        return true;
    if (address.lpSockaddr->sa_family != AF_INET6)
        return false;
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address.lpSockaddr);
    return !IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr);
}

// `context` is the address of Impl::changed given at registration; the row and the type of the
// change are ignored.
void CALLBACK interfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE)
{
    (*static_cast<std::function<void()> *>(context))();
}

void CALLBACK addressChanged(PVOID context, PMIB_UNICASTIPADDRESS_ROW, MIB_NOTIFICATION_TYPE)
{
    (*static_cast<std::function<void()> *>(context))();
}

} // namespace

std::vector<ConnectionKind> currentConnectionKinds()
{
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    ULONG size = 16 * 1024;
    std::string buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // On overflow the call writes the size it needs to `size`, and the next round allocates that
    // much. Adapters may appear between two calls, hence several attempts; an overflow on the
    // fourth is thrown as an error.
    for (int attempt = 0; attempt < 4 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, '\0');
        result = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()),
                                      &size);
    }
    // No adapter data is a valid answer, a computer without connections, and not an error.
    if (result == ERROR_NO_DATA)
        return {};
    if (result != ERROR_SUCCESS)
        throw Error("list network adapters", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    std::set<ConnectionKind> kinds;
    for (auto *adapter = reinterpret_cast<PIP_ADAPTER_ADDRESSES>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (auto *address = adapter->FirstUnicastAddress; address; address = address->Next) {
            if (connectedAddress(address->Address)) {
                kinds.insert(kindOf(adapter->IfType));
                // One connected address is enough; further ones would only insert the same kind
                // again.
                break;
            }
        }
    }
    return {kinds.begin(), kinds.end()};
}

// The system holds a pointer to `changed` while the registrations last, so Impl must stay at its
// address until both are cancelled.
struct ConnectivityWatcher::Impl {
    std::function<void()> changed;
    HANDLE interfaces = nullptr;
    HANDLE addresses = nullptr;
};

ConnectivityWatcher::ConnectivityWatcher(std::function<void()> changed) : _impl(std::make_unique<Impl>())
{
    _impl->changed = std::move(changed);
    // FALSE asks for no initial call, so `changed` runs only for later changes.
    DWORD result = NotifyIpInterfaceChange(AF_UNSPEC, interfaceChanged, &_impl->changed, FALSE, &_impl->interfaces);
    if (result != NO_ERROR)
        throw Error("watch network interfaces", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    result = NotifyUnicastIpAddressChange(AF_UNSPEC, addressChanged, &_impl->changed, FALSE, &_impl->addresses);
    if (result != NO_ERROR) {
        // The destructor does not run when the constructor throws, so the first registration is
        // cancelled here, before Impl and its function are freed.
        CancelMibChangeNotify2(_impl->interfaces);
        throw Error("watch network addresses", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    }
}

// Cancelling waits for running callbacks, so destroying the watcher from inside `changed` would
// deadlock. Impl is freed only after both cancels.
ConnectivityWatcher::~ConnectivityWatcher()
{
    // Returns once no callback runs any more.
    CancelMibChangeNotify2(_impl->addresses);
    CancelMibChangeNotify2(_impl->interfaces);
}

} // namespace platform
