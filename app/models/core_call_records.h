#pragma once
// Payloads of the core pipe protocol's calls and events: what the app sends
// with initClash, setupConfig, changeProxy and outboundIp, and what the core
// answers to changeProxy, asyncTestDelay, outboundIp, getProxies,
// getProfileBase, getTraffic and watchRoute, and the events it sends.

#include "enum/enums.h"
#include "models/connection_records.h"
#include "models/field.h"
#include "models/profile.h"
#include "models/record.h"
#include "models/setup_records.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ChangeProxyParams {
    std::string groupName;
    std::string proxyName;

    VELNOR_RECORD(ChangeProxyParams, VELNOR_FIELD(groupName, "group-name"), VELNOR_FIELD(proxyName, "proxy-name"));
    Json toJson() const { return records::writeRecord(*this); }
};

struct ChangeProxyResult {
    std::string message;
    bool changed = false;

    VELNOR_RECORD(ChangeProxyResult, VELNOR_FIELD(message), VELNOR_FIELD(changed));
    static ChangeProxyResult fromJson(const Json &json) { return records::readRecord<ChangeProxyResult>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct RouteSnapshot {
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;
    OrderedMap<std::string, std::string> picks;

    VELNOR_RECORD(RouteSnapshot, VELNOR_FIELD(coreEpoch, "core-epoch"), VELNOR_FIELD(picksVersion, "picks-version"),
                  VELNOR_FIELD(picks));
    static RouteSnapshot fromJson(const Json &json) { return records::readRecord<RouteSnapshot>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct CoreEvent {
    CoreEventType type = CoreEventType::log;
    Json data;

    VELNOR_RECORD(CoreEvent, VELNOR_FIELD(type).required(), VELNOR_FIELD(data));
    static CoreEvent fromJson(const Json &json) { return records::readRecord<CoreEvent>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct Delay {
    std::string name;
    std::string url;
    std::optional<std::int64_t> value;

    VELNOR_RECORD(Delay, VELNOR_FIELD(name).required(), VELNOR_FIELD(url).required(), VELNOR_FIELD(value));
    static Delay fromJson(const Json &json) { return records::readRecord<Delay>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct OutboundIpParams {
    std::string proxyName;
    std::vector<std::string> urls;
    std::int64_t timeout = 6000;

    VELNOR_RECORD(OutboundIpParams, VELNOR_FIELD(proxyName, "proxy-name"), VELNOR_FIELD(urls), VELNOR_FIELD(timeout));
    Json toJson() const { return records::writeRecord(*this); }
};

struct OutboundIpResult {
    std::string url;
    std::string body;
    std::int64_t delay = 0;
    std::vector<std::string> chains;
    std::optional<std::string> error;
    std::int64_t coreEpoch = 0;
    std::int64_t picksVersion = 0;

    VELNOR_RECORD(OutboundIpResult, VELNOR_FIELD(url), VELNOR_FIELD(body), VELNOR_FIELD(delay), VELNOR_FIELD(chains),
                  VELNOR_FIELD(error), VELNOR_FIELD(coreEpoch, "core-epoch"),
                  VELNOR_FIELD(picksVersion, "picks-version"));
    static OutboundIpResult fromJson(const Json &json) { return records::readRecord<OutboundIpResult>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// The core's subscription figures of a provider ("Upload", "Download",
// "Total", "Expire", each 0 when missing or null); none for no object.
std::optional<SubscriptionInfo> subscriptionInfoFormCore(const Json &value);

// A proxy or rule provider as the core reports it. Written back, the
// subscription figures take the app's own lower-case keys, which the reader
// does not take: they come back as zeros.
struct ExternalProvider {
    std::string name;
    std::string type;
    std::optional<std::string> path;
    std::int64_t count = 0;
    std::optional<SubscriptionInfo> subscriptionInfo;
    std::string vehicleType;
    DateTime updateAt;

    VELNOR_RECORD(ExternalProvider, VELNOR_FIELD(name).required(), VELNOR_FIELD(type).required(), VELNOR_FIELD(path),
                  VELNOR_FIELD(count).required(),
                  VELNOR_FIELD(subscriptionInfo, "subscription-info").readWith(&subscriptionInfoFormCore),
                  VELNOR_FIELD(vehicleType, "vehicle-type").required(),
                  VELNOR_FIELD(updateAt, "update-at").required());
    static ExternalProvider fromJson(const Json &json) { return records::readRecord<ExternalProvider>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

struct ProxiesData {
    Json proxies = Json::object();
    std::vector<std::string> all;

    VELNOR_RECORD(ProxiesData, VELNOR_FIELD(proxies).required().readWith(&ProfileBase::readConfig),
                  VELNOR_FIELD(all).required());
    static ProxiesData fromJson(const Json &json) { return records::readRecord<ProxiesData>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// An outbound address as a lookup service reported it.
struct IpInfo {
    std::string ip;
    std::string countryCode;

    VELNOR_RECORD(IpInfo, VELNOR_FIELD(ip), VELNOR_FIELD(countryCode));
};
