#include "platform/system_proxy.h"
#include "platform/error.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <wininet.h>

namespace platform {

namespace {

// Reads or writes the per-connection options of the LAN settings (no
// connection name) and tells running programs about the change.
void setOptions(INTERNET_PER_CONN_OPTIONW *options, DWORD count)
{
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;
    list.dwOptionCount = count;
    list.pOptions = options;
    if (!InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list))
        throw lastError("set system proxy");
    InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
    InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
}

std::wstring joined(const std::vector<std::string> &entries)
{
    std::wstring text;
    for (const auto &entry : entries) {
        if (!text.empty())
            text += L';';
        text += toWide(entry);
    }
    return text;
}

std::vector<std::string> split(const std::string &text)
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

std::string takeText(LPWSTR text)
{
    if (!text)
        return {};
    std::string result = toUtf8(text);
    GlobalFree(text);
    return result;
}

} // namespace

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    std::wstring server = toWide(std::string(kSystemProxyHost) + ":" + std::to_string(port));
    std::wstring bypassText = joined(bypass);
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypassText.data();
    setOptions(options, 3);
}

SystemProxySetting readSystemProxy()
{
    INTERNET_PER_CONN_OPTIONW options[3]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.dwOptionCount = 3;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!InternetQueryOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size))
        throw lastError("read system proxy");
    SystemProxySetting setting;
    setting.enabled = (options[0].Value.dwValue & PROXY_TYPE_PROXY) != 0;
    setting.server = takeText(options[1].Value.pszValue);
    setting.bypass = split(takeText(options[2].Value.pszValue));
    return setting;
}

bool clearOwnSystemProxy()
{
    const SystemProxySetting setting = readSystemProxy();
    if (!setting.enabled || !isOwnProxyServer(setting.server))
        return false;
    INTERNET_PER_CONN_OPTIONW options[1]{};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = PROXY_TYPE_DIRECT;
    setOptions(options, 1);
    return true;
}

} // namespace platform
