/*
 * Runs the schema upgrade on files of older versions and checks the resulting tables, indexes and
 * rows. A test builds an old file, seeds it in most cases through the shared helper, closes that
 * connection and then opens the path as a Database, whose first job sees the upgraded schema or
 * the error. Queries run inside jobs, and their results come back as plain values for the checks.
 * The expected values rely on the ids and orders that seed writes, so a change there reaches
 * several tests.
 */
#include "fixtures.h"

#include "database/database.h"
#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>

#include <map>

using testing_support::runTask;

namespace {

// Rows that every old fixture gets, in the shape of its version.
void seed(SqliteConnection &c, int v)
{
    // These two strings fit one INSERT to both table shapes. The type column exists from version
    // 17 on, so its name, its placeholder and its parameter are added under the same condition and
    // must stay in step.
    const char *kindColumn = v < 17 ? "overwrite_type" : "extend_type";
    const std::string typeColumn = v >= 17 ? ", type" : "";
    auto profile = [&](std::int64_t id, const std::string &url, const std::string &extend, const std::string &type) {
        // The order follows the placeholders: id, url, the kind, then type. The label and the
        // remaining values are literals in the statement, which makes three parameters before
        // version 17 and four after.
        std::vector<SqlValue> params {id, url, extend};
        if (v >= 17)
            params.push_back(type);
        c.execute(std::string("INSERT INTO profiles (id, label, url, ") + kindColumn + typeColumn
                      + ", auto_update_duration_millis, auto_update, selected_map, unfold_set) VALUES (?, 'p', ?, ?"
                      + (v >= 17 ? ", ?" : "") + ", 0, 0, '{}', '[]')",
                  params);
    };
    profile(1, "", "standard", "file");
    // The kind "custom" is seeded only before version 17. The upgrade turns such a profile into a
    // standard one and drops its own rules, which the rule mapping test checks.
    profile(2, "http://example.com/sub", v < 17 ? "custom" : "standard", "url");
    if (v >= 3)
        c.exec("UPDATE profiles SET match_target = 'PROXY'");

    // Both forms use the ids 10, 11 and 12, so the mappings below fit either. Only the version 1
    // line of rule 12 carries no-resolve; in the split form the column keeps its default of 0.
    if (v == 1) {
        c.exec("INSERT INTO rules (id, value) VALUES (10, 'DOMAIN-SUFFIX,example.com,DIRECT'), (11, 'MATCH,PROXY'), "
               "(12, 'IP-CIDR,1.2.3.0/24,REJECT,no-resolve')");
    } else if (v < 17) {
        c.exec("INSERT INTO rules (id, rule_action, content, rule_target) VALUES "
               "(10, 'DOMAIN_SUFFIX', 'example.com', 'DIRECT'), (11, 'MATCH', NULL, 'PROXY'), "
               "(12, 'IP_CIDR', '1.2.3.0/24', 'REJECT')");
    }
    if (v < 17) {
        const bool textOrder = v >= 2;
        // Gives the order in the type of the version's column: order(2) is the integer 2 in
        // version 1 and the text "a2" from version 2 on. The return type is spelled out because
        // the two branches return different types.
        auto order = [&](int n) -> SqlValue {
            if (textOrder)
                return std::string("a") + std::to_string(n);
            return std::int64_t(n);
        };
        auto mapping = [&](std::int64_t id, SqlValue profileId, std::int64_t ruleId, SqlValue scene, SqlValue o) {
            c.execute("INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (?, ?, ?, ?, ?)",
                      {id, profileId, ruleId, scene, o});
        };
        // A monostate value is bound as NULL. As a profile id it marks a rule that belongs to no
        // single profile.
        const SqlValue none = std::monostate {};
        mapping(1, none, 10, none, order(1));                       // global rule
        mapping(2, std::int64_t(1), 11, std::string("added"), order(1)); // rule of profile 1
        mapping(3, std::int64_t(2), 12, std::string("added"), order(2)); // rule of a legacy custom profile: dropped
        // Switches the global rule 10 off for profile 1, which the upgrade has to turn into the
        // link 1-10.
        mapping(4, std::int64_t(1), 10, std::string("disabled"), order(1));
        mapping(5, std::int64_t(99), 12, std::string("added"), order(3)); // profile gone: ignored
    }
    if (v < 18) {
        // Group 1 sets lazy to 0 and group 2 leaves the options NULL, so a test can tell a stored
        // false from a value that was never set.
        c.exec("INSERT INTO proxy_groups (id, profile_id, name, type, lazy, interval) VALUES (1, 1, 'g', 'select', 0, 300)");
        c.exec("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (2, 1, 'h', 'select')");
    }
    // Proxy 1 belongs to profile 1, while proxy 2 has no profile and counts as shared.
    if (v >= 10 && v < 17)
        c.exec("INSERT INTO custom_proxies (id, profile_id, definition) VALUES (1, 1, '{}'), (2, NULL, '{\"name\":\"s\"}')");
}

// Looks up the tables named in the current Schema, so a leftover table from an old version would
// not show up here.
std::map<std::string, std::set<std::string>> columnsOfAllTables(SqliteConnection &c)
{
    std::map<std::string, std::set<std::string>> out;
    for (const auto *t : Schema::tables())
        out[t->name] = Database::_columnsOf(c, t->name);
    return out;
}

std::set<std::string> indexNames(SqliteConnection &c)
{
    std::set<std::string> names;
    // SQLite stores NULL as the sql of the indexes it makes by itself for keys, so this filter
    // leaves those from CREATE INDEX statements.
    for (const auto &row : c.query("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"))
        names.insert(row.text("name"));
    return names;
}

} // namespace

