// The running configuration of a large synthetic profile (50,000 rules, 10,000
// proxies, 200 groups, 2,000 hosts): assembly + YAML + MD5 beside dump() of the
// same JSON tree (the serialisation floor), and the YAML writer alone beside
// yaml-cpp's emitter on the same tree. The ratios are printed at the end.
// A second pair builds with maps of 2,000 and 20,000 keys (hosts and DNS
// policies in the profile and in the user's settings, providers) to show that
// large maps stay near-linear.
#include "config_builder/make_real_profile.h"
#include "config_builder/yaml_writer.h"
#include "common/md5.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

Json syntheticProfile(int rules, int proxies, int groups, int hosts)
{
    Json config = Json::object();
    config["mixed-port"] = 7890;
    config["allow-lan"] = false;
    config["mode"] = "rule";
    config["log-level"] = "info";
    config["dns"] = Json::parse(R"({"enable": true, "ipv6": false, "enhanced-mode": "fake-ip",
        "nameserver": ["https://doh.example/dns-query", "tls://1.1.1.1:853"], "fallback": []})");
    Json hostMap = Json::object();
    for (int i = 0; i < hosts; ++i)
        appendMember(hostMap, "host" + std::to_string(i) + ".lan", "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    config["hosts"] = std::move(hostMap);
    Json proxyList = Json::array();
    for (int i = 0; i < proxies; ++i) {
        proxyList.push_back({{"name", "Node " + std::to_string(i) + " 🇯🇵"},
                             {"type", "ss"},
                             {"server", "s" + std::to_string(i) + ".example.com"},
                             {"port", 8000 + i % 1000},
                             {"cipher", "aes-128-gcm"},
                             {"password", "pw-" + std::to_string(i * 7919)},
                             {"udp", true}});
    }
    config["proxies"] = std::move(proxyList);
    Json groupList = Json::array();
    for (int g = 0; g < groups; ++g) {
        Json members = Json::array();
        for (int m = 0; m < 50; ++m)
            members.push_back("Node " + std::to_string((g * 50 + m) % proxies) + " 🇯🇵");
        groupList.push_back({{"name", "Group " + std::to_string(g)},
                             {"type", g % 2 ? "url-test" : "select"},
                             {"proxies", std::move(members)},
                             {"url", "https://www.gstatic.com/generate_204"},
                             {"interval", 300}});
    }
    config["proxy-groups"] = std::move(groupList);
    config["rule-providers"] = Json::parse(R"({"ads": {"type": "http", "behavior": "domain",
        "url": "https://example.com/ads.yaml", "path": "./ads.yaml", "interval": 86400}})");
    Json ruleList = Json::array();
    for (int i = 0; i < rules; ++i)
        ruleList.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example,Group " + std::to_string(i % groups));
    ruleList.push_back("MATCH,Group 0");
    config["rules"] = std::move(ruleList);
    return config;
}

MakeRealProfileState stateOf(Json raw, int patchHosts)
{
    MakeRealProfileState state;
    state.profilesPath = "/nonexistent/profiles";
    state.profileId = 1;
    state.rawConfig = std::move(raw);
    state.keepEmptyDnsOverrides = true;
    state.overrides.dnsOverrideKeys = {DnsOverrideKey::ipv6, DnsOverrideKey::nameserver};
    state.defaultUA = "VelnorVPN/v1.0.0 bench";
    for (int i = 0; i < patchHosts; ++i)
        state.realPatchConfig.hosts.set("host" + std::to_string(i * 2) + ".lan", "10.1.0.1, 10.1.0.2");
    return state;
}

const Json &largeProfile()
{
    static const Json profile = syntheticProfile(50000, 10000, 200, 2000);
    return profile;
}

