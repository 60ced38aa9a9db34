/*
 * Checks the record framework on small records defined here: the field list given to VELNOR_RECORD
 * drives equality, hashing, copying, text and JSON. Sample has one field for each kind of value
 * under test, and Named covers required fields and a lenient enum. Most tests start from full(),
 * change one thing and compare, or send a record through JSON and back. The last test covers the
 * text form of DateTime, which the JSON form of a record relies on.
 */
#include "enum/enums.h"
#include "models/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Stands in Sample as a nested record, so that paths, copies and text are checked one level down.
struct Point {
    double x = 0;
    double y = 0;
    VELNOR_RECORD(Point, VELNOR_FIELD(x), VELNOR_FIELD(y));
};

struct Sample {
    bool enable = true;
    std::string name = "x";
    // Absent by default and written as null, in contrast to maybe, which is left out.
    std::optional<std::int64_t> id;
    std::int64_t count = 7;
    std::vector<std::string> list;
    OrderedSet<TunOverrideKey> keys;
    OrderedMap<std::string, std::string> map;
    double ratio = 1.0;
    Mode mode = Mode::rule;
    std::optional<DateTime> when;
    std::chrono::microseconds wait{0};
    Point point;
    std::optional<bool> maybe;
    std::string password;

    // The order of this list is the order of the fields in both text and JSON. The list member is
    // stored under the key the-list, and error paths use that key too.
    VELNOR_RECORD(Sample,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(name),
                  VELNOR_FIELD(id),
                  VELNOR_FIELD(count),
                  VELNOR_FIELD(list, "the-list"),
                  VELNOR_FIELD(keys),
                  VELNOR_FIELD(map),
                  VELNOR_FIELD(ratio),
                  VELNOR_FIELD(mode),
                  VELNOR_FIELD(when),
                  VELNOR_FIELD(wait),
                  VELNOR_FIELD(point),
                  VELNOR_FIELD(maybe).omitIfAbsent(),
                  VELNOR_FIELD(password).secret());

    static Sample fromJson(const Json &json) { return records::readRecord<Sample>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

// The initial values of label and type do not stand in for absent members, because both are marked
// as required.
struct Named {
    std::string label;
    FindProcessMode lenient = FindProcessMode::off;
    GroupType type = GroupType::Selector;
    VELNOR_RECORD(Named,
                  VELNOR_FIELD(label).required(),
                  VELNOR_FIELD(lenient).readWith(&records::readEnumOr<FindProcessMode::off>),
                  VELNOR_FIELD(type).required());
    static Named fromJson(const Json &json) { return records::readRecord<Named>(json); }
};

// Differs from the defaults in most fields, so a field that is lost on the way through JSON shows
// up as an inequality.
Sample full()
{
    Sample s;
    s.enable = false;
    s.id = 12;
    s.list = {"a", "b"};
    s.keys = {TunOverrideKey::gso, TunOverrideKey::mtu};
    s.map = {{"k1", "v1"}, {"k2", "v2"}};
    s.mode = Mode::global;
    // Microseconds since 1970, with the flag marking the time as UTC; it reads 2024-05-01
    // 08:30:00.123456Z.
    s.when = DateTime{1714552200123456, true};
    s.wait = std::chrono::microseconds(1500000);
    s.point = {1.5, -2};
    s.maybe = false;
    s.password = "hunter2";
    return s;
}

} // namespace

TEST(RecordEquality, CollectionsFollowTheirOwnRules)
{
    const Sample a = full();
    Sample b = full();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    // Equal records must have equal hashes, so the hash of a set or map cannot depend on insertion
    // order.
    b.keys = {TunOverrideKey::mtu, TunOverrideKey::gso}; // sets: order does not count
    b.map = {{"k2", "v2"}, {"k1", "v1"}};                // maps: order does not count
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    b.list = {"b", "a"}; // lists: order counts
    EXPECT_NE(a, b);

    // Starting from a fresh record leaves the changed map value as the sole difference; d does the
    // same for the set.
    Sample c = full();
    c.map.set("k1", "other");
    EXPECT_NE(a, c);
    Sample d = full();
    d.keys.add(TunOverrideKey::dnsHijack);
    EXPECT_NE(a, d);
}

TEST(RecordEquality, RealsAndDateTimes)
{
    Sample a = full();
    Sample b = full();
    // With the plain == operator NaN differs from itself, and a record holding one would not equal
    // its own copy.
    a.ratio = b.ratio = std::nan("");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // The two zeros compare equal but have different bits, so a hash taken over the raw bits would
    // break the second check.
    a.ratio = 0.0;
    b.ratio = -0.0;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());

