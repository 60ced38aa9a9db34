/*
 * Checks the stored profile record, the helpers that choose its label, and the parser for the
 * subscription header. Profiles are read from JSON, compared with a profile built in code and
 * written again, so a change to a key, its order or a default shows up here. Reading is strict for
 * the profile's own members, while damage inside the overrides is repaired and logged. The header
 * parser is lenient instead: what it cannot use leaves the field as it was, starting from zero.
 */
#include "models/profile.h"

#include "record_reading.h"
#include "support/fixtures.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <limits>

using testing_support::LogCapture;

namespace {

// The record that "profile/current.json" holds.
Profile documentedProfile()
{
    Profile profile;
    profile.id = 1718000000456;
    profile.type = ProfileType::url;
    profile.label = "Work";
    profile.currentGroupName = "Proxy";
    profile.url = "https://sub.example.com/api/v1/client?token=abc";
    profile.ageSecretKey = "AGE-SECRET-KEY-1QQQQQQQ";
    // No zone is given, so this is a local time; the same text comes back without a trailing Z.
    profile.lastUpdateDate = DateTime::parse("2024-06-10T08:30:00.000");
    profile.autoUpdateDuration = std::chrono::hours(12);
    profile.subscriptionInfo = SubscriptionInfo{1024, 2048, 107374182400, 1767225600};
    profile.autoUpdate = false;
    profile.selectedMap = {{"Proxy", "HK 01"}, {"Auto", "JP 02"}};
    profile.unfoldSet = {"Proxy", "Streaming"};
    profile.extendType = ExtendType::script;
    profile.scriptId = 99;
    profile.matchTarget = "Proxy";
    profile.order = 2;
    // These four override settings are the ones that differ from the defaults, and they have to
    // match the fixture for the comparison to hold.
    profile.overrides.dns.enable = true;
    profile.overrides.dnsOverrideKeys = {DnsOverrideKey::nameserver};
    profile.overrides.tun.mtu = 1400;
    profile.overrides.tunOverrideKeys = {TunOverrideKey::mtu};
    return profile;
}

} // namespace

TEST(ProfileRecord, FixtureReadsAndWritesBackByteForByte)
{
    LogCapture log;
    const std::string text = testing_support::fixtureText(QStringLiteral("models/profile/current.json"));
    const Json stored = parseJson(text);
    const Profile read = Profile::fromJson(stored);
    EXPECT_EQ(read, documentedProfile());
    EXPECT_EQ(read.hashCode(), documentedProfile().hashCode());
    EXPECT_TRUE(log.lines().empty());
    // The fixture keeps only the changed override values; the overrides are
    // written in full by their own writer. Everything else comes back byte
    // for byte, all seventeen keys in order.
    Json written = read.toJson();
    EXPECT_EQ(dumpJson(written["overrides"]), dumpJson(documentedProfile().overrides.toJson()));
    // Putting the stored overrides back confines the byte comparison to the profile's own keys.
    written["overrides"] = stored["overrides"];
    // The fixture is indented by two spaces and ends in a newline, which dumpJson does not add.
    EXPECT_EQ(dumpJson(written, 2) + "\n", text);
    // This starts from a fresh toJson, because written now holds the fixture's shortened
    // overrides.
    EXPECT_EQ(Profile::fromJson(read.toJson()), read);

    // The age secret key is in the stored form but in no text form.
    const std::string shown = read.toString();
    EXPECT_EQ(shown.find("AGE-SECRET-KEY"), std::string::npos);
    EXPECT_EQ(shown.find("ageSecretKey"), std::string::npos);
    // rfind with position 0 can match at the very start alone, so this tests a prefix.
    EXPECT_EQ(shown.rfind("Profile(id: 1718000000456, type: ProfileType.url, label: Work, currentGroupName: Proxy, "
                          "url: https://sub.example.com/api/v1/client?token=abc, lastUpdateDate: 2024-06-10 08:30:00.000, "
                          "autoUpdateDuration: 12:00:00.000000, subscriptionInfo: SubscriptionInfo(upload: 1024, ",
                          0),
              0u)
        << shown;
    EXPECT_NE(shown.find("selectedMap: {Proxy: HK 01, Auto: JP 02}, unfoldSet: {Proxy, Streaming}, "
                         "extendType: ExtendType.script, scriptId: 99, matchTarget: Proxy, order: 2, overrides: ProfileOverrides("),
              std::string::npos)
        << shown;
}

