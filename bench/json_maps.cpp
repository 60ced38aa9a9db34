// A record holding a map of 10,000 keys: parsing its JSON text with our
// parser beside nlohmann's own ordered parser (which looks every key up
// linearly while building the object), reading the record, comparing two
// records whose maps hold the same entries in opposite orders, and writing.
// The two parsers are also timed in paired rounds for their ratio.
#include "models/record.h"

#include "paired.h"

#include <benchmark/benchmark.h>

namespace {

struct Hosts {
    OrderedMap<std::string, std::string> hosts;
    VELNOR_RECORD(Hosts, VELNOR_FIELD(hosts));
    static Hosts fromJson(const Json &json) { return records::readRecord<Hosts>(json); }
    Json toJson() const { return records::writeRecord(*this); }
};

std::string hostsText(int count)
{
    std::string text = R"({"hosts": {)";
    for (int i = 0; i < count; ++i) {
        if (i)
            text += ',';
        text += "\"host-" + std::to_string(i) + ".example\": \"10.0." + std::to_string(i / 256) + "." +
                std::to_string(i % 256) + "\"";
    }
    return text + "}}";
}

void parseWithLibrary(const std::string &text) { benchmark::DoNotOptimize(Json::parse(text)); }

void parseWithOurs(const std::string &text) { benchmark::DoNotOptimize(parseJson(text)); }

void ParseWithLibraryParser(benchmark::State &state)
{
    const std::string text = hostsText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        parseWithLibrary(text);
}

void ParseWithLinearParser(benchmark::State &state)
{
    const std::string text = hostsText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        parseWithOurs(text);
}

// Ours beside nlohmann's parser, paired round for round.
void ParsePaired(benchmark::State &state)
{
    const std::string text = hostsText(static_cast<int>(state.range(0)));
    const std::string size = std::to_string(state.range(0));
    paired::run(state, std::string("ParseWithLinearParser/").append(size), std::string("ParseWithLibraryParser/").append(size),
                {.work = [&] { parseWithOurs(text); }}, {.work = [&] { parseWithLibrary(text); }});
}

void ReadRecord(benchmark::State &state)
{
    const Json json = parseJson(hostsText(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(Hosts::fromJson(json));
}

void CompareReversedMaps(benchmark::State &state)
{
    const Hosts a = Hosts::fromJson(parseJson(hostsText(static_cast<int>(state.range(0)))));
    Hosts b;
    for (auto it = a.hosts.entries().rbegin(); it != a.hosts.entries().rend(); ++it)
        b.hosts.set(it->first, it->second);
    for (auto _ : state) {
        if (!(a == b))
            state.SkipWithError("maps differ");
    }
}

void WriteRecord(benchmark::State &state)
{
    const Hosts a = Hosts::fromJson(parseJson(hostsText(static_cast<int>(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(dumpJson(a.toJson()));
}

} // namespace

BENCHMARK(ParseWithLibraryParser)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseWithLinearParser)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ParsePaired)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadRecord)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(CompareReversedMaps)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRecord)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return paired::main(argc, argv); }
