#pragma once
// Data access of the proxy groups of custom profiles. A row keeps id, profile,
// name, type, the proxies and use lists and the order key in columns of their
// own and every other option of the group in `definition`, a JSON object
// under the core's keys.

#include "database/database.h"
#include "database/row_records.h"
#include "database/table_info.h"
#include "models/proxy_group.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace RawProxyGroupExt {
// The options of `definition` (salvaged when damaged) with the columns laid
// over them. Fails only when even the salvaged options are refused.
ProxyGroup toProxyGroup(const RawProxyGroup &raw);
// The same with the options read by `read` instead of ProxyGroup::fromJson.
ProxyGroup toProxyGroupWith(const RawProxyGroup &raw, const std::function<ProxyGroup(const Json &)> &read);
} // namespace RawProxyGroupExt

namespace ProxyGroupsCompanionExt {
// Throws InvalidDataException for a group without profile.
ProxyGroupsCompanion toCompanion(const ProxyGroup &group, std::optional<std::string> orderKey = std::nullopt);
} // namespace ProxyGroupsCompanionExt

class ProxyGroupsDao {
public:
    explicit ProxyGroupsDao(Database &database) : _database(database) {}

    // The profile's groups by order key (none last), then id. A row that
    // cannot be read fails the whole query.
    DbQuery<std::vector<ProxyGroup>> query(std::int64_t profileId) const;
    // Upserts of the groups with new order keys in list order.
    static void putAllWithBatch(SqlBatch &batch, const std::vector<ProxyGroup> &groups);
    // Replaces `oldName` by `newName` in the use lists (and use positions) of
    // the groups of those profiles. Runs in the caller's transaction.
    static void renameUse(SqliteConnection &connection, const std::vector<std::int64_t> &profileIds,
                          const std::string &newName, const std::string &oldName);

private:
    Database &_database;
};
