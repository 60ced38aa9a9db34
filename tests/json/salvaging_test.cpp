#include "common/json/salvaging.h"
#include "models/config.h"
#include "models/profile_overrides.h"
#include "models/record.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

using testing_support::LogCapture;

namespace {

// {"a": number, "b": {"c": [numbers]}}, read with the record framework, so
// that errors carry paths.
struct Inner {
    std::vector<std::int64_t> c;
    VELNOR_RECORD(Inner, VELNOR_FIELD(c));
    static Inner fromJson(const Json &json) { return records::readRecord<Inner>(json); }
};

struct Outer {
    std::int64_t a = 0;
    Inner b;
    std::vector<std::string> names;
    VELNOR_RECORD(Outer, VELNOR_FIELD(a), VELNOR_FIELD(b), VELNOR_FIELD(names));
    static Outer fromJson(const Json &json) { return records::readRecord<Outer>(json); }
};

// The same shape read by hand with errors that carry no path.
Outer readOuterWithoutPaths(const Json &json)
{
    try {
        return Outer::fromJson(json);
    } catch (const JsonReadError &error) {
        throw std::runtime_error(error.what());
    }
}

// A record whose members are only valid together.
struct Group {
    std::string name;
    std::string type;
    std::vector<std::string> proxies;
    VELNOR_RECORD(Group, VELNOR_FIELD(name).required(), VELNOR_FIELD(type).required(), VELNOR_FIELD(proxies));
    static Group fromJson(const Json &json) { return records::readRecord<Group>(json); }
};

struct Groups {
    std::vector<Group> groups;
    VELNOR_RECORD(Groups, VELNOR_FIELD(groups));
    static Groups fromJson(const Json &json) { return records::readRecord<Groups>(json); }
};

struct Wrapper {
    Outer inner;
    bool flag = false;
    VELNOR_RECORD(Wrapper,
                  VELNOR_FIELD(inner).readWith([](const Json &json) {
                      return decodeSalvaging("inner", json, &Outer::fromJson);
                  }),
                  VELNOR_FIELD(flag));
    static Wrapper fromJson(const Json &json) { return records::readRecord<Wrapper>(json); }
};

std::vector<std::string> discardedLines(const LogCapture &log)
{
    return log.linesContaining("Discarded damaged");
}

} // namespace