// The parameter is the schema version that the file starts from.
class LadderFromVersion : public testing::TestWithParam<int> {};

// Compares the upgraded file with the current Schema, whichever version it started from. The
// target version is written as a number here and must be raised together with the schema.
TEST_P(LadderFromVersion, OpensAtVersion20WithTheCurrentColumnsAndConsistentKeys)
{
    const int version = GetParam();
    DatabaseFile file;
    {
        // The inner block closes the direct connection before the Database opens the same file.
        auto raw = old_schema::build(file.path(), version);
        seed(*raw, version);
    }
    auto db = file.open();
    const auto result = await(db->run([](SqliteConnection &c) {
        return std::make_tuple(c.userVersion(), columnsOfAllTables(c), indexNames(c),
                               c.query("PRAGMA foreign_key_check").size());
    }));
    EXPECT_EQ(std::get<0>(result), 20);

    // Built from Schema, so a new column there is expected here without an edit. A column that the
    // upgrade forgets, or an old one it leaves behind, makes the sets differ.
    std::map<std::string, std::set<std::string>> expected;
    for (const auto *t : Schema::tables())
        for (const auto &c : t->columns)
            expected[t->name].insert(c.name);
    EXPECT_EQ(std::get<1>(result), expected);
    const auto &indexes = std::get<2>(result);
    for (const char *name : {"idx_rule_target", "idx_rules_profile_order", "idx_proxy_groups_profile_order"})
        EXPECT_TRUE(indexes.count(name)) << name;
    // Only creating a new file makes the icon records' index.
    EXPECT_FALSE(indexes.count("last_accessed_url"));
    // The fixture creates this index for versions 10 to 16, so for those starts the check proves
    // that the upgrade removed it.
    EXPECT_FALSE(indexes.count("idx_custom_proxies_profile_order"));
    EXPECT_EQ(std::get<3>(result), 0u) << "dangling foreign keys";
}

// The values include both sides of the larger changes: 1 and 2 for the rule format, 16 and 17 for
// rule ownership, 17 and 18 for the proxy groups. A file already at 20 has its own test below.
INSTANTIATE_TEST_SUITE_P(OldVersions, LadderFromVersion, testing::Values(1, 2, 5, 8, 10, 16, 17, 18, 19));

