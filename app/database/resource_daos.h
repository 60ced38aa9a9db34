#pragma once
// Data access of the scripts, rule providers, icon sets, custom proxies and
// proxy dialers. Reads skip (and log) rows that cannot be read.

#include "database/database.h"
#include "database/row_records.h"
#include "database/table_info.h"
#include "models/custom_proxy.h"
#include "models/resources.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Row record to model.
namespace RawScriptExt {
Script toScript(const RawScript &raw);
}
namespace RawClashProviderExt {
ClashProvider toClashProvider(const RawClashProvider &raw);
}
namespace RawIconSetExt {
IconSet toIconSet(const RawIconSet &raw);
}
namespace RawCustomProxyExt {
CustomProxy toCustomProxy(const RawCustomProxy &raw);
}
namespace RawProxyDialerExt {
ProxyDialer toProxyDialer(const RawProxyDialer &raw);
}

// Model to row: every column present.
namespace ScriptsCompanionExt {
ScriptsCompanion toCompanion(const Script &script);
}
namespace ClashProvidersCompanionExt {
ClashProvidersCompanion toCompanion(const ClashProvider &provider);
}
namespace IconSetsCompanionExt {
IconSetsCompanion toCompanion(const IconSet &iconSet);
}
namespace CustomProxiesCompanionExt {
CustomProxiesCompanion toCompanion(const CustomProxy &proxy);
}
namespace ProxyDialersCompanionExt {
ProxyDialersCompanion toCompanion(const ProxyDialer &dialer);
}

class ScriptsDao {
public:
    explicit ScriptsDao(Database &database) : _database(database) {}
    DbQuery<std::vector<Script>> query() const;
    // At most one script; the caller takes one or none.
    DbQuery<std::vector<Script>> get(std::int64_t id) const;
    static void putAllWithBatch(SqlBatch &batch, const std::vector<Script> &scripts);

private:
    Database &_database;
};

class ClashProvidersDao {
public:
    explicit ClashProvidersDao(Database &database) : _database(database) {}
    // The providers of kind rule.
    DbQuery<std::vector<ClashProvider>> query() const;
    static void putAllWithBatch(SqlBatch &batch, const std::vector<ClashProvider> &providers);
    // The condition of the rule providers' rows (kind = rule) with its bound value.
    static std::pair<std::string, std::vector<SqlValue>> _isRuleProvider();

private:
    Database &_database;
};

class IconSetsDao {
public:
    explicit IconSetsDao(Database &database) : _database(database) {}
    DbQuery<std::vector<IconSet>> query() const;

private:
    Database &_database;
};

class CustomProxiesDao {
public:
    explicit CustomProxiesDao(Database &database) : _database(database) {}
    DbQuery<std::vector<CustomProxy>> query() const;
    static void putAllWithBatch(SqlBatch &batch, const std::vector<CustomProxy> &proxies = {});

private:
    Database &_database;
};

class ProxyDialersDao {
public:
    explicit ProxyDialersDao(Database &database) : _database(database) {}
    DbQuery<std::vector<ProxyDialer>> query(std::int64_t profileId) const;
    static void putAllWithBatch(SqlBatch &batch, const std::vector<ProxyDialer> &dialers = {});

private:
    Database &_database;
};