TEST(DecodeSalvaging, UndamagedObjectIsReadWithoutLog)
{
    LogCapture log;
    const Outer outer = decodeSalvaging("outer", Json::parse(R"({"a": 1, "b": {"c": [1, 2]}})"), &Outer::fromJson);
    EXPECT_EQ(outer.a, 1);
    EXPECT_EQ(outer.b.c, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(log.lines().empty());
}

TEST(DecodeSalvaging, DropsTheDamagedItemOnlyWithAndWithoutErrorPaths)
{
    const Json damaged = Json::parse(R"({"a": 1, "b": {"c": [1, "x"]}})");
    for (bool withPaths : {true, false}) {
        LogCapture log;
        const Outer outer = withPaths ? decodeSalvaging("outer", damaged, &Outer::fromJson)
                                      : decodeSalvaging("outer", damaged, &readOuterWithoutPaths);
        EXPECT_EQ(outer.a, 1);
        EXPECT_EQ(outer.b.c, (std::vector<std::int64_t>{1}));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged outer values b.c[1]: Expected a number, found text");
    }
}

TEST(DecodeSalvaging, PathsFollowTheStoredOrderAndKeepOriginalIndexes)
{
    // The reader reads "a" before "names", the document holds them the other way round.
    LogCapture log;
    const Json damaged = Json::parse(R"({"names": ["x", 1, "y", 2, "z"], "a": "1", "b": {"c": [true]}})");
    const Outer outer = decodeSalvaging("outer", damaged, &Outer::fromJson);
    EXPECT_EQ(outer.names, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(outer.a, 0);
    EXPECT_TRUE(outer.b.c.empty());
    ASSERT_EQ(discardedLines(log).size(), 1u);
    EXPECT_EQ(discardedLines(log)[0],
              "[APP] Discarded damaged outer values names[1], names[3], a, b: Expected a number, found text");
}

TEST(DecodeSalvaging, ListThatLosesEveryItemIsDroppedByItsOwnPath)
{
    for (auto reader : {&Outer::fromJson, &readOuterWithoutPaths}) {
        LogCapture log;
        const Outer outer = decodeSalvaging("outer", Json::parse(R"({"a": 2, "names": [1, 2]})"), reader);
        EXPECT_EQ(outer.a, 2);
        EXPECT_TRUE(outer.names.empty());
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("values names: "), std::string::npos) << log.lines()[0];
    }
}

TEST(DecodeSalvaging, ObjectRefusedAsAWholeLogsNoPathAndFails)
{
    LogCapture log;
    auto reader = [](const Json &json) -> int {
        if (json.size() >= 2)
            throw std::runtime_error("too many");
        return static_cast<int>(json.size());
    };
    // Entry by entry every entry but the last passes.
    EXPECT_EQ(decodeSalvaging("few", Json::parse(R"({"a": 1, "b": 2})"), reader), 1);
    EXPECT_EQ(log.lines().back(), "[APP] Discarded damaged few values b: too many");

    auto refuseAll = [](const Json &) -> int { throw JsonReadError(JsonReadError::Kind::missing, "Required keys are missing: id."); };
    EXPECT_THROW(decodeSalvaging("none", Json::object(), refuseAll), JsonReadError);
    EXPECT_EQ(log.lines().back(), "[APP] Discarded damaged none values : Required keys are missing: id.");
}

TEST(DecodeSalvaging, RecordWithRequiredMembersKeepsItsGoodMembers)
{
    // Adding "name" alone to an empty group would fail (type is required), so
    // an entry-by-entry rebuild would lose the whole group; removing the
    // damaged item keeps it.
    LogCapture log;
    const Json stored = Json::parse(R"({"groups": [{"name": "g", "type": "select", "proxies": [1, "a"]},
                                                  {"name": "h", "proxies": []}]})");
    const Groups read = decodeSalvaging("groups", stored, &Groups::fromJson);
    ASSERT_EQ(read.groups.size(), 1u);
    EXPECT_EQ(read.groups[0].name, "g");
    EXPECT_EQ(read.groups[0].proxies, (std::vector<std::string>{"a"}));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "[APP] Discarded damaged groups values groups[0].proxies[0], groups[1]: Expected a text, found number");
}

TEST(DecodeSalvaging, OnlyTheOutermostSalvageLogs)
{
    // The inner record salvages on its own; while the outer one probes it, it stays silent.
    LogCapture log;
    const Json stored = Json::parse(R"({"inner": {"a": "x"}, "flag": 3})");
    const Wrapper read = decodeSalvaging("wrapper", stored, &Wrapper::fromJson);
    EXPECT_EQ(read.inner.a, 0);
    EXPECT_FALSE(read.flag);
    // The first strict read is not probing yet, so the inner salvage logs once
    // there; the outer salvage logs its own line; the probes log nothing.
    EXPECT_EQ(log.linesContaining("damaged inner").size(), 1u);
    ASSERT_EQ(log.linesContaining("damaged wrapper").size(), 1u);
    EXPECT_EQ(log.linesContaining("damaged wrapper")[0],
              "[APP] Discarded damaged wrapper values flag: Expected a boolean, found number");
    EXPECT_EQ(salvageProbeDepth(), 0);
}

TEST(DecodeSalvaging, ProbeDepthBelongsToTheThread)
{
    LogCapture log;
    salvaging_detail::ProbeScope probing; // as if this thread were inside a salvage
    std::thread worker([] { decodeSalvaging("worker", Json::parse(R"({"a": "x"})"), &Outer::fromJson); });
    worker.join();
    decodeSalvaging("silent", Json::parse(R"({"a": "x"})"), &Outer::fromJson);
    EXPECT_EQ(log.linesContaining("damaged worker").size(), 1u);
    EXPECT_TRUE(log.linesContaining("damaged silent").empty());
}