TEST(Ladder, RuleMappingsBecomeOwnedRulesAndDisabledLinks)
{
    // Version 1 has rule lines and integer orders, version 2 has split rules but no match_target
    // yet, and 16 is the last version with the mapping table.
    for (int version : {1, 2, 16}) {
        SCOPED_TRACE(version);
        DatabaseFile file;
        {
            auto raw = old_schema::build(file.path(), version);
            seed(*raw, version);
        }
        auto db = file.open();
        const auto state = await(db->run([](SqliteConnection &c) {
            std::vector<std::string> rules;
            // Each row is flattened to one string, with a NULL column shown as the text NULL, so
            // that a mismatch is easy to read.
            for (const auto &row : c.query("SELECT id, profile_id, rule_action, content, rule_target FROM rules ORDER BY id"))
                rules.push_back(std::to_string(row.integer("id")) + "|" + sqlValueText(row["profile_id"]) + "|"
                                + row.text("rule_action") + "|" + sqlValueText(row["content"]) + "|"
                                + sqlValueText(row["rule_target"]));
            std::vector<std::string> links;
            for (const auto &row : c.query("SELECT profile_id, rule_id FROM disabled_rules ORDER BY profile_id, rule_id"))
                links.push_back(std::to_string(row.integer("profile_id")) + "-" + std::to_string(row.integer("rule_id")));
            std::vector<std::string> profiles;
            for (const auto &row : c.query("SELECT id, type, extend_type, match_target FROM profiles ORDER BY id"))
                profiles.push_back(row.text("type") + "|" + row.text("extend_type") + "|"
                                   + sqlValueText(row["match_target"]));
            return std::make_tuple(rules, links, profiles,
                                   std::get<std::int64_t>(c.scalar("SELECT count(*) FROM proxy_groups")));
        }));
        // Rule 10 had a mapping without a profile and stays global, and rule 11 now belongs to
        // profile 1. Rule 12 disappears because its two mappings point to the legacy custom
        // profile 2 and to profile 99, which does not exist.
        EXPECT_THAT(std::get<0>(state), testing::ElementsAre("10|NULL|DOMAIN_SUFFIX|example.com|DIRECT",
                                                             "11|1|MATCH|NULL|PROXY"));
        // The legacy custom profile does not apply the global rule.
        EXPECT_THAT(std::get<1>(state), testing::ElementsAre("1-10", "2-10"));
        // The type column is new to these files, so the upgrade has to work it out: profile 1 has
        // an empty url and becomes "file", profile 2 has one and becomes "url". Seed sets
        // match_target on both profiles from version 3 on, but the legacy custom profile is
        // expected to lose it.
        EXPECT_THAT(std::get<2>(state), testing::ElementsAre(
                                            "file|standard|" + std::string(version >= 3 ? "PROXY" : "NULL"),
                                            "url|standard|NULL"));
        // Old proxy groups are not carried over.
        EXPECT_EQ(std::get<3>(state), 0);
    }
}

// Version 1 showed higher numbers first, while the new keys sort upwards. Rule 13 with order 7
// must therefore come before rule 11 with order 1.
TEST(Ladder, VersionOneOrderKeysPutTheHighestOldOrderFirst)
{
    DatabaseFile file;
    {
        auto raw = old_schema::build(file.path(), 1);
        seed(*raw, 1);
        // Rule id 13 and mapping id 6 are free, since seed stops at 12 and 5.
        raw->exec("INSERT INTO rules (id, value) VALUES (13, 'DOMAIN,a.com,DIRECT')");
        raw->exec("INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (6, 1, 13, 'added', 7)");
    }
    auto db = file.open();
    const auto ids = await(db->run([](SqliteConnection &c) {
        std::vector<std::int64_t> out;
        for (const auto &row : c.query("SELECT id FROM rules WHERE profile_id = 1 ORDER BY \"order\""))
            out.push_back(row.integer("id"));
        return out;
    }));
    EXPECT_THAT(ids, testing::ElementsAre(13, 11));
}

TEST(Ladder, VersionOneRuleLinesAreSplitIntoColumns)
{
    DatabaseFile file;
    {
        auto raw = old_schema::build(file.path(), 1);
        seed(*raw, 1);
        // The mappings from seed would let rule 12 be dropped. This one gives it to profile 1, so
        // it survives the upgrade and its columns can be read.
        raw->exec("INSERT INTO profile_rule_mapping (id, profile_id, rule_id, scene, \"order\") VALUES (7, 1, 12, 'added', 9)");
    }
    auto db = file.open();
    const auto rule = await(db->run([](SqliteConnection &c) {
        const auto row = c.query("SELECT rule_action, content, rule_target, no_resolve, src FROM rules WHERE id = 12").at(0);
        return row.text("rule_action") + "|" + row.text("content") + "|" + row.text("rule_target") + "|"
               + std::to_string(row.integer("no_resolve")) + std::to_string(row.integer("src"));
    }));
    // The last part is two flags side by side, not the number ten: no_resolve is 1 and src is 0.
    // The hyphen of IP-CIDR has become an underscore.
    EXPECT_EQ(rule, "IP_CIDR|1.2.3.0/24|REJECT|10");
}

// Starts at 16, the last version whose custom proxies have a profile column. Proxy 1 of profile 1
// goes and proxy 2 stays, with the new empty_options column reading as NULL at the end of the
// string.
TEST(Ladder, ProfileCustomProxiesGoAndSharedOnesStay)
{
    DatabaseFile file;
    {
        auto raw = old_schema::build(file.path(), 16);
        seed(*raw, 16);
    }
    auto db = file.open();
    const auto rows = await(db->run([](SqliteConnection &c) {
        std::vector<std::string> out;
        for (const auto &row : c.query("SELECT id, definition, empty_options FROM custom_proxies"))
            out.push_back(std::to_string(row.integer("id")) + row.text("definition") + sqlValueText(row["empty_options"]));
        return out;
    }));
    EXPECT_THAT(rows, testing::ElementsAre("2{\"name\":\"s\"}NULL"));
}

