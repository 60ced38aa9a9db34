// Building the proxy-group views from a core report of 5,000 proxies in 50
// groups (five of them choosing among other groups), once per sort kind,
// including the copy of the input that goes to the worker. The floor is that
// copy alone plus one plain byte-order sort of every group's member names,
// measured in the same run.
#include "views/group_views.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

namespace {

struct Input {
    Json proxies = Json::object();
    std::vector<std::string> all;
    DelayMap delayMap;
    SelectedMap selectedMap;
    std::string defaultTestUrl = "https://probe.example/generate_204";
};

const Input &input()
{
    static const Input data = [] {
        Input in;
        std::mt19937_64 random(7);
        const char *countries[] = {"Hong Kong", "日本 Tokyo", "Singapore", "Zürich", "🇺🇸 Seattle", "Ｆｕｌｌ"};
        OrderedMap<std::string, std::optional<std::int64_t>> delays;
        std::vector<std::string> proxyNames;
        for (int i = 0; i < 5000; ++i) {
            const std::string name = std::string(countries[i % 6]) + " " + std::to_string(random() % 100000);
            proxyNames.push_back(name);
            Json entry = {{"alive", true}, {"history", Json::array({{{"time", "2026-12-14T10:00:00Z"}, {"delay", 80}}})},
                          {"name", name}, {"type", "Shadowsocks"}, {"udp", true}};
            appendMember(in.proxies, name, std::move(entry));
            in.all.push_back(name);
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
            appendMember(in.proxies, name,
                         {{"all", std::move(members)}, {"name", name}, {"now", now}, {"type", types[g % 4]},
                          {"hidden", false}, {"icon", ""}});
            in.all.push_back(name);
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
            appendMember(in.proxies, name,
                         {{"all", std::move(members)}, {"name", name}, {"now", groupNames[g]}, {"type", "Selector"}});
            in.all.push_back(name);
        }
        return in;
    }();
    return data;
}

void buildViews(benchmark::State &state, ProxiesSortType sortType)
{
    const Input &in = input();
    for (auto _ : state) {
        Input copy = in; // what goes to the worker
        auto groups = computeSort(copy.defaultTestUrl, copy.delayMap, readReportedGroups(copy.proxies, copy.all),
                                  copy.selectedMap, sortType);
        benchmark::DoNotOptimize(groups);
    }
}

void BM_BuildUnsorted(benchmark::State &state) { buildViews(state, ProxiesSortType::none); }
void BM_BuildByName(benchmark::State &state) { buildViews(state, ProxiesSortType::name); }
void BM_BuildByDelay(benchmark::State &state) { buildViews(state, ProxiesSortType::delay); }

// Floor: the same copy, and every group's member names copied out and sorted
// by bytes.
void BM_FloorCopyAndPlainSort(benchmark::State &state)
{
    const Input &in = input();
    for (auto _ : state) {
        Input copy = in;
        std::size_t total = 0;
        for (const auto &[name, entry] : copy.proxies.items()) {
            const auto members = entry.find("all");
            if (members == entry.end())
                continue;
            std::vector<std::string> names = members->get<std::vector<std::string>>();
            std::sort(names.begin(), names.end());
            total += names.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

} // namespace

BENCHMARK(BM_FloorCopyAndPlainSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildUnsorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildByDelay)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
