/*
 * Tests the database on real files: creating and refusing schemas, the order of statements,
 * rollback, cascades, watched queries and closing. Statements are handed to `run` or `transaction`
 * as functions that get the connection, and their results come back through futures that `await`
 * and `awaitVoid` wait for. The file is opened only by the first statement, so many tests run a
 * trivial one just to set that off. `file.raw()` gives a separate plain connection, used to
 * prepare a file beforehand or to look at it after the database is gone.
 */
#include "fixtures.h"

#include "database/database.h"
#include "support/support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

using testing_support::runTask;

namespace {

// Reads the names from SQLite's own catalogue, where `type` is "table" or "index". Names that
// start with "sqlite_" are left out, since SQLite makes those itself, for example the automatic
// indexes behind UNIQUE columns. A set makes the comparison independent of the order of creation.
std::set<std::string> schemaNames(SqliteConnection &c, const char *type)
{
    std::set<std::string> names;
    for (const auto &row : c.query("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'",
                                   {std::string(type)}))
        names.insert(row.text("name"));
    return names;
}





} // namespace

TEST(DatabaseOpen, NewFileHasTheWholeSchemaAtVersion20WithForeignKeysOn)
{
    DatabaseFile file;
    auto db = file.open();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file.path()))) << "constructing touches no file";

    // This first statement opens the file and creates the schema. The foreign key setting belongs
    // to a connection and is not stored in the file, so it has to be read through the database's
    // own connection.
    const auto state = await(db->run([](SqliteConnection &c) {
        return std::make_tuple(c.userVersion(), std::get<std::int64_t>(c.scalar("PRAGMA foreign_keys")),
                               schemaNames(c, "table"), schemaNames(c, "index"));
    }));
    EXPECT_EQ(std::get<0>(state), 20);
    EXPECT_EQ(std::get<1>(state), 1);
    EXPECT_EQ(std::get<2>(state),
              (std::set<std::string> {"profiles", "scripts", "rules", "disabled_rules", "proxy_groups", "icon_records",
                                      "icon_sets", "clash_providers", "custom_proxies", "proxy_dialers"}));
    EXPECT_EQ(std::get<3>(state), (std::set<std::string> {"idx_rule_target", "idx_rules_profile_order",
                                                          "idx_proxy_groups_profile_order", "last_accessed_url"}));
}

TEST(DatabaseOpen, NewerVersionIsRefusedAndLeftUnchanged)
{
    DatabaseFile file;
    {
        auto raw = file.raw();
        raw->exec("CREATE TABLE future_things (id INTEGER)");
        // One above the version 20 that this code creates, so the file looks as if a later program
        // had written it.
        raw->setUserVersion(21);
    }
    // The raw connection was closed at the end of the block above, so these bytes are the finished
    // file.
    const auto before = fileBytes(file.path());
    auto db = file.open();
    const auto first = errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); });
    EXPECT_THAT(first, testing::HasSubstr("schema version 21"));
    // The failure sticks: later statements fail the same way, and nothing is retried.
    const auto second = errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); });
    EXPECT_EQ(first, second);
    // The database lets go of the file before the bytes are compared.
    db.reset();
    EXPECT_EQ(fileBytes(file.path()), before);
    EXPECT_EQ(file.raw()->userVersion(), 21);
}

TEST(DatabaseOpen, FailedCreationLeavesAFileThatOpensLater)
{
    DatabaseFile file;
    {
        // A stray index under one of our names makes the create step fail
        // after the tables were already made.
        auto raw = file.raw();
        raw->exec("CREATE TABLE stray (x)");
        raw->exec("CREATE INDEX last_accessed_url ON stray (x)");
    }
    auto db = file.open();
    EXPECT_THAT(errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); }),
                testing::HasSubstr("last_accessed_url"));
    db.reset();
    auto raw = file.raw();
    // Version 0 and only the stray table show that creation is one transaction: the tables made
    // before the failing index are gone again. A half-made schema would get in the way of the next
    // attempt.
    EXPECT_EQ(raw->userVersion(), 0);
    EXPECT_EQ(schemaNames(*raw, "table"), std::set<std::string> {"stray"});
    raw->exec("DROP INDEX last_accessed_url");
    // The raw connection is closed so that it cannot hold a lock while the database opens the
    // file.
    raw.reset();

    // A new object is needed, because a failed open stays with the old one.
    db = file.open();
    EXPECT_EQ(await(db->run([](SqliteConnection &c) { return c.userVersion(); })), 20);
}

