// Salvaging stored settings whose list of Wi-Fi names, or whose list of user
// agents (read from the app settings through a reader of its own), holds 1k,
// 4k and 16k wrong-typed entries among as many good ones, as written now and
// in an older form that is folded before it is read, beside a read of undamaged
// settings of the same size and form (the ratio stays flat when the salvage costs
// about one read, and grows with the count when each damaged entry costs a
// read of its own). Salvaging a stored list of 5,000 records with one
// damaged item in the middle, beside a plain strict read of the same list without damage
// (reference), and beside the entry-by-entry rebuild that a reader without
// error paths gets (quadratic: one read of the growing list per item; run on
// smaller lists). The salvage and the strict read are also timed in paired
// rounds for their ratio.
#include "common/json/salvaging.h"
#include "common/print.h"
#include "models/config.h"
#include "models/record.h"

#include "paired.h"

#include <benchmark/benchmark.h>

namespace {

struct Item {
    std::string name;
    std::int64_t port = 0;
    bool enable = false;
    std::vector<std::string> tags;
    VELNOR_RECORD(Item, VELNOR_FIELD(name), VELNOR_FIELD(port), VELNOR_FIELD(enable), VELNOR_FIELD(tags));
    static Item fromJson(const Json &json) { return records::readRecord<Item>(json); }
};

struct Stored {
    std::string label;
    std::vector<Item> items;
    VELNOR_RECORD(Stored, VELNOR_FIELD(label), VELNOR_FIELD(items));
    static Stored fromJson(const Json &json) { return records::readRecord<Stored>(json); }
};

Stored readWithoutPaths(const Json &json)
{
    try {
        return Stored::fromJson(json);
    } catch (const JsonReadError &error) {
        throw std::runtime_error(error.what());
    }
}

Json storedList(std::int64_t count, bool damaged)
{
    Json items = Json::array();
    for (std::int64_t i = 0; i < count; ++i) {
        Json item = Json::object();
        appendMember(item, "name", "proxy-" + std::to_string(i));
        appendMember(item, "port", 1000 + i);
        appendMember(item, "enable", i % 2 == 0);
        appendMember(item, "tags", Json::array({"a", "b"}));
        items.push_back(std::move(item));
    }
    if (damaged)
        items[static_cast<std::size_t>(count / 2)]["port"] = "not a port";
    Json object = Json::object();
    appendMember(object, "label", "stored");
    appendMember(object, "items", std::move(items));
    return object;
}

// Salvaging logs one line per salvage; keep the benchmark output clean.
struct QuietLog {
    QuietLog() { previous = CommonPrint::setSink([](std::string_view) {}); }
    ~QuietLog() { CommonPrint::setSink(std::move(previous)); }
    CommonPrint::Sink previous;
};

// Only the damaged member goes: every item stays, the damaged one with the
// default port.
bool salvagedAsExpected(const Stored &read, std::int64_t count)
{
    const auto damaged = static_cast<std::size_t>(count / 2);
    return read.items.size() == static_cast<std::size_t>(count) && read.items[damaged].port == 0
        && read.items[damaged].name == "proxy-" + std::to_string(damaged) && read.items[0].port == 1000;
}

void StrictReadUndamaged(benchmark::State &state)
{
    const Json json = storedList(state.range(0), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Stored::fromJson(json));
}

// Returns whether the salvage kept what it should.
bool salvageOnce(const Json &json, std::int64_t count, Stored (*read)(const Json &))
{
    Stored salvaged = decodeSalvaging("stored", json, read);
    const bool expected = salvagedAsExpected(salvaged, count);
    benchmark::DoNotOptimize(salvaged);
    return expected;
}

void SalvageOneDamagedItem(benchmark::State &state)
{
    QuietLog quiet;
    const Json json = storedList(state.range(0), true);
    for (auto _ : state) {
        if (!salvageOnce(json, state.range(0), &Stored::fromJson))
            state.SkipWithError("wrong salvage");
    }
}

void SalvageEntryByEntry(benchmark::State &state)
{
    QuietLog quiet;
    const Json json = storedList(state.range(0), true);
    for (auto _ : state) {
        if (!salvageOnce(json, state.range(0), &readWithoutPaths))
            state.SkipWithError("wrong salvage");
    }
}

// The salvage of the damaged list beside the strict read of the undamaged
// one, paired round for round.
void SalvagePaired(benchmark::State &state)
{
    QuietLog quiet;
    const std::int64_t count = state.range(0);
    const Json damaged = storedList(count, true), undamaged = storedList(count, false);
    const std::string size = std::to_string(count);
    bool wrong = false;
    paired::run(state, std::string("SalvageOneDamagedItem/").append(size), std::string("StrictReadUndamaged/").append(size),
                {.work = [&] { wrong |= !salvageOnce(damaged, count, &Stored::fromJson); }},
                {.work = [&] { benchmark::DoNotOptimize(Stored::fromJson(undamaged)); }});
    if (wrong)
        state.SkipWithError("wrong salvage");
}

// Settings text with `damaged` numbers among as many texts in
// "excludeSSIDs", or with `userAgents` in "appSettingProps.userAgents";
// undamaged: texts of the same length in their place. `older`: written
// before the DNS override keys and the private route switch, so that the
// reader folds the older form into a copy and reads that.
std::string storedSettings(std::int64_t damaged, bool withDamage, bool older, bool userAgents)
{
    Json names = Json::array();
    for (std::int64_t i = 0; i < damaged; ++i) {
        names.push_back("wifi-" + std::to_string(1'000'000 + i));
        if (withDamage)
            names.push_back(1'000'000 + i);
        else
            names.push_back(std::to_string(1'000'000 + i));
    }
    Json object = Config::realFromJson(Json()).toJson();
    if (userAgents)
        object["appSettingProps"]["userAgents"] = std::move(names);
    else
        object["excludeSSIDs"] = std::move(names);
    if (older) {
        object["patchClashConfig"].erase("dns-override-keys");
        object["networkProps"].erase("bypassPrivateRoute");
        object["networkProps"]["routeMode"] = "bypassPrivate";
    }
    return object.dump();
}

// Reading the stored settings text as start-up does: parse, then the
// salvaging reader.
Config readSettings(const std::string &text) { return Config::fromJson(parseJson(text)); }

void SalvageDamagedSettingsPaired(benchmark::State &state)
{
    QuietLog quiet;
    const std::int64_t count = state.range(0);
    const bool older = state.range(1) != 0;
    const bool userAgents = state.range(2) != 0;
    const std::string damaged = storedSettings(count, true, older, userAgents);
    const std::string undamaged = storedSettings(count, false, older, userAgents);
    const std::string size = std::to_string(count) + (userAgents ? "/userAgents" : "/excludeSSIDs") + (older ? "/older" : "");
    const auto kept = [userAgents](const Config &config) {
        return userAgents ? config.appSettingProps.userAgents.size() : config.excludeSSIDs.size();
    };
    bool wrong = false;
    paired::run(state, std::string("SalvageDamagedSettings/").append(size),
                std::string("ReadUndamagedSettings/").append(size),
                {.work = [&] { wrong |= kept(readSettings(damaged)) != static_cast<std::size_t>(count); }},
                {.work = [&] { benchmark::DoNotOptimize(readSettings(undamaged)); }});
    if (wrong)
        state.SkipWithError("wrong salvage");
}

} // namespace

BENCHMARK(SalvageDamagedSettingsPaired)
    ->ArgsProduct({{1000, 4000, 16000}, {0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(StrictReadUndamaged)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SalvageOneDamagedItem)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(SalvageEntryByEntry)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(SalvagePaired)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return paired::main(argc, argv); }