    b = a;
    // Equality covers the UTC flag as well as the instant.
    b.when = a.when->toLocal(); // same instant, local instead of UTC
    EXPECT_NE(a, b);
    // Restoring when leaves a difference of one microsecond in wait as the only reason for
    // inequality.
    b.when = a.when;
    b.wait = std::chrono::microseconds(1500001);
    EXPECT_NE(a, b);
}

TEST(RecordCopyWith, KeepsWhatIsLeftOutAndClearsOptionalsExplicitly)
{
    const Sample a = full();
    EXPECT_EQ(a.copyWith(), a);
    // The callback edits a copy, so clearing an optional is an ordinary assignment and cannot be
    // confused with leaving the field alone.
    const Sample cleared = a.copyWith([](Sample &s) { s.id = std::nullopt; });
    EXPECT_FALSE(cleared.id.has_value());
    EXPECT_EQ(cleared.list, a.list);
    const Sample nested = a.copyWith([](Sample &s) { s.point.x = 9; });
    EXPECT_EQ(nested.point.x, 9);
    EXPECT_EQ(nested.point.y, a.point.y);
    // The nested point was copied too; the edit must not reach the original.
    EXPECT_EQ(a.point.x, 1.5);
}

TEST(RecordText, FieldsInOrderWithoutSecrets)
{
    // The password field is secret and does not appear. Whole reals keep a decimal, as in -2.0,
    // and 1500000 microseconds show as 0:00:01.500000.
    EXPECT_EQ(full().toString(),
              "Sample(enable: false, name: x, id: 12, count: 7, list: [a, b], keys: {TunOverrideKey.gso, "
              "TunOverrideKey.mtu}, map: {k1: v1, k2: v2}, ratio: 1.0, mode: Mode.global, "
              "when: 2024-05-01 08:30:00.123456Z, wait: 0:00:01.500000, point: Point(x: 1.5, y: -2.0), maybe: false)");
    EXPECT_EQ(full().toString().find("hunter2"), std::string::npos);
}

TEST(RecordJson, WritesEveryFieldInOrderAndReadsItBack)
{
    const Sample s = full();
    // JSON differs from the text form: enums use wire names, wait is a plain count of
    // microseconds, and the password is written, since secret() affects the text form alone.
    const std::string text = dumpJson(s.toJson());
    EXPECT_EQ(text,
              R"({"enable":false,"name":"x","id":12,"count":7,"the-list":["a","b"],"keys":["gso","mtu"],)"
              R"("map":{"k1":"v1","k2":"v2"},"ratio":1.0,"mode":"global","when":"2024-05-01T08:30:00.123456Z",)"
              R"("wait":1500000,"point":{"x":1.5,"y":-2.0},"maybe":false,"password":"hunter2"})");
    const Sample back = Sample::fromJson(parseJson(text));
    EXPECT_EQ(back, s);
    // Comparing the text again also catches a changed order in sets and maps, which record
    // equality ignores.
    EXPECT_EQ(dumpJson(back.toJson()), text);

    const std::string defaults = dumpJson(Sample().toJson());
    EXPECT_NE(defaults.find(R"("id":null)"), std::string::npos);
    EXPECT_EQ(defaults.find("maybe"), std::string::npos); // left out when absent
}

