/*
 * Tests Database::restore, which takes profiles, scripts, rules, disabled-rule links, proxy groups
 * and providers and writes them in one call. The tests cover three outcomes: the file is left
 * alone when all lists are empty, restored rows are merged with those already stored, and nothing
 * is kept when a row is refused. After a merge, rows that refer to a missing profile or rule are
 * gone.
 */
#include "fixtures.h"

#include "database/database.h"
#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFileInfo>

using testing_support::runTask;

namespace {

Profile profile(std::int64_t id, const std::string &label)
{
    Profile p;
    p.id = id;
    p.label = label;
    return p;
}

Rule restoredRule(std::int64_t id, std::optional<std::int64_t> profileId, std::string order)
{
    Rule r;
    r.id = id;
    r.profileId = profileId;
    r.content = "host" + std::to_string(id);
    r.ruleTarget = "DIRECT";
    r.order = std::move(order);
    return r;
}

} // namespace

TEST(Restore, NothingToRestoreNeverOpensTheFile)
{
    DatabaseFile file;
    auto db = file.open();
    // Calling open() alone leaves no file on disk, so a file here would mean that restore had
    // touched the database without need.
    runTask(db->restore({}, {}, {}, {}, {}, {}));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file.path())));
}

TEST(Restore, WritesEverythingPurgesWhatDanglesAndKeepsRowsItDoesNotMention)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
               "selected_map, unfold_set) VALUES (1, 'file', 'before', '', 'standard', 0, 0, '{}', '[]')");
        // This rule is in none of the restored lists and gets no order key here, so it is expected
        // after rule 10, which is given one.
        c.exec("INSERT INTO rules (id, profile_id, rule_action) VALUES (100, 1, 'DOMAIN')");
    }));

    ProxyGroup group;
    group.id = 30;
    group.profileId = 1;
    group.name = "g";
    // The same group under another id, with an owner found neither in the table nor among the
    // restored profiles.
    ProxyGroup lostGroup = group;
    lostGroup.id = 31;
    lostGroup.profileId = 77;
    Script script {40, "s", DateTime {0, false}, std::nullopt, std::nullopt};
    ClashProvider provider {50, "r", "", RuleProviderBehavior::domain, RuleProviderFormat::yaml, std::nullopt};
    // Rule 11 belongs to a profile that exists nowhere; its link goes with it.
    runTask(db->restore({profile(1, "after"), profile(2, "second")}, {script},
                        {restoredRule(10, 1, "z"), restoredRule(11, 77, "m"), restoredRule(12, std::nullopt, "a")},
                        {{2, 12}, {1, 11}, {77, 12}}, {group, lostGroup}, {provider}));

    const auto profiles = runTask(ProfilesDao(*db).query().get());
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].label, "after");
    // Restored rules take new keys in list order; the rule already there stays.
    const auto own = runTask(RulesDao(*db).queryProfileRules(1).get());
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].id, 10);
    EXPECT_EQ(own[1].id, 100);
    const auto counts = await(db->run([](SqliteConnection &c) {
        std::vector<std::int64_t> out;
        for (const char *sql : {"SELECT count(*) FROM rules WHERE id = 11", "SELECT count(*) FROM disabled_rules",
                                "SELECT count(*) FROM proxy_groups", "SELECT count(*) FROM scripts",
                                "SELECT count(*) FROM clash_providers WHERE kind = 'rule'"})
            out.push_back(std::get<std::int64_t>(c.scalar(sql)));
        return out;
    }));
    // Rule 11 is gone. Of the links only {2, 12} is left, as {1, 11} names the dropped rule and
    // {77, 12} a missing profile. One group remains because group 31 belonged to profile 77.
    EXPECT_EQ(counts, (std::vector<std::int64_t> {0, 1, 1, 1, 1}));
}

TEST(Restore, ARefusedRowWritesNothing)
{
    DatabaseFile file;
    auto db = file.open();
    ProxyGroup orphan;
    orphan.id = 1;
    orphan.name = "no profile";
    // The profile is valid and the group is not. Finding no profile afterwards shows that the
    // refusal covers the whole restore and not just the faulty row.
    EXPECT_THROW(runTask(db->restore({profile(1, "p")}, {}, {}, {}, {orphan}, {})), InvalidDataException);
    EXPECT_TRUE(runTask(ProfilesDao(*db).query().get()).empty());
}
