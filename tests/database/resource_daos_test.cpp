/*
 * Tests how single column values are converted and how the resource DAOs treat whole rows built
 * from them. Damaged string lists and string maps become empty with a log line, while the JSON map
 * and icon converters throw. In the list queries tested here with damaged rows, an unreadable row
 * is logged and left out while its neighbours are returned. Rows are written through putAll or raw
 * SQL, the latter for damaged text and for columns left unset, and are then read back through the
 * DAO.
 */
#include "fixtures.h"

#include "database/converters.h"
#include "database/resource_daos.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

using testing_support::runTask;

namespace {

// Runs build inside one batch and waits for it, so a test can read the rows as soon as this
// returns.
void putAll(Database &db, std::function<void(SqlBatch &)> build)
{
    runTask(db.batch(std::move(build)));
}

} // namespace

TEST(Converters, DamagedSimpleValuesFallBackWithOneLogLine)
{
    testing_support::LogCapture log;
    // Both texts are valid JSON of the wrong shape: a list where a map is due, then the reverse.
    EXPECT_TRUE(StringMapConverter::fromSql("[1, 2]").empty());
    EXPECT_TRUE(StringListConverter::fromSql("{\"a\": 1}").empty());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_THAT(log.lines()[0], testing::StartsWith("[APP] Discarded damaged string map and restored defaults: "));
    EXPECT_THAT(log.lines()[1], testing::StartsWith("[APP] Discarded damaged string list and restored defaults: "));

    // The set drops the second b and keeps the order of first appearance, and the map keeps z
    // before a. Sorting either one would change the stored text.
    const auto set = StringSetConverter::fromSql(R"(["b", "a", "b"])");
    EXPECT_EQ(StringSetConverter::toSql(set), R"(["b","a"])");
    const auto map = StringMapConverter::fromSql(R"({"z": "1", "a": "2"})");
    EXPECT_EQ(StringMapConverter::toSql(map), R"({"z":"1","a":"2"})");
    // These two have no fallback: a list is no map, and an icon without its url is refused instead
    // of being read with an empty one.
    EXPECT_THROW(JsonMapConverter::fromSql("[]"), std::exception);
    EXPECT_THROW(IconSetIconsConverter::fromSql(R"([{"name": "a"}])"), std::exception);
}

