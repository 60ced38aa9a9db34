#include "platform/wifi_ssid.h"
#include "platform/error.h"
#include "platform/utf8.h"

#include <windows.h>
#include <wlanapi.h>

namespace platform {

namespace {

// A WLAN client session, closed with the object; none when the system has
// no WLAN service (no wireless hardware, or the service is off).
class WlanClient {
public:
    WlanClient()
    {
        DWORD version = 0;
        const DWORD result = WlanOpenHandle(2, nullptr, &version, &_handle);
        if (result == ERROR_SERVICE_NOT_ACTIVE || result == ERROR_SERVICE_DOES_NOT_EXIST || result == ERROR_NOT_SUPPORTED)
            _handle = nullptr;
        else if (result != ERROR_SUCCESS)
            throw Error("open WLAN client", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    }
    ~WlanClient()
    {
        if (_handle)
            WlanCloseHandle(_handle, nullptr);
    }
    WlanClient(const WlanClient &) = delete;
    WlanClient &operator=(const WlanClient &) = delete;
    HANDLE handle() const { return _handle; }

private:
    HANDLE _handle = nullptr;
};

struct ConnectedNetwork {
    std::optional<std::string> ssid;
    DWORD refused = ERROR_SUCCESS; // the error of a query that the system refused
};

// The first connected interface's network; a refused query (the location
// permission off) is reported, an interface that vanished meanwhile skipped.
ConnectedNetwork firstConnectedNetwork()
{
    ConnectedNetwork network;
    WlanClient client;
    if (!client.handle())
        return network;
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    const DWORD listed = WlanEnumInterfaces(client.handle(), nullptr, &interfaces);
    if (listed != ERROR_SUCCESS)
        throw Error("list WLAN interfaces", static_cast<int>(listed), systemErrorText(static_cast<int>(listed)));
    for (DWORD i = 0; i < interfaces->dwNumberOfItems && !network.ssid; ++i) {
        const WLAN_INTERFACE_INFO &info = interfaces->InterfaceInfo[i];
        if (info.isState != wlan_interface_state_connected)
            continue;
        DWORD size = 0;
        PWLAN_CONNECTION_ATTRIBUTES attributes = nullptr;
        WLAN_OPCODE_VALUE_TYPE valueType{};
        const DWORD queried = WlanQueryInterface(client.handle(), &info.InterfaceGuid, wlan_intf_opcode_current_connection,
                                                 nullptr, &size, reinterpret_cast<PVOID *>(&attributes), &valueType);
        if (queried == ERROR_ACCESS_DENIED) {
            network.refused = queried;
            continue;
        }
        if (queried != ERROR_SUCCESS || !attributes)
            continue;
        const DOT11_SSID &ssid = attributes->wlanAssociationAttributes.dot11Ssid;
        const ULONG length = ssid.uSSIDLength <= DOT11_SSID_MAX_LENGTH ? ssid.uSSIDLength : DOT11_SSID_MAX_LENGTH;
        if (length > 0)
            network.ssid = toValidUtf8(std::string_view(reinterpret_cast<const char *>(ssid.ucSSID), length));
        WlanFreeMemory(attributes);
    }
    WlanFreeMemory(interfaces);
    return network;
}

} // namespace

std::optional<std::string> currentWifiSsid()
{
    ConnectedNetwork network = firstConnectedNetwork();
    if (!network.ssid && network.refused != ERROR_SUCCESS)
        throw Error("read the Wi-Fi name", static_cast<int>(network.refused),
                    systemErrorText(static_cast<int>(network.refused)));
    return network.ssid;
}

bool wifiSsidReadable()
{
    try {
        return firstConnectedNetwork().refused == ERROR_SUCCESS;
    } catch (const Error &) {
        return true; // not a matter of permission
    }
}

} // namespace platform