TEST(DatabaseOpen, PathFailureFailsEveryStatement)
{
    // The `co_return` is never reached, but it makes the lambda a coroutine. Without it the
    // exception would leave the call itself instead of travelling through the task.
    Database db([]() -> QCoro::Task<QString> {
        throw std::runtime_error("Unable to get application support directory");
        co_return QString();
    });
    // The second round shows that the error is given to later statements too, not only to the one
    // that set off the opening.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(errorOf([&] { await(db.run([](SqliteConnection &c) { return c.userVersion(); })); }),
                  "Unable to get application support directory");
}

TEST(DatabaseOpen, StatementsRunInOrderAndTransactionsRollBack)
{
    DatabaseFile file;
    auto db = file.open();
    // The 20 writes are started without waiting in between, so they queue up and the transaction
    // below joins behind them.
    std::vector<QFuture<void>> writes;
    for (int i = 0; i < 20; ++i)
        writes.push_back(db->run([i](SqliteConnection &c) {
            c.execute("INSERT INTO scripts (id, label, last_update_time) VALUES (?, ?, 0)",
                      {std::int64_t(i + 1), "s" + std::to_string(i)});
        }));
    // The transaction empties the table, inserts id 1 and then fails on the same id again. If the
    // first two steps were kept, one row named "dup" would be left.
    auto failing = db->transaction([](SqliteConnection &c) {
        c.execute("DELETE FROM scripts");
        c.execute("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'dup', 0)");
        c.execute("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 'dup', 0)");
    });
    // The failure belongs to this future alone. The earlier writes are awaited afterwards and must
    // all have succeeded.
    EXPECT_THAT(errorOf([&] { awaitVoid(failing); }), testing::HasSubstr("UNIQUE"));
    for (auto &w : writes)
        awaitVoid(w);
    const auto labels = await(db->run([](SqliteConnection &c) {
        std::vector<std::string> out;
        for (const auto &row : c.query("SELECT label FROM scripts ORDER BY id"))
            out.push_back(row.text("label"));
        return out;
    }));
    // All 20 rows are back, with ids 1 to 20 and labels "s0" to "s19", so the delete was undone as
    // well.
    ASSERT_EQ(labels.size(), 20u);
    EXPECT_EQ(labels.front(), "s0");
    EXPECT_EQ(labels.back(), "s19");
}

