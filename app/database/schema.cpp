/*
 * Describes the tables and indexes as data and turns a table description into SQL text. Each
 * description is a function-local static, built on first call and then shared by reference, so
 * callers may keep pointers to it. The lists at the end gather these objects, and lookup by name
 * walks the table list. A column's definition text is the single source: the flags for nullability
 * and default are read out of it. SQLite enforces the REFERENCES clauses and their cascades only
 * on connections where foreign keys are switched on.
 */
#include "database/schema.h"

#include "database/sqlite.h"

#include <stdexcept>

namespace {

// Derives the flags by a case-sensitive search in the definition, so the keywords must be in
// capitals. "TEXT NULL" gives neither flag; "TEXT NOT NULL DEFAULT '{}'" gives both.
ColumnSchema col(std::string name, std::string definition)
{
    ColumnSchema c;
    c.name = std::move(name);
    c.notNull = definition.find("NOT NULL") != std::string::npos;
    c.hasDefault = definition.find("DEFAULT") != std::string::npos;
    // Moved last, because the two searches above still read the text.
    c.definition = std::move(definition);
    return c;
}

// The name is needed for the CHECK and must equal the one given to col. The extra text starts with
// its own space: " DEFAULT 0" for src gives INTEGER NOT NULL DEFAULT 0 CHECK ("src" IN (0, 1)).
std::string boolColumn(const std::string &name, const std::string &extra = {})
{
    return "INTEGER NOT NULL" + extra + " CHECK (" + sqlIdentifier(name) + " IN (0, 1))";
}

// A single-column key of type INTEGER makes the column an alias of SQLite's rowid, so the last
// inserted row id is the id of the row.
const char *idKey = "INTEGER NOT NULL PRIMARY KEY";

} // namespace

// For icon_records this gives CREATE TABLE IF NOT EXISTS "icon_records" ("url" TEXT NOT NULL
// PRIMARY KEY, "last_accessed" INTEGER NOT NULL). A table that already has this name is left as it
// is, even if its columns differ. Only the name changes for another table name; column definitions
// and constraints stay the same, and indexes are not part of the text.
std::string TableSchema::createSqlNamed(const std::string &tableName) const
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + sqlIdentifier(tableName) + " (";
    bool first = true;
    for (const auto &c : columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += sqlIdentifier(c.name) + " " + c.definition;
    }
    if (!tableConstraint.empty())
        sql += ", " + tableConstraint;
    sql += ")";
    return sql;
}

// Throws for an unknown column instead of returning a fallback. The reference points into this
// object and lives as long as it does.
const ColumnSchema &TableSchema::column(std::string_view columnName) const
{
    for (const auto &c : columns)
        if (c.name == columnName)
            return c;
    throw std::out_of_range("table " + name + " has no column " + std::string(columnName));
}

std::string TableSchema::columnList() const
{
    std::string list;
    for (const auto &c : columns) {
        if (!list.empty())
            list += ", ";
        list += sqlIdentifier(c.name);
    }
    return list;
}