TEST(RecordJson, MissingAndNullMembersTakeTheDefaults)
{
    EXPECT_EQ(Sample::fromJson(Json::object()), Sample());
    // maybe is absent from the default output, so this object holds a null for the other members.
    Json nulls = Sample().toJson();
    for (auto &member : nulls.items())
        member.value() = nullptr;
    EXPECT_EQ(Sample::fromJson(nulls), Sample());
    EXPECT_THROW(Sample::fromJson(Json::array()), JsonReadError);
}

TEST(RecordJson, IntegersAreTruncatedAndClamped)
{
    struct Case {
        const char *text;
        std::int64_t expected;
    };
    // Fractions are cut toward zero and values out of range are clamped. 9223372036854775807.0 is
    // read as a double, which rounds up to 2 to the power 63, one past the maximum, and is clamped
    // back to it.
    const Case cases[] = {
        {"3.9", 3},
        {"-3.9", -3},
        {"1e300", std::numeric_limits<std::int64_t>::max()},
        {"-1e300", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<std::int64_t>::max()},
        {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"-9223372036854775809", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807.0", std::numeric_limits<std::int64_t>::max()},
        {"4280246015.0", 4280246015},
    };
    for (const Case &c : cases) {
        const Json json = parseJson(std::string(R"({"count": )") + c.text + "}");
        EXPECT_EQ(Sample::fromJson(json).count, c.expected) << c.text;
    }
    for (const char *bad : {R"("3")", "true", "[3]", "{}"}) {
        const Json json = parseJson(std::string(R"({"count": )") + bad + "}");
        try {
            Sample::fromJson(json);
            // Reached when nothing was thrown; without it an accepted bad value would pass
            // unnoticed.
            ADD_FAILURE() << bad;
        } catch (const JsonReadError &error) {
            EXPECT_EQ(error.kind(), JsonReadError::Kind::type);
            EXPECT_EQ(formatJsonPath(error.path()), "count");
        }
    }
}

TEST(RecordJson, ErrorsNameThePathOfTheFailingValue)
{
    struct Case {
        const char *json;
        const char *path;
        const char *message;
    };
    // List positions appear as [1] and nested members after a dot. A number in place of an enum
    // gets the list of supported values, not the message about a wrong type. Unlike the key lists
    // in the profile overrides, this set rejects an unknown element.
    const Case cases[] = {
        {R"({"enable": "yes"})", "enable", "Expected a boolean, found text"},
        {R"({"the-list": ["a", 1]})", "the-list[1]", "Expected a text, found number"},
        {R"({"map": {"k": []}})", "map.k", "Expected a text, found list"},
        {R"({"point": {"y": "1"}})", "point.y", "Expected a number, found text"},
        {R"({"point": 1})", "point", "Expected an object, found number"},
        {R"({"mode": "Rule"})", "mode", "`Rule` is not one of the supported values: rule, global, direct"},
        {R"({"mode": 3})", "mode", "`3` is not one of the supported values: rule, global, direct"},
        {R"({"keys": ["mtu", "MTU"]})", "keys[1]", "`MTU` is not one of the supported values: mtu, congestion-controller, strict-route, route-address, route-exclude-address, dns-hijack, udp-timeout, disable-icmp-forwarding, gso, include-interface, exclude-interface, include-uid, exclude-uid, exclude-src-port, exclude-dst-port"},
        {R"({"when": "yesterday"})", "when", "Invalid date format yesterday"},
    };
    for (const Case &c : cases) {
        try {
            Sample::fromJson(parseJson(c.json));
            ADD_FAILURE() << c.json;
        } catch (const JsonReadError &error) {
            EXPECT_EQ(formatJsonPath(error.path()), c.path) << c.json;
            EXPECT_STREQ(error.what(), c.message) << c.json;
        }
    }
}

TEST(RecordJson, RequiredMembersAndEnumFallbacks)
{
    EXPECT_EQ(Named::fromJson(parseJson(R"({"label": "a", "type": "url-test", "lenient": "strict"})")).type,
              GroupType::URLTest);
    // A number where enum text belongs reads as off here, where a plain enum field would throw.
    EXPECT_EQ(Named::fromJson(parseJson(R"({"label": "a", "type": "select", "lenient": 5})")).lenient,
              FindProcessMode::off);
    try {
        Named::fromJson(parseJson(R"({"label": "a"})"));
        ADD_FAILURE();
    } catch (const JsonReadError &error) {
        // An absent required enum has its own message with the supported values, and the path is
        // empty because no member was found to point at.
        EXPECT_STREQ(error.what(),
                     "A value must be provided. Supported values: select, url-test, fallback, load-balance, relay");
        EXPECT_TRUE(error.path().empty());
    }
    try {
        // For a required field null counts the same as an absent key.
        Named::fromJson(parseJson(R"({"label": null, "type": "relay"})"));
        ADD_FAILURE();
    } catch (const JsonReadError &error) {
        EXPECT_STREQ(error.what(), "Required keys are missing: label.");
    }
}

TEST(RecordJson, InvalidUtf8NeverMakesWritingThrow)
{
    Sample s;
    // The byte c3 opens a two-byte sequence, but 28 is a plain parenthesis and cannot continue it.
    // The lone c3 becomes the replacement character, EF BF BD, and the parenthesis survives. The
    // length 5 covers the three letters and both bytes.
    s.name = std::string("bad\xc3\x28", 5);
    s.map.set(std::string("\xff", 1), "v");
    std::string text;
    ASSERT_NO_THROW(text = dumpJson(s.toJson()));
    EXPECT_NE(text.find("bad\xEF\xBF\xBD("), std::string::npos);
}

TEST(RecordJson, LargeMapsReadCompareAndWriteInOrder)
{
    Json object = Json::object();
    Json map = Json::object();
    for (int i = 0; i < 10000; ++i)
        appendMember(map, "key" + std::to_string(i), "value" + std::to_string(i));
    appendMember(object, "map", map);
    const Sample a = Sample::fromJson(object);
    ASSERT_EQ(a.map.size(), 10000u);
    EXPECT_EQ(a.map.entries()[9999].first, "key9999");
    Sample b = a;
    // The same 10000 pairs inserted backwards: equality and hash must agree although no pair keeps
    // its position.
    OrderedMap<std::string, std::string> reversed;
    for (auto it = a.map.entries().rbegin(); it != a.map.entries().rend(); ++it)
        reversed.set(it->first, it->second);
    b.map = reversed;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    // Comparing with the source object shows that writing follows insertion order, key0 to
    // key9999.
    EXPECT_EQ(dumpJson(a.toJson()["map"]), dumpJson(map));
}

TEST(DateTimeText, WritesAndParsesIso8601)
{
    const DateTime utc{1714552200123000, true};
    EXPECT_EQ(utc.toIso8601String(), "2024-05-01T08:30:00.123Z");
    EXPECT_EQ(DateTime::parse("2024-05-01T08:30:00.123Z"), utc);
    // An offset is converted to UTC: 10:30 at +02:00 is 08:30Z. The colon in the offset and the T
    // before the time are both optional.
    EXPECT_EQ(DateTime::parse("2024-05-01T10:30:00.123+02:00"), utc);
    EXPECT_EQ(DateTime::parse("2024-05-01 10:30:00.123+0200"), utc);
    EXPECT_EQ(DateTime::parse("2024-05-01"), std::optional<DateTime>(DateTime::parse("2024-05-01T00:00:00")));
    // Text without a zone is local time and is written back without a Z. The fraction has three
    // digits when whole milliseconds suffice, as in .123, and six otherwise.
    const DateTime local = *DateTime::parse("2024-05-01T10:30:00.000001");
    EXPECT_FALSE(local.isUtc);
    EXPECT_EQ(local.toIso8601String(), "2024-05-01T10:30:00.000001");
    EXPECT_EQ(DateTime::parse(local.toIso8601String()), local);
    // Month 13 is rejected instead of rolling over into the next year.
    EXPECT_FALSE(DateTime::parse("2024-13-01").has_value());
    EXPECT_FALSE(DateTime::parse("soon").has_value());
}