TEST(DatabaseOpen, DeleteProfileCascadesAndKeepsGlobalRulesAndCustomProxies)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        for (std::int64_t id : {1, 2})
            c.execute("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                      "auto_update, selected_map, unfold_set) VALUES (?, 'file', 'p', '', 'standard', 0, 0, '{}', '[]')",
                      {id});
        // Rule 10 belongs to profile 1, rule 12 to profile 2, and rule 11 has no profile and is
        // therefore global.
        c.exec("INSERT INTO rules (id, profile_id, rule_action) VALUES (10, 1, 'DOMAIN'), (11, NULL, 'DOMAIN'), "
               "(12, 2, 'DOMAIN')");
        c.exec("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (1, 11), (2, 11)");
        c.exec("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (20, 1, 'g', 'select')");
        c.exec("INSERT INTO custom_proxies (id, definition) VALUES (30, '{}')");
        c.exec("INSERT INTO proxy_dialers (profile_id, proxy_id, target) VALUES (1, 30, 'g'), (2, 30, 'x')");
    }));
    // The result is the number of deleted profiles. An unknown id gives 0 and is not an error.
    EXPECT_EQ(runTask(db->deleteProfile(1)), 1);
    EXPECT_EQ(runTask(db->deleteProfile(99)), 0);
    const auto counts = await(db->run([](SqliteConnection &c) {
        std::vector<std::int64_t> out;
        for (const char *sql : {"SELECT count(*) FROM rules", "SELECT count(*) FROM rules WHERE profile_id IS NULL",
                                "SELECT count(*) FROM disabled_rules", "SELECT count(*) FROM proxy_groups",
                                "SELECT count(*) FROM custom_proxies", "SELECT count(*) FROM proxy_dialers"})
            out.push_back(std::get<std::int64_t>(c.scalar(sql)));
        return out;
    }));
    // Rules 11 and 12 are left, which makes 2, and one of them is global. Of the disabled rules
    // only (2, 11) stays, and group 20 went with its profile. Custom proxy 30 belongs to no
    // profile and stays, and of its two dialers only the one of profile 2 does.
    EXPECT_EQ(counts, (std::vector<std::int64_t> {2, 1, 1, 0, 1, 1}));
}

TEST(DatabaseOpen, WatchedQueriesReEmitAfterCommitsThatTouchTheirTables)
{
    DatabaseFile file;
    auto db = file.open();
    // The query names the tables it depends on, and a commit runs it again only if it touched one
    // of them.
    DbQuery<std::int64_t> count(*db, {Tables::rules}, [](SqliteConnection &c) {
        return std::get<std::int64_t>(c.scalar("SELECT count(*) FROM rules"));
    });
    std::vector<std::int64_t> seen;
    auto watch = count.watch([&](const std::int64_t &n) { seen.push_back(n); });
    // A watch reports the current state first, without waiting for a change. Here that is 0 rows.
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 1; }));
    EXPECT_EQ(seen[0], 0);

    // A write to another table and a rolled-back write emit nothing.
    awaitVoid(db->run([](SqliteConnection &c) {
        c.execute("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 's', 0)");
    }));
    auto rolledBack = db->transaction([](SqliteConnection &c) {
        c.execute("INSERT INTO rules (id, rule_action) VALUES (1, 'DOMAIN')");
        throw std::runtime_error("undo");
    });
    EXPECT_EQ(errorOf([&] { awaitVoid(rolledBack); }), "undo");
    // That nothing happens cannot be waited for, so the event loop runs for a while to give an
    // unwanted report the time to show up.
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.size(), 1u);

    awaitVoid(db->transaction([](SqliteConnection &c) {
        c.execute("INSERT INTO rules (id, rule_action) VALUES (1, 'DOMAIN')");
        c.execute("INSERT INTO rules (id, rule_action) VALUES (2, 'DOMAIN')");
    }));
    // Both inserts belong to one commit, so they bring one report with the value 2, and the state
    // with one row is not seen.
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1], 2);

    // A delete without condition still reaches the watchers.
    awaitVoid(db->run([](SqliteConnection &c) { c.execute("DELETE FROM rules"); }));
    // SQLite may empty a whole table in one step without calling its update hook for the single
    // rows, which is why this form of delete has its own check.
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2], 0);

    // Letting go of the handle ends the watch, so the insert below must not call the function any
    // more.
    watch.reset();
    awaitVoid(db->run([](SqliteConnection &c) { c.execute("INSERT INTO rules (id, rule_action) VALUES (3, 'DOMAIN')"); }));
    testing_support::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(DatabaseOpen, CascadeDeletesReachWatchersOfTheChildTable)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
               "selected_map, unfold_set) VALUES (1, 'file', 'p', '', 'standard', 0, 0, '{}', '[]')");
        c.exec("INSERT INTO proxy_groups (id, profile_id, name, type) VALUES (1, 1, 'g', 'select')");
    }));
    int emissions = 0;
    // The query returns 0 each time, so only the number of reports counts. It also shows that a
    // result equal to the last one is still reported.
    DbQuery<int> groups(*db, {Tables::proxyGroups}, [](SqliteConnection &) { return 0; });
    auto watch = groups.watch([&](const int &) { ++emissions; });
    ASSERT_TRUE(testing_support::spinUntil([&] { return emissions == 1; }));
    // The group is removed by the foreign key and not by a statement on its own table, yet its
    // watcher has to hear of it.
    runTask(db->deleteProfile(1));
    EXPECT_TRUE(testing_support::spinUntil([&] { return emissions == 2; }));
}

