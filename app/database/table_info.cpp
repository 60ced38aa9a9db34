/*
 * Turns partial rows into checked, parameterised SQL. A write passes from a companion through the
 * insert check to SQL text built from the schema's table and column names, while the values travel
 * separately as bound parameters. Upserts and updates are checked before anything runs or joins a
 * batch; deletes and selects have no companion and skip the check. Column order comes from the
 * table schema throughout, which keeps the placeholders and their values aligned.
 */
#include "database/table_info.h"

#include "common/collections.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace {

// Per table: the columns that every insert must give, and the columns whose
// values come from a converter or an enumeration (SQLite's NOT NULL stands
// behind those; the insert check leaves them alone).
struct TableRules {
    // Consulted only for columns absent from an insert; a present NULL is judged by the schema's
    // notNull flag instead.
    std::vector<std::string> required;
    std::set<std::string> mapped;
};

// Throws std::out_of_range for a table without an entry, so a new table needs one here before its
// companions can be checked, even if both lists are empty.
const TableRules &rulesOf(const std::string &table)
{
    static const std::map<std::string, TableRules> all {
        {Tables::profiles,
         {{"label", "url", "auto_update_duration_millis", "auto_update"},
          {"type", "age_secret_key", "extend_type", "subscription_info", "selected_map", "unfold_set", "overrides"}}},
        {Tables::scripts, {{"label", "last_update_time"}, {}}},
        {Tables::rules, {{}, {"rule_action"}}},
        {Tables::disabledRules, {{"profile_id", "rule_id"}, {}}},
        {Tables::proxyGroups, {{"profile_id", "name", "type"}, {"proxies", "use"}}},
        {Tables::iconRecords, {{}, {}}},
        {Tables::iconSets, {{"name", "url"}, {"icons"}}},
        {Tables::clashProviders, {{"label", "url"}, {"kind", "behavior", "format"}}},
        {Tables::customProxies, {{}, {"definition", "empty_options"}}},
        {Tables::proxyDialers, {{"profile_id", "proxy_id", "target"}, {}}},
    };
    return all.at(table);
}

// Names the conflict target of the upsert. SQLite rejects an ON CONFLICT list that matches no
// primary key or unique index, so a table keyed by anything but "id" needs its own branch.
std::vector<std::string> primaryKey(const TableSchema &table)
{
    if (table.name == Tables::disabledRules)
        return {"profile_id", "rule_id"};
    if (table.name == Tables::proxyDialers)
        return {"profile_id", "proxy_id"};
    if (table.name == Tables::iconRecords)
        return {"url"};
    return {"id"};
}

