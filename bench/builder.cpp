// The running configuration of a large synthetic profile (50,000 rules, 10,000
// proxies, 200 groups, 2,000 hosts): assembly + YAML + MD5 beside dump() of the
// same JSON tree (the serialisation floor), and the YAML writer alone beside
// yaml-cpp's emitter on the same tree. The ratios are printed at the end.
// A second pair builds with 2,000 and 20,000 hosts (in the profile and in the
// user's settings) to show that large maps stay near-linear.
#include "config_builder/make_real_profile.h"
#include "config_builder/yaml_writer.h"
#include "common/string_ext.h"

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <map>
#include <string>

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
BENCHMARK(BM_BuildLargeProfile)->Unit(benchmark::kMillisecond);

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
        std::string digest = StringExtension::toMd5(text);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_Md5OfYaml)->Unit(benchmark::kMillisecond);

void BM_DumpLargeProfileFloor(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text = largeProfile().dump(-1, ' ', false, Json::error_handler_t::replace);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_DumpLargeProfileFloor)->Unit(benchmark::kMillisecond);

void BM_YamlWriter(benchmark::State &state)
{
    for (auto _ : state) {
        std::string text = writeYaml(largeProfile());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_YamlWriter)->Unit(benchmark::kMillisecond);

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

void BM_BuildWithHosts(benchmark::State &state)
{
    const int hosts = static_cast<int>(state.range(0));
    const Json profile = syntheticProfile(100, 100, 10, hosts);
    for (auto _ : state) {
        state.PauseTiming();
        MakeRealProfileState input = stateOf(profile, hosts);
        state.ResumeTiming();
        RealProfile result = makeRealProfile(std::move(input));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_BuildWithHosts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Keeps each run's wall and CPU time per iteration to print the ratios. On a
// busy machine the wall times also hold the waits for a processor, so both
// ratios are printed.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            realTimes[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> realTimes;
    std::map<std::string, double> cpuTimes;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char *a, const char *b) {
        auto of = [](const std::map<std::string, double> &times, const char *name) {
            const auto found = times.find(name);
            return found == times.end() ? 0.0 : found->second;
        };
        const double realA = of(reporter.realTimes, a), realB = of(reporter.realTimes, b);
        const double cpuA = of(reporter.cpuTimes, a), cpuB = of(reporter.cpuTimes, b);
        if (realA > 0 && realB > 0 && cpuA > 0 && cpuB > 0)
            std::printf("%s / %s = %.2f (wall), %.2f (cpu)\n", a, b, realA / realB, cpuA / cpuB);
    };
    ratio("BM_BuildLargeProfile", "BM_DumpLargeProfileFloor");
    ratio("BM_YamlCppEmitterReference", "BM_YamlWriter");
    ratio("BM_BuildWithHosts/20000", "BM_BuildWithHosts/2000");
    benchmark::Shutdown();
    return 0;
}
