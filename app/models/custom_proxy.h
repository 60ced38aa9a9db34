#pragma once
// Proxies of the app's own for custom profiles, and the proxy or group
// through which one of them dials out within a profile. A dialer that leads
// back to its own proxy is dropped by the configuration builder, which says
// so in the log (config_builder/app_proxies.h).

#include "enum/enums.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>

struct CustomProxy {
    std::int64_t id = 0;
    // The core's proxy object; it may hold credentials, so the text form leaves it out.
    Json definition = Json::object();
    std::optional<std::string> order;
    OrderedSet<ProxyField> emptyOptions;

    VELNOR_RECORD(CustomProxy, VELNOR_FIELD(id), VELNOR_FIELD(definition).secret(), VELNOR_FIELD(order),
                  VELNOR_FIELD(emptyOptions));
    Json toJson() const { return records::writeRecord(*this); }
};

namespace CustomProxyExt {
// The text form of the definition's "name"; empty when missing or null.
std::string name(const CustomProxy &proxy);
} // namespace CustomProxyExt

struct ProxyDialer {
    std::int64_t profileId = 0;
    std::int64_t proxyId = 0;
    std::string target;

    VELNOR_RECORD(ProxyDialer, VELNOR_FIELD(profileId), VELNOR_FIELD(proxyId), VELNOR_FIELD(target));
};