TEST(ResourceDaos, ScriptsAndProvidersRoundTripWithStoredForms)
{
    DatabaseFile file;
    auto db = file.open();
    // 12:00:00.750 is stored as its whole second and read back as local time.
    const DateTime noon {1'700'000'000'750'000, true};
    // The keys 2, none and 1 differ from the list order, so the result shows the sorting: first,
    // local, then remote, as a script without a key comes last.
    Script local {1, "local", noon, std::nullopt, 2};
    Script remote {2, "remote", noon, "https://example.com/s.js", std::nullopt};
    Script first {3, "first", noon, std::nullopt, 1};
    ClashProvider provider {5, "p", "https://example.com/r.yaml", RuleProviderBehavior::domain, RuleProviderFormat::mrs, 1};
    putAll(*db, [&](SqlBatch &batch) {
        ScriptsDao::putAllWithBatch(batch, {local, remote, first});
        ClashProvidersDao::putAllWithBatch(batch, {provider});
    });
    awaitVoid(db->run([](SqliteConnection &c) {
        // Row 6 leaves behavior and format unset and must read as classical and yaml. Row 7 is of
        // another kind and must not appear, so two providers are expected.
        c.exec("INSERT INTO clash_providers (id, kind, label, url) VALUES (6, 'rule', 'bare', ''), "
               "(7, 'proxy', 'not listed', '')");
    }));

    const auto scripts = runTask(ScriptsDao(*db).query().get());
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_EQ(scripts[0].label, "first");
    EXPECT_EQ(scripts[1].label, "local");
    EXPECT_EQ(scripts[2], (Script {2, "remote", DateTime {1'700'000'000'000'000, false}, remote.url, std::nullopt}));
    // Looking up one script returns a list as well, so an unknown id gives an empty list and no
    // error.
    EXPECT_EQ(runTask(ScriptsDao(*db).get(2).get()).size(), 1u);
    EXPECT_TRUE(runTask(ScriptsDao(*db).get(99).get()).empty());

    const auto providers = runTask(ClashProvidersDao(*db).query().get());
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[0], provider);
    EXPECT_EQ(providers[1].behavior, RuleProviderBehavior::classical);
    EXPECT_EQ(providers[1].format, RuleProviderFormat::yaml);
    // The provider was built without a kind. The DAO adds it on writing, and without it the
    // provider would be missing from the query, which leaves out other kinds.
    const auto kinds = await(db->run([](SqliteConnection &c) { return c.query("SELECT kind FROM clash_providers WHERE id = 5"); }));
    EXPECT_EQ(kinds.at(0).text("kind"), "rule");
}

TEST(ResourceDaos, UnreadableIconSetIsSkippedAndLogged)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        // The row without a key comes last although its id is the lowest. The broken one has the
        // middle key, so the query has to go on after it to reach the row that follows.
        c.exec("INSERT INTO icon_sets (id, name, url, icons, \"order\") VALUES "
               "(1, 'later', 'u', '[{\"name\":\"a\",\"url\":\"https://x/a.png\"}]', NULL), "
               "(2, 'broken', 'u', '[{\"name\":1}]', 1), (3, 'first', 'u', '[]', 0)");
    }));
    testing_support::LogCapture log;
    const auto sets = runTask(IconSetsDao(*db).query().get());
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].name, "first");
    EXPECT_EQ(sets[1].icons, (std::vector<IconSetIcon> {{"a", "https://x/a.png"}}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], testing::StartsWith("[APP] Skipped unreadable icon_sets row: "));
}

TEST(ResourceDaos, DamagedValuesSkipOnlyTheirRows)
{
    DatabaseFile file;
    auto db = file.open();
    const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
    awaitVoid(db->run([&deep](SqliteConnection &c) {
        // Times are stored in whole seconds and held in microseconds, so reading multiplies them
        // by 1,000,000. Both ends of the 64-bit range would overflow, and such a row is refused
        // instead of wrapping round to some other date.
        c.execute("INSERT INTO scripts (id, label, last_update_time, \"order\") VALUES (1, 'kept', 0, 1), "
                  "(2, 'negative limit', ?, 2), (3, 'positive limit', ?, 3)",
                  {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()});
        // Only the first definition is good. The second has a number beyond the range of a double,
        // the third a value nested 10,000 lists deep.
        c.execute("INSERT INTO custom_proxies (id, definition, \"order\") VALUES (1, '{\"name\":\"a\"}', 'a'), "
                  "(2, '{\"name\":\"b\",\"port\":1e400}', 'b'), (3, ?, 'c')",
                  {R"({"name":"c","ws-opts":)" + deep + "}"});
    }));
    testing_support::LogCapture log;
    const auto scripts = runTask(ScriptsDao(*db).query().get());
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].label, "kept");
    // A proxy definition with a damaged value is not used half-read.
    const auto proxies = runTask(CustomProxiesDao(*db).query().get());
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_EQ(proxies[0].definition["name"], "a");
    // Four lines for four skipped rows, the scripts first because they are queried first. The
    // opening one is checked for the value and the column, which is what makes the bad row
    // findable.
    EXPECT_THAT(log.lines(),
                testing::ElementsAre(testing::HasSubstr("Skipped unreadable scripts row: value -9223372036854775808 in "
                                                        "column last_update_time is out of range"),
                                     testing::StartsWith("[APP] Skipped unreadable scripts row: "),
                                     "[APP] Skipped unreadable custom_proxies row: Unreadable number out of range",
                                     "[APP] Skipped unreadable custom_proxies row: Unreadable value nested too deeply"));
}

