/*
 * Checks how profiles are written to and read from the database, with most weight on the age
 * secret key and on damaged or extreme values. Profiles go in through put, which uses the
 * companion conversion and a batch, and come back either through ProfilesDao or, to see the stored
 * form, through storedRow. Tests that protect a key hold a ProtectionKey, and switching its name
 * stands in for another user or machine. Log captures start just before the reads whose messages
 * are checked, because those tests count the lines.
 */
#include "fixtures.h"

#include "database/age_secret_key.h"
#include "database/converters.h"
#include "database/profiles_dao.h"
#include "platform/data_protection.h"
#include "support/log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>

using testing_support::runTask;

namespace {

// Points the per-user protection key at a scratch folder for one test.
class ProtectionKey {
public:
    // The key path is a setting outside this object, so the destructor resets it and later tests
    // do not inherit a path into a deleted folder. Its body runs before the member folder is
    // removed.
    ProtectionKey() { use("first"); }
    ~ProtectionKey() { platform::setDataProtectionKeyPath({}); }
    // Another key: what the first one protected no longer unprotects.
    void use(const QString &name)
    {
        // Each name has its own subfolder, and the folders stay until the end of the test. Going
        // back to "first" therefore finds the earlier key again.
        platform::setDataProtectionKeyPath((_dir.path() + "/" + name + "/data_protection.key").toStdString());
    }

private:
    QTemporaryDir _dir;
};

// Fields not set here keep their defaults, so a test states just what it cares about.
Profile profile(std::int64_t id, std::optional<std::int64_t> order)
{
    Profile p;
    p.id = id;
    p.label = "p" + std::to_string(id);
    p.order = order;
    return p;
}

// Writing a profile whose id exists replaces the stored one, which the tests use for updates. The
// rows are converted first and copied into the lambda, so the batch does not depend on the
// caller's list.
void put(Database &db, const std::vector<Profile> &profiles)
{
    std::vector<ProfilesCompanion> rows;
    for (const auto &p : profiles)
        rows.push_back(ProfilesCompanionExt::toCompanion(p));
    runTask(db.batch([rows](SqlBatch &batch) { ProfilesDao::putAllWithBatch(batch, rows); }));
}

// Reads the columns without the converters of the DAO. An id that is not stored makes at(0) throw.
SqlRow storedRow(Database &db, std::int64_t id)
{
    return await(db.run([id](SqliteConnection &c) { return c.query("SELECT * FROM profiles WHERE id = ?", {id}).at(0); }));
}

} // namespace

