#pragma once
// The name (SSID) of the Wi-Fi network the computer is connected to: on
// Windows through the WLAN API (loaded when first asked for, so that a system
// without it starts the program all the same), elsewhere through the
// kernel's nl80211 wireless interface. The name's bytes are read as UTF-8, ill-formed
// sequences replaced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The connected Wi-Fi network's name, or none when no wireless interface is
// connected (no wireless hardware, service or WLAN library included). Throws
// platform::Error when the wireless facility fails otherwise, among others
// with ERROR_ACCESS_DENIED on Windows while the location permission is off.
std::optional<std::string> currentWifiSsid();

// Whether this program may read the Wi-Fi name: false only where the system
// ties it to a permission that is not given (Windows' location setting).
bool wifiSsidReadable();

#ifdef _WIN32
// currentWifiSsid through the WLAN library of that file name in the system
// folder (the product asks "wlanapi.dll").
std::optional<std::string> wifiSsidThroughLibrary(const wchar_t *library);
#else
// The SSID of the first station-mode interface in a dump of nl80211
// interface messages (netlink frames as the kernel sends them); none when no
// such interface carries one. Malformed frames and attributes end the walk.
std::optional<std::string> ssidFromInterfaceDump(std::string_view frames, std::uint16_t family);
#endif

} // namespace platform
