/*
 * Checks the records exchanged in calls to the core by sending fixture payloads through roundTrip,
 * which demands identical text and an equal record. Request parameters are compared in the writing
 * direction, and providers get separate treatment because their written keys differ from those
 * they are read from. The second test uses short payloads to settle defaults, truncation and key
 * case, then matches the start of the message from failing reads.
 */
#include "models/core_call_records.h"

#include "record_reading.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Takes a path relative to the fixture root, because some payloads here live outside models/core/;
// coreGolden adds that folder for the rest.
Json golden(const QString &name)
{
    return parseJson(testing_support::fixtureText(name));
}

Json coreGolden(const char *name)
{
    return golden(QStringLiteral("models/core/") + QString::fromUtf8(name));
}

// Reads `stored` as R, writes it again, and reads that back: the result must
// be the stored text in the stored key order, and the same record.
template <class R>
R roundTrip(const Json &stored)
{
    // The record is returned so that callers can go on to check single fields. The text check
    // alone would miss a field that reads wrongly but is written back in the same wrong way, which
    // is why those extra checks exist.
    const R record = R::fromJson(stored);
    EXPECT_EQ(dumpJson(record.toJson()), dumpJson(stored)) << R::recordName;
    EXPECT_EQ(R::fromJson(record.toJson()), record) << R::recordName;
    return record;
}

} // namespace

TEST(CoreCallRecords, GoldenPayloadsReadAndWriteExactly)
{
    // The two parameter records are built in place and compared in one direction, so what is fixed
    // here is the text that goes out, not how it would be read.
    EXPECT_EQ(dumpJson(ChangeProxyParams{"Proxy", "HK 01"}.toJson()), dumpJson(coreGolden("change_proxy_params.json")));
    EXPECT_EQ(dumpJson(OutboundIpParams{"Proxy", {"https://ipinfo.example/json", "https://ip.example/api"}}.toJson()),
              dumpJson(coreGolden("outbound_ip_params.json")));

    EXPECT_EQ(roundTrip<ChangeProxyResult>(coreGolden("change_proxy_result.json")).message,
              "proxy HK 09 not found in group Proxy");

    const RouteSnapshot snapshot = roundTrip<RouteSnapshot>(coreGolden("route_snapshot.json"));
    EXPECT_EQ(snapshot.picksVersion, 17);
    // find returns a pointer that is null when the key is missing, so this must be an ASSERT: the
    // next line dereferences it. The name also shows that non-ASCII text and emoji survive the
    // trip.
    ASSERT_NE(snapshot.picks.find("Zürich 🇨🇭"), nullptr);
    EXPECT_EQ(*snapshot.picks.find("Zürich 🇨🇭"), "CH 01");

    const Json delays = coreGolden("delays.json");
    std::vector<Delay> read;
    for (const Json &element : delays)
        read.push_back(roundTrip<Delay>(element));
    // Stops the test before the indexing below could run past the end of the vector.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].value, std::optional<std::int64_t>(132));
    // No value and -1 are different states. Folding one into the other would lose the distinction
    // and also break the text comparison in roundTrip.
    EXPECT_EQ(read[1].value, std::nullopt);
    EXPECT_EQ(read[2].value, std::optional<std::int64_t>(-1));

    const OutboundIpResult probe = roundTrip<OutboundIpResult>(coreGolden("outbound_ip_result.json"));
    EXPECT_EQ(probe.chains, (std::vector<std::string>{"JP 02", "Proxy"}));
    EXPECT_EQ(probe.error, std::nullopt);

    // Events of all ten types keep their type and their data as sent.
    const Json events = golden(QStringLiteral("core/events.json"));
    ASSERT_EQ(events.size(), 10u);
    for (const Json &event : events)
        roundTrip<CoreEvent>(event);

    const ProxiesData proxies = roundTrip<ProxiesData>(golden(QStringLiteral("groups/proxies_report.json")));
    EXPECT_EQ(proxies.all.size(), 12u);

    // Providers come with the core's capitalised figures and are written with
    // the app's own keys.
    const Json providers = coreGolden("providers.json");
    const Json written = coreGolden("providers_written.json");
    // Both files are walked by one index and paired by position, so an entry added to one needs
    // its partner at the same place in the other.
    ASSERT_EQ(providers.size(), written.size());
    for (std::size_t i = 0; i < providers.size(); ++i) {
        const ExternalProvider provider = ExternalProvider::fromJson(providers[i]);
        EXPECT_EQ(dumpJson(provider.toJson()), dumpJson(written[i]));
    }
    // The first provider carries subscription figures. They are listed in the order in which
    // SubscriptionInfo declares its members, so reordering that struct would silently change what
    // this check means.
    const ExternalProvider subscription = ExternalProvider::fromJson(providers[0]);
    EXPECT_EQ(subscription.subscriptionInfo,
              std::optional<SubscriptionInfo>({1073741824, 21474836480, 107374182400, 1767139200}));
    EXPECT_EQ(subscription.updateAt, DateTime::parse("2026-12-14T16:02:11.512Z"));
    EXPECT_EQ(subscription.path, std::optional<std::string>(
                                     "/home/u/.local/share/Velnor/Velnor VPN/providers/subscription.yaml"));
    // Read again, the written figures are not the core's keys: zeros.
    EXPECT_EQ(ExternalProvider::fromJson(subscription.toJson()).subscriptionInfo,
              std::optional<SubscriptionInfo>(SubscriptionInfo{}));
    // The second provider survives the full trip, which the first cannot, since its non-zero
    // figures come back as zeros.
    const ExternalProvider inline_ = ExternalProvider::fromJson(providers[1]);
    EXPECT_EQ(ExternalProvider::fromJson(inline_.toJson()), inline_);
}

