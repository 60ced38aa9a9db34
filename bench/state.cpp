// The state layer's own cost on top of the work it asks for.
//
// Rules: an optimistic put (an edited rule replacing its entry) and a move
// (one rule dragged one place and back) in the loaded list of 20,000 global
// rules: the new list becomes the state, is compared with the old one, and
// the one-row write runs on the database thread; each call is timed until
// its write has settled. The reference is the same one-row statement run
// through SQLite's C API on a database of the same 20,000 rows (prepared,
// bound, stepped and finalised per call, in autocommit). What the write sets
// off afterwards (the watched query read again) is left out of both.
//
// Settings: one change of the mixed port through its notifier, with the
// whole settings record, the settings listener, the setup patch, the update
// parameters, the tray state and the proxy state listened to, as the app
// does; the reference calls the same record functions directly (the record
// put together, the setup half, the update parameters, the tray and proxy
// records, each compared with the one before).
#include "config_builder/live_patch.h"
#include "database/database.h"
#include "database/rules_dao.h"
#include "database/table_info.h"
#include "platform/data_protection.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/proxy_state.h"
#include "providers/setup_state.h"
#include "providers/shell_state.h"

#include "drive_task.h"
#include "paired.h"
#include "rule_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdexcept>

namespace {

constexpr int ruleCount = 20000;

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A database of 20,000 global rules opened through the app's database, and
// a second file with the same rows for the C API.
class RulesFixture {
public:
    RulesFixture()
    {
        platform::setDataProtectionKeyPath(QDir(_dir.path()).filePath(QStringLiteral("key")).toStdString());
        for (const char *name : {"app.sqlite", "direct.sqlite"}) {
            auto connection = Database::_openConnection(path(name));
            SqlBatch batch;
            RulesDao::putAllWithBatch(batch, makeRules(ruleCount), {});
            batch.runOn(*connection);
        }
        const std::string appPath = path("app.sqlite");
        _database = std::make_unique<Database>([appPath]() -> QCoro::Task<QString> {
            co_return QString::fromStdString(appPath);
        });
        _container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{databaseProvider.overrideWithValue(_database.get())});
        _keep = _container->listen(globalRulesProvider, [](const auto *, const auto &) {});
        waitUntil([&] { return _container->read(globalRulesProvider).hasData(); });
        rules = _container->notifier(globalRulesProvider);
        if (rules->value().size() != ruleCount)
            throw std::runtime_error("the rules did not load");
        check(sqlite3_open(path("direct.sqlite").c_str(), &direct), direct);
    }
    ~RulesFixture()
    {
        sqlite3_close(direct);
        rules.reset();
        _keep.close();
        _container.reset();
        drive([](Database *database) -> QCoro::Task<int> {
            co_await database->close();
            co_return 0;
        }(_database.get()));
    }

    // Waits for the write the last change started, then (untimed) for what
    // it set off on the database thread.
    void settle() { waitUntil([&] { return rules->writes().pending() == 0; }); }
    void drain()
    {
        for (int i = 0; i < 2; ++i)
            drive([](Database *database) -> QCoro::Task<int> {
                co_await database->run([](SqliteConnection &) {});
                co_return 0;
            }(_database.get()));
        QCoreApplication::processEvents();
    }

    // Runs `sql` with `params` through the C API: prepared, bound, stepped
    // and finalised.
    void runDirect(const std::string &sql, const std::vector<SqlValue> &params)
    {
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(direct, sql.c_str(), -1, &stmt, nullptr), direct);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            const SqlValue &value = params[i];
            if (const auto *number = std::get_if<std::int64_t>(&value))
                sqlite3_bind_int64(stmt, at, *number);
            else if (const auto *real = std::get_if<double>(&value))
                sqlite3_bind_double(stmt, at, *real);
            else if (const auto *text = std::get_if<std::string>(&value))
                sqlite3_bind_text(stmt, at, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt, at);
        }
        check(sqlite3_step(stmt), direct);
        check(sqlite3_finalize(stmt), direct);
    }

    std::shared_ptr<GlobalRules> rules;
    sqlite3 *direct = nullptr;

private:
    std::string path(const char *name) const { return QDir(_dir.path()).filePath(QString::fromLatin1(name)).toStdString(); }

    QTemporaryDir _dir;
    std::unique_ptr<Database> _database;
    std::unique_ptr<state::ProviderContainer> _container;
    state::ProviderSubscription<state::AsyncValue<std::vector<Rule>>> _keep;
};

