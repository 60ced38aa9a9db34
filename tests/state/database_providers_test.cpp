// The database-backed lists over real SQLite in a temporary folder: loading
// from the watched query, optimistic changes, held-back query events and the
// read-back, rollback by identity when SQLite refuses a write, and the
// renames that span tables.
#include "providers/database_providers.h"

#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"
#include "database/table_info.h"
#include "l10n/app_localizations.h"
#include "models/references.h"
#include "database_fixture.h"
#include "shell_recorder.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <future>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinUntil;
using ::testing::ElementsAre;

namespace {

// The tests here drive the list notifiers while the database thread can be blocked or made to
// refuse rows. A change is first checked in the notifier's own list, then the held writes are
// released, the pending count is waited down to zero, and the list is compared with rows read
// through the DAOs. While the thread is held, waiting for a query would hang, because the query
// queues behind the block. Rows written straight through a DAO or a batch bypass the notifiers and
// reach their lists through the watched queries.
class DatabaseStateTest : public DatabaseFixture {
protected:
    // SQLite refuses inserts and updates of `table` rows for which `when` holds.
    void refuse(const std::string &table, const std::string &when)
    {
        // A SQLite trigger handles one event, so two are made to catch a write whether it inserts
        // or updates. The condition is pasted into both and may therefore name NEW but not OLD,
        // which an INSERT trigger lacks. Refusing the same table twice without allow() in between
        // fails, because the trigger names are already taken.
        for (const char *event : {"INSERT", "UPDATE"})
            sql("CREATE TRIGGER refuse_" + table + "_" + event + " BEFORE " + event + " ON " + table + " WHEN " + when +
                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    }
    // Undoes refuse() by rebuilding the same trigger names, so the naming in the two methods must
    // stay in step. IF EXISTS makes it harmless on a table that was not refused.
    void allow(const std::string &table)
    {
        sql("DROP TRIGGER IF EXISTS refuse_" + table + "_INSERT");
        sql("DROP TRIGGER IF EXISTS refuse_" + table + "_UPDATE");
    }
    // Holds the database thread (writes queue behind it) until the returned
    // function is called, so that what happens while writes are pending is seen.
    std::function<void()> holdDatabase()
    {
        // The promise sits in a shared pointer because std::function needs a copyable callable and
        // a promise can only be moved.
        auto gate = std::make_shared<std::promise<void>>();
        std::shared_future<void> opened = gate->get_future().share();
        // The job captures the shared future and not the promise. If a failed assertion drops the
        // returned function uncalled, the promise is destroyed, which also ends the wait, so
        // TearDown can still close the database.
        auto held = std::make_shared<QFuture<void>>(database->run([opened](SqliteConnection &) { opened.wait(); }));
        // Call the returned function once: a second set_value() on the same promise throws.
        return [gate, held] { gate->set_value(); };
    }
    std::vector<Rule> storedGlobalRules() { return runTask(database->rulesDao().queryGlobalRules().get()); }

    // Keeps the list's provider alive and records every list it publishes.
    template <class P>
    auto record(const P &provider, std::vector<typename P::Value> &lists)
    {
        // The callback holds a reference to the caller's vector, so the vector must outlive the
        // returned subscription. The tests declare it first, which makes it the last of the two to
        // be destroyed.
        return container->listen(
            provider,
            [&lists](const auto *, const auto &next) {
                // States without a value, such as a load that has not finished, are skipped, so
                // indexes into the vector count published lists and not state changes.
                if (next.hasValue())
                    lists.push_back(*next.valueOrNull());
            },
            true);
    }
    template <class P>
    bool loaded(const P &provider)
    {
        return spinUntil([&] { return container->read(provider).hasData(); });
    }
    template <class N>
    bool settled(const std::shared_ptr<N> &notifier)
    {
        // Zero pending means that the writes have ended, whether stored or refused. The read-back
        // from the database may come later, which is why several tests spin once more on the list
        // itself.
        return spinUntil([&] { return notifier->writes().pending() == 0; });
    }

    // GoogleTest builds a new fixture object for each test, so the recorded notices start empty
    // and can be checked by exact count.
    ShellRecorder shell;
};

TEST_F(DatabaseStateTest, RulesLoadFromTheQueryChangeAtOnceAndTakeTheDatabaseRowsOnceWritesSettle)
{
    // Stored before the provider is first listened to, so this row can reach the list only through
    // the query.
    runTask(database->rulesDao().putRule(ruleOf(1, "a.example", "a0")));
    std::vector<std::vector<Rule>> lists;
    auto subscription = record(globalRulesProvider, lists);
    ASSERT_TRUE(loaded(globalRulesProvider));
    EXPECT_THAT(contentsOf(lists.back()), ElementsAre("a.example"));

    auto rules = container->notifier(globalRulesProvider);
    const auto release = holdDatabase();
    rules->put(ruleOf(2, "b.example"));
    EXPECT_THAT(contentsOf(rules->value()), ElementsAre("b.example", "a.example")) << "at once, at the top";
    // This publishes the third recorded list, after the loaded one and the one with b.example. The
    // loop at the end therefore starts at index 2 and expects c.example in front from there on.
    rules->put(ruleOf(3, "c.example"));
    // A row written behind the notifier's back while its writes are pending.
    auto behind = database->rulesDao().putRule(ruleOf(9, "z.example", "zz"));
    // Two and not three: the row put through the DAO does not pass through the notifier's write
    // queue.
    EXPECT_EQ(rules->writes().pending(), 2);
    release();
    ASSERT_TRUE(settled(rules));
    // Four rules are the loaded one, the two put here and the one written behind the notifier. Its
    // key "zz" sorts after "a0", which puts z.example last.
    ASSERT_TRUE(spinUntil([&] { return rules->value().size() == 4; }));
    EXPECT_THAT(contentsOf(rules->value()), ElementsAre("c.example", "b.example", "a.example", "z.example"));
    EXPECT_EQ(contentsOf(storedGlobalRules()), contentsOf(rules->value()));
    // No list in between lacked the optimistic rules.
    for (std::size_t i = 2; i < lists.size(); ++i)
        EXPECT_EQ(contentsOf(lists[i]).front(), "c.example");
}

TEST_F(DatabaseStateTest, ARefusedWriteRollsBackUnlessALaterChangeReplacedTheList)
{
    LogCapture log;
    std::vector<std::vector<Rule>> lists;
    auto subscription = record(globalRulesProvider, lists);
    ASSERT_TRUE(loaded(globalRulesProvider));
    auto rules = container->notifier(globalRulesProvider);
    rules->put(ruleOf(1, "kept.example"));
    ASSERT_TRUE(settled(rules));
    // The condition matches one content value, so kept.example and later.example can still be
    // written while the trigger stands.
    refuse("rules", "NEW.content = 'refused.example'");

    auto release = holdDatabase();
    rules->put(ruleOf(2, "refused.example"));
    EXPECT_THAT(contentsOf(rules->value()), ElementsAre("refused.example", "kept.example"));
    release();
    ASSERT_TRUE(settled(rules));
    EXPECT_THAT(contentsOf(rules->value()), ElementsAre("kept.example")) << "rolled back";
    EXPECT_EQ(log.linesContaining("Optimistic database write failed: ").size(), 1u);
    ASSERT_EQ(shell.notices.size(), 1u);
    EXPECT_EQ(shell.notices[0].text, "Failed to save the change; it has been rolled back");

    // A failing write followed at once by another change: the later list wins
    // over the rollback; the read-back then shows what the database holds.
    release = holdDatabase();
    rules->put(ruleOf(3, "refused.example"));
    rules->put(ruleOf(4, "later.example"));
    // Taken while the database is still held, so the last recorded list is the one published by
    // the second put. The loop below checks from this index on.
    const std::size_t laterAt = lists.size() - 1;
    ASSERT_THAT(contentsOf(lists[laterAt]), ElementsAre("later.example", "refused.example", "kept.example"));
    release();
    // The second notice shows that the refused write has failed. Waiting for it first makes sure
    // the rollback had its chance to overwrite the later list.
    ASSERT_TRUE(spinUntil([&] { return shell.notices.size() == 2; }));
    ASSERT_TRUE(settled(rules));
    // Without a rollback the list still shows the refused rule after the writes settle. It goes
    // away when the read-back replaces the list with the stored rows.
    ASSERT_TRUE(spinUntil([&] { return contentsOf(rules->value()) == contentsOf(storedGlobalRules()); }));
    EXPECT_THAT(contentsOf(storedGlobalRules()), ElementsAre("later.example", "kept.example"));
    // No rollback over the later list: every list from it on leads with it.
    for (std::size_t i = laterAt; i < lists.size(); ++i)
        EXPECT_EQ(contentsOf(lists[i]).front(), "later.example") << "list " << i;
}

TEST_F(DatabaseStateTest, AMoveWritesOnlyTheMovedKeyAndAnIndexOutsideTheListChangesNothing)
{
    auto rules = container->notifier(globalRulesProvider);
    rules->order(0, 1); // before the first load: an empty list
    EXPECT_EQ(rules->writes().pending(), 0);
    auto keep = container->listen(globalRulesProvider, [](const auto *, const auto &) {});
    // One putAll keeps the order given, whereas three single puts would each go on top and end up
    // reversed.
    rules->putAll({ruleOf(1, "one"), ruleOf(2, "two"), ruleOf(3, "three")});
    ASSERT_TRUE(settled(rules));
    const auto before = storedGlobalRules();
    ASSERT_THAT(contentsOf(before), ElementsAre("one", "two", "three"));

    // The target index counts positions after the move: index 0 goes to index 2, so "one" ends up
    // last and the other two move up.
    rules->order(0, 2);
    EXPECT_THAT(contentsOf(rules->value()), ElementsAre("two", "three", "one"));
    ASSERT_TRUE(settled(rules));
    const auto after = storedGlobalRules();
    EXPECT_THAT(contentsOf(after), ElementsAre("two", "three", "one"));
    // "two" and "three" keep the keys they had at positions 1 and 2. Just "one" gets a new key,
    // which must sort after the old last key, so a move costs one row and not a rewrite of the
    // list.
    EXPECT_EQ(after[0].order, before[1].order);
    EXPECT_EQ(after[1].order, before[2].order);
    EXPECT_GT(*after[2].order, *before[2].order);

    const auto list = rules->valuePointer();
    rules->order(3, 0);
    rules->order(1, 7);
    // Comparing pointers and not contents shows that no equal copy of the list was published
    // either. With three rules the valid indexes are 0 to 2, so one call has a bad source and the
    // other a bad target.
    EXPECT_EQ(rules->valuePointer(), list);
    EXPECT_EQ(rules->writes().pending(), 0);
}

Profile profile(std::int64_t id, ProfileType type, std::string label, std::optional<std::int64_t> order = std::nullopt)
{
    Profile made;
    made.id = id;
    made.type = type;
    made.label = std::move(label);
    made.url = type == ProfileType::url ? "https://sub.example/" + std::to_string(id) : "";
    made.order = order;
    return made;
}

TEST_F(DatabaseStateTest, ARenamedProfileIsRenamedInCustomProfilesAndGroupsInOneTransaction)
{
    auto profiles = container->notifier(profilesProvider);
    Profile custom = profile(20, ProfileType::custom, "Mine", 1);
    // The custom profile refers to the other one by its label, here as a key of its overrides and
    // below in the group's use list. Both must follow when that label changes.
    custom.overrides.proxyProviders.set("Sub", ProxyProviderOptions());
    profiles->put(custom);
    profiles->put(profile(10, ProfileType::url, "Sub", 0));
    ASSERT_TRUE(settled(profiles));
    ProxyGroup group;
    group.id = 30;
    group.profileId = 20;
    group.name = "PROXY";
    group.use = std::vector<std::string>{"Sub"};
    runTask(database->batch([&](SqlBatch &batch) { ProxyGroupsDao::putAllWithBatch(batch, {group}); }));
    EXPECT_THAT(container->read(profilesProvider), ::testing::SizeIs(2));
    EXPECT_EQ(container->read(profilesProvider).front().id, 10) << "a new profile goes first";

    // Refused: nothing of the rename is kept, and the list comes back.
    refuse("profiles", "NEW.label = 'Sub2'");
    Profile renamed = container->read(profilesProvider).front();
    renamed.label = "Sub2";
    // The id is that of a stored profile and the label differs, which makes this put a rename.
    profiles->put(renamed);
    ASSERT_TRUE(settled(profiles));
    auto stored = runTask(database->proxyGroupsDao().query(20).get());
    EXPECT_EQ(stored.at(0).use, std::vector<std::string>{"Sub"});
    EXPECT_TRUE(runTask(database->profilesDao().get(20).get())->overrides.proxyProviders.contains("Sub"));
    EXPECT_EQ(container->read(profilesProvider).front().label, "Sub");

    allow("profiles");
    profiles->put(renamed);
    ASSERT_TRUE(settled(profiles));
    stored = runTask(database->proxyGroupsDao().query(20).get());
    EXPECT_EQ(stored.at(0).use, std::vector<std::string>{"Sub2"});
    const auto storedCustom = runTask(database->profilesDao().get(20).get());
    EXPECT_TRUE(storedCustom->overrides.proxyProviders.contains("Sub2"));
    // The old key must be gone as well as the new one present; otherwise the custom profile would
    // still name a label that no longer exists.
    EXPECT_FALSE(storedCustom->overrides.proxyProviders.contains("Sub"));

    // Two quick puts store the newest version, in order; the list ends as the
    // database orders it.
    Profile edited = renamed;
    edited.autoUpdate = false;
    profiles->put(edited);
    edited.url = "https://sub.example/new";
    profiles->put(edited);
    ASSERT_TRUE(settled(profiles));
    EXPECT_EQ(runTask(database->profilesDao().get(10).get())->url, "https://sub.example/new");
    ASSERT_TRUE(spinUntil([&] { return container->read(profilesProvider) == runTask(database->profilesDao().query().get()); }));
}

TEST_F(DatabaseStateTest, AProfileDeleteAndAReorderFollowTheSameRules)
{
    auto profiles = container->notifier(profilesProvider);
    profiles->put(profile(1, ProfileType::file, "one", 0));
    profiles->put(profile(2, ProfileType::file, "two", 1));
    ASSERT_TRUE(settled(profiles));
    // Waits for the read-back, so that the order checked next comes from the stored order values
    // and not from the sequence of the puts.
    ASSERT_TRUE(spinUntil([&] { return container->read(profilesProvider) == runTask(database->profilesDao().query().get()); }));
    auto list = container->read(profilesProvider);
    ASSERT_EQ(list.front().id, 1) << "by order";
    std::reverse(list.begin(), list.end());
    profiles->reorder(list);
    EXPECT_EQ(container->read(profilesProvider).front().id, 2);
    ASSERT_TRUE(settled(profiles));
    // Positions in the list passed to reorder() become the stored order: profile 2 is first and
    // gets 0, profile 1 gets 1.
    EXPECT_EQ(runTask(database->profilesDao().get(2).get())->order, std::optional<std::int64_t>(0));
    EXPECT_EQ(runTask(database->profilesDao().get(1).get())->order, std::optional<std::int64_t>(1));

    // refuse() covers inserts and updates, so deletes need a trigger of their own. Without a WHEN
    // clause it blocks the deletion of any profile.
    sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'no delete'); END");
    // A refused delete reaches the caller as an exception, and the list must still be restored.
    EXPECT_THROW(runTask(profiles->del(1)), SqliteError);
    EXPECT_EQ(container->read(profilesProvider).size(), 2u) << "restored";
}

// The id decides which record is meant: calling this twice with id 5 and different labels gives a
// rename and not a second provider.
ClashProvider labelledRuleProvider(std::int64_t id, std::string label)
{
    ClashProvider provider;
    provider.id = id;
    provider.label = std::move(label);
    provider.url = "https://rules.example/" + std::to_string(id);
    return provider;
}

TEST_F(DatabaseStateTest, ARuleProviderRenameIsAllOrNothing)
{
    auto profiles = container->notifier(profilesProvider);
    profiles->put(profile(20, ProfileType::custom, "Mine"));
    ASSERT_TRUE(settled(profiles));
    Rule inCustom = ruleOf(1, "", "a0");
    inCustom.profileId = 20;
    inCustom.ruleAction = RuleAction::RULE_SET;
    inCustom.ruleProvider = "ads";
    // Copied from the profile's rule, so the two differ just in id and owner, and the different
    // outcome of the rename can come only from the owner.
    Rule global = inCustom;
    global.id = 2;
    global.profileId = std::nullopt;
    runTask(database->rulesDao().putRule(inCustom));
    runTask(database->rulesDao().putRule(global));

    auto keep = container->listen(clashProvidersProvider, [](const auto *, const auto &) {});
    ASSERT_TRUE(loaded(clashProvidersProvider));
    auto providers = container->notifier(clashProvidersProvider);
    providers->put(labelledRuleProvider(5, "ads"));
    ASSERT_TRUE(settled(providers));

    refuse("clash_providers", "NEW.label = 'ads2'");
    const auto profileList = container->read(profilesProvider);
    const auto release = holdDatabase();
    providers->put(labelledRuleProvider(5, "ads2"));
    // The held database keeps the refusal from arriving yet, so the new label is seen before it is
    // rolled back.
    EXPECT_EQ(providers->value().at(0).label, "ads2");
    release();
    ASSERT_TRUE(settled(providers));
    EXPECT_EQ(providers->value().at(0).label, "ads");
    EXPECT_EQ(runTask(database->rulesDao().queryProfileRules(20).get()).at(0).ruleProvider, "ads");
    EXPECT_EQ(container->read(profilesProvider), profileList);

    allow("clash_providers");
    providers->put(labelledRuleProvider(5, "ads2"));
    ASSERT_TRUE(settled(providers));
    // The rename also changes data that belongs to profiles, so both write queues are drained
    // before the rows are read.
    ASSERT_TRUE(settled(profiles));
    EXPECT_EQ(runTask(database->rulesDao().queryProfileRules(20).get()).at(0).ruleProvider, "ads2");
    EXPECT_EQ(storedGlobalRules().at(0).ruleProvider, "ads") << "global rules keep the old label";
    EXPECT_EQ(runTask(database->clashProvidersDao().query().get()).at(0).label, "ads2");
}

TEST_F(DatabaseStateTest, ScriptsAndIconSetsAppendNewRecordsAtOnce)
{
    auto keepScripts = container->listen(scriptsProvider, [](const auto *, const auto &) {});
    ASSERT_TRUE(loaded(scriptsProvider));
    auto scripts = container->notifier(scriptsProvider);
    Script first;
    first.id = 1;
    first.label = "first";
    Script second = first;
    second.id = 2;
    second.label = "second";
    scripts->put(first);
    scripts->put(second);
    // Scripts go to the end of the list, unlike new rules and profiles, which go to the front.
    EXPECT_EQ(scripts->value().back().label, "second");
    ASSERT_TRUE(settled(scripts));
    EXPECT_EQ(runTask(database->scriptsDao().query().get()).size(), 2u);

    auto iconSets = container->notifier(iconSetsProvider);
    IconSet set;
    set.id = 3;
    set.name = "flags";
    set.url = "https://icons.example/flags.json";
    iconSets->put(set);
    EXPECT_EQ(iconSets->value().back().name, "flags");
    ASSERT_TRUE(settled(iconSets));
    EXPECT_EQ(runTask(database->iconSetsDao().query().get()).size(), 1u);
}

} // namespace
