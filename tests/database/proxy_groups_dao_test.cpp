/*
 * Checks how proxy groups travel between memory and the proxy_groups table, where some fields have
 * columns of their own and further options share one JSON text in the definition column. The
 * database tests open a DatabaseFile, add the owning profiles, write groups through a batch or raw
 * SQL and compare what the DAO's query returns. Raw SQL plants the damaged values. LogCapture is
 * set up just before the read under test, so its lines stem from that read and not from the setup.
 * The last test needs no database and hands a hand-built row to the converter.
 */
#include "fixtures.h"

#include "database/proxy_groups_dao.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing_support::runTask;

namespace {

// Adds profiles 1 and 2, the owners that the groups in these tests name, and is called before a
// group is written. Profile 2 serves to show that work on profile 1 leaves other owners alone.
void addProfiles(Database &db)
{
    awaitVoid(db.run([](SqliteConnection &c) {
        for (std::int64_t id : {1, 2})
            c.execute("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                      "auto_update, selected_map, unfold_set) VALUES (?, 'custom', 'p', '', 'standard', 0, 0, '{}', '[]')",
                      {id});
    }));
}

ProxyGroup group(std::int64_t id, std::int64_t profileId, const std::string &name)
{
    ProxyGroup g;
    g.id = id;
    g.profileId = profileId;
    g.name = name;
    return g;
}

// Returns the column as stored, without parsing it, so a test can compare key order, spacing and
// left-out keys, which a parsed group no longer shows.
std::string definitionOf(Database &db, std::int64_t id)
{
    return await(db.run([id](SqliteConnection &c) {
        return c.query("SELECT definition FROM proxy_groups WHERE id = ?", {id}).at(0).text("definition");
    }));
}

} // namespace

TEST(ProxyGroupsDao, RoundTripsOptionsThroughTheDefinitionInListOrder)
{
    DatabaseFile file;
    auto db = file.open();
    addProfiles(*db);
    ProxyGroup tested = group(10, 1, "auto");
    tested.type = GroupType::URLTest;
    tested.proxies = std::vector<std::string> {"a", "b"};
    tested.use = std::vector<std::string> {};
    tested.interval = 300;
    tested.lazy = false;
    // The keys run against the list order, zz before aa. Had the write kept them, second would
    // come back first and the checks below would fail.
    tested.order = "zz";
    ProxyGroup second = group(11, 1, "second");
    second.order = "aa";
    runTask(db->batch([&](SqlBatch &batch) { ProxyGroupsDao::putAllWithBatch(batch, {tested, second}); }));

    const auto groups = runTask(ProxyGroupsDao(*db).query(1).get());
    ASSERT_EQ(groups.size(), 2u);
    // New keys follow the list, whatever keys the groups carried.
    EXPECT_EQ(groups[0].name, "auto");
    // The key is chosen during the write, so the expected group takes it from the result and the
    // comparison covers the other fields.
    ProxyGroup expected = tested;
    expected.order = groups[0].order;
    EXPECT_EQ(groups[0], expected);
    EXPECT_LT(*groups[0].order, *groups[1].order);
    EXPECT_FALSE(groups[1].proxies); // NULL is no list, unlike "[]"
    EXPECT_EQ(groups[0].use, std::vector<std::string> {});
    // Name, type, proxies and use have columns and are missing from this text. The false of lazy
    // is stored, so a value set to false differs from one never set.
    EXPECT_EQ(definitionOf(*db, 10), R"({"interval":300,"lazy":false})");
    EXPECT_TRUE(runTask(ProxyGroupsDao(*db).query(2).get()).empty());

    // The columns win over same-named keys of the definition.
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec(R"(UPDATE proxy_groups SET definition = '{"name":"other","timeout":5}' WHERE id = 11)");
    }));
    const auto reread = runTask(ProxyGroupsDao(*db).query(1).get());
    EXPECT_EQ(reread[1].name, "second");
    EXPECT_EQ(reread[1].timeout, 5);
}

TEST(ProxyGroupsDao, GroupWithoutProfileIsRefusedBeforeAnythingIsWritten)
{
    DatabaseFile file;
    auto db = file.open();
    addProfiles(*db);
    ProxyGroup orphan = group(2, 1, "orphan");
    orphan.profileId.reset();
    EXPECT_THROW(runTask(db->batch([&](SqlBatch &batch) {
                     // The valid group stands first, so a write that checked and stored one group
                     // at a time would have kept it before reaching the orphan. The empty result
                     // below rules that out.
                     ProxyGroupsDao::putAllWithBatch(batch, {group(1, 1, "kept out"), orphan});
                 })),
                 InvalidDataException);
    EXPECT_TRUE(runTask(ProxyGroupsDao(*db).query(1).get()).empty());
}

