#include "database/database.h"

#include "database/profiles_dao.h"
#include "database/proxy_groups_dao.h"
#include "database/resource_daos.h"
#include "database/rules_dao.h"

// The data-access objects keep nothing but their database: each call hands
// out one bound to this database.
ProfilesDao Database::profilesDao() { return ProfilesDao(*this); }
ScriptsDao Database::scriptsDao() { return ScriptsDao(*this); }
RulesDao Database::rulesDao() { return RulesDao(*this); }
ProxyGroupsDao Database::proxyGroupsDao() { return ProxyGroupsDao(*this); }
IconSetsDao Database::iconSetsDao() { return IconSetsDao(*this); }
ClashProvidersDao Database::clashProvidersDao() { return ClashProvidersDao(*this); }
CustomProxiesDao Database::customProxiesDao() { return CustomProxiesDao(*this); }
ProxyDialersDao Database::proxyDialersDao() { return ProxyDialersDao(*this); }
