/*
 * Checks how the connection records are read from JSON and written back. Fixture files go through
 * fromJson and toJson and are compared as dumped text, so key order and number formatting count as
 * well as values. Small hand-made payloads then fix what happens to missing, null, fractional and
 * wrongly typed values, with readError supplying the failure message for comparison. The last two
 * tests cover log lines, which take their time from the moment of reading, and the extraction of
 * tracker records from a connections reply.
 */
#include "models/connection_records.h"

#include "record_reading.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Takes a bare file name and looks it up under the models/core/ fixture folder.
Json golden(const char *name)
{
    return parseJson(testing_support::fixtureText(QStringLiteral("models/core/") + QString::fromUtf8(name)));
}

} // namespace

TEST(ConnectionRecords, GoldenPayloadsReadAndWriteExactly)
{
    // One loop serves three record types, so the name picks the branch and the final else stands
    // for traffic.json. A new fixture needs its own branch before that else.
    for (const char *name : {"tracker_info.json", "dns_query.json", "traffic.json"}) {
        SCOPED_TRACE(name);
        const Json stored = golden(name);
        Json written;
        // The std::string wrapper makes this a comparison of characters; two const char pointers
        // would be compared by address.
        if (std::string(name) == "tracker_info.json") {
            const TrackerInfo info = TrackerInfo::fromJson(stored);
            EXPECT_EQ(info.metadata.dnsMode, std::optional<DnsMode>(DnsMode::fakeIp));
            EXPECT_EQ(info.start.isUtc, true);
            // Absence has to stay visible as an empty optional, because turning it into 0 would
            // add a key on writing and break the text comparison below.
            EXPECT_FALSE(info.uploadSpeed.has_value());
            EXPECT_EQ(TrackerInfo::fromJson(info.toJson()), info);
            written = info.toJson();
        } else if (std::string(name) == "dns_query.json") {
            const DnsQuery query = DnsQuery::fromJson(stored);
            EXPECT_EQ(query.initiator, std::optional<DnsQueryInitiator>(DnsQueryInitiator::rule));
            EXPECT_EQ(DnsQuery::fromJson(query.toJson()), query);
            written = query.toJson();
        } else {
            const Traffic traffic = Traffic::fromJson(stored);
            EXPECT_EQ(traffic.up, 1.5);
            EXPECT_EQ(traffic.down, 2048);
            written = traffic.toJson();
        }
        // Comparing dumps is stricter than comparing records: a reordered key or a number written
        // in another form fails here even when both sides read as equal.
        EXPECT_EQ(dumpJson(written), dumpJson(stored));
    }
}