TEST(ProfileRecord, ReadingRules)
{
    LogCapture log;
    // id and autoUpdateDuration are the two required keys. The duration is in microseconds:
    // 86400000000 is 86400 seconds, or 24 hours. The fraction of 7.9 is cut off, not rounded.
    const Profile minimal = Profile::fromJson(json(R"({"id": 7.9, "autoUpdateDuration": 86400000000})"));
    EXPECT_EQ(minimal.id, 7);
    EXPECT_EQ(minimal.type, ProfileType::file);
    EXPECT_EQ(minimal.autoUpdateDuration, std::chrono::hours(24));
    EXPECT_TRUE(minimal.autoUpdate);
    EXPECT_EQ(minimal.overrides, ProfileOverrides());
    EXPECT_FALSE(minimal.subscriptionInfo.has_value());
    // All-null members read as the defaults too.
    EXPECT_EQ(Profile::fromJson(json(R"({"id": 7, "autoUpdateDuration": 86400000000, "type": null, "label": null,
        "autoUpdate": null, "selectedMap": null, "unfoldSet": null, "extendType": null, "overrides": null})")),
              minimal);

    // unfoldSet behaves as a set that remembers order: the second a is dropped and the first keeps
    // its place.
    const Profile custom = Profile::fromJson(
        json(R"({"id": 1, "autoUpdateDuration": 1, "type": "custom", "unfoldSet": ["a", "b", "a"]})"));
    EXPECT_EQ(custom.type, ProfileType::custom);
    EXPECT_EQ(dumpJson(custom.toJson()["unfoldSet"]), R"(["a","b"])");

    struct Case {
        const char *json;
        const char *error;
    };
    // After the two cases that leave out a required key, each input breaks a single rule, so the
    // message can come from one cause. An overrides value that is a list fails the whole profile,
    // unlike damage within an overrides object.
    const Case failures[] = {
        {R"({"autoUpdateDuration": 1})", "Required keys are missing: id."},
        {R"({"id": 1})", "Required keys are missing: autoUpdateDuration."},
        {R"({"id": "1", "autoUpdateDuration": 1})", "Expected a number, found text"},
        {R"({"id": 1, "autoUpdateDuration": 1, "type": "remote"})",
         "`remote` is not one of the supported values: file, url, custom"},
        {R"({"id": 1, "autoUpdateDuration": 1, "extendType": "js"})",
         "`js` is not one of the supported values: standard, script"},
        {R"({"id": 1, "autoUpdateDuration": 1, "selectedMap": {"a": 1}})", "Expected a text, found number"},
        {R"({"id": 1, "autoUpdateDuration": 1, "lastUpdateDate": "yesterday"})", "Invalid date format yesterday"},
        {R"({"id": 1, "autoUpdateDuration": 1, "subscriptionInfo": {"upload": "5"}})", "Expected a number, found text"},
        {R"({"id": 1, "autoUpdateDuration": 1, "overrides": []})", "Expected an object, found list"},
    };
    for (const Case &c : failures)
        EXPECT_EQ(readError<Profile>(json(c.json)), c.error) << c.json;
    // Strict failures throw without logging. Checking that here also ensures that the one line
    // expected further down comes from the repaired profile.
    EXPECT_TRUE(log.lines().empty());

    // Damage inside "overrides" is repaired there; the profile still reads.
    const Profile repaired = Profile::fromJson(
        json(R"({"id": 1, "autoUpdateDuration": 1, "overrides": {"dns": {"ipv6": "yes"}, "tun-override-keys": ["mtu"]}})"));
    EXPECT_FALSE(repaired.overrides.dns.ipv6);
    EXPECT_EQ(repaired.overrides.tunOverrideKeys, OrderedSet<TunOverrideKey>{TunOverrideKey::mtu});
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged dns config values ipv6: Expected a boolean, found text");
}

TEST(ProfileRecord, NewProfilesAndLabels)
{
    const Profile file = Profile::normal();
    // The type follows from the url: with one the profile is of type url, without one it is a
    // file.
    const Profile url = Profile::normal("Mine", "https://example.com:8443/sub?token=x");
    EXPECT_EQ(file.type, ProfileType::file);
    EXPECT_EQ(file.url, "");
    EXPECT_EQ(url.type, ProfileType::url);
    EXPECT_EQ(url.label, "Mine");
    // Lookups and updating keys go by id, so two profiles made in direct succession must not share
    // one.
    EXPECT_NE(file.id, url.id);
    EXPECT_NE(file.id, 0);
    EXPECT_EQ(file.autoUpdateDuration, std::chrono::seconds(86400));

    Profile p;
    p.id = 42;
    struct Case {
        std::string label;
        std::string url;
        std::string realLabel;
    };
    // The trimmed label comes first, then the host of the url without its port, then the id.
    // Neither "not a url" nor the file path has a host, so both fall through to 42.
    const Case cases[] = {
        {"", "", "42"},
        {"  ", "https://sub.example.com:8443/path?q=1", "sub.example.com"},
        {"", "not a url", "42"},
        {"", "file:///tmp/x.yaml", "42"},
        {"  Home  ", "https://sub.example.com", "Home"},
    };
    for (const Case &c : cases) {
        p.label = c.label;
        p.url = c.url;
        EXPECT_EQ(ProfileExtension::realLabel(p), c.realLabel) << c.url;
    }
    // p still carries the label and url of the last case; the key is built from the id.
    EXPECT_EQ(ProfileExtension::updatingKey(p), "profile_42");

    const std::vector<Profile> list = {p, url};
    EXPECT_EQ(ProfilesExt::getProfile(list, url.id), url);
    // No id and an unknown id both give an empty result, not an error.
    EXPECT_FALSE(ProfilesExt::getProfile(list, std::nullopt).has_value());
    EXPECT_FALSE(ProfilesExt::getProfile(list, 5).has_value());
}