TEST(CoreCallRecords, ReadingRules)
{
    // These three records have no required keys, so an empty object reads as a default record.
    // Delay, ProxiesData and ExternalProvider do require keys, as the failures table shows.
    EXPECT_EQ(ChangeProxyResult::fromJson(json("{}")), ChangeProxyResult{});
    EXPECT_EQ(RouteSnapshot::fromJson(json("{}")), RouteSnapshot{});
    EXPECT_EQ(OutboundIpResult::fromJson(json("{}")), OutboundIpResult{});
    // The fraction is cut off, so 120.9 becomes 120, while a missing value stays empty instead of
    // turning into 0.
    EXPECT_EQ(Delay::fromJson(json(R"({"name": "a", "url": "u", "value": 120.9})")).value,
              std::optional<std::int64_t>(120));
    EXPECT_EQ(Delay::fromJson(json(R"({"name": "a", "url": "u"})")).value, std::nullopt);

    // This is a printf format: the %s takes the subscription JSON, and a literal percent sign
    // added to the text would have to be doubled.
    const char *provider = R"({"name": "p", "type": "Proxy", "count": 3.7, "vehicle-type": "HTTP",
                               "update-at": "2026-12-14T08:00:00Z", "subscription-info": %s})";
    const auto withInfo = [&](const char *info) {
        // snprintf cuts off whatever does not fit, leaving 511 characters at most. A longer
        // payload would reach parseJson as broken JSON, so the buffer has to grow with the
        // template.
        char text[512];
        std::snprintf(text, sizeof text, provider, info);
        return parseJson(text);
    };
    EXPECT_EQ(ExternalProvider::fromJson(withInfo("null")).subscriptionInfo, std::nullopt);
    EXPECT_EQ(ExternalProvider::fromJson(withInfo("null")).count, 3);
    // A single known figure is enough to produce a SubscriptionInfo; the ones left out stay at
    // their defaults.
    EXPECT_EQ(ExternalProvider::fromJson(withInfo(R"({"Total": 1024})")).subscriptionInfo,
              std::optional<SubscriptionInfo>(SubscriptionInfo{.total = 1024}));
    // The lower-case total is not the core's key and is ignored, a null Upload counts as missing,
    // and 1.5e9 is accepted as the whole number 1500000000.
    EXPECT_EQ(ExternalProvider::fromJson(withInfo(R"({"total": 1024, "Upload": null, "Expire": 1.5e9})")).subscriptionInfo,
              std::optional<SubscriptionInfo>(SubscriptionInfo{.expire = 1500000000}));
    EXPECT_EQ(subscriptionInfoFormCore(Json()), std::nullopt);

    // Each failing read says what failed.
    const std::pair<std::string, std::string> failures[] = {
        {readError<RouteSnapshot>(json(R"({"picks": {"Proxy": 1}})")), "Expected a text, found number"},
        {readError<CoreEvent>(json(R"({"type": "nope", "data": null})")), "`nope` is not one of the supported values: log,"},
        {readError<CoreEvent>(json(R"({"data": 1})")), "A value must be provided"},
        {readError<Delay>(json(R"({"url": "u"})")), "Required keys are missing: name."},
        {readError<ProxiesData>(json(R"({"proxies": {}})")), "Required keys are missing: all."},
        {readError<ProxiesData>(json(R"({"proxies": [], "all": []})")), "expected an object"},
        {readError<ExternalProvider>(json(R"({"name": "p", "type": "Proxy", "vehicle-type": "HTTP",
                                              "update-at": "2026-12-14T08:00:00Z"})")),
         "Required keys are missing: count."},
        {readError<ExternalProvider>(json(R"({"name": "p", "type": "Proxy", "count": 1, "vehicle-type": "HTTP"})")),
         "Required keys are missing: update-at."},
        {readError<ExternalProvider>(json(R"({"name": "p", "type": "Proxy", "count": 1, "vehicle-type": "HTTP",
                                              "update-at": "yesterday"})")),
         "Invalid date format yesterday"},
        {readError<ExternalProvider>(withInfo(R"({"Total": "1024"})")), "Expected a number, found text"},
        {readError<ExternalProvider>(withInfo(R"([1024])")), "Expected an object"},
    };
    // With a start position of 0, rfind can match at the very beginning or not at all, so a result
    // of 0 means that the error starts with the expected text.
    for (const auto &[error, expected] : failures)
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error << "\n should start with: " << expected;
}