// Starts at 17 because groups from files before that version are not carried over.
TEST(Ladder, GroupOptionColumnsMoveIntoTheDefinition)
{
    DatabaseFile file;
    {
        auto raw = old_schema::build(file.path(), 17);
        seed(*raw, 17);
        raw->exec("INSERT INTO proxy_groups (id, profile_id, name, type, url, hidden, disable_u_d_p, tolerance) "
                  "VALUES (3, 1, 'u', 'url-test', 'http://t', 7, 1, 50)");
    }
    auto db = file.open();
    const auto definitions = await(db->run([](SqliteConnection &c) {
        std::vector<std::string> out;
        for (const auto &row : c.query("SELECT definition FROM proxy_groups ORDER BY id"))
            out.push_back(row.text("definition"));
        return out;
    }));
    // The JSON is compared as text, so the order of the keys counts too. NULL columns are left
    // out, which gives "{}" for group 2, while a stored 0 in lazy is kept as false. In group 3 the
    // value 7 in hidden becomes true, and disable_u_d_p is renamed to disable-udp.
    EXPECT_THAT(definitions, testing::ElementsAre(R"({"interval":300,"lazy":false})", "{}",
                                                  R"({"url":"http://t","tolerance":50,"disable-udp":true,"hidden":true})"));
}

TEST(Ladder, VersionNineteenOnlyGainsEmptyOptions)
{
    DatabaseFile file;
    std::map<std::string, std::string> before;
    {
        auto raw = old_schema::build(file.path(), 19);
        seed(*raw, 19);
        // The CREATE text of tables and indexes is recorded, so even a rebuild with different
        // wording would be noticed.
        for (const auto &row : raw->query("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL"))
            before[row.text("name")] = row.text("sql");
    }
    auto db = file.open();
    const auto after = await(db->run([](SqliteConnection &c) {
        std::map<std::string, std::string> out;
        for (const auto &row : c.query("SELECT name, sql FROM sqlite_master WHERE sql IS NOT NULL"))
            out[row.text("name")] = row.text("sql");
        return out;
    }));
    // A name that has vanished makes at() throw. Together with the equal size checked below, this
    // means that no table or index was added or removed.
    for (const auto &[name, sql] : before) {
        if (name == "custom_proxies")
            EXPECT_THAT(after.at(name), testing::HasSubstr("empty_options"));
        else
            EXPECT_EQ(after.at(name), sql) << name;
    }
    EXPECT_EQ(after.size(), before.size());
}

TEST(Ladder, FailingStepLeavesTheFileUnchangedAndRunsAgainNextTime)
{
    DatabaseFile file;
    {
        auto raw = old_schema::build(file.path(), 1);
        seed(*raw, 1);
        // A version-1 file without its rule mappings cannot be upgraded.
        raw->exec("DROP TABLE profile_rule_mapping");
    }
    // Read after the block has closed the connection, so the bytes include the dropped table.
    const auto before = fileBytes(file.path());
    // The second round shows that a failed upgrade neither changes the file nor keeps the next
    // start from trying again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto db = file.open();
        // The error is expected from the awaited job, not from open() above, which lies outside
        // the checked lambda. Its text has to name the missing table.
        EXPECT_THAT(errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); }),
                    testing::HasSubstr("profile_rule_mapping"));
        // The Database is destroyed before the bytes are compared, so that its closing is covered
        // as well.
        db.reset();
        EXPECT_EQ(fileBytes(file.path()), before);
    }
    EXPECT_EQ(file.raw()->userVersion(), 1);
}

// The first Database creates the file, and the second must leave its bytes alone.
TEST(Ladder, FileAtVersion20OpensWithoutChanges)
{
    DatabaseFile file;
    {
        auto db = file.open();
        await(db->run([](SqliteConnection &c) { return c.userVersion(); }));
    }
    const auto before = fileBytes(file.path());
    auto db = file.open();
    // SQLite keeps the foreign_keys setting per connection and not in the file, so it has to be
    // switched on again at each opening.
    EXPECT_EQ(await(db->run([](SqliteConnection &c) {
                  return std::get<std::int64_t>(c.scalar("PRAGMA foreign_keys"));
              })),
              1);
    db.reset();
    EXPECT_EQ(fileBytes(file.path()), before);
}
