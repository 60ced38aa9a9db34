#include "platform/wifi_ssid.h"
#include "platform/error.h"
#include "platform/utf8.h"

#include <windows.h>
#include <wlanapi.h>

namespace platform {

namespace {

// The functions of the WLAN API, looked up in "wlanapi.dll" from the system
// folder when the Wi-Fi name is first asked for. A Windows without the
// wireless service (a server without that feature) has no such library, and
// the program must start there all the same: it is never linked at load time.
struct WlanApi {
    decltype(&WlanOpenHandle) openHandle = nullptr;
    decltype(&WlanCloseHandle) closeHandle = nullptr;
    decltype(&WlanEnumInterfaces) enumInterfaces = nullptr;
    decltype(&WlanQueryInterface) queryInterface = nullptr;
    decltype(&WlanFreeMemory) freeMemory = nullptr;

    bool present() const { return openHandle && closeHandle && enumInterfaces && queryInterface && freeMemory; }
};

template <class Function>
void lookUp(HMODULE module, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

// The library of that name in the system folder, kept for the life of the
// process; an empty set when it or one of its functions is missing.
WlanApi loadWlanApi(const wchar_t *library)
{
    WlanApi api;
    HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module)
        return api;
    lookUp(module, "WlanOpenHandle", api.openHandle);
    lookUp(module, "WlanCloseHandle", api.closeHandle);
    lookUp(module, "WlanEnumInterfaces", api.enumInterfaces);
    lookUp(module, "WlanQueryInterface", api.queryInterface);
    lookUp(module, "WlanFreeMemory", api.freeMemory);
    return api.present() ? api : WlanApi{};
}

const WlanApi &systemWlanApi()
{
    static const WlanApi api = loadWlanApi(L"wlanapi.dll");
    return api;
}

// A WLAN client session, closed with the object; none when the system has
// no WLAN service (no wireless hardware, or the service is off).
class WlanClient {
public:
    explicit WlanClient(const WlanApi &api) : _api(api)
    {
        DWORD version = 0;
        const DWORD result = _api.openHandle(2, nullptr, &version, &_handle);
        if (result == ERROR_SERVICE_NOT_ACTIVE || result == ERROR_SERVICE_DOES_NOT_EXIST || result == ERROR_NOT_SUPPORTED)
            _handle = nullptr;
        else if (result != ERROR_SUCCESS)
            throw Error("open WLAN client", static_cast<int>(result), systemErrorText(static_cast<int>(result)));
    }
    ~WlanClient()
    {
        if (_handle)
            _api.closeHandle(_handle, nullptr);
    }
    WlanClient(const WlanClient &) = delete;
    WlanClient &operator=(const WlanClient &) = delete;
    HANDLE handle() const { return _handle; }

private:
    const WlanApi &_api;
    HANDLE _handle = nullptr;
};

struct ConnectedNetwork {
    std::optional<std::string> ssid;
    DWORD refused = ERROR_SUCCESS; // the error of a query that the system refused
};

// The first connected interface's network; a refused query (the location
// permission off) is reported, an interface that vanished meanwhile skipped.
ConnectedNetwork firstConnectedNetwork(const WlanApi &api)
{
    ConnectedNetwork network;
    if (!api.present())
        return network; // no WLAN library: no Wi-Fi name
    WlanClient client(api);
    if (!client.handle())
        return network;
    PWLAN_INTERFACE_INFO_LIST interfaces = nullptr;
    const DWORD listed = api.enumInterfaces(client.handle(), nullptr, &interfaces);
    if (listed != ERROR_SUCCESS)
        throw Error("list WLAN interfaces", static_cast<int>(listed), systemErrorText(static_cast<int>(listed)));
    for (DWORD i = 0; i < interfaces->dwNumberOfItems && !network.ssid; ++i) {
        const WLAN_INTERFACE_INFO &info = interfaces->InterfaceInfo[i];
        if (info.isState != wlan_interface_state_connected)
            continue;
        DWORD size = 0;
        PWLAN_CONNECTION_ATTRIBUTES attributes = nullptr;
        WLAN_OPCODE_VALUE_TYPE valueType{};
        const DWORD queried = api.queryInterface(client.handle(), &info.InterfaceGuid, wlan_intf_opcode_current_connection,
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
        api.freeMemory(attributes);
    }
    api.freeMemory(interfaces);
    return network;
}

std::optional<std::string> ssidThrough(const WlanApi &api)
{
    ConnectedNetwork network = firstConnectedNetwork(api);
    if (!network.ssid && network.refused != ERROR_SUCCESS)
        throw Error("read the Wi-Fi name", static_cast<int>(network.refused),
                    systemErrorText(static_cast<int>(network.refused)));
    return network.ssid;
}

} // namespace

std::optional<std::string> currentWifiSsid() { return ssidThrough(systemWlanApi()); }

std::optional<std::string> wifiSsidThroughLibrary(const wchar_t *library) { return ssidThrough(loadWlanApi(library)); }

bool wifiSsidReadable()
{
    try {
        return firstConnectedNetwork(systemWlanApi()).refused == ERROR_SUCCESS;
    } catch (const Error &) {
        return true; // not a matter of permission
    }
}

} // namespace platform
