// The rules table at size: 50,000 rules written through the batch path, and
// the added-rules query of a profile over 50,000 rules with 5,000 disabled.
// Each is measured beside the same SQL run directly through SQLite's C API in
// one transaction, and again with both in paired rounds; the ratios (ours /
// direct) are printed at the end.
#include "database/database.h"
#include "database/rules_dao.h"
#include "database/schema.h"
#include "common/text/indexing.h"

#include "paired.h"
#include "rule_data.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int ruleCount = 50000;
constexpr int disabledCount = 5000;

const std::vector<Rule> &rules()
{
    // Half are global, the rest belong to five profiles.
    static const std::vector<Rule> all = makeRules(ruleCount, [](int i) -> std::optional<std::int64_t> {
        if (i % 2 == 0)
            return 1 + (i / 2) % 5;
        return std::nullopt;
    });
    return all;
}

std::unique_ptr<SqliteConnection> freshDatabase(const QTemporaryDir &dir, const char *name)
{
    const auto path = QDir(dir.path()).filePath(QString::fromLatin1(name)).toStdString();
    std::remove(path.c_str());
    auto connection = Database::_openConnection(path);
    for (std::int64_t id = 1; id <= 5; ++id)
        connection->execute("INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, "
                            "auto_update, selected_map, unfold_set) VALUES (?, 'custom', 'p', '', 'standard', 0, 0, "
                            "'{}', '[]')",
                            {id});
    return connection;
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The same upsert that the batch path issues, prepared once and bound per row.
void directInsert(sqlite3 *db, const std::vector<Rule> &rules, const std::vector<std::string> &keys)
{
    const auto statement = TableInfoExt::upsertStatement(RulesCompanionExt::toCompanion(rules.front()));
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db, statement.first->c_str(), -1, &stmt, nullptr), db);
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const auto &r = rules[i];
        sqlite3_bind_int64(stmt, 1, r.id);
        if (r.profileId)
            sqlite3_bind_int64(stmt, 2, *r.profileId);
        else
            sqlite3_bind_null(stmt, 2);
        sqlite3_bind_text(stmt, 3, "DOMAIN_SUFFIX", -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 4, r.content->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 5, r.ruleTarget->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(stmt, 6);
        sqlite3_bind_null(stmt, 7);
        sqlite3_bind_int64(stmt, 8, 0);
        sqlite3_bind_int64(stmt, 9, 0);
        sqlite3_bind_text(stmt, 10, keys[i].c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(stmt), db);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

void insertThroughBatch(SqliteConnection &connection, const std::vector<Rule> &rules)
{
    SqlBatch batch;
    RulesDao::putAllWithBatch(batch, rules, {});
    batch.runOn(connection);
}

// Key generation is part of the work on both sides.
void insertDirectly(SqliteConnection &connection)
{
    directInsert(connection.handle(), rules(), indexing.generateNKeys(ruleCount));
}

void BM_InsertRulesBatchPath(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = freshDatabase(dir, "batch.sqlite");
        state.ResumeTiming();
        insertThroughBatch(*connection, rules());
    }
}
BENCHMARK(BM_InsertRulesBatchPath)->Unit(benchmark::kMillisecond);

void BM_InsertRulesDirectReference(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = freshDatabase(dir, "direct.sqlite");
        state.ResumeTiming();
        insertDirectly(*connection);
    }
}
BENCHMARK(BM_InsertRulesDirectReference)->Unit(benchmark::kMillisecond);

