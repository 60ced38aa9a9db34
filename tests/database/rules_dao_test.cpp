/*
 * Tests how rules are stored, sorted, watched, deleted and renamed. A rule with a profile belongs
 * to that profile; one without is global and counts for a profile unless a disabled_rules link
 * switches it off there. Lists are sorted by text keys, with rules lacking a key after the keyed
 * ones. putRule stores the key it is given, while a batch hands out new keys in list order, so
 * tests that depend on particular keys write with putRule.
 */
#include "fixtures.h"

#include "database/rules_dao.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

void addProfiles(Database &db, std::initializer_list<std::int64_t> ids)
{
    // An initializer_list only refers to its elements, so the vector gives the lambda a copy of
    // its own.
    std::vector<std::int64_t> list(ids);
    awaitVoid(db.run([list](SqliteConnection &c) {
        for (auto id : list)
            c.execute("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                      "auto_update, selected_map, unfold_set) VALUES (?, 'custom', 'p', '', 'standard', 0, 0, '{}', '[]')",
                      {id});
    }));
}

// Pass nullopt as the profile for a global rule and as the order for a rule without a key. The
// flags keep their defaults and the target is DIRECT.
Rule rule(std::int64_t id, std::optional<std::int64_t> profile, std::optional<std::string> order,
          RuleAction action = RuleAction::DOMAIN, std::optional<std::string> content = std::nullopt)
{
    Rule r;
    r.id = id;
    r.profileId = profile;
    r.order = std::move(order);
    r.ruleAction = action;
    r.content = std::move(content);
    r.ruleTarget = "DIRECT";
    return r;
}

// Reduces rules to their ids without reordering them, so the sorting of a query can be checked in
// one line.
std::vector<std::int64_t> ids(const std::vector<Rule> &rules)
{
    std::vector<std::int64_t> out;
    for (const auto &r : rules)
        out.push_back(r.id);
    return out;
}

} // namespace

TEST(RulesDao, EveryActionAndFlagRoundTrips)
{
    DatabaseFile file;
    auto db = file.open();
    RulesDao dao(*db);
    std::vector<Rule> written;
    std::int64_t id = 1;
    for (const auto action : enumValues<RuleAction>()) {
        Rule r = rule(id, std::nullopt, std::string("a").append(std::to_string(id)), action, "x");
        // The remainders of the id spread the optional fields over the actions: id 2 sets only
        // noResolve, id 3 only src, id 5 only the provider.
        r.noResolve = id % 2 == 0;
        r.src = id % 3 == 0;
        r.ruleProvider = id % 5 == 0 ? std::optional<std::string>("p") : std::nullopt;
        r.subRule = id % 7 == 0 ? std::optional<std::string>("s") : std::nullopt;
        written.push_back(r);
        runTask(dao.putRule(r));
        ++id;
    }
    auto read = runTask(dao.queryGlobalRules().get());
    // As text, key a10 sorts before a2, so the result is put back into id order to match written.
    std::sort(read.begin(), read.end(), [](const Rule &a, const Rule &b) { return a.id < b.id; });
    EXPECT_EQ(read, written);
    const auto stored = await(db->run([](SqliteConnection &c) { return c.query("SELECT rule_action FROM rules WHERE id = 2"); }));
    EXPECT_EQ(stored.at(0).text("rule_action"), "DOMAIN_SUFFIX");

    // A hyphenated action is no stored identifier: the plain query fails as a whole.
    awaitVoid(db->run([](SqliteConnection &c) { c.exec("UPDATE rules SET rule_action = 'DOMAIN-SUFFIX' WHERE id = 2"); }));
    EXPECT_THAT(errorOf([&] { runTask(dao.queryGlobalRules().get()); }), testing::HasSubstr("DOMAIN-SUFFIX"));
}

