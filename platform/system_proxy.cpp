/*
 * Holds the decisions about the system proxy without touching any setting. A caller first asks
 * whether the proxy in place is the program's, then passes that answer with the state of the
 * record to proxySetStep or proxyClearStep and carries out the step it gets. The list helpers keep
 * and store the servers by which the program knows its own proxy.
 */
#include "platform/system_proxy.h"
#include "platform/system_proxy_rules.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool isOwnProxyServer(const std::string &server)
{
    const std::string prefix = std::string(kSystemProxyHost) + ":";
    if (server.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string port = server.substr(prefix.size());
    if (port.empty() || port.size() > 5)
        return false;
    for (const char c : port)
        if (c < '0' || c > '9')
            return false;
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

bool isProgramsProxyServer(const std::string &server, const std::vector<std::string> &ownServers,
                           SavedProxyState record)
{
    if (std::find(ownServers.begin(), ownServers.end(), server) != ownServers.end())
        return true;
    // The looser test by form counts only while no server is noted. Once the list has entries, a
    // user's own proxy on another local port is not taken for the program's.
    return ownServers.empty() && record != SavedProxyState::absent && isOwnProxyServer(server);
}

ProxySetStep proxySetStep(SavedProxyState record, bool programsProxy)
{
    switch (record) {
    case SavedProxyState::absent:
        return programsProxy ? ProxySetStep::recordNoProxy : ProxySetStep::record;
    case SavedProxyState::readable:
        // What is there now may be the program's proxy from a run that never cleared; recording
        // again would overwrite the user's settings with it.
        return ProxySetStep::keepRecord;
    case SavedProxyState::damaged:
        // Replacing the program's own proxy loses nothing; anything else
        // would be lost at the clear, since the record cannot be written.
        return programsProxy ? ProxySetStep::keepRecord : ProxySetStep::leave;
    }
    return ProxySetStep::leave;
}

ProxyClearStep proxyClearStep(SavedProxyState record, bool programsProxy)
{
    switch (record) {
    case SavedProxyState::absent:
        return programsProxy ? ProxyClearStep::noProxy : ProxyClearStep::nothing;
    case SavedProxyState::readable:
        // If the proxy in place is no longer the program's, giving back the record would undo the
        // user's newer choice.
        return programsProxy ? ProxyClearStep::restore : ProxyClearStep::forgetRecord;
    case SavedProxyState::damaged:
        // The port is dead once the program has gone; the record stays for
        // the user (or a later clear) to read.
        return programsProxy ? ProxyClearStep::noProxy : ProxyClearStep::nothing;
    }
    return ProxyClearStep::nothing;
}

std::vector<std::string> withNewestServer(std::vector<std::string> servers, const std::string &server)
{
    // Taking out an earlier mention first moves a reused server to the end: a, b, a becomes b, a.
    servers.erase(std::remove(servers.begin(), servers.end(), server), servers.end());
    servers.push_back(server);
    return servers;
}

std::vector<std::string> splitProxyList(const std::string &text, char separator)
{
    std::vector<std::string> items;
    std::string item;
    for (const char c : text) {
        if (c == separator) {
            // Separators side by side or at the end yield no item, so "a\n\nb\n" gives a and b.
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

std::string joinProxyList(const std::vector<std::string> &items, char separator)
{
    std::string text;
    for (const auto &item : items) {
        if (!text.empty())
            text += separator;
        text += item;
    }
    return text;
}

} // namespace platform