void BM_OptimisticPutPaired(benchmark::State &state)
{
    RulesFixture fixture;
    const Rule directRule = fixture.rules->valuePointer()->at(100);
    int edits = 0;
    // The same rule edited each time, in place, by both sides.
    const auto edited = [&](const Rule &rule) {
        Rule next = rule;
        next.content = "edited" + std::to_string(++edits) + ".example.com";
        return next;
    };
    paired::run(state, "optimistic put in 20,000 rules", "one-row upsert through the C API",
                {.work =
                     [&] {
                         fixture.rules->put(edited(fixture.rules->valuePointer()->at(100)));
                         fixture.settle();
                     },
                 .finish = [&] { fixture.drain(); }},
                {.work =
                     [&] {
                         const auto [sql, params] =
                             TableInfoExt::upsertStatement(RulesCompanionExt::toCompanion(edited(directRule)));
                         fixture.runDirect(*sql, params);
                     }},
                {.pairs = 15});
}
BENCHMARK(BM_OptimisticPutPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OptimisticMovePaired(benchmark::State &state)
{
    RulesFixture fixture;
    bool down = true;
    std::int64_t directKey = 0;
    paired::run(state, "optimistic move in 20,000 rules", "one-row key update through the C API",
                {.work =
                     [&] {
                         // The first rule one place down, then back up.
                         fixture.rules->order(down ? 0 : 1, down ? 1 : 0);
                         down = !down;
                         fixture.settle();
                     },
                 .finish = [&] { fixture.drain(); }},
                {.work =
                     [&] {
                         fixture.runDirect("UPDATE rules SET \"order\" = ? WHERE id = ?",
                                           {std::string("a") + std::to_string(++directKey % 2), std::int64_t(1)});
                     }},
                {.pairs = 15});
}
BENCHMARK(BM_OptimisticMovePaired)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference side of the settings change: the records the providers
// build, made and compared directly.
struct DirectSettings {
    Config config;
    SetupPatch setupPatch;
    UpdateParams updateParams;
    TrayState tray;
    ProxyState proxy;
    bool changed = false;

    void apply(const PatchClashConfig &patch)
    {
        Config next = config;
        next.patchClashConfig = patch;
        changed = !(next == config);
        config = std::move(next);

        SetupPatch nextSetup{config.networkProps.appendSystemDns, config.networkProps.bypassPrivateRoute,
                             PatchClashConfigExt::setupOnly(patch)};
        changed |= !(nextSetup == setupPatch);
        setupPatch = std::move(nextSetup);

        UpdateParams nextUpdate = PatchClashConfigExt::toUpdateParams(
            patch, AuthenticationPropsExt::credentials(config.networkProps.authentication),
            !config.appSettingProps.checkCertificate);
        changed |= !(nextUpdate == updateParams);
        updateParams = std::move(nextUpdate);

        TrayState nextTray = tray;
        nextTray.mode = patch.mode;
        nextTray.port = patch.mixedPort;
        nextTray.tunEnable = patch.tun.enable;
        changed |= !(nextTray == tray);
        tray = std::move(nextTray);

        ProxyState nextProxy{false, config.networkProps.systemProxy, config.networkProps.bypassDomain,
                             patch.mixedPort};
        changed |= !(nextProxy == proxy);
        proxy = std::move(nextProxy);
    }
};

void BM_SettingsChangePaired(benchmark::State &state)
{
    ManualClock clock; // the debounced save never fires here
    state::ProviderContainer container(buildConfigOverrides(Config()), clock);
    auto save = listenForSettingsSave(container);
    auto setup = container.listen(setupPatchProvider, [](const auto *, const auto &) {});
    auto update = container.listen(updateParamsProvider, [](const auto *, const auto &) {});
    auto tray = container.listen(trayStateProvider, [](const auto *, const auto &) {});
    auto proxy = container.listen(proxyStateProvider, [](const auto *, const auto &) {});
    auto patchNotifier = container.notifier(patchClashConfigProvider);
    DirectSettings direct;
    direct.apply(PatchClashConfig());
    std::int64_t port = 7890;
    std::int64_t directPort = 7890;
    paired::run(state, "mixed-port change through the settings providers", "the same records built directly",
                {.work =
                     [&] {
                         port = port == 7890 ? 7891 : 7890;
                         patchNotifier->update([&](PatchClashConfig patch) {
                             patch.mixedPort = port;
                             return patch;
                         });
                     }},
                {.work =
                     [&] {
                         directPort = directPort == 7890 ? 7891 : 7890;
                         PatchClashConfig patch = direct.config.patchClashConfig;
                         patch.mixedPort = directPort;
                         direct.apply(patch);
                         benchmark::DoNotOptimize(direct.changed);
                     }});
    if (container.read(updateParamsProvider).mixedPort != port)
        state.SkipWithError("the change did not reach the update parameters");
}
BENCHMARK(BM_SettingsChangePaired)->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return paired::main(argc, argv);
}
