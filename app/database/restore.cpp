#include "database/database.h"

#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"

QCoro::Task<void> Database::restore(const std::vector<Profile> &profiles, const std::vector<Script> &scripts,
                                    const std::vector<Rule> &rules, const std::vector<DisabledRule> &links,
                                    const std::vector<ProxyGroup> &groups, const std::vector<ClashProvider> &providers)
{
    if (profiles.empty() && scripts.empty() && rules.empty() && links.empty() && groups.empty() && providers.empty())
        co_return;
    // Built (and checked) before anything runs: a refused row writes nothing.
    SqlBatch batch;
    std::vector<ProfilesCompanion> profileRows;
    profileRows.reserve(profiles.size());
    for (const auto &profile : profiles)
        profileRows.push_back(ProfilesCompanionExt::toCompanion(profile));
    ProfilesDao::putAllWithBatch(batch, profileRows);
    ScriptsDao::putAllWithBatch(batch, scripts);
    RulesDao::putAllWithBatch(batch, rules, links);
    ProxyGroupsDao::putAllWithBatch(batch, groups);
    CustomProxiesDao::putAllWithBatch(batch);
    ClashProvidersDao::putAllWithBatch(batch, providers);
    ProxyDialersDao::putAllWithBatch(batch);
    auto future = transaction([batch = std::move(batch)](SqliteConnection &connection) {
        // Legacy rows may point at things that are gone: the keys are checked
        // at commit, after the purge removed what dangles.
        connection.exec("PRAGMA defer_foreign_keys = ON");
        batch.runOn(connection);
        _purgeOrphans(connection);
    });
    co_await future;
}

void Database::_purgeOrphans(SqliteConnection &connection)
{
    // Rules first, so that the links to the rules removed here go too.
    connection.execute("DELETE FROM rules WHERE profile_id IS NOT NULL AND profile_id NOT IN (SELECT id FROM profiles)");
    connection.execute("DELETE FROM disabled_rules WHERE profile_id NOT IN (SELECT id FROM profiles) "
                       "OR rule_id NOT IN (SELECT id FROM rules)");
    connection.execute("DELETE FROM proxy_groups WHERE profile_id NOT IN (SELECT id FROM profiles)");
    connection.execute("DELETE FROM proxy_dialers WHERE profile_id NOT IN (SELECT id FROM profiles) "
                       "OR proxy_id NOT IN (SELECT id FROM custom_proxies)");
}
