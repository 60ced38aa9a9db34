#include "platform/system_proxy.h"
#include "platform/error.h"
#include "platform/system_proxy_win.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <ras.h>
#include <raserror.h>
#include <wininet.h>

#include <atomic>
#include <cwchar>
#include <optional>

namespace platform {

namespace {

// ---------------------------------------------------------------------------
// WinINet's per-connection options

// Null for the LAN settings, else the connection's name.
wchar_t *connectionName(std::wstring &wide)
{
    return wide.empty() ? nullptr : wide.data();
}

std::string takeOptionText(LPWSTR text)
{
    if (!text)
        return {};
    std::string result = toUtf8(text);
    GlobalFree(text);
    return result;
}

ConnectionProxyOptions readWinInetOptions(const std::string &connection)
{
    std::wstring name = toWide(connection);
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof list;
    list.pszConnection = connectionName(name);
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        throw lastError("read system proxy", connection);
    ConnectionProxyOptions read;
    read.flags = options[0].Value.dwValue;
    read.server = takeOptionText(options[1].Value.pszValue);
    read.bypass = takeOptionText(options[2].Value.pszValue);
    read.autoConfigUrl = takeOptionText(options[3].Value.pszValue);
    return read;
}

// Writes every option of the connection and tells running programs.
void writeWinInetOptions(const std::string &connection, const ConnectionProxyOptions &written)
{
    std::wstring name = toWide(connection);
    std::wstring server = toWide(written.server);
    std::wstring bypass = toWide(written.bypass);
    std::wstring script = toWide(written.autoConfigUrl);
    INTERNET_PER_CONN_OPTIONW options[4] {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = written.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[3].Value.pszValue = script.data();
    INTERNET_PER_CONN_OPTION_LISTW list {};
    list.dwSize = sizeof list;
    list.pszConnection = connectionName(name);
    list.dwOptionCount = 4;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list))
        throw lastError("set system proxy", connection);
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

// The phone book's entries (dial-up, PPPoE, VPN). The remote access library
// is loaded on demand: where it is missing or fails, there are none.
std::vector<std::string> remoteAccessEntries()
{
    HMODULE library = LoadLibraryExW(L"rasapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return {};
    std::vector<std::string> names;
    using EnumEntries = DWORD(WINAPI *)(LPCWSTR, LPCWSTR, LPRASENTRYNAMEW, LPDWORD, LPDWORD);
    if (const auto enumEntries = reinterpret_cast<EnumEntries>(GetProcAddress(library, "RasEnumEntriesW"))) {
        std::vector<RASENTRYNAMEW> entries(1);
        DWORD result = ERROR_BUFFER_TOO_SMALL;
        DWORD count = 0;
        // The list may grow between the two calls.
        for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_TOO_SMALL; ++attempt) {
            entries[0].dwSize = sizeof(RASENTRYNAMEW);
            DWORD bytes = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEW));
            count = 0;
            result = enumEntries(nullptr, nullptr, entries.data(), &bytes, &count);
            if (result == ERROR_BUFFER_TOO_SMALL)
                entries.resize(bytes / sizeof(RASENTRYNAMEW) + 1);
        }
        if (result == ERROR_SUCCESS)
            for (DWORD i = 0; i < count && i < entries.size(); ++i)
                if (entries[i].szEntryName[0] != L'\0')
                    names.push_back(toUtf8(entries[i].szEntryName));
    }
    FreeLibrary(library);
    return names;
}

const ConnectionProxyAccess &winInetAccess()
{
    static const ConnectionProxyAccess access {remoteAccessEntries, readWinInetOptions, writeWinInetOptions};
    return access;
}

std::atomic<const ConnectionProxyAccess *> g_testAccess {nullptr};

const ConnectionProxyAccess &connectionAccess()
{
    const ConnectionProxyAccess *stand = g_testAccess.load();
    return stand ? *stand : winInetAccess();
}

// ---------------------------------------------------------------------------
// The record of what the user had

const std::wstring &savedProxyKeyPath()
{
    static const std::wstring path =
        L"Software\\" + toWide(VELNOR_COMPANY_NAME) + L"\\" + toWide(VELNOR_PRODUCT_NAME) + L"\\SavedSystemProxy";
    return path;
}

// The LAN's key is "LAN"; a connection's is its UTF-8 name in hexadecimal
// digits, since a key name may not hold every character of a name.
std::wstring savedProxySubkey(const std::string &connection)
{
    if (connection.empty())
        return L"LAN";
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring name;
    for (const unsigned char byte : connection) {
        name += digits[byte >> 4];
        name += digits[byte & 0x0F];
    }
    return name;
}

Error savedProxyError(const char *operation, LSTATUS status)
{
    return Error(operation, static_cast<int>(status), systemErrorText(static_cast<int>(status)));
}

