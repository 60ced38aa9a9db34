/*
 * Converts profiles between table rows and the model, and builds the queries that read them. A row
 * passes through RawProfile and toProfile on the way in, and toCompanion produces the columns on
 * the way out, so a new profile field has to be added to both. The queries are returned as objects
 * bound to the database and do their reading when they are run.
 */
#include "database/profiles_dao.h"

#include "database/age_secret_key.h"
#include "database/converters.h"
#include "database/row_values.h"

Profile RawProfilExt::toProfile(const RawProfile &raw)
{
    Profile profile;
    profile.id = raw.id;
    profile.type = raw.type;
    profile.label = raw.label;
    profile.currentGroupName = raw.currentGroupName;
    profile.url = raw.url;
    // A missing key becomes an empty text in the model. A stored key that could not be read
    // travels separately, and toCompanion hands both back to the column converter, so dropping
    // either here would lose it on the next save.
    profile.ageSecretKey = raw.ageSecretKey.value_or(std::string());
    profile.unreadableAgeSecretKey = raw.unreadableAgeSecretKey;
    profile.lastUpdateDate = raw.lastUpdateDate;
    profile.extendType = raw.extendType;
    profile.scriptId = raw.scriptId;
    profile.matchTarget = raw.matchTarget;
    profile.autoUpdateDuration = storedMilliseconds(raw.autoUpdateDurationMillis, "auto_update_duration_millis");
    profile.subscriptionInfo = raw.subscriptionInfo;
    profile.autoUpdate = raw.autoUpdate;
    profile.selectedMap = raw.selectedMap;
    profile.unfoldSet = raw.unfoldSet;
    profile.order = raw.order;
    profile.overrides = raw.overrides.value_or(ProfileOverrides {});
    return profile;
}

namespace {
Profile readProfile(const SqlRow &row)
{
    return RawProfilExt::toProfile(RawProfile::fromRow(row));
}
} // namespace

ProfilesCompanion ProfilesCompanionExt::toCompanion(const Profile &profile)
{
    // An interval of 90 minutes is stored as 5400000; a fraction of a millisecond is cut off.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration);
    ProfilesCompanion c;
    // Enums are stored by name, so renaming an enumerator breaks the match with rows already
    // written, including the comparison in customIds.
    c.set("id", profile.id)
        .set("type", std::string(enumName(profile.type)))
        .set("label", profile.label)
        .set("current_group_name", sqlOptional(profile.currentGroupName))
        .set("url", profile.url)
        .set("age_secret_key", sqlOptional(AgeSecretKeyColumn::toSql(profile.ageSecretKey, profile.unreadableAgeSecretKey)))
        .set("last_update_date", sqlTime(profile.lastUpdateDate))
        .set("extend_type", std::string(enumName(profile.extendType)))
        .set("script_id", sqlOptional(profile.scriptId))
        .set("match_target", sqlOptional(profile.matchTarget))
        .set("auto_update_duration_millis", std::int64_t(millis.count()))
        .set("subscription_info", sqlOptional(SubscriptionInfoConverter::toSql(profile.subscriptionInfo)))
        .set("auto_update", sqlBool(profile.autoUpdate))
        .set("selected_map", StringMapConverter::toSql(profile.selectedMap))
        .set("unfold_set", StringSetConverter::toSql(profile.unfoldSet))
        .set("order", sqlOptional(profile.order))
        .set("overrides", sqlOptional(ProfileOverridesConverter::toSql(profile.overrides)));
    return c;
}

// SQLite puts NULL first in ascending order unless told otherwise; the id settles ties, so the
// order is stable.
DbQuery<std::vector<Profile>> ProfilesDao::query() const
{
    return TableInfoExt::readable<Profile>(_database, Schema::profiles(), readProfile, {}, {},
                                           "\"order\" ASC NULLS LAST, id ASC");
}

// Wraps the list query and takes its first row. As unreadable rows are skipped there, a damaged
// profile gives none, the same as a missing one.
DbQuery<std::optional<Profile>> ProfilesDao::get(std::int64_t id) const
{
    const auto rows = TableInfoExt::readable<Profile>(_database, Schema::profiles(), readProfile, "id = ?",
                                                      {id});
    // The inner query is captured by value, since the local is gone by the time the returned query
    // runs. Its tables are passed on so that both depend on the same ones.
    return DbQuery<std::optional<Profile>>(_database, rows.tables(),
                                           [rows](SqliteConnection &connection) -> std::optional<Profile> {
                                               auto found = rows.runOn(connection);
                                               if (found.empty())
                                                   return std::nullopt;
                                               return std::move(found.front());
                                           });
}

DbQuery<std::vector<std::int64_t>> ProfilesDao::customIds() const
{
    // Reads only the id, so a custom profile whose other columns are damaged is still listed.
    return DbQuery<std::vector<std::int64_t>>(_database, {Tables::profiles}, [](SqliteConnection &connection) {
        auto statement = connection.prepare("SELECT id FROM profiles WHERE type = ?");
        statement.bind(1, std::string(enumName(ProfileType::custom)));
        std::vector<std::int64_t> ids;
        while (statement.step())
            ids.push_back(statement.row().integer("id"));
        return ids;
    });
}

void ProfilesDao::putAllWithBatch(SqlBatch &batch, const std::vector<ProfilesCompanion> &profiles)
{
    for (const auto &profile : profiles)
        TableInfoExt::putWithBatch(batch, profile);
}
