#pragma once
// Proxies of the app's own for custom profiles, the proxy or group through
// which one of them dials out within a profile, and the report of a dialer
// dropped because it led back to its own proxy.

#include "enum/enums.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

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

// A dialer that was dropped because following it leads back to the proxy.
struct DialerLoopIssue {
    std::string proxy;  // the custom proxy whose dialer was dropped
    std::string target; // the dropped dialer target

    VELNOR_RECORD_AS(DialerLoopIssue, "CustomIssue.dialerLoop", VELNOR_FIELD(proxy), VELNOR_FIELD(target));
};

// The issues of custom proxies; dialer loops are the only kind.
using CustomIssue = std::variant<DialerLoopIssue>;
