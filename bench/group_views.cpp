// Building the proxy-group views from a core report of 5,000 proxies in 50
// groups (five of them choosing among other groups), once per sort kind,
// including the copy of the input that goes to the worker, and once through
// the worker itself (copy in, build there, result moved back). The floor is
// that copy alone plus one plain byte-order sort of every group's member
// names, measured in the same run; each build's ratio to the floor comes from
// paired rounds.
#include "groups/group_views.h"

#include "drive_task.h"
#include "paired.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

const ComputeGroupsState &input()
{
    static const ComputeGroupsState data = [] {
        ComputeGroupsState in;
        in.defaultTestUrl = "https://probe.example/generate_204";
        Json &proxies = in.proxiesData.proxies;
        std::vector<std::string> &all = in.proxiesData.all;
        std::mt19937_64 random(7);
        const char *countries[] = {"Hong Kong", "日本 Tokyo", "Singapore", "Zürich", "🇺🇸 Seattle", "Ｆｕｌｌ"};
        OrderedMap<std::string, std::optional<std::int64_t>> delays;
        std::vector<std::string> proxyNames;
        for (int i = 0; i < 5000; ++i) {
            const std::string name = std::string(countries[i % 6]) + " " + std::to_string(random() % 100000);
            proxyNames.push_back(name);
            Json entry = {{"alive", true}, {"history", Json::array({{{"time", "2026-12-14T10:00:00Z"}, {"delay", 80}}})},
                          {"name", name}, {"type", "Shadowsocks"}, {"udp", true}};
            appendMember(proxies, name, std::move(entry));
            all.push_back(name);
            const int roll = static_cast<int>(random() % 10);
            if (roll < 7)
                delays.set(name, static_cast<std::int64_t>(20 + random() % 900));
            else if (roll == 7)
                delays.set(name, -1);
            else if (roll == 8)
                delays.set(name, std::nullopt);
        }
        in.delayMap.set(in.defaultTestUrl, delays);
        const char *types[] = {"Selector", "URLTest", "Fallback", "LoadBalance"};
        std::vector<std::string> groupNames;
        for (int g = 0; g < 45; ++g) {
            const std::string name = "Group " + std::to_string(g);
            groupNames.push_back(name);
            Json members = Json::array();
            for (int k = 0; k < 100; ++k)
                members.push_back(proxyNames[static_cast<std::size_t>(g * 100 + k) % proxyNames.size()]);
            const std::string now = members[static_cast<std::size_t>(random() % 100)].get<std::string>();
            appendMember(proxies, name,
                         {{"all", std::move(members)}, {"name", name}, {"now", now}, {"type", types[g % 4]},
                          {"hidden", false}, {"icon", ""}});
            all.push_back(name);
            if (g % 3 == 0)
                in.selectedMap.set(name, now);
        }
        // Five groups of groups (and some proxies), the first choosing another one.
        for (int g = 0; g < 5; ++g) {
            const std::string name = "Nested " + std::to_string(g);
            Json members = Json::array();
            for (const auto &inner : groupNames)
                members.push_back(inner);
            for (int k = 0; k < 55; ++k)
                members.push_back(proxyNames[static_cast<std::size_t>(random() % proxyNames.size())]);
            appendMember(proxies, name,
                         {{"all", std::move(members)}, {"name", name}, {"now", groupNames[g]}, {"type", "Selector"}});
            all.push_back(name);
        }
        return in;
    }();
    return data;
}

void buildOnce(ProxiesSortType sortType)
{
    ComputeGroupsState copy = input(); // what goes to the worker
    copy.sortType = sortType;
    auto groups = buildGroups(copy);
    benchmark::DoNotOptimize(groups);
}

void buildViews(benchmark::State &state, ProxiesSortType sortType)
{
    input();
    for (auto _ : state)
        buildOnce(sortType);
}

void BM_BuildUnsorted(benchmark::State &state) { buildViews(state, ProxiesSortType::none); }
void BM_BuildByName(benchmark::State &state) { buildViews(state, ProxiesSortType::name); }
void BM_BuildByDelay(benchmark::State &state) { buildViews(state, ProxiesSortType::delay); }

// The whole road of a refresh: the copy moved to a worker thread, built there
// and moved back to the waiting event loop.
void buildOnWorkerOnce()
{
    ComputeGroupsState copy = input();
    copy.sortType = ProxiesSortType::delay;
    auto groups = drive(toGroupsTask(std::move(copy)));
    benchmark::DoNotOptimize(groups);
}

void BM_BuildByDelayOnWorker(benchmark::State &state)
{
    input();
    for (auto _ : state)
        buildOnWorkerOnce();
}

// Floor: the same copy, and every group's member names copied out and sorted
// by bytes.
void floorOnce()
{
    ComputeGroupsState copy = input();
    std::size_t total = 0;
    for (const auto &[name, entry] : copy.proxiesData.proxies.items()) {
        const auto members = entry.find("all");
        if (members == entry.end())
            continue;
        std::vector<std::string> names = members->get<std::vector<std::string>>();
        std::sort(names.begin(), names.end());
        total += names.size();
    }
    benchmark::DoNotOptimize(total);
}

void BM_FloorCopyAndPlainSort(benchmark::State &state)
{
    input();
    for (auto _ : state)
        floorOnce();
}

// Each build beside the floor in paired rounds.
void BM_Paired(benchmark::State &state, const char *name, std::function<void()> build)
{
    paired::run(state, name, "BM_FloorCopyAndPlainSort", {.work = std::move(build)}, {.work = floorOnce});
}

} // namespace

BENCHMARK(BM_FloorCopyAndPlainSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildUnsorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByDelay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByDelayOnWorker)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, Unsorted, "BM_BuildUnsorted", [] { buildOnce(ProxiesSortType::none); })
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, ByName, "BM_BuildByName", [] { buildOnce(ProxiesSortType::name); })
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, ByDelay, "BM_BuildByDelay", [] { buildOnce(ProxiesSortType::delay); })
    ->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, ByDelayOnWorker, "BM_BuildByDelayOnWorker", buildOnWorkerOnce)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return paired::main(argc, argv);
}