TEST(ProxyGroupsDao, DamagedDefinitionKeepsWhatReadsAndAnUnreadableRowFailsTheQuery)
{
    DatabaseFile file;
    auto db = file.open();
    addProfiles(*db);
    // Row 1 is readable JSON with one value of the wrong type, so only interval is dropped. Row 2
    // is no JSON at all, so its options fall back as a whole, yet the row still comes back because
    // name and type have columns.
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec(R"(INSERT INTO proxy_groups (id, profile_id, name, type, definition) VALUES
                  (1, 1, 'g', 'select', '{"interval":"soon","url":"https://x"}'),
                  (2, 1, 'h', 'select', 'not json'))");
    }));
    testing_support::LogCapture log;
    const auto groups = runTask(ProxyGroupsDao(*db).query(1).get());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].url, "https://x");
    EXPECT_FALSE(groups[0].interval);
    EXPECT_THAT(log.lines(), testing::ElementsAre(
                                 testing::StartsWith("[APP] Discarded damaged proxy group options values interval: "),
                                 testing::StartsWith("[APP] Discarded damaged proxy group options and restored defaults: ")));

    // An unknown type is not replaced by a default, unlike a damaged option. The query throws as a
    // whole, so the readable row 1 is not returned either.
    awaitVoid(db->run([](SqliteConnection &c) { c.exec("UPDATE proxy_groups SET type = 'no-such-type' WHERE id = 2"); }));
    EXPECT_THROW(runTask(ProxyGroupsDao(*db).query(1).get()), std::exception);
}

