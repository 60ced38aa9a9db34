#include "database/profiles_dao.h"

#include "database/age_secret_key.h"
#include "database/converters.h"
#include "database/row_values.h"

Profile RawProfilExt::toProfile(const SqlRow &row)
{
    Profile profile;
    profile.id = row.integer("id");
    profile.type = rowEnum<ProfileType>(row, "type");
    profile.label = row.text("label");
    profile.currentGroupName = row.optionalText("current_group_name");
    profile.url = row.text("url");
    auto ageSecretKey = AgeSecretKeyColumn::fromSql(row.optionalText("age_secret_key"), profile.id);
    profile.ageSecretKey = std::move(ageSecretKey.key);
    profile.unreadableAgeSecretKey = std::move(ageSecretKey.unreadable);
    profile.lastUpdateDate = rowOptionalTime(row, "last_update_date");
    profile.extendType = rowEnum<ExtendType>(row, "extend_type");
    profile.scriptId = row.optionalInteger("script_id");
    profile.matchTarget = row.optionalText("match_target");
    profile.autoUpdateDuration = rowMilliseconds(row, "auto_update_duration_millis");
    profile.subscriptionInfo = SubscriptionInfoConverter::fromSql(row.optionalText("subscription_info"));
    profile.autoUpdate = rowBool(row, "auto_update");
    profile.selectedMap = StringMapConverter::fromSql(row.text("selected_map"));
    profile.unfoldSet = StringSetConverter::fromSql(row.text("unfold_set"));
    profile.order = row.optionalInteger("order");
    profile.overrides = ProfileOverridesConverter::fromSql(row.optionalText("overrides")).value_or(ProfileOverrides {});
    return profile;
}

ProfilesCompanion ProfilesCompanionExt::toCompanion(const Profile &profile)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration);
    ProfilesCompanion c;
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

DbQuery<std::vector<Profile>> ProfilesDao::query() const
{
    return TableInfoExt::readable<Profile>(_database, Schema::profiles(), RawProfilExt::toProfile, {}, {},
                                           "\"order\" ASC NULLS LAST, id ASC");
}

DbQuery<std::optional<Profile>> ProfilesDao::get(std::int64_t id) const
{
    const auto rows = TableInfoExt::readable<Profile>(_database, Schema::profiles(), RawProfilExt::toProfile, "id = ?",
                                                      {id});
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
