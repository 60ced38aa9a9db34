// The core's events into the state: a flood of 10,000 delay results sent by
// the stand-in core over the pipe, dispatched to the core container (which
// hands each to the latency results, debounces the group refresh, and whose
// results are then published into the delay map), beside the same flood
// dispatched to a listener that does nothing, in paired rounds.

#include "core/core_controller.h"
#include "core/core_event_manager.h"
#include "core/desktop/native_bridge.h"
#include "providers/actions/proxies_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_container.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"

#include "drive_task.h"
#include "paired.h"
#include "stand_in_home.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

namespace {

constexpr int eventCount = 10000;
constexpr int perMessage = 100;

// The flood's events, in messages of `perMessage`: 1,000 proxies of 10 test
// URLs, each with `value`.
Json flood(int value)
{
    Json actions = Json::array();
    for (int m = 0; m < eventCount / perMessage; ++m) {
        Json events = Json::array();
        for (int i = m * perMessage; i < (m + 1) * perMessage; ++i)
            events.push_back({{"type", "delay"},
                              {"data",
                               {{"name", "proxy-" + std::to_string(i % 1000)},
                                {"url", "https://test-" + std::to_string(i % 10) + ".test/"},
                                {"value", value}}}});
        actions.push_back({{"events", std::move(events)}});
    }
    return actions;
}

// Counts delay events; the container, when there is one, got each before.
class Counter : public CoreEventListener {
public:
    void onDelay(const Delay &) override { ++count; }
    int count = 0;
};

// Asked to switch the group "2" or "3", the core floods delay results of
// that value.
Json floodingCore()
{
    const Json rules = {{"2", {{"result", {{"changed", true}}}, {"after", flood(2)}}},
                        {"3", {{"result", {{"changed", true}}}, {"after", flood(3)}}}};
    return {{"changeProxy", {{"result", {{"changed", true}}}, {"byArgument", {{"name", "group-name"}, {"rules", rules}}}}}};
}

struct App {
    App()
    {
        container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            coreHandlerProvider.overrideWithValue(core.controller.get()),
            profilesProvider.overrideWithValue(std::vector<Profile>{}),
            currentProfileIdProvider.overrideWithValue(std::optional<std::int64_t>{}),
        });
        coreEventManager().addListener(&counter);
    }
    ~App()
    {
        coreEventManager().removeListener(&counter);
        container.reset();
    }

    // Has the core flood and waits until every event was dispatched.
    void receiveFlood()
    {
        flip = !flip;
        const int until = counter.count + eventCount;
        drive([](CoreController *controller, bool flip) -> QCoro::Task<bool> {
            ChangeProxyParams params{flip ? "2" : "3", "x"};
            auto call = controller->changeProxy(std::move(params));
            co_await std::move(call);
            co_return true;
        }(core.controller.get(), flip));
        while (counter.count < until)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    StandInHome core{floodingCore()};
    std::unique_ptr<state::ProviderContainer> container;
    Counter counter;
    bool flip = false;
};

void BM_DelayEventFlood(benchmark::State &state)
{
    App app;
    std::unique_ptr<CoreContainer> listening;
    auto proxies = app.container->notifier(proxiesActionProvider);
    paired::run(state, "10000 delay events through the core container into the delay map",
                "the same events to a listener that does nothing",
                {.work =
                     [&] {
                         app.receiveFlood();
                         proxies->_flushDelayResults();
                     },
                 .beginRound = [&] { listening = std::make_unique<CoreContainer>(*app.container); }},
                {.work = [&] { app.receiveFlood(); }, .beginRound = [&] { listening.reset(); }},
                {.pairs = 15, .cpu = false});
    listening.reset();
}

} // namespace

BENCHMARK(BM_DelayEventFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    drive([]() -> QCoro::Task<bool> {
        co_await NativeBridge::instance().init();
        co_return true;
    }());
    return paired::main(argc, argv);
}