TEST(RulesDao, AddedRulesAreOwnRulesThenEnabledGlobalsInKeyOrderWithIdTieBreak)
{
    DatabaseFile file;
    auto db = file.open();
    RulesDao dao(*db);
    addProfiles(*db, {1, 2});
    // Rule 17 is stored before 16 with the same key, so the id and not the order of writing must
    // break the tie. Rule 15 has no key.
    for (const auto &r : {rule(10, 1, "b"), rule(11, 1, "a"), rule(12, std::nullopt, "a"), rule(13, std::nullopt, "c"),
                          rule(14, 2, "a"), rule(15, 1, std::nullopt), rule(17, std::nullopt, "a"),
                          rule(16, std::nullopt, "a")})
        runTask(dao.putRule(r));
    // A link holds the profile and then the rule. For profile 1 only rule 13 is off; the link of
    // rule 12 concerns profile 2 and must not affect this list.
    awaitVoid(db->run([](SqliteConnection &c) { c.exec("INSERT INTO disabled_rules VALUES (1, 13), (2, 12)"); }));

    // Own rules come first even where a global key is smaller: rule 10 with key b precedes rule 12
    // with key a.
    EXPECT_THAT(ids(runTask(dao.queryAddedRules(1).get())), testing::ElementsAre(11, 10, 15, 12, 16, 17));
    EXPECT_THAT(ids(runTask(dao.queryProfileRules(1).get())), testing::ElementsAre(11, 10, 15));
    // The global list takes no account of links, so rule 13 is still in it.
    EXPECT_THAT(ids(runTask(dao.queryGlobalRules().get())), testing::ElementsAre(12, 16, 17, 13));

    const auto plan = await(db->run([](SqliteConnection &c) {
        std::string text;
        for (const auto &row : c.query("EXPLAIN QUERY PLAN " + RulesDao::addedRulesSql(), {std::int64_t(1)}))
            text += row.text("detail") + "\n";
        return text;
    }));
    // Pins the indexes that the query uses, so a change to the SQL or the schema that loses one
    // fails here. SQLite gives names like the second to indexes it makes for a primary key or
    // unique constraint.
    EXPECT_THAT(plan, testing::HasSubstr("idx_rules_profile_order"));
    EXPECT_THAT(plan, testing::HasSubstr("sqlite_autoindex_disabled_rules"));
}

TEST(RulesDao, WatchedAddedRulesFollowLinkChanges)
{
    DatabaseFile file;
    auto db = file.open();
    RulesDao dao(*db);
    addProfiles(*db, {1});
    runTask(dao.putRule(rule(12, std::nullopt, "a")));
    // Declared before watch and therefore destroyed after it, as the callback holds a reference to
    // this list.
    std::vector<std::vector<std::int64_t>> seen;
    auto watch = dao.queryAddedRules(1).watch([&](const std::vector<Rule> &rules) { seen.push_back(ids(rules)); });
    // The first result must arrive before the write. Otherwise the change could already be in it
    // and a second result might not follow.
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 1; }));
    // No rule is written, only a link, so the watch has to follow disabled_rules as well as rules.
    runTask(db->batch([](SqlBatch &batch) { RulesDao::putAllWithBatch(batch, {}, {DisabledRule {1, 12}}); }));
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_THAT(seen, testing::ElementsAre(testing::ElementsAre(12), testing::IsEmpty()));
}