// Both inserts in paired rounds, each into a fresh database made untimed and
// closed within the timed work, as in the loops above.
void BM_InsertRulesPaired(benchmark::State &state)
{
    QTemporaryDir dir;
    std::unique_ptr<SqliteConnection> batchTarget, directTarget;
    paired::run(state, "BM_InsertRulesBatchPath", "BM_InsertRulesDirectReference",
                {.prepare = [&] { batchTarget = freshDatabase(dir, "batch.sqlite"); },
                 .work = [&] {
                     insertThroughBatch(*batchTarget, rules());
                     batchTarget.reset();
                 }},
                {.prepare = [&] { directTarget = freshDatabase(dir, "direct.sqlite"); },
                 .work = [&] {
                     insertDirectly(*directTarget);
                     directTarget.reset();
                 }},
                {.pairs = 15});
}
BENCHMARK(BM_InsertRulesPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

// A database with the rules and 5,000 disabled links: 2,500 global rules
// disabled for profile 1 and 2,500 for profile 2.
std::unique_ptr<SqliteConnection> queryDatabase(const QTemporaryDir &dir)
{
    auto connection = freshDatabase(dir, "query.sqlite");
    std::vector<DisabledRule> links;
    for (int i = 1; i < ruleCount && static_cast<int>(links.size()) < disabledCount; i += 2)
        links.push_back({links.size() < disabledCount / 2 ? 1 : 2, rules()[i].id});
    SqlBatch batch;
    RulesDao::putAllWithBatch(batch, rules(), links);
    batch.runOn(*connection);
    return connection;
}

// The added-rules query through the data-access object, in a read
// transaction.
template <class Query>
std::size_t readThroughDao(SqliteConnection &connection, const Query &query)
{
    SqliteTransaction tx(connection, SqliteTransaction::Kind::Deferred);
    const auto rules = query.runOn(connection);
    const std::size_t count = rules.size();
    tx.commit();
    benchmark::DoNotOptimize(rules);
    return count;
}

void BM_QueryAddedRules(benchmark::State &state)
{
    QTemporaryDir dir;
    auto connection = queryDatabase(dir);
    // The query object needs a database only for get() and watch().
    Database unused([]() -> QCoro::Task<QString> { co_return QString(); });
    const auto query = RulesDao(unused).queryAddedRules(1);
    std::size_t count = 0;
    for (auto _ : state)
        count = readThroughDao(*connection, query);
    state.counters["rules"] = static_cast<double>(count);
    std::string plan;
    for (const auto &row : connection->query("EXPLAIN QUERY PLAN " + RulesDao::addedRulesSql(), {std::int64_t(1)}))
        plan += row.text("detail") + "; ";
    state.SetLabel(plan);
}
BENCHMARK(BM_QueryAddedRules)->Unit(benchmark::kMillisecond);

struct PlainRule {
    std::int64_t id;
    std::optional<std::int64_t> profileId;
    std::string action;
    std::optional<std::string> content, target, provider, subRule, order;
    bool noResolve, src;
};

std::optional<std::string> optionalText(sqlite3_stmt *stmt, int i)
{
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
}

// The same SQL prepared, stepped and read into plain structs through
// SQLite's C API in one transaction.
std::size_t readDirectly(sqlite3 *db)
{
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db, RulesDao::addedRulesSql().c_str(), -1, &stmt, nullptr), db);
    sqlite3_bind_int64(stmt, 1, 1);
    std::vector<PlainRule> rules;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        PlainRule r;
        r.id = sqlite3_column_int64(stmt, 0);
        if (sqlite3_column_type(stmt, 1) != SQLITE_NULL)
            r.profileId = sqlite3_column_int64(stmt, 1);
        r.action = *optionalText(stmt, 2);
        r.content = optionalText(stmt, 3);
        r.target = optionalText(stmt, 4);
        r.provider = optionalText(stmt, 5);
        r.subRule = optionalText(stmt, 6);
        r.noResolve = sqlite3_column_int64(stmt, 7) != 0;
        r.src = sqlite3_column_int64(stmt, 8) != 0;
        r.order = optionalText(stmt, 9);
        rules.push_back(std::move(r));
    }
    sqlite3_finalize(stmt);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    benchmark::DoNotOptimize(rules);
    return rules.size();
}

void BM_QueryAddedRulesDirectReference(benchmark::State &state)
{
    QTemporaryDir dir;
    auto connection = queryDatabase(dir);
    std::size_t count = 0;
    for (auto _ : state)
        count = readDirectly(connection->handle());
    state.counters["rules"] = static_cast<double>(count);
}
BENCHMARK(BM_QueryAddedRulesDirectReference)->Unit(benchmark::kMillisecond);

// Both reads of one database in paired rounds.
void BM_QueryAddedRulesPaired(benchmark::State &state)
{
    QTemporaryDir dir;
    auto connection = queryDatabase(dir);
    Database unused([]() -> QCoro::Task<QString> { co_return QString(); });
    const auto query = RulesDao(unused).queryAddedRules(1);
    paired::run(state, "BM_QueryAddedRules", "BM_QueryAddedRulesDirectReference",
                {.work = [&] { readThroughDao(*connection, query); }},
                {.work = [&] { readDirectly(connection->handle()); }});
}
BENCHMARK(BM_QueryAddedRulesPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
