/*
 * Checks the table helpers that sit between row companions and SQLite: testing columns before a
 * write, writing just the columns a companion holds, deleting by key in chunks, and reading past
 * rows that cannot be converted. A companion separates a column that was never set from one set to
 * std::monostate, which means NULL, and much of what is tested rests on that difference. Database
 * work runs in a lambda handed to db->run, and await or awaitVoid waits for its outcome, so an
 * SQLite error surfaces where errorOf can catch it.
 */
#include "fixtures.h"

#include "database/table_info.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Leaves current_group_name unset, so a test can add it for one put and omit it from the next.
ProfilesCompanion profileRow(std::int64_t id, const std::string &label)
{
    ProfilesCompanion c;
    c.set("id", id)
        .set("type", std::string("file"))
        .set("label", label)
        .set("url", std::string())
        .set("extend_type", std::string("standard"))
        .set("auto_update_duration_millis", std::int64_t(0))
        .set("auto_update", std::int64_t(0))
        .set("selected_map", std::string("{}"))
        .set("unfold_set", std::string("[]"));
    return c;
}

} // namespace

TEST(TableInfo, InsertCheckNamesMissingAndNullFields)
{
    ProfilesCompanion partial;
    partial.set("type", std::string("file")).set("age_secret_key", std::string("AGE-SECRET-KEY-1XYZ"));
    // The id, extend_type, selected_map and unfold_set are unset as well but are not reported, so
    // an insert may omit them. Messages use camel-case field names, while set takes the column
    // name.
    EXPECT_THAT(TableInfoExt::insertCheck(partial, true),
                testing::ElementsAre("label: a value is required", "url: a value is required",
                                     "autoUpdateDurationMillis: a value is required", "autoUpdate: a value is required"));
    // An update only tests for NULL in columns that are not nullable.
    EXPECT_TRUE(TableInfoExt::insertCheck(partial, false).empty());
    ProfilesCompanion nullLabel;
    nullLabel.set("label", std::monostate {});
    EXPECT_THAT(TableInfoExt::insertCheck(nullLabel, false), testing::ElementsAre("label: cannot be null"));

    const auto error = errorOf([&] { TableInfoExt::verify(partial, true); });
    // The secret appears as a mere sign of presence. XYZ is the tail of the key set above, so even
    // a partial leak into the message would fail the test.
    EXPECT_THAT(error, testing::HasSubstr("ProfilesCompanion(id: absent, type: file"));
    EXPECT_THAT(error, testing::HasSubstr("ageSecretKey: <present>"));
    EXPECT_THAT(error, testing::Not(testing::HasSubstr("XYZ")));
}

TEST(TableInfo, PutInsertsOrUpdatesOnlyThePresentColumns)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        TableInfoExt::put(c, profileRow(1, "first").set("current_group_name", std::string("g")));
        // Same id as the row just stored, so this put has to take the update path and change the
        // label.
        ProfilesCompanion update = profileRow(1, "renamed");
        TableInfoExt::put(c, update);
        ProfilesCompanion clear;
        // A NULL that is set explicitly gets written, whereas a column left out is not touched:
        // the label stays "renamed" through this update.
        clear.set("current_group_name", std::monostate {});
        TableInfoExt::update(c, clear, "id = ?", {std::int64_t(1)});
    }));
    const auto row = await(db->run([](SqliteConnection &c) {
        return c.query("SELECT label, current_group_name FROM profiles").at(0);
    }));
    EXPECT_EQ(row.text("label"), "renamed");
    EXPECT_TRUE(row.isNull("current_group_name"));

    // The boolean CHECK and foreign keys are SQLite's own errors.
    EXPECT_THAT(errorOf([&] {
                    awaitVoid(db->run([](SqliteConnection &c) {
                        TableInfoExt::put(c, profileRow(2, "x").set("auto_update", std::int64_t(2)));
                    }));
                }),
                testing::HasSubstr("CHECK"));
    EXPECT_THAT(errorOf([&] {
                    awaitVoid(db->run([](SqliteConnection &c) {
                        DisabledRulesCompanion link;
                        // Profile 1 exists from the first block but no rule was stored, so the
                        // rule side of the link is what fails.
                        link.set("profile_id", std::int64_t(1)).set("rule_id", std::int64_t(404));
                        TableInfoExt::put(c, link);
                    }));
                }),
                testing::HasSubstr("FOREIGN KEY"));
}

TEST(TableInfo, DeleteInChunksSplitsAtNineHundredKeys)
{
    // 1801 keys make two full chunks and one of a single key. Exactly 900 must not leave an empty
    // chunk behind, and no keys must add no statement.
    for (const auto &[count, sizes] : std::vector<std::pair<int, std::vector<std::size_t>>> {
             {1801, {900, 900, 1}}, {900, {900}}, {0, {}}}) {
        std::vector<std::int64_t> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back(i);
        SqlBatch batch;
        TableInfoExt::deleteInChunks(batch, Schema::rules(), keys,
                                     [](const std::string &list) { return "id IN (" + list + ")"; });
        std::vector<std::size_t> seen;
        for (const auto &entry : batch.entries())
            seen.push_back(entry.params.size());
        EXPECT_EQ(seen, sizes) << count;
    }
}

TEST(TableInfo, ReadableSkipsAndLogsUnreadableRows)
{
    DatabaseFile file;
    auto db = file.open();
    awaitVoid(db->run([](SqliteConnection &c) {
        c.exec("INSERT INTO icon_sets (id, name, url, icons) VALUES (1, 'a', 'u', '[]'), (2, 'b', 'u', 'not json'), "
               "(3, 'c', 'u', '[]'), (4, 'd', 'u', 'odd')");
    }));
    testing_support::LogCapture log;
    auto query = TableInfoExt::readable<std::string>(
        *db, Schema::iconSets(),
        [](const SqlRow &row) {
            if (row.text("icons") == "odd")
                throw 7; // not a std::exception: still only this row's failure
            if (row.text("icons") != "[]")
                throw std::runtime_error("bad icons");
            return row.text("name");
        },
        {}, {}, "id");
    // Rows 2 and 4 throw and are dropped without ending the read. Each logs one line, with the
    // exception's text where there is one.
    EXPECT_THAT(testing_support::runTask(query.get()), testing::ElementsAre("a", "c"));
    EXPECT_THAT(log.lines(), testing::ElementsAre("[APP] Skipped unreadable icon_sets row: bad icons",
                                                  "[APP] Skipped unreadable icon_sets row: unknown error"));
}