LSTATUS writeRegistryText(HKEY key, const wchar_t *name, const std::string &value)
{
    const std::wstring wide = toWide(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

std::optional<std::string> readRegistryText(HKEY key, const wchar_t *name)
{
    DWORD type = 0;
    DWORD bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ)
        return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return toUtf8(text);
}

void saveConnectionProxy(const std::string &connection, const ConnectionProxyOptions &options)
{
    const std::wstring path = savedProxyKeyPath() + L"\\" + savedProxySubkey(connection);
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        throw savedProxyError("save system proxy", status);
    const DWORD flags = options.flags;
    status = writeRegistryText(key, L"Connection", connection);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"Server", options.server);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"Bypass", options.bypass);
    if (status == ERROR_SUCCESS)
        status = writeRegistryText(key, L"AutoConfigUrl", options.autoConfigUrl);
    // The flags last: a record without them is incomplete and never used.
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flags), sizeof flags);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
        throw savedProxyError("save system proxy", status);
    }
}

void forgetConnectionProxy(const std::string &connection)
{
    const std::wstring path = savedProxyKeyPath() + L"\\" + savedProxySubkey(connection);
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
}

bool isOwnProxy(const ConnectionProxyOptions &options)
{
    return (options.flags & PROXY_TYPE_PROXY) != 0 && isOwnProxyServer(options.server);
}

// The LAN first, then each dial-up and VPN connection.
std::vector<std::string> allConnections()
{
    std::vector<std::string> connections {std::string()};
    for (std::string &name : connectionAccess().dialUpConnections())
        connections.push_back(std::move(name));
    return connections;
}

// Runs `step` for every connection; a connection that fails does not stop the
// others, and the first failure is thrown at the end.
template <typename Step>
void forEachConnection(Step step)
{
    std::optional<Error> firstFailure;
    for (const std::string &connection : allConnections()) {
        try {
            step(connection);
        } catch (const Error &error) {
            if (!firstFailure)
                firstFailure = error;
        }
    }
    if (firstFailure)
        throw *firstFailure;
}

std::vector<std::string> splitBypass(const std::string &text)
{
    std::vector<std::string> items;
    std::string item;
    for (const char c : text) {
        if (c == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

std::string joinedBypass(const std::vector<std::string> &entries)
{
    std::string text;
    for (const auto &entry : entries) {
        if (!text.empty())
            text += ';';
        text += entry;
    }
    return text;
}

} // namespace

void setConnectionProxyAccessForTesting(const ConnectionProxyAccess *stand)
{
    g_testAccess.store(stand);
}

std::optional<ConnectionProxyOptions> savedConnectionProxy(const std::string &connection)
{
    const std::wstring path = savedProxyKeyPath() + L"\\" + savedProxySubkey(connection);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<ConnectionProxyOptions> saved;
    DWORD type = 0;
    DWORD flags = 0;
    DWORD size = sizeof flags;
    const auto name = readRegistryText(key, L"Connection");
    if (RegQueryValueExW(key, L"Flags", nullptr, &type, reinterpret_cast<BYTE *>(&flags), &size) == ERROR_SUCCESS
        && type == REG_DWORD && size == sizeof flags && name == connection) {
        saved.emplace();
        saved->flags = flags;
        saved->server = readRegistryText(key, L"Server").value_or("");
        saved->bypass = readRegistryText(key, L"Bypass").value_or("");
        saved->autoConfigUrl = readRegistryText(key, L"AutoConfigUrl").value_or("");
    }
    RegCloseKey(key);
    return saved;
}

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    const std::string server = std::string(kSystemProxyHost) + ":" + std::to_string(port);
    forEachConnection([&](const std::string &connection) {
        const ConnectionProxyOptions current = connectionAccess().read(connection);
        // What the user had is recorded before it is replaced; a proxy of
        // ours there already (a run that ended without clearing) keeps the
        // record made before it.
        if (!isOwnProxy(current))
            saveConnectionProxy(connection, current);
        ConnectionProxyOptions own = current;
        // Automatic detection and a setup script would be used before a
        // fixed proxy: both are off while ours is set.
        own.flags = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
        own.server = server;
        own.bypass = joinedBypass(bypass);
        connectionAccess().write(connection, own);
    });
}

SystemProxySetting readSystemProxy()
{
    const ConnectionProxyOptions lan = connectionAccess().read(std::string());
    SystemProxySetting setting;
    setting.enabled = (lan.flags & PROXY_TYPE_PROXY) != 0;
    setting.server = lan.server;
    setting.bypass = splitBypass(lan.bypass);
    return setting;
}

bool clearOwnSystemProxy()
{
    bool cleared = false;
    forEachConnection([&](const std::string &connection) {
        const ConnectionProxyOptions current = connectionAccess().read(connection);
        if (!isOwnProxy(current)) {
            // The user has set something else since: the record is stale.
            forgetConnectionProxy(connection);
            return;
        }
        ConnectionProxyOptions restored = current;
        if (const std::optional<ConnectionProxyOptions> saved = savedConnectionProxy(connection))
            restored = *saved;
        else
            restored.flags = PROXY_TYPE_DIRECT; // nothing recorded: just no proxy
        connectionAccess().write(connection, restored);
        forgetConnectionProxy(connection);
        cleared = true;
    });
    return cleared;
}

} // namespace platform
