#pragma once
// The outbound address probe: nine public IP-information services that the
// core asks through a proxy, and the reading of whichever answers.

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// An outbound address and its country code.
struct OutboundAddress {
    std::string ip;
    std::string countryCode;
    bool operator==(const OutboundAddress &) const = default;
};

struct IpInfoSource {
    enum class Reader { trace, json };
    QString url;            // scheme, host, path and query
    Reader reader;
    std::string ipField;
    std::string countryField;
    std::string countryObject; // the object holding the country field, when nested
};

// The hosts of the nine services, in the table's order; a setting.
using IpInfoHosts = std::array<QString, 9>;
IpInfoHosts defaultIpInfoHosts();

// The nine sources in order, over the given hosts.
std::vector<IpInfoSource> ipInfoSources(const IpInfoHosts &hosts = defaultIpInfoHosts());

// What the probe asks of the core, and what it answers.
struct OutboundIpQuery {
    QString proxyName; // "DIRECT" for no proxy
    std::vector<QString> urls;
    std::chrono::milliseconds timeout{6000};
};
struct OutboundIpAnswer {
    QString url;   // the source that answered
    QString body;
    std::optional<QString> error; // present, even empty, when the probe failed
};
using OutboundIpCall = std::function<QCoro::Task<std::optional<OutboundIpAnswer>>(OutboundIpQuery)>;

// Asks the core (through `outboundIp`, core control's call) with the nine
// source addresses and a 6000 ms time-out.
QCoro::Task<std::optional<OutboundIpAnswer>> lookupOutboundIp(OutboundIpCall outboundIp, QString proxyName,
                                                              IpInfoHosts hosts = defaultIpInfoHosts());

// The address in the answer, or none: no answer, an error, an empty body, an
// unknown source, or a body that its source's reader cannot read.
std::optional<OutboundAddress> parseOutboundIp(const std::optional<OutboundIpAnswer> &answer,
                                               const IpInfoHosts &hosts = defaultIpInfoHosts());
