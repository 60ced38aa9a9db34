/*
 * Keeps the port in a volatile registry value: publishing creates the key and sets Port, reading
 * fetches it and checks its range, and deleting removes the key together with the value.
 */
#include "platform/helper_port.h"
#include "platform/error.h"

#include <windows.h>

namespace platform {

namespace {
constexpr const wchar_t *runtimeKey = L"SYSTEM\\CurrentControlSet\\Services\\VelnorHelperService\\Runtime";
}

void publishHelperPort(std::uint16_t port)
{
    HKEY key = nullptr;
    // An existing key is opened rather than refused, so publishing again replaces the earlier
    // port.
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, runtimeKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE,
                                     nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw Error("create runtime key", static_cast<int>(status), systemErrorText(static_cast<int>(status)));
    // A REG_DWORD holds four bytes, so the 16-bit port is widened before its address is passed.
    const DWORD value = port;
    status = RegSetValueExW(key, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        throw Error("write runtime port", static_cast<int>(status), systemErrorText(static_cast<int>(status)));
}

void deleteHelperRuntime() noexcept
{
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, runtimeKey);
}

std::optional<std::uint16_t> readHelperPort() noexcept
{
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type filter makes a value of another type fail, which counts as no port.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, runtimeKey, L"Port", RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace platform
