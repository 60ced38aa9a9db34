// The rules table at size: 50,000 rules written through the batch path, and
// the added-rules query of a profile over 50,000 rules with 5,000 disabled.
// Each is measured beside the same SQL run directly through SQLite's C API in
// one transaction; the ratios (ours / direct) are printed at the end.
#include "database/database.h"
#include "database/rules_dao.h"
#include "database/schema.h"
#include "common/indexing.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

constexpr int ruleCount = 50000;
constexpr int disabledCount = 5000;

std::vector<Rule> makeRules()
{
    std::vector<Rule> rules;
    rules.reserve(ruleCount);
    for (int i = 0; i < ruleCount; ++i) {
        Rule rule;
        rule.id = i + 1;
        // Half are global, the rest belong to five profiles.
        if (i % 2 == 0)
            rule.profileId = 1 + (i / 2) % 5;
        rule.ruleAction = RuleAction::DOMAIN_SUFFIX;
        rule.content = "host" + std::to_string(i) + ".example.com";
        rule.ruleTarget = "PROXY";
        rules.push_back(std::move(rule));
    }
    return rules;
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

void BM_InsertRulesBatchPath(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto rules = makeRules();
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = freshDatabase(dir, "batch.sqlite");
        state.ResumeTiming();
        SqlBatch batch;
        RulesDao::putAllWithBatch(batch, rules, {});
        batch.runOn(*connection);
    }
}
BENCHMARK(BM_InsertRulesBatchPath)->Unit(benchmark::kMillisecond);

void BM_InsertRulesDirectReference(benchmark::State &state)
{
    QTemporaryDir dir;
    const auto rules = makeRules();
    for (auto _ : state) {
        state.PauseTiming();
        auto connection = freshDatabase(dir, "direct.sqlite");
        state.ResumeTiming();
        // Key generation is part of the work on both sides.
        directInsert(connection->handle(), rules, indexing.generateNKeys(ruleCount));
    }
}
BENCHMARK(BM_InsertRulesDirectReference)->Unit(benchmark::kMillisecond);

// A database with the rules and 5,000 disabled links: 2,500 global rules
// disabled for profile 1 and 2,500 for profile 2.
std::unique_ptr<SqliteConnection> queryDatabase(const QTemporaryDir &dir)
{
    auto connection = freshDatabase(dir, "query.sqlite");
    const auto rules = makeRules();
    std::vector<DisabledRule> links;
    for (int i = 1; i < ruleCount && static_cast<int>(links.size()) < disabledCount; i += 2)
        links.push_back({links.size() < disabledCount / 2 ? 1 : 2, rules[i].id});
    SqlBatch batch;
    RulesDao::putAllWithBatch(batch, rules, links);
    batch.runOn(*connection);
    return connection;
}

void BM_QueryAddedRules(benchmark::State &state)
{
    QTemporaryDir dir;
    auto connection = queryDatabase(dir);
    // The query object needs a database only for get() and watch().
    Database unused([]() -> QCoro::Task<QString> { co_return QString(); });
    const auto query = RulesDao(unused).queryAddedRules(1);
    std::size_t count = 0;
    for (auto _ : state) {
        SqliteTransaction tx(*connection, SqliteTransaction::Kind::Deferred);
        const auto rules = query.runOn(*connection);
        count = rules.size();
        tx.commit();
        benchmark::DoNotOptimize(rules);
    }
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

void BM_QueryAddedRulesDirectReference(benchmark::State &state)
{
    QTemporaryDir dir;
    auto connection = queryDatabase(dir);
    sqlite3 *db = connection->handle();
    std::size_t count = 0;
    for (auto _ : state) {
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
        count = rules.size();
        benchmark::DoNotOptimize(rules);
    }
    state.counters["rules"] = static_cast<double>(count);
}
BENCHMARK(BM_QueryAddedRulesDirectReference)->Unit(benchmark::kMillisecond);

// Prints the usual table and keeps each benchmark's real time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto &run : runs)
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *ours, const char *reference) {
        const auto a = reporter.times.find(ours);
        const auto b = reporter.times.find(reference);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("ratio %s / %s = %.2f\n", ours, reference, a->second / b->second);
    };
    ratio("BM_InsertRulesBatchPath", "BM_InsertRulesDirectReference");
    ratio("BM_QueryAddedRules", "BM_QueryAddedRulesDirectReference");
    benchmark::Shutdown();
    return 0;
}
