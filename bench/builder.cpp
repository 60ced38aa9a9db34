// The running configuration of a large synthetic profile (50,000 rules, 10,000
// proxies, 200 groups, 2,000 hosts): assembly + YAML + MD5 beside dump() of the
// same JSON tree (the serialisation floor), the app's MD5 beside Qt's, and
// the YAML writer alone beside yaml-cpp's emitter on the same tree. Each pair
// is timed again in paired rounds; their ratios are printed at the end.
// A second pair builds with maps of 2,000 and 20,000 keys (hosts and DNS
// policies in the profile and in the user's settings, providers) to show that
// large maps stay near-linear.
#include "config_builder/make_real_profile.h"
#include "config_builder/yaml_writer.h"
#include "common/text/md5.h"

#include "paired.h"

#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <yaml-cpp/yaml.h>

#include <optional>
#include <string>

namespace {

// Names and values derive from the loop index alone, so equal arguments give equal trees and runs
// can be compared. The proxy and group counts are used as divisors below: proxies must not be zero
// when there are groups, nor groups when there are rules.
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
    // The index is split into the last two octets at 250 per block, so host 1999 gets 10.0.7.249.
    // The third octet stays within 255 for up to 64,000 hosts.
    for (int i = 0; i < hosts; ++i)
        appendMember(hostMap, "host" + std::to_string(i) + ".lan", "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    config["hosts"] = std::move(hostMap);
    Json proxyList = Json::array();
    for (int i = 0; i < proxies; ++i) {
        // The flag puts text outside ASCII into each name, so the writers and hashes also handle
        // multi-byte characters. Ports repeat after 1000 nodes; names and servers do not.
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
        // Each group takes 50 consecutive nodes, wrapping at the end of the list. With 200 groups
        // and 10,000 proxies each node lands in one group; with 10 groups and 100 proxies group 2
        // starts at node 0 again and each node is in five. The text must match the proxy names
        // above exactly, flag included.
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
    // Rules go round the groups in turn, so each target exists. The closing MATCH comes on top of
    // the requested count: 50,000 gives 50,001 entries.
    for (int i = 0; i < rules; ++i)
        ruleList.push_back("DOMAIN-SUFFIX,site" + std::to_string(i) + ".example,Group " + std::to_string(i % groups));
    ruleList.push_back("MATCH,Group 0");
    config["rules"] = std::move(ruleList);
    return config;
}

// The user's hosts take the even numbers only, so that they partly meet the profile's. With 2,000
// on both sides, host0 to host1998 replace or join 1,000 existing names, and the other 1,000 names
// are new.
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

// Built once, on the first call, and shared read-only by the benchmarks; whoever needs to consume
// the tree copies it first.
const Json &largeProfile()
{
    static const Json profile = syntheticProfile(50000, 10000, 200, 2000);
    return profile;
}

// One build; returns the size of its YAML text.
std::size_t buildOnce(MakeRealProfileState &&input)
{
    RealProfile result = makeRealProfile(std::move(input));
    benchmark::DoNotOptimize(result);
    return result.yaml.size();
}

// A build consumes its input, so each iteration needs a fresh copy, made while the clock is
// paused. The counter reports the text size of the last build.
void BM_BuildLargeProfile(benchmark::State &state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MakeRealProfileState input = stateOf(largeProfile(), 2000);
        state.ResumeTiming();
        bytes = buildOnce(std::move(input));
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
        // Moving the tree into a local of an inner block makes its destruction happen at that
        // block's closing brace, inside the timed part. The copy left behind is empty and costs
        // next to nothing to destroy.
        state.ResumeTiming();
        { Json gone = std::move(copy); }
    }
}
BENCHMARK(BM_DestroyLargeProfile)->Unit(benchmark::kMillisecond);

void md5Once(const std::string &text)
{
    std::string digest = md5Hex(text);
    benchmark::DoNotOptimize(digest);
}

void BM_Md5OfYaml(benchmark::State &state)
{
    // The text is written before the loop, so only hashing is timed.
    const std::string text = writeYaml(largeProfile());
    for (auto _ : state)
        md5Once(text);
}
BENCHMARK(BM_Md5OfYaml)->Unit(benchmark::kMillisecond);

// Qt's MD5 of the same text, which the app's own hash replaces.
void qtMd5Once(const std::string &text)
{
    // Wraps the text without copying it, so the reference pays for no extra copy. The bytes are
    // valid only while the string lives unchanged, which holds for this call.
    const QByteArray bytes = QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size()));
    QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    benchmark::DoNotOptimize(digest);
}

