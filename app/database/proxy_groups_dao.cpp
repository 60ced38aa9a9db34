/*
 * Stores proxy groups partly in columns and partly as a JSON definition, and joins the two again
 * on reading. toCompanion leaves the column keys and null fields out of the definition;
 * toProxyGroupWith lays the columns over the definition before the model reads it. The key list
 * and the columns set on reading must therefore stay in step. renameUse edits stored rows in place
 * and relies on the same split.
 */
#include "database/proxy_groups_dao.h"

#include "common/text/indexing.h"
#include "common/json/salvaging.h"
#include "database/converters.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Keys that the columns hold; the definition never carries them.
constexpr std::array<std::string_view, 7> columnKeys {"profileId", "id", "name", "type", "proxies", "use", "order"};

bool isColumnKey(std::string_view key)
{
    return std::find(columnKeys.begin(), columnKeys.end(), key) != columnKeys.end();
}

// No list becomes JSON null, which keeps it distinct from an empty list; sqlList keeps the same
// distinction with SQL NULL.
Json jsonOf(const std::optional<std::vector<std::string>> &list)
{
    return list ? Json(*list) : Json(nullptr);
}

SqlValue sqlList(const std::optional<std::vector<std::string>> &list)
{
    if (!list)
        return std::monostate {};
    return StringListConverter::toSql(*list);
}

} // namespace

ProxyGroup RawProxyGroupExt::toProxyGroup(const RawProxyGroup &raw)
{
    return toProxyGroupWith(raw, &ProxyGroup::fromJson);
}

// Decodes the definition, falling back to an empty object, sets the columns on it and passes the
// result to the given reader. When reading fails on damaged options, the salvage calls the lambda
// again with reduced candidates.
ProxyGroup RawProxyGroupExt::toProxyGroupWith(const RawProxyGroup &raw, const std::function<ProxyGroup(const Json &)> &read)
{
    // Damaged values stay in place, so that salvaging drops only them.
    Json options = decodeOrRestoreDefault(
        "proxy group options", [&] { return JsonMapConverter::fromSqlKeepingDamage(raw.definition); },
        [] { return Json::object(); });
    // The columns win over same-named keys of the definition.
    const std::pair<const char *, Json> columns[] = {
        {"profileId", raw.profileId},
        {"id", raw.id},
        {"name", raw.name},
        {"type", raw.type},
        {"proxies", jsonOf(raw.proxies)},
        {"use", jsonOf(raw.use)},
        {"order", raw.order ? Json(*raw.order) : Json(nullptr)},
    };
    const auto setColumns = [&columns](Json &object) {
        for (const auto &[key, value] : columns)
            object[key] = value;
    };
    // The stored options are read in place, never copied whole; only the
    // candidates of a salvage (made by the salvage itself) get the columns
    // set on a copy of their own, in which the salvage finds its entries.
    setColumns(options);
    return decodeSalvaging("proxy group options", options, [&](const Json &candidate) {
        if (&candidate == &options)
            return read(candidate);
        Json merged = candidate;
        setColumns(merged);
        const ReadingCopyScope readingCopy(candidate, merged);
        return read(merged);
    });
}

// The given order key wins over the group's own order, and without either the column is NULL. A
// group without a profile is refused, because the row would have no owner to be queried by.
ProxyGroupsCompanion ProxyGroupsCompanionExt::toCompanion(const ProxyGroup &group, std::optional<std::string> orderKey)
{
    if (!group.profileId)
        throw InvalidDataException("Invalid data: proxy group " + std::to_string(group.id) + " belongs to no profile");
    Json definition = Json::object();
    const Json fields = group.toJson();
    // A group with a url and a null interval gets a definition with url alone; its name goes to
    // the column only, so the two can never disagree.
    for (const auto &[key, value] : fields.items())
        if (!value.is_null() && !isColumnKey(key))
            definition[key] = value;
    ProxyGroupsCompanion c;
    c.set("id", group.id)
        .set("profile_id", *group.profileId)
        .set("name", group.name)
        .set("type", std::string(enumWireName(group.type)))
        .set("proxies", sqlList(group.proxies))
        .set("use", sqlList(group.use))
        .set("definition", dumpJson(definition))
        .set("order", orderKey ? SqlValue(*orderKey) : (group.order ? SqlValue(*group.order) : SqlValue()));
    return c;
}

DbQuery<std::vector<ProxyGroup>> ProxyGroupsDao::query(std::int64_t profileId) const
{
    return TableInfoExt::plain<ProxyGroup>(_database, Schema::proxyGroups(),
                                           [](const SqlRow &row) {
                                               return RawProxyGroupExt::toProxyGroup(RawProxyGroup::fromRow(row));
                                           },
                                           "profile_id = ?", {profileId}, "\"order\" ASC NULLS LAST, id ASC");
}

// The position in the list becomes the order: three groups get three ascending keys, whatever
// order they carried before. The keys take no account of groups already stored.
void ProxyGroupsDao::putAllWithBatch(SqlBatch &batch, const std::vector<ProxyGroup> &groups)
{
    const auto keys = indexing.generateNKeys(static_cast<int>(groups.size()));
    for (std::size_t i = 0; i < groups.size(); ++i)
        TableInfoExt::putWithBatch(batch, ProxyGroupsCompanionExt::toCompanion(groups[i], keys[i]));
}

// Note the parameter order, new name before old. Both the use list and the use-position option
// refer to the name, so they are changed together in one update per row.
void ProxyGroupsDao::renameUse(SqliteConnection &connection, const std::vector<std::int64_t> &profileIds,
                               const std::string &newName, const std::string &oldName)
{
    if (profileIds.empty())
        return;
    std::vector<SqlValue> ids(profileIds.begin(), profileIds.end());
    const auto rows = connection.query(TableInfoExt::selectSql(Schema::proxyGroups(), "profile_id IN ("
                                                                   + sqlPlaceholders(ids.size()) + ") AND use IS NOT NULL"),
                                       ids);
    for (const auto &row : rows) {
        const RawProxyGroup raw = RawProxyGroup::fromRow(row);
        auto use = raw.use.value_or(std::vector<std::string>());
        // Checked on the raw list first, so rows that do not use the name are neither decoded nor
        // written.
        if (std::find(use.begin(), use.end(), oldName) == use.end())
            continue;
        const ProxyGroup group = RawProxyGroupExt::toProxyGroup(raw);
        std::replace(use.begin(), use.end(), oldName, newName);

        // Holds only the columns that change; the update leaves the others alone.
        ProxyGroupsCompanion c;
        c.set("use", StringListConverter::toSql(use));
        if (group.usePosition && group.usePosition->contains(oldName)) {
            // A name already present keeps the earlier place and takes the later value.
            OrderedMap<std::string, std::int64_t> positions;
            // Renaming a to b in {a: 0, b: 1} first sets b to 0 and then to 1, leaving {b: 1}.
            for (const auto &[name, position] : *group.usePosition)
                positions.set(name == oldName ? newName : name, position);
            // Starts from the stored definition and not from the decoded group, so options that
            // the model dropped or does not know stay in the row.
            Json definition = JsonMapConverter::fromSqlKeepingDamage(raw.definition);
            Json renamed = Json::object();
            for (const auto &[name, position] : positions)
                renamed[name] = position;
            definition["use-position"] = std::move(renamed);
            c.set("definition", dumpJson(definition));
        }
        TableInfoExt::update(connection, c, "id = ?", {raw.id});
    }
}