// Record field name of a column ("auto_update_duration_millis" -> "autoUpdateDurationMillis").
std::string fieldName(const std::string &column)
{
    std::string out;
    bool upper = false;
    for (char c : column) {
        // Underscores are dropped and only mark the next letter, so a run of them counts as one
        // and a trailing one vanishes.
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- Companion

Companion::Companion(const TableSchema &table, std::string className)
    : _table(&table)
    , _className(std::move(className))
{
}

// Setting a column again replaces its value, so each column is held at most once and never appears
// twice in a statement.
Companion &Companion::set(const std::string &column, SqlValue value)
{
    _table->column(column); // throws for a column the table does not have
    for (auto &entry : _values)
        if (entry.first == column) {
            entry.second = std::move(value);
            return *this;
        }
    _values.emplace_back(column, std::move(value));
    return *this;
}

bool Companion::has(const std::string &column) const
{
    return get(column) != nullptr;
}

// A null pointer means absent; a present NULL gives a pointer to a monostate value. The pointer
// leads into the companion's own storage, so a later set() may invalidate it.
const SqlValue *Companion::get(const std::string &column) const
{
    for (const auto &entry : _values)
        if (entry.first == column)
            return &entry.second;
    return nullptr;
}

// Walks the schema rather than the stored slots, so the order of the set() calls has no effect on
// the result.
std::vector<std::pair<std::string, SqlValue>> Companion::values() const
{
    std::vector<std::pair<std::string, SqlValue>> ordered;
    for (const auto &c : _table->columns)
        if (const auto *value = get(c.name))
            ordered.emplace_back(c.name, *value);
    return ordered;
}

std::string Companion::toString() const
{
    std::string text = _className + "(";
    bool first = true;
    auto add = [&](const std::string &name, const std::string &value) {
        if (!first)
            text += ", ";
        first = false;
        text += name + ": " + value;
    };
    for (const auto &c : _table->columns) {
        const auto *value = get(c.name);
        std::string shown = "absent";
        if (value) {
            // This text ends up in exception messages, so the key's content must not be printed
            // here.
            if (c.name == "age_secret_key")
                shown = std::holds_alternative<std::monostate>(*value) ? "NULL" : "<present>";
            else
                shown = sqlValueText(*value);
        }
        add(fieldName(c.name), shown);
    }
    // These two tables have composite keys and show an extra rowid slot, which is fixed text and
    // not read from the companion.
    if (_table->name == Tables::disabledRules || _table->name == Tables::proxyDialers)
        add("rowid", "absent");
    return text + ")";
}

// ---------------------------------------------------------------- TableInfoExt

namespace TableInfoExt {

// Gathers every failure instead of stopping at the first. An empty scripts companion fails on
// label and lastUpdateTime as an insert, but passes as an update, where absent means unchanged.
std::vector<std::string> insertCheck(const Companion &companion, bool isInsert)
{
    const auto &table = companion.table();
    const auto &rules = rulesOf(table.name);
    std::vector<std::string> failures;
    for (const auto &c : table.columns) {
        if (rules.mapped.count(c.name))
            continue;
        const auto *value = companion.get(c.name);
        if (value) {
            if (std::holds_alternative<std::monostate>(*value) && c.notNull)
                failures.push_back(fieldName(c.name) + ": cannot be null");
        } else if (isInsert && std::find(rules.required.begin(), rules.required.end(), c.name) != rules.required.end()) {
            failures.push_back(fieldName(c.name) + ": a value is required");
        }
    }
    return failures;
}

void verify(const Companion &companion, bool isInsert)
{
    const auto failures = insertCheck(companion, isInsert);
    if (failures.empty())
        return;
    std::string message = "Invalid data: " + companion.toString();
    for (const auto &failure : failures)
        message += "\n" + failure;
    throw InvalidDataException(message);
}

// With id and label present, the text ends in ("id", "label") VALUES (?, ?) ON CONFLICT ("id") DO
// UPDATE SET "label" = excluded."label". Columns that are absent keep their stored value when the
// row already exists.
std::pair<std::shared_ptr<const std::string>, std::vector<SqlValue>> upsertStatement(const Companion &companion)
{
    const auto &table = companion.table();
    auto values = companion.values();
    // The text depends only on the table and the present columns: made once each.
    std::string shape = table.name;
    for (const auto &entry : values)
        shape += "," + entry.first;
    // One cache per thread needs no lock. Entries are never evicted, but there is only one per
    // table and column combination, and the shared pointer lets a batch hold the text without
    // copying it.
    thread_local std::unordered_map<std::string, std::shared_ptr<const std::string>> texts;
    auto &text = texts[shape];
    if (!text) {
        const auto keys = primaryKey(table);
        std::string columns;
        std::string updates;
        for (const auto &entry : values) {
            const auto &name = entry.first;
            if (!columns.empty())
                columns += ", ";
            columns += sqlIdentifier(name);
            // Key columns are left out of the update because the conflict already means they
            // match. If only keys are present, the statement becomes DO NOTHING.
            if (std::find(keys.begin(), keys.end(), name) == keys.end()) {
                if (!updates.empty())
                    updates += ", ";
                updates += sqlIdentifier(name) + " = excluded." + sqlIdentifier(name);
            }
        }
        std::string keyList;
        for (const auto &key : keys)
            keyList += (keyList.empty() ? "" : ", ") + sqlIdentifier(key);
        text = std::make_shared<const std::string>(
            "INSERT INTO " + sqlIdentifier(table.name) + " (" + columns + ") VALUES (" + sqlPlaceholders(values.size())
            + ") ON CONFLICT (" + keyList + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates));
    }
    std::vector<SqlValue> params;
    params.reserve(values.size());
    for (auto &entry : values)
        params.push_back(std::move(entry.second));
    return {text, std::move(params)};
}

// SQLite changes the last insert row id only on a real insert; when the upsert updates an existing
// row or does nothing, the value returned is that of an earlier insert.
std::int64_t put(SqliteConnection &connection, const Companion &companion)
{
    verify(companion, true);
    const auto [sql, params] = upsertStatement(companion);
    connection.execute(*sql, params);
    return connection.lastInsertRowId();
}

// A failed check throws before the batch is touched, so statements added earlier stay in it.
void putWithBatch(SqlBatch &batch, const Companion &companion)
{
    verify(companion, true);
    auto [sql, params] = upsertStatement(companion);
    batch.add(std::move(sql), std::move(params));
}

std::int64_t update(SqliteConnection &connection, const Companion &companion, const std::string &where,
                    const std::vector<SqlValue> &params)
{
    verify(companion, false);
    std::string sets;
    std::vector<SqlValue> all;
    for (const auto &[name, value] : companion.values()) {
        sets += (sets.empty() ? "" : ", ") + sqlIdentifier(name) + " = ?";
        all.push_back(value);
    }
    // Without present slots there is nothing to assign and "SET" would be invalid SQL, so no
    // statement runs.
    if (sets.empty())
        return 0;
    // The SET marks come first in the text, so the condition's values must follow them. With two
    // slots and one condition value, the condition's "?" is the third parameter.
    all.insert(all.end(), params.begin(), params.end());
    return connection.execute("UPDATE " + sqlIdentifier(companion.table().name) + " SET " + sets + " WHERE " + where,
                              all);
}

// The condition is mandatory: an empty one leaves a dangling WHERE, which SQLite refuses, rather
// than deleting every row.
std::int64_t remove(SqliteConnection &connection, const TableSchema &table, const std::string &where,
                    const std::vector<SqlValue> &params)
{
    return connection.execute("DELETE FROM " + sqlIdentifier(table.name) + " WHERE " + where, params);
}

// With 2000 keys this adds three statements, of 900, 900 and 200 keys. The callback runs once per
// chunk and must use its placeholder list exactly once, since only the chunk's keys are bound.
void deleteInChunks(SqlBatch &batch, const TableSchema &table, const std::vector<std::int64_t> &keys,
                    const std::function<std::string(const std::string &placeholders)> &where)
{
    for (const std::vector<std::int64_t> &chunk : IterableExt::chunks(keys, deleteChunkSize)) {
        std::vector<SqlValue> params(chunk.begin(), chunk.end());
        batch.add("DELETE FROM " + sqlIdentifier(table.name) + " WHERE " + where(sqlPlaceholders(chunk.size())),
                  std::move(params));
    }
}

// Both conditions are spliced in as text, so values belong in "?" marks that the caller binds
// after preparing.
std::string selectSql(const TableSchema &table, const std::string &where, const std::string &orderBy)
{
    std::string sql = "SELECT " + table.columnList() + " FROM " + sqlIdentifier(table.name);
    if (!where.empty())
        sql += " WHERE " + where;
    if (!orderBy.empty())
        sql += " ORDER BY " + orderBy;
    return sql;
}

} // namespace TableInfoExt
