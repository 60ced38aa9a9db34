#pragma once
// The schema of the app's database at its current version: the ten tables
// with their columns in order, and the four indexes. Table and column names in
// SQL text come only from here.

#include <string>
#include <string_view>
#include <vector>

struct ColumnSchema {
    std::string name;
    // Everything after the quoted name: type, nullability, default, constraints.
    std::string definition;
    bool notNull = false;
    bool hasDefault = false;
};

struct TableSchema {
    std::string name;
    std::vector<ColumnSchema> columns;
    // Table constraint (a composite primary key), or empty.
    std::string tableConstraint;

    // CREATE TABLE IF NOT EXISTS in the current shape, under this or another name.
    std::string createSql() const { return createSqlNamed(name); }
    std::string createSqlNamed(const std::string &tableName) const;
    const ColumnSchema &column(std::string_view columnName) const;
    // "col1", "col2", ... in column order.
    std::string columnList() const;
};

struct IndexSchema {
    std::string name;
    std::string sql;
};

namespace Tables {
inline constexpr const char *profiles = "profiles";
inline constexpr const char *scripts = "scripts";
inline constexpr const char *rules = "rules";
inline constexpr const char *disabledRules = "disabled_rules";
inline constexpr const char *proxyGroups = "proxy_groups";
inline constexpr const char *iconRecords = "icon_records";
inline constexpr const char *iconSets = "icon_sets";
inline constexpr const char *clashProviders = "clash_providers";
inline constexpr const char *customProxies = "custom_proxies";
inline constexpr const char *proxyDialers = "proxy_dialers";
} // namespace Tables

namespace Schema {
const TableSchema &profiles();
const TableSchema &scripts();
const TableSchema &rules();
const TableSchema &disabledRules();
const TableSchema &proxyGroups();
const TableSchema &iconRecords();
const TableSchema &iconSets();
const TableSchema &clashProviders();
const TableSchema &customProxies();
const TableSchema &proxyDialers();

// The ten tables in registration order.
const std::vector<const TableSchema *> &tables();
const TableSchema &table(std::string_view name);

const IndexSchema &idxRuleTarget();
const IndexSchema &idxRulesProfileOrder();
const IndexSchema &idxProxyGroupsProfileOrder();
const IndexSchema &lastAccessedUrl();
// The four indexes in registration order.
const std::vector<const IndexSchema *> &indexes();
} // namespace Schema