TEST(DatabaseOpen, ALateChangeNoticeOfCommitsAWatchAlreadyReadStartsNoRun)
{
    DatabaseFile file;
    auto db = file.open();
    // The write's change notice is still queued when the watch starts: the
    // watch's first run already reads the row, so the notice must not re-run it.
    auto write = db->run([](SqliteConnection &c) { c.execute("INSERT INTO rules (id, rule_action) VALUES (1, 'DOMAIN')"); });
    // This blocks without running the event loop. A wait that spins the loop could deliver the
    // notice before the watch exists, and the case would not be tested.
    write.waitForFinished();
    DbQuery<std::int64_t> count(*db, {Tables::rules}, [](SqliteConnection &c) {
        return std::get<std::int64_t>(c.scalar("SELECT count(*) FROM rules"));
    });
    std::vector<std::int64_t> seen;
    auto watch = count.watch([&](const std::int64_t &n) { seen.push_back(n); });
    ASSERT_TRUE(testing_support::spinUntil([&] { return !seen.empty(); }));
    // Leaves the queued notice enough time to arrive and, if it were taken for news, to cause a
    // second report.
    testing_support::spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(seen, (std::vector<std::int64_t> {1}));

    // A commit made after the first read must still come through, so the watch has not simply
    // stopped listening.
    awaitVoid(db->run([](SqliteConnection &c) { c.execute("DELETE FROM rules"); }));
    ASSERT_TRUE(testing_support::spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), 0);
}

TEST(DatabaseOpen, ClosedDatabaseFailsLaterStatements)
{
    DatabaseFile file;
    auto db = file.open();
    EXPECT_EQ(await(db->run([](SqliteConnection &c) { return c.userVersion(); })), 20);
    runTask(db->close());
    // After `close`, a statement must fail and not open the file again.
    EXPECT_THAT(errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); }),
                testing::HasSubstr("closed"));
    // Where open files cannot be deleted, as is usual on Windows, this also shows that `close` has
    // released the file.
    EXPECT_TRUE(QFile::remove(QString::fromStdString(file.path())));
}

TEST(DatabaseOpen, ClosingANeverOpenedDatabaseTouchesNoFile)
{
    // No file: none is created.
    {
        DatabaseFile file;
        auto db = file.open();
        runTask(db->close());
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file.path())));
        // The statement comes after `close`, so it must not set off the opening that a first
        // statement normally brings. The file is still absent afterwards.
        EXPECT_THAT(errorOf([&] { await(db->run([](SqliteConnection &c) { return c.userVersion(); })); }),
                    testing::HasSubstr("closed"));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(file.path())));
    }
    // An older file: not upgraded.
    DatabaseFile file;
    // Builds a file of version 19, one step behind, and drops the returned connection at once, so
    // that the bytes read next are final.
    old_schema::build(file.path(), 19).reset();
    const QByteArray before = fileBytes(file.path());
    auto db = file.open();
    runTask(db->close());
    db.reset();
    // An upgrade would have changed the content and raised the version to 20. Closing without a
    // statement does neither.
    EXPECT_EQ(fileBytes(file.path()), before);
    EXPECT_EQ(file.raw()->userVersion(), 19);
}