void BM_Md5OfYamlQtReference(benchmark::State &state)
{
    const std::string text = writeYaml(largeProfile());
    for (auto _ : state)
        qtMd5Once(text);
}
BENCHMARK(BM_Md5OfYamlQtReference)->Unit(benchmark::kMillisecond);

void dumpOnce()
{
    // An indent of -1 gives compact output on one line, and the replace handler substitutes
    // invalid UTF-8 instead of throwing.
    std::string text = largeProfile().dump(-1, ' ', false, Json::error_handler_t::replace);
    benchmark::DoNotOptimize(text);
}

void BM_DumpLargeProfileFloor(benchmark::State &state)
{
    for (auto _ : state)
        dumpOnce();
}
// Uses the same clock and number of repetitions as the full build, so that the two figures can be
// set side by side.
BENCHMARK(BM_DumpLargeProfileFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

void writeYamlOnce()
{
    std::string text = writeYaml(largeProfile());
    benchmark::DoNotOptimize(text);
}

void BM_YamlWriter(benchmark::State &state)
{
    for (auto _ : state)
        writeYamlOnce();
}
BENCHMARK(BM_YamlWriter)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Walks the tree recursively and closes each map or sequence it opens at the same level. Null and
// the remaining JSON kinds are written as a YAML null.
void emit(YAML::Emitter &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object:
        out << YAML::BeginMap;
        for (auto it = value.begin(); it != value.end(); ++it) {
            // The emitter expects Key before the name and Value before whatever follows, so the
            // nested call has to come after both.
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
    // Unsigned numbers are read with their own type, as values above the signed 64-bit maximum
    // would not survive the signed getter.
    case Json::value_t::number_unsigned: out << value.get<std::uint64_t>(); break;
    case Json::value_t::number_float: out << value.get<double>(); break;
    default: out << YAML::Null; break;
    }
}

void emitWithYamlCppOnce()
{
    YAML::Emitter out;
    emit(out, largeProfile());
    // Copies the emitter's buffer into an owned string, the same kind of result that the app's
    // writer returns.
    std::string text = out.c_str();
    benchmark::DoNotOptimize(text);
}

void BM_YamlCppEmitterReference(benchmark::State &state)
{
    for (auto _ : state)
        emitWithYamlCppOnce();
}
BENCHMARK(BM_YamlCppEmitterReference)->Unit(benchmark::kMillisecond);

// The large maps of a profile and of the user's settings: hosts, the DNS
// name-server policy, and (a quarter as many) rule and proxy providers, each
// confined to a path of its own.
MakeRealProfileState stateWithLargeMaps(int size)
{
    // Rules, proxies and groups are kept small, so that the maps make up most of the work.
    Json profile = syntheticProfile(100, 100, 10, size);
    Json policy = Json::object(), ruleProviders = Json::object(), proxyProviders = Json::object();
    for (int i = 0; i < size; ++i)
        appendMember(policy, "+.zone" + std::to_string(i) + ".example", "https://doh" + std::to_string(i % 7) + ".example/dns-query");
    // Size 2000 gives 500 providers of each kind, and 20000 gives 5000.
    for (int i = 0; i < size / 4; ++i) {
        const std::string name = std::to_string(i);
        appendMember(ruleProviders, "rules-" + name, Json{{"type", "http"}, {"behavior", "domain"},
                                                          {"url", "https://example.com/rules/" + name + ".yaml"},
                                                          {"path", "./rules/" + name + ".yaml"}, {"interval", 86400}});
        appendMember(proxyProviders, "nodes-" + name, Json{{"type", "http"}, {"url", "https://example.com/nodes/" + name},
                                                           {"interval", 3600}});
    }
    profile["dns"]["nameserver-policy"] = std::move(policy);
    // Replaces the single "ads" provider that came with the synthetic profile.
    profile["rule-providers"] = std::move(ruleProviders);
    profile["proxy-providers"] = std::move(proxyProviders);
    MakeRealProfileState state = stateOf(std::move(profile), size);
    // Even numbers again, so half of the user's policies share a key with the profile: for size
    // 2000, zone0 to zone1998 meet existing keys and zone2000 to zone3998 are new.
    for (int i = 0; i < size; ++i)
        state.overrides.dns.nameserverPolicy.set("+.zone" + std::to_string(i * 2) + ".example", "1.1.1.1, 8.8.8.8");
    // Joins the ipv6 and nameserver keys already set by stateOf, which leaves the policy out.
    state.overrides.dnsOverrideKeys.add(DnsOverrideKey::nameserverPolicy);
    return state;
}

void BM_BuildWithLargeMaps(benchmark::State &state)
{
    // The maps are generated once per run; the loop only copies them, with the clock paused,
    // because each build consumes its input.
    const MakeRealProfileState input = stateWithLargeMaps(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        MakeRealProfileState copy = input;
        state.ResumeTiming();
        buildOnce(std::move(copy));
    }
}
BENCHMARK(BM_BuildWithLargeMaps)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(5);

// The ratios, each from paired rounds of the two works timed above.

void BM_BuildPaired(benchmark::State &state)
{
    // The work moves the state out but leaves the optional engaged, so a second build without a
    // new prepare would run on a moved-from state. Copying in prepare keeps it apart from the
    // build itself.
    std::optional<MakeRealProfileState> input;
    paired::run(state, "BM_BuildLargeProfile", "BM_DumpLargeProfileFloor",
                {.prepare = [&] { input = stateOf(largeProfile(), 2000); }, .work = [&] { buildOnce(std::move(*input)); }},
                {.work = dumpOnce});
}
BENCHMARK(BM_BuildPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Md5Paired(benchmark::State &state)
{
    // Both sides hash this one string through a reference, so it has to outlive the run.
    const std::string text = writeYaml(largeProfile());
    paired::run(state, "BM_Md5OfYaml", "BM_Md5OfYamlQtReference", {.work = [&] { md5Once(text); }},
                {.work = [&] { qtMd5Once(text); }});
}
BENCHMARK(BM_Md5Paired)->Iterations(1)->Unit(benchmark::kMillisecond);

// yaml-cpp takes about a hundred times as long: fewer pairs.
void BM_YamlPaired(benchmark::State &state)
{
    paired::run(state, "BM_YamlWriter", "BM_YamlCppEmitterReference", {.work = writeYamlOnce},
                {.work = emitWithYamlCppOnce}, {.pairs = 11});
}
BENCHMARK(BM_YamlPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

// How the build grows with its maps: 20,000 keys beside 2,000.
void BM_LargeMapsPaired(benchmark::State &state)
{
    const MakeRealProfileState large = stateWithLargeMaps(20000), small = stateWithLargeMaps(2000);
    std::optional<MakeRealProfileState> copy;
    // One lambda serves both sides: it builds from whatever the side's own prepare last put into
    // the shared copy, so a prepare must directly precede its work.
    auto build = [&] { buildOnce(std::move(*copy)); };
    paired::run(state, "BM_BuildWithLargeMaps/20000", "BM_BuildWithLargeMaps/2000",
                {.prepare = [&] { copy = large; }, .work = build}, {.prepare = [&] { copy = small; }, .work = build},
                {.pairs = 21});
}
BENCHMARK(BM_LargeMapsPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