namespace Schema {

// script_id carries no REFERENCES clause, so the database neither checks that the script exists
// nor clears the value when it is deleted. auto_update has no default, so an insert must supply
// it.
const TableSchema &profiles()
{
    static const TableSchema t {Tables::profiles,
                                {col("id", idKey),
                                 col("type", "TEXT NOT NULL"),
                                 col("label", "TEXT NOT NULL"),
                                 col("current_group_name", "TEXT NULL"),
                                 col("url", "TEXT NOT NULL"),
                                 col("age_secret_key", "TEXT NULL"),
                                 col("last_update_date", "INTEGER NULL"),
                                 col("extend_type", "TEXT NOT NULL"),
                                 col("script_id", "INTEGER NULL"),
                                 col("match_target", "TEXT NULL"),
                                 col("auto_update_duration_millis", "INTEGER NOT NULL"),
                                 col("subscription_info", "TEXT NULL"),
                                 col("auto_update", boolColumn("auto_update")),
                                 col("selected_map", "TEXT NOT NULL"),
                                 col("unfold_set", "TEXT NOT NULL"),
                                 col("order", "INTEGER NULL"),
                                 col("overrides", "TEXT NULL")},
                                {}};
    return t;
}

const TableSchema &scripts()
{
    static const TableSchema t {Tables::scripts,
                                {col("id", idKey),
                                 col("label", "TEXT NOT NULL"),
                                 col("last_update_time", "INTEGER NOT NULL"),
                                 col("url", "TEXT NULL"),
                                 col("order", "INTEGER NULL")},
                                {}};
    return t;
}

// A NULL profile_id makes the rule global, and such a rule survives the deletion of any profile.
// The order key is text and compares character by character, so "a10" sorts before "a2"; in
// profiles the column of the same name is an integer.
const TableSchema &rules()
{
    static const TableSchema t {Tables::rules,
                                {col("id", idKey),
                                 col("profile_id", "INTEGER NULL REFERENCES profiles (id) ON DELETE CASCADE"),
                                 col("rule_action", "TEXT NOT NULL"),
                                 col("content", "TEXT NULL"),
                                 col("rule_target", "TEXT NULL"),
                                 col("rule_provider", "TEXT NULL"),
                                 col("sub_rule", "TEXT NULL"),
                                 col("no_resolve", boolColumn("no_resolve", " DEFAULT 0")),
                                 col("src", boolColumn("src", " DEFAULT 0")),
                                 col("order", "TEXT NULL")},
                                {}};
    return t;
}

// The composite key allows one link for each pair of profile and rule. Deleting either side
// removes the link.
const TableSchema &disabledRules()
{
    static const TableSchema t {
        Tables::disabledRules,
        {col("profile_id", "INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE"),
         col("rule_id", "INTEGER NOT NULL REFERENCES rules (id) ON DELETE CASCADE")},
        "PRIMARY KEY (\"profile_id\", \"rule_id\")"};
    return t;
}

// Unlike a rule, a group must have a profile and goes with it. The default '{}' lets an insert
// leave out the definition.
const TableSchema &proxyGroups()
{
    static const TableSchema t {Tables::proxyGroups,
                                {col("id", idKey),
                                 col("profile_id", "INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE"),
                                 col("name", "TEXT NOT NULL"),
                                 col("type", "TEXT NOT NULL"),
                                 col("proxies", "TEXT NULL"),
                                 col("use", "TEXT NULL"),
                                 col("definition", "TEXT NOT NULL DEFAULT '{}'"),
                                 col("order", "TEXT NULL")},
                                {}};
    return t;
}

// NOT NULL is spelled out because SQLite accepts NULL in a primary key that is not an INTEGER key.
const TableSchema &iconRecords()
{
    static const TableSchema t {Tables::iconRecords,
                                {col("url", "TEXT NOT NULL PRIMARY KEY"), col("last_accessed", "INTEGER NOT NULL")},
                                {}};
    return t;
}

const TableSchema &iconSets()
{
    static const TableSchema t {Tables::iconSets,
                                {col("id", idKey),
                                 col("name", "TEXT NOT NULL"),
                                 col("url", "TEXT NOT NULL"),
                                 col("icons", "TEXT NOT NULL"),
                                 col("last_update_time", "INTEGER NULL"),
                                 col("order", "INTEGER NULL")},
                                {}};
    return t;
}

// No column refers to a profile, so these rows stay when profiles are deleted.
const TableSchema &clashProviders()
{
    static const TableSchema t {Tables::clashProviders,
                                {col("id", idKey),
                                 col("kind", "TEXT NOT NULL"),
                                 col("label", "TEXT NOT NULL"),
                                 col("url", "TEXT NOT NULL"),
                                 col("behavior", "TEXT NULL"),
                                 col("format", "TEXT NULL"),
                                 col("order", "INTEGER NULL")},
                                {}};
    return t;
}

const TableSchema &customProxies()
{
    static const TableSchema t {Tables::customProxies,
                                {col("id", idKey),
                                 col("definition", "TEXT NOT NULL"),
                                 col("order", "TEXT NULL"),
                                 col("empty_options", "TEXT NULL")},
                                {}};
    return t;
}

// Holds at most one target for a proxy within a profile; the same proxy may have another target in
// another profile.
const TableSchema &proxyDialers()
{
    static const TableSchema t {
        Tables::proxyDialers,
        {col("profile_id", "INTEGER NOT NULL REFERENCES profiles (id) ON DELETE CASCADE"),
         col("proxy_id", "INTEGER NOT NULL REFERENCES custom_proxies (id) ON DELETE CASCADE"),
         col("target", "TEXT NOT NULL")},
        "PRIMARY KEY (\"profile_id\", \"proxy_id\")"};
    return t;
}

// A referenced table stands before the tables that refer to it: profiles before rules, rules
// before disabled_rules, custom_proxies before proxy_dialers. A new table must be added here, or
// table() will not find it.
const std::vector<const TableSchema *> &tables()
{
    static const std::vector<const TableSchema *> all {&profiles(),       &scripts(),    &rules(),
                                                       &disabledRules(),  &proxyGroups(), &iconRecords(),
                                                       &iconSets(),       &clashProviders(),
                                                       &customProxies(),  &proxyDialers()};
    return all;
}

// Compares with the SQL name, so "disabled_rules" is found and "disabledRules" throws.
const TableSchema &table(std::string_view name)
{
    for (const auto *t : tables())
        if (t->name == name)
            return *t;
    throw std::out_of_range("no table " + std::string(name));
}

// The name appears both as a field and inside the statement, and the two must agree. There is no
// IF NOT EXISTS here, so running the statement while the index exists fails.
const IndexSchema &idxRuleTarget()
{
    static const IndexSchema i {"idx_rule_target", "CREATE INDEX idx_rule_target ON rules (rule_target)"};
    return i;
}

// With profile_id leading, a filter on one profile or on NULL can use the index. The word order is
// an SQL keyword and must be quoted.
const IndexSchema &idxRulesProfileOrder()
{
    static const IndexSchema i {"idx_rules_profile_order",
                                "CREATE INDEX idx_rules_profile_order ON rules (profile_id, \"order\")"};
    return i;
}

const IndexSchema &idxProxyGroupsProfileOrder()
{
    static const IndexSchema i {"idx_proxy_groups_profile_order",
                                "CREATE INDEX idx_proxy_groups_profile_order ON proxy_groups (profile_id, \"order\")"};
    return i;
}

// Holds both columns of icon_records, so a search by access time can be answered from the index
// alone.
const IndexSchema &lastAccessedUrl()
{
    static const IndexSchema i {"last_accessed_url",
                                "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"};
    return i;
}

const std::vector<const IndexSchema *> &indexes()
{
    static const std::vector<const IndexSchema *> all {&idxRuleTarget(), &idxRulesProfileOrder(),
                                                       &idxProxyGroupsProfileOrder(), &lastAccessedUrl()};
    return all;
}

} // namespace Schema