TEST(ResourceDaos, CustomProxiesDropUnknownEmptyOptionsAndDialersFollowTheirProfile)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
               "selected_map, unfold_set) VALUES (1, 'custom', 'p', '', 'standard', 0, 0, '{}', '[]')");
        // Planted by SQL so that empty_options can hold a name that ProxyField does not know.
        c.exec("INSERT INTO custom_proxies (id, definition, \"order\", empty_options) VALUES "
               "(1, '{\"name\":\"a\",\"password\":\"s\"}', 'b', '[\"password\",\"noSuchField\"]')");
    }));
    CustomProxy second;
    second.id = 2;
    second.definition = Json {{"name", "b"}};
    // Key a sorts before the stored b, so this proxy is listed first although it was added later.
    second.order = "a";
    putAll(*db, [&](SqlBatch &batch) {
        CustomProxiesDao::putAllWithBatch(batch, {second});
        ProxyDialersDao::putAllWithBatch(batch, {{1, 1, "b"}});
    });
    auto proxies = runTask(CustomProxiesDao(*db).query().get());
    ASSERT_EQ(proxies.size(), 2u);
    EXPECT_EQ(proxies[0].id, 2);
    EXPECT_EQ(proxies[1].emptyOptions, (OrderedSet<ProxyField> {ProxyField::password}));
    EXPECT_EQ(proxies[1].definition["name"], "a");
    // The stored definition has a password, but the printed form must not contain that key.
    EXPECT_EQ(proxies[1].toString().find("password\":"), std::string::npos);

    // Writing the proxy back as it was read stores the shortened list, so the unknown name
    // disappears from the table as well.
    putAll(*db, [&](SqlBatch &batch) { CustomProxiesDao::putAllWithBatch(batch, {proxies[1]}); });
    const auto stored = await(db->run([](SqliteConnection &c) {
        return c.query("SELECT empty_options FROM custom_proxies WHERE id = 1").at(0).text("empty_options");
    }));
    EXPECT_EQ(stored, R"(["password"])");

    EXPECT_EQ(runTask(ProxyDialersDao(*db).query(1).get()), (std::vector<ProxyDialer> {{1, 1, "b"}}));
    // Nothing here deletes the dialer directly, so it has to go together with its profile.
    runTask(db->deleteProfile(1));
    EXPECT_TRUE(runTask(ProxyDialersDao(*db).query(1).get()).empty());
}

TEST(Converters, ProfileOverridesReadAsNoneWhenDamagedAndKeepWhatReadsInside)
{
    testing_support::LogCapture log;
    // NULL means that there are no overrides. It is not damage, so nothing is logged.
    EXPECT_EQ(ProfileOverridesConverter::fromSql(std::nullopt), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(ProfileOverridesConverter::fromSql(std::string("[1]")), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], testing::StartsWith("[APP] Discarded damaged profile overrides and restored defaults: "));

    ProfileOverrides overrides;
    overrides.dnsOverrideKeys.add(DnsOverrideKey::listen);
    Json json = overrides.toJson();
    // The 5 is damage inside an otherwise good object. The result equals the untouched overrides,
    // so only this member falls back and the listen key is kept.
    json["proxy-providers"] = 5;
    EXPECT_EQ(ProfileOverridesConverter::fromSql(dumpJson(json)), overrides);
    // Overrides with nothing set are stored as NULL, just like none at all. After a round trip the
    // two can't be told apart, as both read as none.
    EXPECT_EQ(ProfileOverridesConverter::toSql(ProfileOverrides {}), std::nullopt);
    EXPECT_EQ(ProfileOverridesConverter::toSql(std::nullopt), std::nullopt);
    EXPECT_EQ(ProfileOverridesConverter::fromSql(ProfileOverridesConverter::toSql(overrides)), overrides);
}
