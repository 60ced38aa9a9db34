#pragma once
// What the core reports about traffic, single connections, its log lines and
// its DNS queries. These objects use the core's own camelCase keys (the log
// line's two are capitalised). Also the display form of an amount,
// TrafficShow, made by NumExt::traffic.

#include "enum/enums.h"
#include "models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bytes up and down: per second for the current rate, since the last reset
// for the totals.
struct Traffic {
    double up = 0;
    double down = 0;

    // Amounts are kept as sent: integral values are written back as integers.
    static Json writeAmount(const double &value);

    VELNOR_RECORD(Traffic,
                  VELNOR_FIELD(up).writeWith(&Traffic::writeAmount),
                  VELNOR_FIELD(down).writeWith(&Traffic::writeAmount));

    static Traffic fromJson(const Json &json) { return records::readRecord<Traffic>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// The endpoints and context of one connection; every member is optional.
struct Metadata {
    std::int64_t uid = 0;
    std::string network;
    std::string sourceIP;
    std::string sourcePort;
    std::string destinationIP;
    std::string destinationPort;
    std::string host;
    std::optional<DnsMode> dnsMode;
    std::string process;
    std::string processPath;
    std::string remoteDestination;
    std::vector<std::string> sourceGeoIP;
    std::vector<std::string> destinationGeoIP;
    std::string destinationIPASN;
    std::string sourceIPASN;
    std::string specialRules;
    std::string specialProxy;

    VELNOR_RECORD(Metadata,
                  VELNOR_FIELD(uid),
                  VELNOR_FIELD(network),
                  VELNOR_FIELD(sourceIP),
                  VELNOR_FIELD(sourcePort),
                  VELNOR_FIELD(destinationIP),
                  VELNOR_FIELD(destinationPort),
                  VELNOR_FIELD(host),
                  VELNOR_FIELD(dnsMode),
                  VELNOR_FIELD(process),
                  VELNOR_FIELD(processPath),
                  VELNOR_FIELD(remoteDestination),
                  VELNOR_FIELD(sourceGeoIP),
                  VELNOR_FIELD(destinationGeoIP),
                  VELNOR_FIELD(destinationIPASN),
                  VELNOR_FIELD(sourceIPASN),
                  VELNOR_FIELD(specialRules),
                  VELNOR_FIELD(specialProxy));

    static Metadata fromJson(const Json &json) { return records::readRecord<Metadata>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// One connection of the core.
struct TrackerInfo {
    std::string id;
    std::int64_t upload = 0;
    std::int64_t download = 0;
    DateTime start;
    Metadata metadata;
    std::vector<std::string> chains;
    std::string rule;
    std::string rulePayload;
    std::optional<std::int64_t> downloadSpeed;
    std::optional<std::int64_t> uploadSpeed;

    VELNOR_RECORD(TrackerInfo,
                  VELNOR_FIELD(id).required(),
                  VELNOR_FIELD(upload),
                  VELNOR_FIELD(download),
                  VELNOR_FIELD(start).required(),
                  VELNOR_FIELD(metadata).required(),
                  VELNOR_FIELD(chains).required(),
                  VELNOR_FIELD(rule).required(),
                  VELNOR_FIELD(rulePayload).required(),
                  VELNOR_FIELD(downloadSpeed),
                  VELNOR_FIELD(uploadSpeed));

    static TrackerInfo fromJson(const Json &json) { return records::readRecord<TrackerInfo>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// The connections of a getConnections result: the objects of its
// "connections" list, in order (other items skipped); anything else gives no
// connections. One connection that cannot be read fails the whole list.
std::vector<TrackerInfo> trackerInfosOf(const Json &value);

// The current local time as "yyyy-MM-dd HH:mm:ss".
std::string _logDateTime();

// One log line of the core. The time is when the app read the line: the
// stored "dateTime" is never read back.
struct Log {
    LogLevel logLevel = LogLevel::info;
    std::string payload;
    std::string dateTime;

    VELNOR_RECORD(Log,
                  VELNOR_FIELD(logLevel, "LogLevel"),
                  VELNOR_FIELD(payload, "Payload"),
                  VELNOR_FIELD(dateTime).from([](const Json &, std::string_view &) { return Json(); }));

    static Log fromJson(const Json &json);
    Json toJson() const { return records::writeRecord(*this); }
};

// One DNS query of the core.
struct DnsQuery {
    std::string domain;
    std::string type;
    std::optional<DnsQueryInitiator> initiator;
    std::string upstream;
    bool cached = false;
    std::vector<std::string> answers;
    std::string rcode;
    std::string error;
    std::int64_t delay = 0;
    DateTime time;

    VELNOR_RECORD(DnsQuery,
                  VELNOR_FIELD(domain).required(),
                  VELNOR_FIELD(type).required(),
                  VELNOR_FIELD(initiator).readWith([](const Json &json) -> std::optional<DnsQueryInitiator> {
                      return json.is_string() ? enumFromWireName<DnsQueryInitiator>(json.get_ref<const std::string &>())
                                              : std::nullopt;
                  }),
                  VELNOR_FIELD(upstream),
                  VELNOR_FIELD(cached),
                  VELNOR_FIELD(answers),
                  VELNOR_FIELD(rcode),
                  VELNOR_FIELD(error),
                  VELNOR_FIELD(delay),
                  VELNOR_FIELD(time).required());

    static DnsQuery fromJson(const Json &json) { return records::readRecord<DnsQuery>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// A traffic amount on screen: the formatted value and its unit name (a
// TrafficUnit's name: B, KB, MB, GB or TB).
struct TrafficShow {
    std::string value;
    std::string unit;

    VELNOR_RECORD(TrafficShow, VELNOR_FIELD(value), VELNOR_FIELD(unit));
};

namespace TrafficShowExt {
// The value immediately followed by the unit: "1.5MB".
inline std::string show(const TrafficShow &traffic) { return traffic.value + traffic.unit; }
} // namespace TrafficShowExt

namespace NumExt {
// Divides by 1024 while the value is at least 1024, at most four times (TB
// is the largest unit); the value text is NumExt::fixed of the result.
TrafficShow traffic(double bytes);
} // namespace NumExt