TEST(ConnectionRecords, ReadingRules)
{
    EXPECT_EQ(Traffic::fromJson(Json::object()), Traffic());
    // A whole number held as 3.0 is written as 3, and an explicit null reads like a missing key,
    // so down becomes 0.
    EXPECT_EQ(dumpJson(Traffic::fromJson(json(R"({"up": 3.0, "down": null})")).toJson()), R"({"up":3,"down":0})");

    // The display form is a value record like the others (it has no JSON form).
    const TrafficShow shown{"1.5", "MB"};
    EXPECT_EQ(shown.toString(), "TrafficShow(value: 1.5, unit: MB)");
    EXPECT_EQ(shown.hashCode(), (TrafficShow{"1.5", "MB"}).hashCode());
    EXPECT_EQ(shown.copyWith([](TrafficShow &t) { t.unit = "GB"; }), (TrafficShow{"1.5", "GB"}));

    const Metadata empty = Metadata::fromJson(Json::object());
    EXPECT_EQ(empty, Metadata());
    EXPECT_FALSE(empty.dnsMode.has_value());
    // The count fixes the written shape: an empty Metadata still writes its 17 keys, including one
    // for an unset value such as dnsMode, unless that number is changed here too.
    EXPECT_EQ(empty.toJson().size(), 17u);

    const Json tracker = golden("tracker_info.json");
    // Both lambdas edit a copy of the golden tracker, so one case cannot leak into the next and a
    // failure comes from the single key that was changed.
    auto without = [&](const char *key) {
        Json copy = tracker;
        copy.erase(key);
        return copy;
    };
    auto with = [&](const char *key, Json value) {
        Json copy = tracker;
        copy[key] = std::move(value);
        return copy;
    };
    EXPECT_FALSE(TrackerInfo::fromJson(without("uploadSpeed")).uploadSpeed.has_value());
    // Fractions are cut off, not rounded: 10.9 reads as 10.
    EXPECT_EQ(TrackerInfo::fromJson(with("upload", 10.9)).upload, 10);
    EXPECT_EQ(TrackerInfo::fromJson(without("upload")).upload, 0);

    // These two changes sit inside the nested metadata object, out of reach of the lambdas, which
    // edit top-level keys.
    Json numberPort = tracker;
    numberPort["metadata"]["sourcePort"] = 51234;
    Json unknownMode = tracker;
    unknownMode["metadata"]["dnsMode"] = "mapping";

    // The error text is produced while the array is being built, so the loop further down merely
    // compares strings and uses what to name the failing case.
    struct Case {
        const char *what;
        std::string error;
        std::string expected;
    };
    const Case cases[] = {
        {"traffic as text", readError<Traffic>(json(R"({"up": "1"})")), "Expected a number, found text"},
        {"no rulePayload", readError<TrackerInfo>(without("rulePayload")), "Required keys are missing: rulePayload."},
        {"no start", readError<TrackerInfo>(without("start")), "Required keys are missing: start."},
        {"bad start", readError<TrackerInfo>(with("start", "soon")), "Invalid date format soon"},
        {"chains of numbers", readError<TrackerInfo>(with("chains", Json::array({1}))), "Expected a text, found number"},
        {"port as number", readError<TrackerInfo>(numberPort), "Expected a text, found number"},
        {"unknown DNS mode", readError<TrackerInfo>(unknownMode),
         "`mapping` is not one of the supported values: normal, fake-ip, redir-host, hosts"},
        {"log level", readError<Log>(json(R"({"LogLevel": "trace"})")),
         "`trace` is not one of the supported values: debug, info, warning, error, silent"},
        {"no time", readError<DnsQuery>(json(R"({"domain": "a", "type": "A"})")), "Required keys are missing: time."},
        {"no domain", readError<DnsQuery>(json(R"({"type": "A", "time": "2024-01-01"})")),
         "Required keys are missing: domain."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.error, c.expected) << c.what;

    // An unknown initiator reads as no value, whereas an unknown dnsMode in the table above makes
    // the read fail. The missing cached and delay fall back to false and 0.
    const DnsQuery query = DnsQuery::fromJson(json(R"({"domain": "a", "type": "A", "time": "2024-01-01",
                                                      "initiator": "someone"})"));
    EXPECT_FALSE(query.initiator.has_value());
    EXPECT_FALSE(query.cached);
    EXPECT_EQ(query.delay, 0);
}

TEST(ConnectionRecords, LogLinesTakeTheTimeOfReading)
{
    // Keys are case-sensitive, so the lower-case payload is ignored and the field stays empty. The
    // numeric dateTime causes no type error because the stored value is not used.
    const Log log = Log::fromJson(json(R"({"payload": "lower-case key", "dateTime": 5})"));
    EXPECT_EQ(log.logLevel, LogLevel::info);
    EXPECT_EQ(log.payload, "");
    // regex_match has to cover the whole string, so extra text such as fractional seconds or a
    // zone suffix would fail.
    EXPECT_TRUE(std::regex_match(log.dateTime, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << log.dateTime;

    const Log line = Log::fromJson(json(R"({"LogLevel": "warning", "Payload": "dial failed", "dateTime": "then"})"));
    EXPECT_EQ(line.payload, "dial failed");
    EXPECT_NE(line.dateTime, "then");
    const Json written = line.toJson();
    // The time differs from run to run, so the expected text is assembled around the value that
    // was read. The rest fixes the key spelling and order.
    EXPECT_EQ(dumpJson(written), R"({"LogLevel":"warning","Payload":"dial failed","dateTime":")" + line.dateTime + "\"}");
}

TEST(ConnectionRecords, TrackerInfosOfAConnectionsReply)
{
    const Json info = golden("tracker_info.json");
    // A null, a bare array, a reply without connections and one whose connections is an object
    // instead of an array give an empty list, not an error.
    EXPECT_TRUE(trackerInfosOf(Json()).empty());
    EXPECT_TRUE(trackerInfosOf(Json::array({info})).empty());
    EXPECT_TRUE(trackerInfosOf(json(R"({"total": 3})")).empty());
    EXPECT_TRUE(trackerInfosOf(json(R"({"connections": {}})")).empty());

    Json reply = Json::object();
    // Elements that are not objects are skipped and duplicates are kept, so 7, info, "x", info
    // yields two records.
    reply["connections"] = Json::array({7, info, "x", info});
    const auto infos = trackerInfosOf(reply);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0], TrackerInfo::fromJson(info));

    // An empty object passes the object check and is then read as a tracker, where its missing
    // required keys throw. One such element fails the whole call, valid neighbours included.
    reply["connections"].push_back(Json::object());
    EXPECT_THROW(trackerInfosOf(reply), JsonReadError);
}