TEST(ProfilesDao, RoundTripsEveryFieldAndListsByOrderThenId)
{
    ProtectionKey key;
    DatabaseFile file;
    auto db = file.open();

    Profile full = profile(5, 2);
    full.type = ProfileType::url;
    full.url = "https://example.com/sub?token=abc";
    full.currentGroupName = "Proxy";
    full.ageSecretKey = "AGE-SECRET-KEY-1QQQ";
    // Microseconds, chosen as a whole number of seconds because the column holds seconds:
    // 1,700,000,000 is stored and multiplied back on reading. A fraction of a second would not
    // survive the comparison.
    full.lastUpdateDate = DateTime {1'700'000'000'000'000, false};
    full.autoUpdateDuration = std::chrono::milliseconds(1500);
    full.subscriptionInfo = SubscriptionInfo {1, 2, 3, 4};
    full.autoUpdate = false;
    full.selectedMap.set("Proxy", "a");
    full.unfoldSet.add("Proxy");
    full.extendType = ExtendType::script;
    full.scriptId = 9;
    full.matchTarget = "DIRECT";
    full.overrides.dnsOverrideKeys.add(DnsOverrideKey::listen);
    // Inserted out of order on purpose, so that the order of the list cannot come from the order
    // of insertion.
    put(*db, {full, profile(3, std::nullopt), profile(4, 1), profile(2, std::nullopt)});

    const auto profiles = runTask(ProfilesDao(*db).query().get());
    std::vector<std::int64_t> ids;
    for (const auto &p : profiles)
        ids.push_back(p.id);
    // Orders 1 and 2 put profiles 4 and 5 first. Profiles 2 and 3 have no order and follow by id,
    // so NULL sorts last, unlike SQLite's default for ascending order.
    EXPECT_EQ(ids, (std::vector<std::int64_t> {4, 5, 2, 3}));
    EXPECT_EQ(profiles[1], full);
    EXPECT_EQ(runTask(ProfilesDao(*db).get(5).get()), full);
    EXPECT_EQ(runTask(ProfilesDao(*db).get(99).get()), std::nullopt);

    // Stored forms: milliseconds, NULL for an empty key and default overrides,
    // the key itself nowhere in the file.
    const auto row = storedRow(*db, 5);
    EXPECT_EQ(row.integer("auto_update_duration_millis"), 1500);
    // Looks for a part of the key, so a stored form that merely changed its prefix would fail as
    // well.
    EXPECT_THAT(row.text("age_secret_key"), testing::Not(testing::HasSubstr("QQQ")));
    EXPECT_FALSE(fileBytes(file.path()).contains("AGE-SECRET-KEY-1QQQ"));
    const auto plain = storedRow(*db, 3);
    EXPECT_TRUE(plain.isNull("age_secret_key"));
    EXPECT_TRUE(plain.isNull("overrides"));
    EXPECT_TRUE(plain.isNull("subscription_info"));
    // The NULL seen above must read back as default overrides, not as a missing value.
    EXPECT_EQ(runTask(ProfilesDao(*db).get(3).get())->overrides, ProfileOverrides {});
}

// Profile 1 keeps the default type and must be left out.
TEST(ProfilesDao, CustomIdsListOnlyCustomProfiles)
{
    DatabaseFile file;
    auto db = file.open();
    Profile custom = profile(7, std::nullopt);
    custom.type = ProfileType::custom;
    put(*db, {profile(1, std::nullopt), custom});
    EXPECT_EQ(runTask(ProfilesDao(*db).customIds().get()), (std::vector<std::int64_t> {7}));
}

TEST(ProfilesDao, AgeSecretKeyInTheClearIsReadAndProtectedOnTheNextWrite)
{
    ProtectionKey key;
    DatabaseFile file;
    auto db = file.open();
    put(*db, {profile(1, std::nullopt)});
    awaitVoid(db->run([](SqliteConnection &c) {
        // Plain SQL goes around the converter that would protect the key, which leaves it in the
        // column as readable text.
        c.execute("UPDATE profiles SET age_secret_key = ? WHERE id = 1", {std::string("AGE-SECRET-KEY-1CLEAR")});
    }));
    auto read = runTask(ProfilesDao(*db).get(1).get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ageSecretKey, "AGE-SECRET-KEY-1CLEAR");
    // Text forms may end up in logs, so neither the profile nor its companion may show the key,
    // although both carry it.
    EXPECT_THAT(read->toString(), testing::Not(testing::HasSubstr("CLEAR")));
    EXPECT_THAT(ProfilesCompanionExt::toCompanion(*read).toString(), testing::Not(testing::HasSubstr("CLEAR")));
    // The row record holds the key itself; neither its text nor its JSON form shows it.
    const RawProfile raw = RawProfile::fromRow(storedRow(*db, 1));
    EXPECT_EQ(raw.ageSecretKey, "AGE-SECRET-KEY-1CLEAR");
    EXPECT_THAT(raw.toString(), testing::Not(testing::HasSubstr("CLEAR")));
    EXPECT_THAT(dumpJson(raw.toJson()), testing::Not(testing::HasSubstr("CLEAR")));

    // Writing the profile back unchanged is enough to replace the readable text with the protected
    // form, and the key still reads the same afterwards.
    put(*db, {*read});
    EXPECT_THAT(storedRow(*db, 1).text("age_secret_key"), testing::Not(testing::HasSubstr("CLEAR")));
    EXPECT_EQ(runTask(ProfilesDao(*db).get(1).get())->ageSecretKey, "AGE-SECRET-KEY-1CLEAR");
}

TEST(ProfilesDao, ProtectedKeyThatCannotBeUnprotectedIsUnavailableNotTheKey)
{
    ProtectionKey key;
    // Protected with the first key and read with the second. The converter is called directly, so
    // no database is needed.
    const auto stored = AgeSecretKeyColumn::toSql("AGE-SECRET-KEY-1LOST");
    ASSERT_TRUE(stored);
    key.use("second");

    testing_support::LogCapture log;
    const auto unavailable = AgeSecretKeyColumn::fromSql(stored, 3);
    // The key stays empty so that the protected text is never used as a key, and the stored text
    // is handed on separately so that it can be written back.
    EXPECT_EQ(unavailable.key, "");
    EXPECT_EQ(unavailable.unreadable, stored);
    // One line is logged. It names the profile by the id passed in but leaves out the stored
    // value.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], testing::StartsWith("[APP] Age secret key of profile 3 cannot be unprotected"));
    EXPECT_THAT(log.lines()[0], testing::Not(testing::HasSubstr(*stored)));
    // Base64 that is no protected data is a key written in the clear.
    EXPECT_EQ(AgeSecretKeyColumn::fromSql(std::string("QUJD"), 3).key, "QUJD");
    EXPECT_EQ(AgeSecretKeyColumn::fromSql(std::string("QUJD"), 3).unreadable, std::nullopt);
    EXPECT_EQ(AgeSecretKeyColumn::fromSql(std::nullopt, 3).key, "");
    // An empty key normally becomes NULL. When an unreadable stored value is passed along, that
    // value is written instead, so saving does not erase it.
    EXPECT_EQ(AgeSecretKeyColumn::toSql(""), std::nullopt);
    EXPECT_EQ(AgeSecretKeyColumn::toSql("", stored), stored);
}

TEST(ProfilesDao, UnreadableAgeKeyIsKeptThroughReadsAndWritesUntilANewKeyIsSet)
{
    ProtectionKey key;
    DatabaseFile file;
    auto db = file.open();
    Profile encrypted = profile(1, std::nullopt);
    encrypted.ageSecretKey = "AGE-SECRET-KEY-1ONLYCOPY";
    put(*db, {encrypted});
    // The protected text is kept to show later that a write under another key leaves it untouched.
    const std::string stored = storedRow(*db, 1).text("age_secret_key");

    // Another user (or machine) reads and writes the profile back.
    key.use("second");
    testing_support::LogCapture log;
    auto read = runTask(ProfilesDao(*db).get(1).get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ageSecretKey, "");
    // copyWith carries the unreadable value along with the other fields. Without it, the empty key
    // would be saved as NULL and the only copy would be lost.
    put(*db, {read->copyWith([](Profile &p) { p.label = "renamed"; })});
    EXPECT_EQ(storedRow(*db, 1).text("age_secret_key"), stored) << "kept byte for byte";
    EXPECT_EQ(storedRow(*db, 1).text("label"), "renamed");
    EXPECT_THAT(read->toString(), testing::Not(testing::HasSubstr(stored)));

    // The key's owner still reads it.
    key.use("first");
    EXPECT_EQ(runTask(ProfilesDao(*db).get(1).get())->ageSecretKey, "AGE-SECRET-KEY-1ONLYCOPY");

    // A key set by the user replaces it.
    key.use("second");
    read = runTask(ProfilesDao(*db).get(1).get());
    // A key that is not empty wins over the unreadable value carried in the same profile.
    put(*db, {read->copyWith([](Profile &p) { p.ageSecretKey = "AGE-SECRET-KEY-1NEW"; })});
    EXPECT_NE(storedRow(*db, 1).text("age_secret_key"), stored);
    read = runTask(ProfilesDao(*db).get(1).get());
    EXPECT_EQ(read->ageSecretKey, "AGE-SECRET-KEY-1NEW");
    // The new key was protected with the current key file, so nothing unreadable remains to be
    // carried.
    EXPECT_EQ(read->unreadableAgeSecretKey, std::nullopt);
}

// Reading multiplies seconds by 1,000,000 and milliseconds by 1,000 to get microseconds, which can
// leave the 64-bit range. Such a row is skipped and logged, and the others are still returned.
TEST(ProfilesDao, IntegerColumnsBeyondTheirRangeSkipTheRowNotWrapIt)
{
    DatabaseFile file;
    auto db = file.open();
    put(*db, {profile(1, 1), profile(2, 2), profile(3, 3), profile(4, 4)});
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    awaitVoid(db->run([=](SqliteConnection &c) {
        c.execute("UPDATE profiles SET last_update_date = ? WHERE id = 1", {max});
        c.execute("UPDATE profiles SET auto_update_duration_millis = ? WHERE id = 2", {max});
        // The smallest value checks the negative end, where the multiplication overflows as well.
        c.execute("UPDATE profiles SET auto_update_duration_millis = ? WHERE id = 3",
                  {std::numeric_limits<std::int64_t>::min()});
        // The largest values that still fit are read.
        c.execute("UPDATE profiles SET last_update_date = ?, auto_update_duration_millis = ? WHERE id = 4",
                  {max / 1'000'000, max / 1'000});
    }));
    testing_support::LogCapture log;
    const auto profiles = runTask(ProfilesDao(*db).query().get());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, 4);
    // The division cuts off the remainder: 9,223,372,036,854 seconds become
    // 9,223,372,036,854,000,000 microseconds, just under the limit. One second more would exceed
    // it.
    EXPECT_EQ(profiles[0].lastUpdateDate->microsecondsSinceEpoch, max / 1'000'000 * 1'000'000);
    EXPECT_EQ(profiles[0].autoUpdateDuration.count(), max / 1'000 * 1'000);
    // The profiles have the orders 1 to 4, so the messages come in the order of the ids: first the
    // date of profile 1, then the durations of profiles 2 and 3.
    const auto skipped = log.linesContaining("Skipped unreadable profiles row: ");
    ASSERT_EQ(skipped.size(), 3u);
    EXPECT_THAT(skipped[0], testing::HasSubstr("in column last_update_date is out of range"));
    EXPECT_THAT(skipped[1], testing::HasSubstr("in column auto_update_duration_millis is out of range"));
}

TEST(ProfileConverters, DamagedValuesReadAsNoneOrAreSalvaged)
{
    testing_support::LogCapture log;
    // NULL is the normal form of a missing value, so it must not be logged as damage.
    EXPECT_EQ(SubscriptionInfoConverter::fromSql(std::nullopt), std::nullopt);
    EXPECT_EQ(ProfileOverridesConverter::fromSql(std::nullopt), std::nullopt);
    EXPECT_TRUE(log.lines().empty());

    // The first text has a string where a number belongs and the second is an array where an
    // object belongs. Neither leaves anything to keep, so both read as no value with one message
    // each.
    EXPECT_EQ(SubscriptionInfoConverter::fromSql(std::string(R"({"upload": "x"})")), std::nullopt);
    EXPECT_EQ(ProfileOverridesConverter::fromSql(std::string("[1]")), std::nullopt);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_THAT(log.lines()[0], testing::StartsWith("[APP] Discarded damaged subscription info and restored defaults: "));
    EXPECT_THAT(log.lines()[1], testing::StartsWith("[APP] Discarded damaged profile overrides and restored defaults: "));

    // A damaged part inside the overrides is dropped and the rest kept.
    ProfileOverrides overrides;
    overrides.dnsOverrideKeys.add(DnsOverrideKey::listen);
    Json json = overrides.toJson();
    // Starts from valid JSON and spoils one entry with a number. The result must equal the
    // original overrides, including the listen key.
    json["proxy-providers"] = 5;
    const auto salvaged = ProfileOverridesConverter::fromSql(dumpJson(json));
    EXPECT_EQ(salvaged, overrides);
    // Default overrides are stored as NULL, the counterpart of reading NULL as defaults in the
    // round trip test.
    EXPECT_EQ(ProfileOverridesConverter::toSql(ProfileOverrides {}), std::nullopt);
    EXPECT_EQ(SubscriptionInfoConverter::toSql(SubscriptionInfo {1, 2, 3, 4}),
              R"({"upload":1,"download":2,"total":3,"expire":4})");
}