TEST(DecodeSalvaging, NonObjectInputFailsWithTheReadersError)
{
    EXPECT_THROW(decodeSalvaging("outer", Json::array(), &Outer::fromJson), JsonReadError);
}

TEST(DecodeOrRestoreDefault, LogsAndFallsBack)
{
    LogCapture log;
    auto decode = [] { return records::readValue<OrderedMap<std::string, std::string>>(Json::array()); };
    auto fallback = [] { return OrderedMap<std::string, std::string>{}; };
    EXPECT_TRUE(decodeOrRestoreDefault("string map", decode, fallback).empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[APP] Discarded damaged string map and restored defaults: Expected an object, found list");
    EXPECT_EQ(decodeOrRestoreDefault("n", [] { return 5; }, [] { return 0; }), 5);
    EXPECT_EQ(log.lines().size(), 1u);
}

namespace {

// What a salvage gave: the record written back, the log's lines, or the
// error it passed on.
template <class Result>
std::pair<std::string, std::vector<std::string>> salvageWith(salvaging_detail::SalvageMethod method,
                                                             const Json &stored, Result (*read)(const Json &))
{
    LogCapture log;
    std::string written;
    try {
        written = records::writeRecord(decodeSalvagingWith(method, "stored", stored, read)).dump();
    } catch (const std::exception &error) {
        written = std::string("failed: ") + error.what();
    }
    return {written, log.lines()};
}

// `count` items of which every `every`-th is `damage`, the others `good(i)`.
// "n7": built by appending, as GCC 12 at -O2 takes "n" + std::to_string(7)
// for an overlapping copy.
std::string numbered(const char *prefix, std::size_t i)
{
    std::string text = prefix;
    text += std::to_string(i);
    return text;
}

Json listWith(std::size_t count, std::size_t every, const Json &damage, const std::function<Json(std::size_t)> &good)
{
    Json items = Json::array();
    for (std::size_t i = 0; i < count; ++i)
        items.push_back(i % every == every - 1 ? damage : good(i));
    return items;
}

// Reads from a changed copy, as the readers of older forms do: a member
// added at the end, and with "replace" the names replaced by a damaged list
// of the copy's own, whose entries the stored object does not hold.
Outer readOuterFromCopy(const Json &json)
{
    Json copy = json;
    if (findMember(json, "replace"))
        copy["names"] = Json::array({"new", 5, "newer"});
    appendMember(copy, "folded", true);
    const ReadingCopyScope readingCopy(json, copy);
    return Outer::fromJson(copy);
}

// Settings written before the DNS and TUN override keys and the private
// route switch, read through their folds, with damaged entries in the lists
// and maps of the folded parts and beside them.
Json olderSettings(const std::string &routeMode)
{
    const auto text = [](std::size_t i) { return Json(numbered("n", i)); };
    Json settings = Config().toJson();
    Json &patch = settings["patchClashConfig"];
    patch.erase("dns-override-keys");
    patch.erase("tun-override-keys");
    patch["tun"]["route-address"] = listWith(20, 2, Json(5), [](std::size_t i) { return Json(numbered("10.", i) + ".0.0/16"); });
    patch["tun-override"] = "replaced by the fold";
    Json hosts = Json::object();
    for (std::size_t i = 0; i < 60; ++i)
        appendMember(hosts, numbered("h", i), i % 2 ? Json(i) : text(i));
    patch["hosts"] = std::move(hosts);
    patch["geox-url"] = parseJson(R"({"mmdb": 1, "geo": "x", "asn": "y"})");
    settings["networkProps"].erase("bypassPrivateRoute");
    settings["networkProps"]["routeMode"] = routeMode;
    settings["networkProps"]["bypassDomain"] = listWith(40, 3, Json(1), text);
    settings["excludeSSIDs"] = listWith(30, 2, Json(false), text);
    return settings;
}

} // namespace

// Removing the damage while the reader reads drops the same entries, logs
// the same paths and gives the same record as reading the whole object again
// after each removal.
TEST(DecodeSalvaging, RemovingWhileReadingMatchesRereadingAfterEachRemoval)
{
    const auto text = [](std::size_t i) { return Json(numbered("n", i)); };
    const auto group = [](std::size_t i) {
        return Json{{"name", numbered("g", i)}, {"type", "select"}, {"proxies", {"a", "b"}}};
    };
    const std::vector<Json> outers = {
        parseJson(R"({"a": 1, "b": {"c": [1, "x", 3, "y"]}, "names": ["p", 2, "q"]})"),
        parseJson(R"({"a": "x", "b": {"c": ["x", "y"]}, "names": [1, 2]})"),
        parseJson(R"({"a": 1, "b": {"c": "not a list"}, "names": "not a list"})"),
        parseJson(R"({"a": 1, "b": [], "names": [[1], {"k": 2}, "ok"]})"),
        parseJson(R"({"b": {"c": [1e400, 2, [3]]}, "names": ["a", "b"], "extra": [1, 2]})"),
        Json{{"a", 1}, {"names", listWith(300, 3, Json(7), text)}, {"b", {{"c", listWith(50, 2, Json("x"), [](std::size_t i) { return Json(i); })}}}},
        Json{{"names", listWith(40, 1, Json(false), text)}, {"a", 2}},
    };
    const std::vector<Json> groups = {
        parseJson(R"({"groups": [{"name": "a", "type": "select"}, {"name": 1, "type": "select", "proxies": ["x", 2]},
                                   {"type": "select"}, {"name": "b", "type": "url-test", "proxies": [3, 4]}]})"),
        parseJson(R"({"groups": [{"name": "a", "type": "select", "proxies": [1]}]})"),
        Json{{"groups", listWith(200, 4, Json{{"name", "bad"}, {"type", 5}, {"proxies", {1, "ok", 2}}}, group)}},
        Json{{"groups", listWith(100, 5, Json{{"name", "bad"}, {"type", "select"}, {"proxies", {1, 2}}}, group)}},
    };
    const std::vector<Json> wrappers = {
        parseJson(R"({"inner": {"a": "x", "names": [1, "ok"]}, "flag": "no"})"),
        parseJson(R"({"inner": [1], "flag": true})"),
    };
    const std::vector<Json> configs = {
        Json{{"excludeSSIDs", listWith(500, 2, Json(12), text)}},
        parseJson(R"({"currentProfileId": "12", "vpnProps": {"enable": "yes", "ipv6": true},
                        "networkProps": {"bypassDomain": ["a", 1, "b", null]}, "excludeSSIDs": ["x", 2, "y"],
                        "themeProps": {"primaryColor": "red"}, "appSettingProps": {"locale": 5}})"),
        parseJson(R"({"patchClashConfig": {"mixed-port": "x", "tun": {"enable": "no", "route-address": [1, "10.0.0.0/8"]},
                        "dns": {"nameserver": ["1.1.1.1", 2], "enable": "maybe"}, "hosts": {"a": 1, "b": "c"}},
                        "proxiesStyleProps": {"sortType": "nonsense"}, "velnorCompactWindowGeometry": {"width": "wide"}})"),
        parseJson(R"({"networkProps": {"routeMode": "bypassPrivate", "bypassDomain": [1, "b"]},
                        "patchClashConfig": {"tun": {"route-address": ["1.0.0.0/8", 7]}}, "overrideDns": true})"),
        parseJson(R"({"excludeSSIDs": [1, 2, 3], "vpnProps": {"enable": "x"}, "windowProps": 4})"),
        olderSettings("bypassPrivate"),
        olderSettings("global"),
    };
    using salvaging_detail::SalvageMethod;
    const auto compare = [](const std::vector<Json> &fixtures, auto read) {
        for (const Json &stored : fixtures) {
            SCOPED_TRACE(stored.dump().substr(0, 300));
            const auto reread = salvageWith(SalvageMethod::rereading, stored, read);
            const auto whileReading = salvageWith(SalvageMethod::whileReading, stored, read);
            EXPECT_EQ(whileReading.first, reread.first);
            EXPECT_EQ(whileReading.second, reread.second);
            EXPECT_FALSE(reread.second.empty()) << "every fixture is damaged";
        }
    };
    compare(outers, &Outer::fromJson);
    compare(outers, &readOuterFromCopy);
    compare({parseJson(R"({"replace": 1, "names": ["a", 2, "b", 3], "b": {"c": [1, "x", 2]}})"),
             parseJson(R"({"b": {"c": [1, "x"]}, "replace": true, "names": "not a list"})")},
            &readOuterFromCopy);
    compare(groups, &Groups::fromJson);
    compare(wrappers, &Wrapper::fromJson);
    compare(configs, &Config::strictFromJson);
}

