// Latency tests and the delay map, each beside a plain reference measured in
// the same run in paired rounds:
//   a latency test of 1,000 proxies through ProxiesAction (resolution, job,
//   pool of 32, phases, batched results) against a stand-in core answering
//   at once, beside the same 1,000 getDelay calls made directly 32 at a time;
//   10,000 results through setDelay and one flush into a delay map of 1,000
//   and of 100,000 entries, beside writing them into a plain nested map of
//   the same size.

#include "core/core_controller.h"
#include "core/desktop/native_bridge.h"
#include "database/database.h"
#include "providers/actions/proxies_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/setup_state.h"

#include "drive_task.h"
#include "paired.h"
#include "stand_in_home.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

constexpr int proxyCount = 1000;
constexpr int resultCount = 10000;

std::vector<Proxy> proxies()
{
    std::vector<Proxy> list;
    for (int i = 0; i < proxyCount; ++i)
        list.push_back(Proxy{.name = "proxy-" + std::to_string(i), .type = "Shadowsocks"});
    return list;
}

// A container over a started stand-in core that answers every latency test
// at once with the proxy and URL it was asked for.
struct App {
    App()
    {
        const QString databasePath = core.home.filePath(QStringLiteral("database.sqlite"));
        database = std::make_unique<Database>([databasePath]() -> QCoro::Task<QString> { co_return databasePath; });
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            databaseProvider.overrideWithValue(database.get()),
            coreHandlerProvider.overrideWithValue(core.controller.get()),
            profilesProvider.overrideWithValue(std::vector<Profile>{}),
            currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>{}),
        });
        action = container->notifier(proxiesActionProvider);
        testUrl = container->read(appSettingProvider).testUrl;
    }
    ~App()
    {
        action.reset();
        container.reset();
        drive([](Database *db) -> QCoro::Task<bool> {
            co_await db->close();
            co_return true;
        }(database.get()));
    }

    StandInHome core{{{"asyncTestDelay",
                       {{"resultFromArguments", {{"name", "proxy-name"}, {"url", "test-url"}}},
                        {"result", {{"value", 42}}}}}}};
    std::unique_ptr<Database> database;
    std::unique_ptr<state::ProviderContainer> container;
    std::shared_ptr<ProxiesAction> action;
    std::string testUrl;
};

std::unique_ptr<App> g_app;

// The same calls made directly, 32 in flight at a time.
QCoro::Task<bool> direct(CoreController *core, std::string testUrl, const std::vector<Proxy> *list)
{
    std::size_t next = 0;
    std::size_t answered = 0;
    const auto worker = [&]() -> QCoro::Task<void> {
        while (next < list->size()) {
            const std::string name = (*list)[next++].name;
            auto call = core->getDelay(testUrl, name);
            const std::optional<Delay> delay = co_await std::move(call);
            answered += delay ? 1 : 0;
        }
    };
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < ProxiesAction::delayPoolSize; ++i)
        workers.push_back(worker());
    for (auto &task : workers)
        co_await std::move(task);
    co_return answered == list->size();
}

void BM_LatencyTestOf1000Proxies(benchmark::State &state)
{
    if (!g_app)
        g_app = std::make_unique<App>();
    App &app = *g_app;
    const std::vector<Proxy> list = proxies();
    paired::run(state, "delayTest of 1000 proxies", "1000 direct getDelay calls 32 at a time",
                {.work =
                     [&] {
                         drive([](std::shared_ptr<ProxiesAction> action, std::vector<Proxy> all) -> QCoro::Task<bool> {
                             co_await action->delayTest(std::move(all));
                             co_return true;
                         }(app.action, list));
                     }},
                {.work = [&] { drive(direct(app.core.controller.get(), app.testUrl, &list)); }},
                {.pairs = 15, .cpu = false});
}

using PlainDelayMap = std::map<std::string, std::map<std::string, std::optional<std::int64_t>>>;

// The results: `resultCount` proxies spread over the map's URLs.
std::vector<Delay> results(int urls, int perUrl, std::int64_t value)
{
    std::vector<Delay> out;
    out.reserve(resultCount);
    for (int i = 0; i < resultCount; ++i)
        out.push_back(Delay{.name = "proxy-" + std::to_string((i * 7) % perUrl),
                            .url = "https://test-" + std::to_string(i % urls) + ".test/",
                            .value = value});
    return out;
}

void BM_DelayResults(benchmark::State &state)
{
    const int entries = static_cast<int>(state.range(0));
    const int urls = 10;
    const int perUrl = entries / urls;
    state.SetLabel(std::to_string(entries) + " entries");
    // A container of its own, holding the large map.
    state::ProviderContainer container;
    auto delays = container.notifier(delayDataSourceProvider);
    auto action = container.notifier(proxiesActionProvider);
    std::vector<Delay> seed;
    PlainDelayMap plain;
    for (int u = 0; u < urls; ++u)
        for (int p = 0; p < perUrl; ++p) {
            Delay delay{.name = "proxy-" + std::to_string(p), .url = "https://test-" + std::to_string(u) + ".test/",
                        .value = 1};
            plain[delay.url][delay.name] = delay.value;
            seed.push_back(std::move(delay));
        }
    delays->setDelays(seed);
    // Each call writes values that differ from the stored ones.
    const std::vector<Delay> even = results(urls, perUrl, 2);
    const std::vector<Delay> odd = results(urls, perUrl, 3);
    bool flip = false;
    bool plainFlip = false;
    paired::run(state, "10000 setDelay results and a flush into " + std::to_string(entries) + " entries",
                "10000 writes into a plain nested map of " + std::to_string(entries) + " entries",
                {.work =
                     [&] {
                         for (const Delay &delay : (flip ? odd : even))
                             action->setDelay(delay);
                         action->_flushDelayResults();
                         flip = !flip;
                     }},
                {.work =
                     [&] {
                         for (const Delay &delay : (plainFlip ? odd : even))
                             plain[delay.url][delay.name] = delay.value;
                         benchmark::DoNotOptimize(plain);
                         plainFlip = !plainFlip;
                     }},
                {.pairs = 15});
}

} // namespace

BENCHMARK(BM_LatencyTestOf1000Proxies)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelayResults)->Arg(1000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    drive([]() -> QCoro::Task<bool> {
        co_await NativeBridge::instance().init();
        co_return true;
    }());
    const int result = paired::main(argc, argv);
    g_app.reset();
    return result;
}