void BM_BuildLargeProfile(benchmark::State &state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeRealProfileState input = stateOf(largeProfile(), 2000);
        state.ResumeTiming();
        RealProfile result = makeRealProfile(std::move(input));
        bytes = result.yaml.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["yaml_bytes"] = static_cast<double>(bytes);
}
// The build hashes on a second thread for large texts: the CPU time is the
// whole process's, so that the helper's work counts.
BENCHMARK(BM_BuildLargeProfile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

void BM_DestroyLargeProfile(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Json copy = largeProfile();
        state.ResumeTiming();
        { Json gone = std::move(copy); }
    }
}
BENCHMARK(BM_DestroyLargeProfile)->Unit(benchmark::kMillisecond);

void BM_Md5OfYaml(benchmark::State &state)
{
    const std::string text = writeYaml(largeProfile());
    for (auto _ : state) {
        std::string digest = md5Hex(text);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Md5OfYaml)->Unit(benchmark::kMillisecond);

// Qt's MD5 of the same text, which the app's own hash replaces.
void BM_Md5OfYamlQtReference(benchmark::State &state)
{
    const std::string text = writeYaml(largeProfile());
    for (auto _ : state) {
        const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
        QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Md5OfYamlQtReference)->Unit(benchmark::kMillisecond);

void BM_DumpLargeProfileFloor(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text = largeProfile().dump(-1, ' ', false, Json::error_handler_t::replace);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DumpLargeProfileFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

void BM_YamlWriter(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text = writeYaml(largeProfile());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_YamlWriter)->Unit(benchmark::kMillisecond)->Repetitions(5);

void emit(YAML::Emitter &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        out << YAML::BeginMap;
        for (auto it = value.begin(); it != value.end(); ++it) {
            out << YAML::Key << it.key() << YAML::Value;
            emit(out, it.value());
        }
        out << YAML::EndMap;
        break;
    case Json::value_t::array:
        out << YAML::BeginSeq;
        for (const Json &item : value)
            emit(out, item);
        out << YAML::EndSeq;
        break;
    case Json::value_t::string: out << value.get_ref<const std::string &>(); break;
    case Json::value_t::boolean: out << value.get<bool>(); break;
    case Json::value_t::number_integer: out << value.get<std::int64_t>(); break;
    case Json::value_t::number_unsigned: out << value.get<std::uint64_t>(); break;
    case Json::value_t::number_float: out << value.get<double>(); break;
    default: out << YAML::Null; break;
    }
}

void BM_YamlCppEmitterReference(benchmark::State &state)
{
    for (auto _ : state) {
        YAML::Emitter out;
        emit(out, largeProfile());
        std::string text = out.c_str();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_YamlCppEmitterReference)->Unit(benchmark::kMillisecond);

// The large maps of a profile and of the user's settings: hosts, the DNS
// name-server policy, and (a quarter as many) rule and proxy providers, each
// confined to a path of its own.
MakeRealProfileState stateWithLargeMaps(int size)
{
    Json profile = syntheticProfile(100, 100, 10, size);
    Json policy = Json::object(), ruleProviders = Json::object(), proxyProviders = Json::object();
    for (int i = 0; i < size; ++i)
        appendMember(policy, "+.zone" + std::to_string(i) + ".example", "https://doh" + std::to_string(i % 7) + ".example/dns-query");
    for (int i = 0; i < size / 4; ++i) {
        const std::string name = std::to_string(i);
        appendMember(ruleProviders, "rules-" + name, Json{{"type", "http"}, {"behavior", "domain"},
                                                          {"url", "https://example.com/rules/" + name + ".yaml"},
                                                          {"path", "./rules/" + name + ".yaml"}, {"interval", 86400}});
        appendMember(proxyProviders, "nodes-" + name, Json{{"type", "http"}, {"url", "https://example.com/nodes/" + name},
                                                           {"interval", 3600}});
    }
    profile["dns"]["nameserver-policy"] = std::move(policy);
    profile["rule-providers"] = std::move(ruleProviders);
    profile["proxy-providers"] = std::move(proxyProviders);
    MakeRealProfileState state = stateOf(std::move(profile), size);
    for (int i = 0; i < size; ++i)
        state.overrides.dns.nameserverPolicy.set("+.zone" + std::to_string(i * 2) + ".example", "1.1.1.1, 8.8.8.8");
    state.overrides.dnsOverrideKeys.add(DnsOverrideKey::nameserverPolicy);
    return state;
}

void BM_BuildWithLargeMaps(benchmark::State &state)
{
    const MakeRealProfileState input = stateWithLargeMaps(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        MakeRealProfileState copy = input;
        state.ResumeTiming();
        RealProfile result = makeRealProfile(std::move(copy));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BuildWithLargeMaps)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

// Keeps the wall and CPU time per iteration of every repetition to print the
// ratios of the fastest and of the median repetitions. On a busy machine the
// wall times also hold the waits for a processor, so both are printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Times {
        std::vector<double> real, cpu;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            Times &times = _times[name];
            times.real.push_back(run.GetAdjustedRealTime());
            times.cpu.push_back(run.GetAdjustedCPUTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const std::string &a, const std::string &b) const
    {
        const auto first = _times.find(a), second = _times.find(b);
        if (first == _times.end() || second == _times.end())
            return;
        auto min = [](std::vector<double> values) { return *std::min_element(values.begin(), values.end()); };
        auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        };
        const Times &x = first->second, &y = second->second;
        std::printf("%s / %s: fastest %.2f (wall), %.2f (cpu); median %.2f (wall), %.2f (cpu); %zu/%zu runs\n",
                    a.c_str(), b.c_str(), min(x.real) / min(y.real), min(x.cpu) / min(y.cpu),
                    median(x.real) / median(y.real), median(x.cpu) / median(y.cpu), x.real.size(), y.real.size());
    }

    bool measured(const std::string &name) const { return _times.count(name) != 0; }

private:
    std::map<std::string, Times> _times;
};

// Wall and process CPU time of one call.
struct Sample {
    double wall = 0, cpu = 0;
};

template <class Work>
Sample timeOnce(Work &&work)
{
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    const auto wall0 = std::chrono::steady_clock::now();
    work();
    const auto wall1 = std::chrono::steady_clock::now();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    return {std::chrono::duration<double>(wall1 - wall0).count(),
            double(cpu1.tv_sec - cpu0.tv_sec) + double(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9};
}

// The whole build beside the dump floor, one of each in turn, so that both of
// a pair meet the same load of a shared machine; prints the fastest, median
// and slowest of the pairs' ratios.
void printPairedBuildRatio(int rounds)
{
    std::vector<double> wall, cpu;
    for (int round = 0; round < rounds; ++round) {
        MakeRealProfileState input = stateOf(largeProfile(), 2000);
        const Sample build = timeOnce([&] { benchmark::DoNotOptimize(makeRealProfile(std::move(input))); });
        const Sample floor = timeOnce([] {
            benchmark::DoNotOptimize(largeProfile().dump(-1, ' ', false, Json::error_handler_t::replace));
        });
        wall.push_back(build.wall / floor.wall);
        cpu.push_back(build.cpu / floor.cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    const std::size_t mid = wall.size() / 2;
    std::printf("build / dump floor, %d paired runs: fastest %.2f (wall), %.2f (cpu); median %.2f (wall), %.2f (cpu); "
                "slowest %.2f (wall), %.2f (cpu)\n",
                rounds, wall.front(), cpu.front(), wall[mid], cpu[mid], wall.back(), cpu.back());
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_BuildLargeProfile", "BM_DumpLargeProfileFloor");
    if (reporter.measured("BM_BuildLargeProfile"))
        printPairedBuildRatio(31);
    reporter.printRatio("BM_YamlCppEmitterReference", "BM_YamlWriter");
    reporter.printRatio("BM_BuildWithLargeMaps/20000", "BM_BuildWithLargeMaps/2000");
    benchmark::Shutdown();
    return 0;
}