// Stored settings with `count` wrong-typed entries in one list or map, as
// the product writes them and in the older forms that are folded into the
// current one before they are read. The salvage takes the entries out while
// it reads, also from the folded copy: the reader runs the same number of
// times for 10 damaged entries as for 200.
TEST(DecodeSalvaging, DamagedEntriesOfStoredSettingsCostNoReadEach)
{
    using Change = std::function<void(Json &, std::size_t)>;
    const std::vector<std::pair<std::string, Change>> damages = {
        {"excludeSSIDs", [](Json &settings, std::size_t count) {
             settings["excludeSSIDs"] = listWith(2 * count, 2, Json(7), [](std::size_t i) { return Json(numbered("w", i)); });
         }},
        {"networkProps.bypassDomain", [](Json &settings, std::size_t count) {
             settings["networkProps"]["bypassDomain"] = listWith(count, 1, Json(false), [](std::size_t) { return Json(); });
         }},
        {"patchClashConfig.hosts", [](Json &settings, std::size_t count) {
             Json hosts = Json::object();
             for (std::size_t i = 0; i < count; ++i)
                 appendMember(hosts, numbered("h", i), Json(i));
             settings["patchClashConfig"]["hosts"] = std::move(hosts);
         }},
    };
    const std::vector<std::pair<std::string, std::function<void(Json &)>>> forms = {
        {"current", [](Json &) {}},
        {"legacy DNS keys", [](Json &settings) { settings["patchClashConfig"].erase("dns-override-keys"); }},
        {"legacy tun", [](Json &settings) { settings["patchClashConfig"].erase("tun-override-keys"); }},
        {"legacy route mode", [](Json &settings) {
             settings["networkProps"].erase("bypassPrivateRoute");
             settings["networkProps"]["routeMode"] = "bypassPrivate";
         }},
    };
    const auto readsFor = [](const std::function<void(Json &)> &form, const Change &damage, std::size_t count) {
        Json settings = Config().toJson();
        form(settings);
        damage(settings, count);
        LogCapture log;
        int reads = 0;
        const Config read = decodeSalvaging("config", settings, [&](const Json &candidate) {
            ++reads;
            return Config::strictFromJson(candidate);
        });
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(read.patchClashConfig.hosts.empty());
        return reads;
    };
    for (const auto &[formName, form] : forms) {
        for (const auto &[where, damage] : damages) {
            SCOPED_TRACE(formName + ", " + where);
            const int few = readsFor(form, damage, 10);
            EXPECT_LE(few, 3);
            EXPECT_EQ(readsFor(form, damage, 200), few);
        }
    }
}

