#include "platform/system_proxy.h"
#include "platform/error.h"
#include "platform/gsettings_posix.h"

#include <algorithm>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr const char *kSchema = "org.gnome.system.proxy";

// A GVariant text literal: single quotes, with backslash and quote escaped.
std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'')
            result += '\\';
        result += c;
    }
    return result + "'";
}

std::string stringValue(const std::string &printed)
{
    if (printed.empty() || (printed[0] != '\'' && printed[0] != '"'))
        return printed;
    std::size_t position = 0;
    return gvariantUnquoted(printed, position);
}

std::vector<std::string> listValue(const std::string &printed)
{
    std::vector<std::string> items;
    for (std::size_t position = 0; position < printed.size();) {
        if (printed[position] == '\'' || printed[position] == '"')
            items.push_back(gvariantUnquoted(printed, position));
        else
            ++position;
    }
    return items;
}

// Windows' bypass forms in GNOME's: "<local>" stands for the local names, an
// IPv6 address loses its brackets. Each entry is kept once, where it first
// appears (the user's list may name "localhost" beside "<local>").
std::vector<std::string> gnomeBypass(const std::vector<std::string> &bypass)
{
    std::vector<std::string> result;
    const auto add = [&result](std::string entry) {
        if (std::find(result.begin(), result.end(), entry) == result.end())
            result.push_back(std::move(entry));
    };
    for (const auto &entry : bypass) {
        if (entry == "<local>") {
            for (const char *local : {"localhost", "127.0.0.0/8", "::1"})
                add(local);
        } else if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
            add(entry.substr(1, entry.size() - 2));
        } else {
            add(entry);
        }
    }
    return result;
}

} // namespace

void setSystemProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    for (const char *protocol : {"http", "https", "socks"}) {
        const std::string schema = std::string(kSchema) + "." + protocol;
        runGsettings({"set", schema, "host", quoted(kSystemProxyHost)});
        runGsettings({"set", schema, "port", std::to_string(port)});
    }
    std::string list = "[";
    for (const auto &entry : gnomeBypass(bypass))
        list += (list.size() > 1 ? ", " : "") + quoted(entry);
    list += "]";
    runGsettings({"set", kSchema, "ignore-hosts", list});
    runGsettings({"set", kSchema, "mode", quoted("manual")});
}

SystemProxySetting readSystemProxy()
{
    SystemProxySetting setting;
    setting.enabled = stringValue(runGsettings({"get", kSchema, "mode"})) == "manual";
    const std::string schema = std::string(kSchema) + ".http";
    const std::string host = stringValue(runGsettings({"get", schema, "host"}));
    const std::string port = runGsettings({"get", schema, "port"});
    if (!host.empty())
        setting.server = host + ":" + port;
    setting.bypass = listValue(runGsettings({"get", kSchema, "ignore-hosts"}));
    return setting;
}

bool clearOwnSystemProxy()
{
    const SystemProxySetting setting = readSystemProxy();
    if (!setting.enabled || !isOwnProxyServer(setting.server))
        return false;
    runGsettings({"set", kSchema, "mode", quoted("none")});
    return true;
}

} // namespace platform