TEST(ProxyGroupsDao, DeepOrOutOfRangeOptionsAreDroppedAloneAndRenameStillWrites)
{
    DatabaseFile file;
    auto db = file.open();
    addProfiles(*db);
    // The brackets are closed properly, so the text is well-formed JSON and only its depth is the
    // problem.
    const std::string deep = std::string(10'000, '[') + std::string(10'000, ']');
    awaitVoid(db->run([&deep](SqliteConnection &c) {
        // In both rows the damaged key stands between good ones, so the read must carry on past
        // it. 1e400 is a well-formed JSON number but exceeds the largest double, about 1.8e308.
        c.execute("INSERT INTO proxy_groups (id, profile_id, name, type, use, definition) VALUES "
                  "(1, 1, 'g', 'select', '[\"old\"]', ?), (2, 1, 'h', 'select', NULL, ?)",
                  {R"({"url":"https://x","filter":)" + deep + R"(,"use-position":{"old":1}})",
                   std::string(R"({"url":"https://y","interval":1e400,"lazy":true})")});
    }));
    testing_support::LogCapture log;
    const auto groups = runTask(ProxyGroupsDao(*db).query(1).get());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].url, "https://x");
    EXPECT_FALSE(groups[0].filter);
    EXPECT_EQ(groups[1].url, "https://y");
    EXPECT_FALSE(groups[1].interval);
    EXPECT_TRUE(groups[1].lazy);
    EXPECT_THAT(log.lines(),
                testing::ElementsAre("[APP] Discarded damaged proxy group options values filter: Expected a text, found "
                                     "list",
                                     "[APP] Discarded damaged proxy group options values interval: Expected a number, "
                                     "found number out of range"));

    // The row is rewritten with null where the nesting went too deep.
    awaitVoid(db->run([](SqliteConnection &c) { ProxyGroupsDao::renameUse(c, {1}, "new", "old"); }));
    const std::string written = definitionOf(*db, 1);
    // The brackets alone took 20,000 characters, so a short text proves that the deep value was
    // not copied back.
    EXPECT_LT(written.size(), 1'000u);
    const Json definition = parseJson(written);
    EXPECT_EQ(definition["use-position"], Json({{"new", 1}}));
    EXPECT_FALSE(findDamagedJson(definition).has_value());
    EXPECT_EQ(runTask(ProxyGroupsDao(*db).query(1).get())[0].use, std::vector<std::string>{"new"});
}

TEST(ProxyGroupsDao, RenameUseRewritesListsAndPositionsOfTheGivenProfilesOnly)
{
    DatabaseFile file;
    auto db = file.open();
    addProfiles(*db);
    awaitVoid(db->run([](SqliteConnection &c) {
        // Row 1 has the old name twice and a position for both names, row 2 has it in the list but
        // not in the positions, row 3 belongs to another profile and row 4 has no list.
        c.exec(R"(INSERT INTO proxy_groups (id, profile_id, name, type, use, definition) VALUES
                  (1, 1, 'twice', 'select', '["old","x","old"]', '{"use-position":{"new":1,"x":2,"old":3},"lazy":true}'),
                  (2, 1, 'plain', 'select', '["old"]', '{ "use-position" : {"x":1} }'),
                  (3, 2, 'other', 'select', '["old"]', '{}'),
                  (4, 1, 'none', 'select', NULL, '{}'))");
    }));
    // After the profile ids come the new name and then the old one.
    awaitVoid(db->transaction(
        [](SqliteConnection &c) { ProxyGroupsDao::renameUse(c, {1}, "new", "old"); }));
    const auto rows = await(db->run([](SqliteConnection &c) { return c.query("SELECT id, use, definition FROM proxy_groups ORDER BY id"); }));
    EXPECT_EQ(rows[0].text("use"), R"(["new","x","new"])");
    // The renamed key meets an existing one: the earlier place, the later value.
    EXPECT_EQ(rows[0].text("definition"), R"({"use-position":{"new":3,"x":2},"lazy":true})");
    EXPECT_EQ(rows[1].text("use"), R"(["new"])");
    // No position key of row 2 matches, so its text is left alone. Parsing and dumping it again
    // would lose the odd spacing.
    EXPECT_EQ(rows[1].text("definition"), R"({ "use-position" : {"x":1} })"); // byte for byte
    EXPECT_EQ(rows[2].text("use"), R"(["old"])");
    EXPECT_TRUE(rows[3].isNull("use"));
}

// Stored options with `count` wrong-typed entries in the use positions and as
// many in the member layout: the salvage takes them out while it reads, so
// the options are read as often for 10 damaged entries as for 200, and only
// the damaged entries go.
TEST(ProxyGroupsDao, DamagedEntriesOfTheOptionsCostNoReadEach)
{
    // Builds one stored group with count good and count bad entries in both options and returns
    // how often the options were read. The checks inside use EXPECT because the ASSERT macros need
    // a function that returns void.
    const auto readsFor = [](std::size_t count) {
        Json positions = Json::object();
        Json layout = Json::array();
        std::string paths;
        for (std::size_t i = 0; i < count; ++i) {
            appendMember(positions, "bad" + std::to_string(i), Json("x"));
            appendMember(positions, "good" + std::to_string(i), Json(i));
            // In the layout the number is the damaged entry, at index 2 * i, and the text after it
            // is the good one.
            layout.push_back(Json(i));
            layout.push_back(Json("m" + std::to_string(i)));
            paths += (i ? ", use-position.bad" : "use-position.bad") + std::to_string(i);
        }
        // Paths give the index in the stored list, not in one that shrinks as entries go. For
        // count 2 they read use-position.bad0, use-position.bad1, memberLayout[0],
        // memberLayout[2].
        for (std::size_t i = 0; i < count; ++i)
            paths += ", memberLayout[" + std::to_string(2 * i) + "]";
        Json definition = Json::object();
        appendMember(definition, "url", Json("https://x"));
        appendMember(definition, "use-position", std::move(positions));
        appendMember(definition, "memberLayout", std::move(layout));
        const SqlRow row(std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
                             "id", "profile_id", "name", "type", "proxies", "use", "order", "definition"}),
                         {std::int64_t(4), std::int64_t(1), std::string("g"), std::string("select"),
                          std::string(R"(["a"])"), std::monostate{}, std::string("k"), dumpJson(definition)});
        testing_support::LogCapture log;
        int reads = 0;
        const ProxyGroup group = RawProxyGroupExt::toProxyGroupWith(RawProxyGroup::fromRow(row), [&reads](const Json &options) {
            ++reads;
            return ProxyGroup::fromJson(options);
        });
        EXPECT_EQ(group.name, "g");
        EXPECT_EQ(group.proxies, std::vector<std::string>{"a"});
        EXPECT_EQ(group.url, "https://x");
        // An absent option counts as 0, so dropping the whole option fails the check instead of
        // reading an empty optional.
        EXPECT_EQ(group.usePosition ? group.usePosition->size() : 0u, count);
        EXPECT_EQ(group.memberLayout ? group.memberLayout->size() : 0u, count);
        EXPECT_THAT(log.lines(), testing::ElementsAre("[APP] Discarded damaged proxy group options values " + paths
                                                      + ": Expected a number, found text"));
        return reads;
    };
    const int few = readsFor(10);
    EXPECT_LE(few, 3);
    // Twenty times the damage must cost the same number of reads. Taking out one entry per read
    // would need hundreds.
    EXPECT_EQ(readsFor(200), few);
}