namespace {

// The places of every list and map below `value` (and of every absent
// value, which may stand for one), as JSON pointers.
void collectContainers(const Json &value, const Json::json_pointer &at, std::vector<Json::json_pointer> &found)
{
    if (!at.empty() && (value.is_array() || value.is_object() || value.is_null()))
        found.push_back(at);
    if (value.is_object()) {
        for (const auto &[key, member] : value.items())
            collectContainers(member, at / key, found);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            collectContainers(value[i], at / i, found);
    }
}

// `stored` with `count` copies of `damage` put into the list or map at
// `where`: items after the stored ones, members under keys of their own.
// An absent value becomes a list of them (`asList`) or a map.
Json withDamagedEntries(Json stored, const Json::json_pointer &where, const Json &damage, std::size_t count, bool asList)
{
    Json &container = stored[where];
    if (container.is_null())
        container = asList ? Json::array() : Json::object();
    for (std::size_t i = 0; i < count; ++i) {
        if (container.is_array())
            container.push_back(damage);
        else
            appendMember(container, numbered("damaged", i), damage);
    }
    return stored;
}

} // namespace

// Every list and map of the stored settings and of a profile's overrides,
// as the product writes them (so a field added later is walked too), filled
// with wrong-typed entries: a salvage, in whichever record it runs, takes
// them out while its reader reads, so 200 of them cost as many reads as 10.
TEST(DecodeSalvaging, DamagedEntriesOfEveryStoredListAndMapCostNoReadEach)
{
    ProfileOverrides overrides;
    ProxyProviderOptions provider;
    provider.memberLayout = std::vector<std::string>{"a"};
    overrides.proxyProviders.set("provider", provider);
    const std::vector<std::pair<Json, std::function<void(const Json &)>>> documents = {
        {Config().toJson(), [](const Json &json) { Config::fromJson(json); }},
        {overrides.toJson(), [](const Json &json) { ProfileOverrides::safeFromJson(json); }},
    };
    const std::vector<Json> damages = {Json(true), Json("damaged"), Json::array({Json::array()})};
    std::vector<std::string> salvaged;
    for (const auto &document : documents) {
        const Json &stored = document.first;
        const std::function<void(const Json &)> &read = document.second;
        std::vector<Json::json_pointer> places;
        collectContainers(stored, Json::json_pointer(), places);
        for (const Json::json_pointer &place : places) {
            for (const bool asList : {true, false}) {
                if (!stored[place].is_null() && asList != stored[place].is_array())
                    continue;
                // The first kind of damage that the field refuses.
                const auto readsWith = [&](const Json &damage, std::size_t count, bool *discarded) {
                    const Json damaged = withDamagedEntries(stored, place, damage, count, asList);
                    LogCapture log;
                    const std::uint64_t before = salvageReadCount();
                    read(damaged);
                    *discarded = !discardedLines(log).empty();
                    return salvageReadCount() - before;
                };
                for (const Json &damage : damages) {
                    bool discarded = false;
                    const std::uint64_t few = readsWith(damage, 10, &discarded);
                    if (!discarded)
                        continue;
                    SCOPED_TRACE(place.to_string() + " with " + damage.dump());
                    bool alsoDiscarded = false;
                    EXPECT_EQ(readsWith(damage, 200, &alsoDiscarded), few);
                    EXPECT_TRUE(alsoDiscarded);
                    salvaged.push_back(place.to_string());
                    break;
                }
            }
        }
    }
    // The walk reaches the lists and maps of every salvaging record.
    for (const char *field : {"/appSettingProps/userAgents", "/appSettingProps/filters",
                              "/appSettingProps/tableColumnWidths", "/themeProps/primaryColors", "/excludeSSIDs",
                              "/networkProps/bypassDomain", "/patchClashConfig/hosts", "/patchClashConfig/dns/nameserver",
                              "/patchClashConfig/tun/route-address", "/dns/nameserver-policy", "/sniffer/sniff",
                              "/proxy-providers/provider/memberLayout"})
        EXPECT_NE(std::find(salvaged.begin(), salvaged.end(), field), salvaged.end()) << field;
}