TEST(ProfileRecord, OptimizeLabelMakesLabelsUnique)
{
    // Everything but id and label stays at its default, so the comparisons below show what
    // optimizeLabel touches.
    auto profile = [](std::int64_t id, std::string label) {
        Profile p;
        p.id = id;
        p.label = std::move(label);
        return p;
    };
    const std::vector<Profile> list = {profile(1, "Work"), profile(2, "Work(1)"), profile(3, "Home (4)")};
    struct Case {
        std::int64_t id;
        std::string label;
        std::string expected;
    };
    // The label is trimmed first. If another profile has it, a number in parentheses is added or
    // counted on: Work finds Work(1) taken and becomes Work(2), and Home (4) becomes Home (5) with
    // its space kept. A label of 70 characters is cut to 64.
    const Case cases[] = {
        {1, "Work", "Work"},          // its own label does not count
        {9, "Work", "Work(2)"},       // "Work" and "Work(1)" are taken
        {9, " Home (4) ", "Home (5)"},
        {9, "work", "work"},          // case counts
        {9, "", "9"},                 // blank: the default label
        {9, std::string(70, 'x'), std::string(64, 'x')},
    };
    for (const Case &c : cases) {
        const Profile original = profile(c.id, c.label);
        const Profile optimized = ProfilesExt::optimizeLabel(list, original);
        EXPECT_EQ(optimized.label, c.expected) << c.label;
        // With the label set back, the result must equal the input, which proves that no other
        // compared field changed.
        EXPECT_EQ(optimized.copyWith([&](Profile &p) { p.label = original.label; }), original);
    }
}

TEST(SubscriptionInfo, HeaderValuesOverATable)
{
    // Values beyond the 64-bit range are clamped to these two limits instead of wrapping around.
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        // An absent header gives the same zeros as an empty one.
        std::optional<std::string> header;
        SubscriptionInfo expected;
    };
    // Names ignore case and surrounding blanks. Decimal, hexadecimal and exponent forms are read,
    // and fractions are cut toward zero: 0x1F is 31, 1.9e3 is 1900 and -2.7 is -2. The last usable
    // value wins, so total=1; total=x stays 1. A finite value that is too large is clamped, as
    // with 1e300, but 1e400 does not fit a double and leaves 0. 9.2233720368547758e18 rounds to 2
    // to the power 63 as a double, one above the maximum, and is clamped as well.
    const Case cases[] = {
        {std::nullopt, {}},
        {"", {}},
        {"upload=1; download=2; total=3; expire=4", {1, 2, 3, 4}},
        {" Upload = 5 ;DOWNLOAD=6", {5, 6, 0, 0}},
        {"upload=0x1F; download=-0x10; total=0X0a", {31, -16, 10, 0}},
        {"upload=1.9e3; download=2.7; total=-2.7; expire=.5", {1900, 2, -2, 0}},
        {"upload=+7; download=1e-400; total=0.0001e400", {7, 0, 0, 0}},
        {"total=abc; upload; download=; expire=1e", {}},
        {"total=1; total=2", {0, 0, 2, 0}},
        {"total=1; total=x", {0, 0, 1, 0}},
        {"upload=NaN; download=Infinity; total=inf; expire=1e400", {}},
        {"upload=1 2; download=0x; total=--1; expire=0xG1", {}},
        {"upload=a=b; download==3; =4; other=5", {}},
        {"upload=9223372036854775807; download=9223372036854775808; total=-9223372036854775808; "
         "expire=-9223372036854775809",
         {max, max, min, min}},
        {"upload=18446744073709551615; download=0xFFFFFFFFFFFFFFFFFF; total=1e300; expire=-1e19", {max, max, max, min}},
        {"upload=123456789012345678901234567890.5; download=9.2233720368547758e18", {max, max, 0, 0}},
        {"expire=1735689600;", {0, 0, 0, 1735689600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SubscriptionInfo::formHString(c.header), c.expected) << c.header.value_or("<none>");

    // The JSON form also cuts 1.9 to 1 and reads null as 0, but it rejects numbers given as text,
    // which the header accepts.
    EXPECT_EQ(SubscriptionInfo::fromJson(json(R"({"upload": 1.9, "total": null})")), (SubscriptionInfo{1, 0, 0, 0}));
    EXPECT_EQ(dumpJson(SubscriptionInfo{1, 2, 3, 4}.toJson()), R"({"upload":1,"download":2,"total":3,"expire":4})");
}
