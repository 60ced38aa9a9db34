#pragma once
// Table-generic reading and writing: partial rows (companions) with their
// insert check, the upsert of one row, deletes by condition and in chunks, and
// reads that skip rows which cannot be read instead of failing the query.

#include "database/database.h"
#include "database/schema.h"
#include "database/sqlite.h"

#include "common/print.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A write refused before any SQL ran.
class InvalidDataException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A partial row: every column slot is absent or present (a present value may be NULL).
class Companion {
public:
    Companion(const TableSchema &table, std::string className);

    Companion &set(const std::string &column, SqlValue value);
    bool has(const std::string &column) const;
    const SqlValue *get(const std::string &column) const;
    const TableSchema &table() const { return *_table; }
    // Present slots in column order.
    std::vector<std::pair<std::string, SqlValue>> values() const;
    // "ProfilesCompanion(id: 1, label: x, url: absent, ...)"; secret slots show
    // only whether they hold a value.
    std::string toString() const;

private:
    const TableSchema *_table;
    std::string _className;
    std::vector<std::pair<std::string, SqlValue>> _values;
};

struct ProfilesCompanion : Companion {
    ProfilesCompanion() : Companion(Schema::profiles(), "ProfilesCompanion") {}
};
struct ScriptsCompanion : Companion {
    ScriptsCompanion() : Companion(Schema::scripts(), "ScriptsCompanion") {}
};
struct RulesCompanion : Companion {
    RulesCompanion() : Companion(Schema::rules(), "RulesCompanion") {}
};
struct DisabledRulesCompanion : Companion {
    DisabledRulesCompanion() : Companion(Schema::disabledRules(), "DisabledRulesCompanion") {}
};
struct ProxyGroupsCompanion : Companion {
    ProxyGroupsCompanion() : Companion(Schema::proxyGroups(), "ProxyGroupsCompanion") {}
};
struct IconSetsCompanion : Companion {
    IconSetsCompanion() : Companion(Schema::iconSets(), "IconSetsCompanion") {}
};
struct ClashProvidersCompanion : Companion {
    ClashProvidersCompanion() : Companion(Schema::clashProviders(), "ClashProvidersCompanion") {}
};
struct CustomProxiesCompanion : Companion {
    CustomProxiesCompanion() : Companion(Schema::customProxies(), "CustomProxiesCompanion") {}
};
struct ProxyDialersCompanion : Companion {
    ProxyDialersCompanion() : Companion(Schema::proxyDialers(), "ProxyDialersCompanion") {}
};

namespace TableInfoExt {

// The failing fields of a write ("label: a value is required"); empty when it may go ahead.
std::vector<std::string> insertCheck(const Companion &companion, bool isInsert);
// Throws InvalidDataException naming the companion and every failing field.
void verify(const Companion &companion, bool isInsert);

// The upsert statement and its parameters: inserts the row, and on a conflict
// of the primary key updates the existing row with every present value.
std::pair<std::shared_ptr<const std::string>, std::vector<SqlValue>> upsertStatement(const Companion &companion);
// Runs the upsert; gives the row id that the insert reports.
std::int64_t put(SqliteConnection &connection, const Companion &companion);
// Adds the upsert to a batch (checked now, run with the batch).
void putWithBatch(SqlBatch &batch, const Companion &companion);

// Updates the row(s) matching `where` with the present slots (checked as an update).
std::int64_t update(SqliteConnection &connection, const Companion &companion, const std::string &where,
                    const std::vector<SqlValue> &params);

// One DELETE with the condition; gives the number of deleted rows.
std::int64_t remove(SqliteConnection &connection, const TableSchema &table, const std::string &where,
                    const std::vector<SqlValue> &params);

// Adds DELETE statements for the keys, at most 900 keys each, to the batch.
// `where` builds the condition for a chunk from its "?, ?, ..." placeholder list.
inline constexpr std::size_t deleteChunkSize = 900;
void deleteInChunks(SqlBatch &batch, const TableSchema &table, const std::vector<std::int64_t> &keys,
                    const std::function<std::string(const std::string &placeholders)> &where);

// SELECT of every column of the table, in column order, with optional
// condition and ordering.
std::string selectSql(const TableSchema &table, const std::string &where = {}, const std::string &orderBy = {});

// Reads one row through the reader; an error is logged as
// "Skipped unreadable <table> row: <error>" and gives nothing.
template <typename M>
std::optional<M> _readRow(const TableSchema &table, const SqlRow &row, const std::function<M(const SqlRow &)> &reader)
{
    try {
        return reader(row);
    } catch (...) {
        CommonPrint::log("Skipped unreadable " + table.name + " row: " + compactError(std::current_exception()));
    }
    return std::nullopt;
}

// A query over the table that maps each row through `reader` and leaves out
// the rows that cannot be read (logging each).
template <typename M>
DbQuery<std::vector<M>> readable(Database &database, const TableSchema &table,
                                 std::function<M(const SqlRow &)> reader, std::string where = {},
                                 std::vector<SqlValue> params = {}, std::string orderBy = {})
{
    const std::string sql = selectSql(table, where, orderBy);
    const TableSchema *schema = &table;
    return DbQuery<std::vector<M>>(database, {table.name},
                                   [schema, sql, params, reader](SqliteConnection &connection) {
                                       auto statement = connection.prepare(sql);
                                       statement.bindAll(params);
                                       std::vector<M> out;
                                       while (statement.step())
                                           if (auto model = _readRow<M>(*schema, statement.row(), reader))
                                               out.push_back(std::move(*model));
                                       return out;
                                   });
}

// A query that fails as a whole when a row cannot be read.
template <typename M>
DbQuery<std::vector<M>> plain(Database &database, const TableSchema &table, std::function<M(const SqlRow &)> reader,
                              std::string where = {}, std::vector<SqlValue> params = {}, std::string orderBy = {},
                              std::set<std::string> tables = {})
{
    const std::string sql = selectSql(table, where, orderBy);
    if (tables.empty())
        tables = {table.name};
    return DbQuery<std::vector<M>>(database, std::move(tables), [sql, params, reader](SqliteConnection &connection) {
        auto statement = connection.prepare(sql);
        statement.bindAll(params);
        std::vector<M> out;
        while (statement.step())
            out.push_back(reader(statement.row()));
        return out;
    });
}

} // namespace TableInfoExt
