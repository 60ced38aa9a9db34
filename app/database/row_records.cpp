/*
 * Builds the raw records from table rows, fetching each column by name through the accessor or
 * converter that suits its stored form. Absent values stay absent here; defaults and the lookup of
 * some names are left to the model conversions that run afterwards. A record is returned only once
 * all its columns have been read, so a failing column yields no partial record. The time helpers
 * and RawProfile::toJson serve the JSON form of the records.
 */
#include "database/row_records.h"

#include "database/age_secret_key.h"
#include "database/converters.h"
#include "database/row_values.h"

namespace row_records_detail {

// Gives a plain number of milliseconds, so the JSON form does not depend on how DateTime itself is
// written.
Json storedTime(const DateTime &time)
{
    return time.millisecondsSinceEpoch();
}

Json storedOptionalTime(const std::optional<DateTime> &time)
{
    // An absent time is written as an explicit null, so the field's key keeps a value in the JSON
    // form.
    return time ? storedTime(*time) : Json(nullptr);
}

} // namespace row_records_detail

namespace {

// A nullable list column: NULL is no list, and the converter is not called.
std::optional<std::vector<std::string>> optionalList(const SqlRow &row, std::string_view column)
{
    // Testing for NULL first keeps a missing list distinct from a stored empty one.
    if (row.isNull(column))
        return std::nullopt;
    return StringListConverter::fromSql(row.text(column));
}

} // namespace

RawProfile RawProfile::fromRow(const SqlRow &row)
{
    RawProfile raw;
    // The id has to be read before the age key, because AgeSecretKeyColumn::fromSql is given it
    // below.
    raw.id = row.integer("id");
    raw.type = rowEnum<ProfileType>(row, "type");
    raw.label = row.text("label");
    raw.currentGroupName = row.optionalText("current_group_name");
    raw.url = row.text("url");
    const auto storedKey = row.optionalText("age_secret_key");
    if (storedKey) {
        // At most one of the two key fields is filled: the stored text if it could not be
        // unprotected, otherwise the key. With NULL in the column this block is skipped and both
        // stay empty.
        auto key = AgeSecretKeyColumn::fromSql(storedKey, raw.id);
        if (key.unreadable)
            raw.unreadableAgeSecretKey = std::move(key.unreadable);
        else
            raw.ageSecretKey = std::move(key.key);
    }
    raw.lastUpdateDate = rowOptionalTime(row, "last_update_date");
    raw.extendType = rowEnum<ExtendType>(row, "extend_type");
    raw.scriptId = row.optionalInteger("script_id");
    raw.matchTarget = row.optionalText("match_target");
    raw.autoUpdateDurationMillis = row.integer("auto_update_duration_millis");
    // This column and overrides may be NULL, and the optional is handed to the converter to deal
    // with. The selected map and unfold set are read as required text instead.
    raw.subscriptionInfo = SubscriptionInfoConverter::fromSql(row.optionalText("subscription_info"));
    raw.autoUpdate = rowBool(row, "auto_update");
    raw.selectedMap = StringMapConverter::fromSql(row.text("selected_map"));
    raw.unfoldSet = StringSetConverter::fromSql(row.text("unfold_set"));
    raw.order = row.optionalInteger("order");
    raw.overrides = ProfileOverridesConverter::fromSql(row.optionalText("overrides"));
    return raw;
}

Json RawProfile::toJson() const
{
    Json json = records::writeRecord(*this);
    // Both fields are removed by name from the finished object, so neither the key nor its
    // protected text gets out. Renaming either field in RawProfile needs the same change here.
    json.erase("ageSecretKey");
    json.erase("unreadableAgeSecretKey");
    return json;
}

RawScript RawScript::fromRow(const SqlRow &row)
{
    return RawScript {row.integer("id"), row.text("label"), rowTime(row, "last_update_time"), row.optionalText("url"),
                      row.optionalInteger("order")};
}

RawRule RawRule::fromRow(const SqlRow &row)
{
    RawRule raw;
    raw.id = row.integer("id");
    // NULL means the rule belongs to no profile; Database::_purgeOrphans leaves such rules in
    // place.
    raw.profileId = row.optionalInteger("profile_id");
    raw.ruleAction = rowEnum<RuleAction>(row, "rule_action");
    raw.content = row.optionalText("content");
    raw.ruleTarget = row.optionalText("rule_target");
    raw.ruleProvider = row.optionalText("rule_provider");
    raw.subRule = row.optionalText("sub_rule");
    raw.noResolve = rowBool(row, "no_resolve");
    raw.src = rowBool(row, "src");
    raw.order = row.optionalText("order");
    return raw;
}

RawDisabledRule RawDisabledRule::fromRow(const SqlRow &row)
{
    return RawDisabledRule {row.integer("profile_id"), row.integer("rule_id")};
}

RawProxyGroup RawProxyGroup::fromRow(const SqlRow &row)
{
    // The type stays text and the definition is not parsed, so a damaged definition does not fail
    // here; toProxyGroup deals with it later. The two list columns do go through their converter
    // at this point.
    return RawProxyGroup {row.integer("id"),         row.integer("profile_id"),  row.text("name"),
                          row.text("type"),          optionalList(row, "proxies"), optionalList(row, "use"),
                          row.text("definition"),    row.optionalText("order")};
}

IconRecord IconRecord::fromRow(const SqlRow &row)
{
    // The access time stays the stored integer and is not turned into a DateTime as in other
    // records.
    return IconRecord {row.text("url"), row.integer("last_accessed")};
}

RawIconSet RawIconSet::fromRow(const SqlRow &row)
{
    return RawIconSet {row.integer("id"),
                       row.text("name"),
                       row.text("url"),
                       IconSetIconsConverter::fromSql(row.text("icons")),
                       rowOptionalTime(row, "last_update_time"),
                       row.optionalInteger("order")};
}

RawClashProvider RawClashProvider::fromRow(const SqlRow &row)
{
    // The kind must be present, while behavior and format may be NULL; toClashProvider picks the
    // defaults for those two.
    return RawClashProvider {row.integer("id"),
                             rowEnum<ProviderKind>(row, "kind"),
                             row.text("label"),
                             row.text("url"),
                             rowOptionalEnum<RuleProviderBehavior>(row, "behavior"),
                             rowOptionalEnum<RuleProviderFormat>(row, "format"),
                             row.optionalInteger("order")};
}

RawCustomProxy RawCustomProxy::fromRow(const SqlRow &row)
{
    RawCustomProxy raw;
    raw.id = row.integer("id");
    // Unlike a proxy group's definition, this one is parsed while the row is being read.
    raw.definition = JsonMapConverter::fromSql(row.text("definition"));
    raw.order = row.optionalText("order");
    // NULL leaves the field unset without calling the converter. The names are kept as stored and
    // are matched to ProxyField only in toCustomProxy.
    if (const auto stored = row.optionalText("empty_options"))
        raw.emptyOptions = StringSetConverter::fromSql(*stored);
    return raw;
}

RawProxyDialer RawProxyDialer::fromRow(const SqlRow &row)
{
    return RawProxyDialer {row.integer("profile_id"), row.integer("proxy_id"), row.text("target")};
}