TEST(RulesDao, BatchGivesNewKeysInListOrderAndDeletesGoInChunks)
{
    DatabaseFile file;
    auto db = file.open();
    RulesDao dao(*db);
    addProfiles(*db, {1});
    runTask(db->batch([](SqlBatch &batch) {
        RulesDao::putAllWithBatch(batch, {rule(1, std::nullopt, "z"), rule(2, std::nullopt, "a")}, {});
    }));
    EXPECT_THAT(ids(runTask(dao.queryGlobalRules().get())), testing::ElementsAre(1, 2));
    // In byte order a capital Z comes before lower-case letters, which is how Zz gets rule 2 ahead
    // of rule 1.
    EXPECT_EQ(runTask(dao.order("Zz", 2)), 1);
    EXPECT_THAT(ids(runTask(dao.queryGlobalRules().get())), testing::ElementsAre(2, 1));

    std::vector<Rule> many;
    std::vector<DisabledRule> links;
    std::vector<std::int64_t> toDelete;
    // Makes 2,000 rules with one link each. SQLite limits the bound values of a statement, so a
    // long id list can't be relied on to fit into one delete.
    for (std::int64_t id = 100; id < 2100; ++id) {
        many.push_back(rule(id, std::nullopt, std::nullopt));
        links.push_back({1, id});
        toDelete.push_back(id);
    }
    runTask(db->batch([&](SqlBatch &batch) { RulesDao::putAllWithBatch(batch, many, links); }));
    runTask(dao.delRules(toDelete));
    const auto counts = await(db->run([](SqliteConnection &c) {
        return std::make_pair(std::get<std::int64_t>(c.scalar("SELECT count(*) FROM rules")),
                              std::get<std::int64_t>(c.scalar("SELECT count(*) FROM disabled_rules")));
    }));
    // Rules 1 and 2 from the start are left. delRules was given only rule ids, yet no link
    // remains, so links go with their rules.
    EXPECT_EQ(counts, std::make_pair(std::int64_t(2), std::int64_t(0)));
}

TEST(RulesDao, RenameRuleProviderTouchesOnlyExactReferencesOfTheGivenProfiles)
{
    DatabaseFile file;
    auto db = file.open();
    RulesDao dao(*db);
    addProfiles(*db, {1, 2});
    Rule direct = rule(1, 1, "a", RuleAction::RULE_SET);
    direct.ruleProvider = "p";
    Rule nested = rule(2, 1, "b", RuleAction::AND, "((RULE-SET,p),(DOMAIN,x))");
    // The name pp contains p, and the second p belongs to DOMAIN and not to RULE-SET. A plain text
    // replacement would spoil this rule in both places.
    Rule lookalike = rule(3, 1, "c", RuleAction::AND, "((RULE-SET,pp),(DOMAIN,p))");
    // No-break spaces around the name are blanks, as for every other reader of the nested form.
    Rule padded = rule(6, 1, "d", RuleAction::OR, "((RULE-SET,\u00a0p\u00a0),(NETWORK,udp))");
    Rule otherProfile = rule(4, 2, "a", RuleAction::RULE_SET);
    otherProfile.ruleProvider = "p";
    Rule global = rule(5, std::nullopt, "a", RuleAction::RULE_SET);
    global.ruleProvider = "p";
    for (const auto &r : {direct, nested, lookalike, otherProfile, global, padded})
        runTask(dao.putRule(r));

    const auto changed = await(db->transaction([](SqliteConnection &c) {
        return RulesDao::renameRuleProvider(c, {1}, "q", "p");
    }));
    // Rules 1, 2 and 6 change. Rule 3 has no exact reference, rule 4 belongs to profile 2 and rule
    // 5 is global.
    EXPECT_EQ(changed, 3);
    const auto rules = runTask(dao.queryProfileRules(1).get());
    EXPECT_EQ(rules.at(0).ruleProvider, "q");
    EXPECT_EQ(rules.at(1).content, "((RULE-SET,q),(DOMAIN,x))");
    EXPECT_EQ(rules.at(2).content, "((RULE-SET,pp),(DOMAIN,p))");
    // Only the name is exchanged; the blanks around it stay as they were.
    EXPECT_EQ(rules.at(3).content, "((RULE-SET,\u00a0q\u00a0),(NETWORK,udp))");
    EXPECT_EQ(runTask(dao.queryProfileRules(2).get()).at(0).ruleProvider, "p");
    EXPECT_EQ(runTask(dao.queryGlobalRules().get()).at(0).ruleProvider, "p");
    // An empty profile list means no rules, not all of them. Rules 4 and 5 still refer to p at
    // this point, so a rename without a profile filter would not return 0.
    EXPECT_EQ(await(db->run([](SqliteConnection &c) { return RulesDao::renameRuleProvider(c, {}, "q", "p"); })), 0);
    // A name with LIKE wildcards stays a bound value.
    EXPECT_EQ(await(db->run([](SqliteConnection &c) { return RulesDao::renameRuleProvider(c, {1}, "z", "%' OR 1=1 --"); })), 0);
}
