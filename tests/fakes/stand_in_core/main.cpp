// Stand-in proxy core for tests and benchmarks. Takes exactly one argument,
// the pipe path, connects to it and answers requests as the JSON script named
// by VELNOR_STAND_IN_SCRIPT says (without one it answers every request with a
// null result). Every frame it receives is appended, one line each, to the
// script's "record" file.
//
// Script keys:
//   "record": path; "spillDir": the app's "responses" folder; "onConnect":
//   actions after each connect; "connectDelayMs": a wait before the first
//   connect;
//   "methods": {name: rule or [rule, ...]} (a list is used in turn, the last
//   rule repeating); "default": rule for other methods.
// Rule keys: "result", "error", "reply" (sent with "id" added unless "noId"),
//   "replyRaw" (texts sent as they are, in order, each "$ID" in them replaced
//   by the request's id), "spillRaw" (a text written as the spill file, whose
//   path the reply names), "echoArguments", "resultBytes" (a text of that
//   many "x"), "delayMs",
//   "times" (replies sent), "silent", "spill" ("valid", "outside",
//   "subfolder", "unreadable", "symlink", "linkedFolder": a path that
//   reads as directly inside the folder but passes through a link to a
//   folder elsewhere), "after" (actions), "resultFromArguments" ({field:
//   argument name}: the result is "result" (an object, empty when absent)
//   with each field set to that argument of the request), "byArgument"
//   ({"name": argument name, "rules": {value: rule}}: a request whose
//   argument has one of those values is answered by that rule instead).
// Actions: {"send": object}, {"sendRaw": text}, {"sendHex": "ff fe"},
//   {"event": event}, {"events": [event, ...]}, {"flood": {"count": n,
//   "event": event}}, {"sleepMs": n}, {"crash": true}, {"exit": code},
//   {"oversizeFrame": true}, {"reconnectAfterMs": n}, {"pauseReadingMs": n}
//   (reads nothing from the pipe for that long, after the read under way; a
//   SIGUSR1 ends the pause).
//
// "working": true answers every method the app sends as a working core
// would, where "methods" has no rule for it and there is no "default":
//   initClash true (getIsInit then true, false before); setupConfig,
//   updateConfig, validateConfig and clearEffect "" (success); decryptConfig
//   an error (the stand-in decrypts nothing); convertProxies, getExternalProviders
//   []; decodeShareLinks one empty list per link; getConfig {}; getProfileBase
//   an empty base whose digest follows the file's bytes; compileRuleSet
//   "classical" in the format its name ends in ("yaml", "mrs", else "text");
//   getProxies no proxies; getTraffic and getTotalTraffic 0 and 0;
//   resetTraffic, closeConnections, resetConnections, startListener and
//   stopListener true; getExternalProvider null (no such provider); the
//   routing methods below with an empty "route" when there is none.
//
// "route": the core's routing as the app follows it, answering the methods
// below unless "methods" has a rule for them. Keys: "epoch" (the core epoch,
// 1 when absent), "entry" (the group that traffic without a named proxy
// takes, "GLOBAL" when absent), "exits" ({proxy: {"ip": text, "loc": two
// letters}}: where traffic through that proxy leaves; "DIRECT" for traffic
// that is not proxied), "delays" ({proxy: milliseconds}: a proxy without one
// times out). The picks start as the "now" of each group in the "getProxies"
// rule's result, whose answers then carry the picks of the moment.
//   watchRoute: true subscribes and answers the snapshot ("core-epoch",
//     "picks-version", "picks"); false releases.
//   changeProxy: a member of the group becomes its pick; the picks version
//     goes up and a subscriber gets a "routeChanged" event with the snapshot.
//   outboundIp: follows the picks from "proxy-name" (the entry when empty) to
//     a proxy and answers the first address of "urls" ending in
//     "/cdn-cgi/trace" with "ip=...\nloc=..." lines, the chain (the proxy
//     first, the outermost group last) and the epoch and picks version; an
//     error without an exit or such an address.
//   asyncTestDelay: {"name", "url", "value"} after the proxy's delay (at most
//     a second), -1 for a proxy without one.

#include "native/pipe_client.h"
#include "native/pipe_framing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
using velnor::native::PipeClient;

namespace {

// Until when the reader takes nothing from the pipe (a SIGUSR1 ends it).
std::atomic<Clock::rep> g_readsPausedUntil {0};
static_assert(std::atomic<Clock::rep>::is_always_lock_free);

struct Connection {
    std::unique_ptr<PipeClient> client;
    std::thread reader;
};

class StandInCore {
public:
    StandInCore(std::string pipeName, Json script) : _pipeName(std::move(pipeName)), _script(std::move(script))
    {
        if (_script.contains("record"))
            _record.open(_script["record"].get<std::string>(), std::ios::app | std::ios::binary);
        if (_script.contains("spillDir"))
            _spillDir = _script["spillDir"].get<std::string>();
        _working = _script.value("working", false);
        if (_script.contains("route") && _script["route"].is_object())
            startRoute(_script["route"]);
        else if (_working)
            startRoute(Json::object());
    }

    int run()
    {
        if (_script.contains("connectDelayMs"))
            std::this_thread::sleep_for(std::chrono::milliseconds(_script["connectDelayMs"].get<int>()));
        connect();
        for (;;) {
            std::unique_lock lock(_mutex);
            const auto deadline = _timers.empty() ? Clock::now() + std::chrono::hours(24) : _timers.begin()->first;
            _wake.wait_until(lock, deadline, [&] { return !_incoming.empty() || (_lost && !_reconnecting) || _due(); });
            if (!_incoming.empty()) {
                std::string frame = std::move(_incoming.front());
                _incoming.pop_front();
                lock.unlock();
                handleFrame(frame);
                continue;
            }
            if (_due()) {
                auto node = _timers.extract(_timers.begin());
                lock.unlock();
                node.mapped()();
                continue;
            }
            if (_lost && !_reconnecting)
                return 0;
        }
    }

private:
    bool _due() const { return !_timers.empty() && _timers.begin()->first <= Clock::now(); }

    void connect()
    {
        auto connection = std::make_unique<Connection>();
        connection->client = std::make_unique<PipeClient>();
        connection->client->connect(_pipeName);
        PipeClient *client = connection->client.get();
        // Cleared before the reader starts: a connection the app drops at
        // once is seen lost by the reader, which must not be undone here.
        {
            std::lock_guard lock(_mutex);
            _lost = false;
        }
        connection->reader = std::thread([this, client] { readLoop(client); });
        _connection = std::move(connection);
        if (_script.contains("onConnect"))
            runActions(_script["onConnect"]);
    }

    void disconnect()
    {
        if (!_connection)
            return;
        _connection->client->shutdown();
        _connection->reader.join();
        _connection.reset();
    }

    void readLoop(PipeClient *client)
    {
        velnor::native::FrameDecoder decoder;
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            while (Clock::now() < Clock::time_point(Clock::duration(g_readsPausedUntil.load())))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            size_t n = 0;
            try {
                n = client->readSome(buffer.data(), buffer.size());
            } catch (const std::exception &) {
                n = 0;
            }
            if (n == 0 || !decoder.feed(buffer.data(), n))
                break;
            std::lock_guard lock(_mutex);
            while (auto frame = decoder.next())
                _incoming.push_back(std::move(*frame));
            _wake.notify_all();
        }
        std::lock_guard lock(_mutex);
        _lost = true;
        _wake.notify_all();
    }

    void at(Clock::duration delay, std::function<void()> action)
    {
        std::lock_guard lock(_mutex);
        _timers.emplace(Clock::now() + delay, std::move(action));
    }

    void writeFrame(std::string_view payload)
    {
        if (!_connection)
            return;
        try {
            _connection->client->write(velnor::native::encodeFrame(payload));
        } catch (const std::exception &) {
        }
    }

    void sendJson(const Json &value) { writeFrame(value.dump()); }

    void handleFrame(const std::string &frame)
    {
        if (_record.is_open()) {
            _record << frame << '\n';
            _record.flush();
        }
        Json request;
        try {
            request = Json::parse(frame);
        } catch (const std::exception &) {
            return;
        }
        if (!request.is_object() || !request.contains("method"))
            return;
        const std::string method = request["method"].is_string() ? request["method"].get<std::string>() : "";
        if (routes(method)) {
            answerRoute(method, request);
            return;
        }
        const Json id = request.contains("id") ? request["id"] : Json();
        if (_working && !hasRule(method)) {
            sendJson(workingAnswer(method, id, request.value("arguments", Json())));
            return;
        }
        const Json rule = chooseByArgument(ruleFor(method), request);
        const auto delay = std::chrono::milliseconds(rule.value("delayMs", 0));
        auto reply = [this, rule, id, request] { answer(rule, id, request); };
        if (delay.count() > 0)
            at(delay, reply);
        else
            reply();
    }

    bool hasRule(const std::string &method) const
    {
        const auto methods = _script.find("methods");
        return _script.contains("default") || (methods != _script.end() && methods->contains(method));
    }

    // What a working core answers (see "working" above).
    Json workingAnswer(const std::string &method, const Json &id, const Json &arguments)
    {
        Json reply {{"id", id}};
        Json &result = reply["result"];
        if (method == "initClash") {
            _initialised = true;
            result = true;
        } else if (method == "getIsInit") {
            result = _initialised;
        } else if (method == "setupConfig" || method == "updateConfig" || method == "validateConfig" ||
                   method == "clearEffect") {
            result = "";
        } else if (method == "decryptConfig") {
            reply.erase("result");
            reply["error"] = Json {{"code", "unsupported"}, {"message", "the stand-in core decrypts no files"}};
        } else if (method == "convertProxies" || method == "getExternalProviders") {
            result = Json::array();
        } else if (method == "decodeShareLinks") {
            result = Json::array();
            for (size_t i = 0; i < (arguments.is_array() ? arguments.size() : 0); ++i)
                result.push_back(Json::array());
        } else if (method == "getConfig") {
            result = Json::object();
        } else if (method == "getProfileBase") {
            result = Json {{"config", Json::object()}, {"digest", digestOf(arguments)}, {"match-rules", Json::array()},
                           {"proxies", 0}, {"proxy-groups", 0}, {"rules", 0}};
        } else if (method == "compileRuleSet") {
            const std::string name = arguments.is_object() ? arguments.value("name", "") : "";
            const auto endsWith = [&](const char *suffix) { return name.ends_with(suffix); };
            const char *format = endsWith(".yaml") || endsWith(".yml") ? "yaml" : endsWith(".mrs") ? "mrs" : "text";
            result = Json {{"behavior", "classical"}, {"format", format}};
        } else if (method == "getProxies") {
            result = Json {{"proxies", Json::object()}, {"all", Json::array()}};
        } else if (method == "getTraffic" || method == "getTotalTraffic") {
            result = Json {{"up", 0}, {"down", 0}};
        } else if (method == "resetTraffic" || method == "closeConnections" || method == "resetConnections" ||
                   method == "startListener" || method == "stopListener") {
            result = true;
        }
        return reply;
    }

    // FNV-1a of the file at `path` (empty for a file that cannot be read).
    static std::string digestOf(const Json &path)
    {
        std::uint64_t hash = 14695981039346656037ull;
        if (path.is_string()) {
            std::ifstream file(path.get<std::string>(), std::ios::binary);
            for (char c; file.get(c);)
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
        return text;
    }

    Json ruleFor(const std::string &method)
    {
        const auto methods = _script.find("methods");
        if (methods == _script.end() || !methods->contains(method))
            return _script.value("default", Json::object());
        const Json &entry = (*methods)[method];
        if (!entry.is_array())
            return entry;
        const size_t used = _used[method]++;
        return entry.empty() ? Json::object() : entry[std::min(used, entry.size() - 1)];
    }

    // The rule that "byArgument" picks for the request, else the rule itself.
    static Json chooseByArgument(const Json &rule, const Json &request)
    {
        if (!rule.contains("byArgument"))
            return rule;
        const Json &choice = rule["byArgument"];
        const Json arguments = request.value("arguments", Json::object());
        const std::string name = choice.value("name", "");
        if (!arguments.is_object() || !arguments.contains(name) || !arguments[name].is_string())
            return rule;
        const std::string value = arguments[name].get<std::string>();
        const Json rules = choice.value("rules", Json::object());
        return rules.contains(value) ? rules[value] : rule;
    }

    void answer(const Json &rule, const Json &id, const Json &request)
    {
        if (rule.contains("replyRaw")) {
            const std::string idText = id.is_string() ? id.get<std::string>() : std::string();
            for (const Json &text : rule["replyRaw"]) {
                std::string frame = text.get<std::string>();
                for (size_t at = frame.find("$ID"); at != std::string::npos; at = frame.find("$ID", at + idText.size()))
                    frame.replace(at, 3, idText);
                writeFrame(frame);
            }
        } else if (rule.contains("spillRaw")) {
            const fs::path path = fs::path(_spillDir) / ("reply-" + (id.is_string() ? id.get<std::string>() : "x") + ".json");
            std::ofstream(path, std::ios::binary) << rule["spillRaw"].get<std::string>();
            sendJson(Json {{"id", id}, {"file", path.string()}});
        } else if (!rule.value("silent", false)) {
            Json reply;
            if (rule.contains("reply")) {
                reply = rule["reply"];
                if (!rule.value("noId", false) && reply.is_object())
                    reply["id"] = id;
            } else {
                reply = Json::object();
                reply["id"] = id;
                if (rule.contains("error"))
                    reply["error"] = rule["error"];
                else if (rule.value("echoArguments", false))
                    reply["result"] = request.value("arguments", Json());
                else if (rule.contains("resultFromArguments"))
                    reply["result"] = resultFromArguments(rule, request);
                else if (rule.contains("resultBytes"))
                    reply["result"] = std::string(rule["resultBytes"].get<size_t>(), 'x');
                else
                    reply["result"] = rule.value("result", Json());
                if (_route.is_object() && request.value("method", std::string()) == "getProxies")
                    withPicks(reply["result"]);
            }
            if (rule.contains("spill"))
                reply = spill(rule["spill"].get<std::string>(), reply, id);
            const int times = rule.value("times", 1);
            for (int i = 0; i < times; ++i)
                sendJson(reply);
        }
        if (rule.contains("after"))
            runActions(rule["after"]);
    }

    static Json resultFromArguments(const Json &rule, const Json &request)
    {
        Json result = rule.value("result", Json::object());
        const Json arguments = request.value("arguments", Json::object());
        for (const auto &[field, argument] : rule["resultFromArguments"].items()) {
            const std::string name = argument.get<std::string>();
            result[field] = arguments.is_object() && arguments.contains(name) ? arguments[name] : Json();
        }
        return result;
    }

    // Writes the reply into a file and gives the reply that names it.
    Json spill(const std::string &kind, const Json &reply, const Json &id)
    {
        const std::string name = "reply-" + (id.is_string() ? id.get<std::string>() : std::string("x")) + ".json";
        fs::path path = fs::path(_spillDir) / name;
        if (kind == "outside")
            path = fs::path(_spillDir).parent_path() / name;
        else if (kind == "subfolder")
            path = fs::path(_spillDir) / "sub" / name;
        if (kind == "linkedFolder") {
            // <spill>/hop/../<name> where hop is a link to <home>/elsewhere/inner:
            // the file system finds <home>/elsewhere/<name>.
            const fs::path elsewhere = fs::path(_spillDir).parent_path() / "elsewhere";
            fs::create_directories(elsewhere / "inner");
            fs::remove(fs::path(_spillDir) / "hop");
            fs::create_directory_symlink(elsewhere / "inner", fs::path(_spillDir) / "hop");
            std::ofstream(elsewhere / name, std::ios::binary) << reply.dump();
            Json pointer = Json::object();
            pointer["id"] = id;
            pointer["file"] = (fs::path(_spillDir) / "hop" / ".." / name).string();
            return pointer;
        }
        fs::create_directories(path.parent_path());
        if (kind == "symlink") {
            const fs::path target = fs::path(_spillDir).parent_path() / ("target-" + name);
            std::ofstream(target, std::ios::binary) << reply.dump();
            fs::remove(path);
            fs::create_symlink(target, path);
        } else {
            std::ofstream out(path, std::ios::binary);
            if (kind == "unreadable")
                out << "{not json";
            else
                out << reply.dump();
        }
        Json pointer = Json::object();
        pointer["id"] = id;
        pointer["file"] = path.string();
        return pointer;
    }

    // The routing model ("route").

    void startRoute(const Json &route)
    {
        _route = route;
        _epoch = route.value("epoch", 1);
        const Json proxies = proxiesOfScript();
        for (const auto &[name, proxy] : proxies.items()) {
            if (proxy.is_object() && proxy.contains("now") && proxy["now"].is_string())
                _picks[name] = proxy["now"].get<std::string>();
        }
    }

    // The "proxies" map of the "getProxies" rule's result.
    Json proxiesOfScript() const
    {
        const Json methods = _script.value("methods", Json::object());
        const Json rule = methods.value("getProxies", Json::object());
        if (!rule.is_object() || !rule.contains("result") || !rule["result"].is_object())
            return Json::object();
        return rule["result"].value("proxies", Json::object());
    }

    bool routes(const std::string &method) const
    {
        static const char *const modelled[] = {"watchRoute", "changeProxy", "outboundIp", "asyncTestDelay"};
        if (!_route.is_object() || (_script.contains("methods") && _script["methods"].contains(method)))
            return false;
        return std::find(std::begin(modelled), std::end(modelled), method) != std::end(modelled);
    }

    Json snapshot() const
    {
        Json picks = Json::object();
        for (const auto &[group, member] : _picks)
            picks[group] = member;
        return Json {{"core-epoch", _epoch}, {"picks-version", _picksVersion}, {"picks", picks}};
    }

    void withPicks(Json &result) const
    {
        if (!result.is_object() || !result.contains("proxies") || !result["proxies"].is_object())
            return;
        for (const auto &[group, member] : _picks) {
            if (result["proxies"].contains(group) && result["proxies"][group].is_object())
                result["proxies"][group]["now"] = member;
        }
    }

    // From `name` along the picks to a proxy: the proxy first, `name` last.
    std::vector<std::string> chainOf(std::string name) const
    {
        std::vector<std::string> chain {name};
        for (int depth = 0; depth < 8; ++depth) {
            const auto pick = _picks.find(name);
            if (pick == _picks.end())
                break;
            name = pick->second;
            chain.insert(chain.begin(), name);
        }
        return chain;
    }

    void answerRoute(const std::string &method, const Json &request)
    {
        const Json id = request.contains("id") ? request["id"] : Json();
        const Json arguments = request.value("arguments", Json());
        const auto text = [&](const char *key) {
            return arguments.is_object() && arguments.contains(key) && arguments[key].is_string()
                       ? arguments[key].get<std::string>() : std::string();
        };
        Json reply {{"id", id}};
        if (method == "watchRoute") {
            _watching = arguments.is_boolean() && arguments.get<bool>();
            reply["result"] = _watching ? snapshot() : Json();
        } else if (method == "changeProxy") {
            const std::string group = text("group-name");
            const std::string member = text("proxy-name");
            const Json proxies = proxiesOfScript();
            const Json all = proxies.contains(group) && proxies[group].is_object()
                                 ? proxies[group].value("all", Json::array()) : Json::array();
            if (std::find(all.begin(), all.end(), Json(member)) == all.end()) {
                reply["result"] = Json {{"message", "no member " + member + " in group " + group}, {"changed", false}};
            } else {
                const bool changed = _picks[group] != member;
                _picks[group] = member;
                if (changed)
                    ++_picksVersion;
                reply["result"] = Json {{"message", ""}, {"changed", changed}};
                if (changed && _watching)
                    sendJson(Json {{"method", "message"},
                                   {"arguments", Json {{"type", "routeChanged"}, {"data", snapshot()}}}});
            }
        } else if (method == "outboundIp") {
            const std::string asked = text("proxy-name");
            const std::vector<std::string> chain = chainOf(asked.empty() ? _route.value("entry", "GLOBAL") : asked);
            const Json exits = _route.value("exits", Json::object());
            const Json exit = exits.value(chain.front(), Json());
            std::string source;
            for (const Json &url : arguments.is_object() ? arguments.value("urls", Json::array()) : Json::array()) {
                const std::string address = url.is_string() ? url.get<std::string>() : "";
                if (source.empty() && address.size() >= 14 && address.ends_with("/cdn-cgi/trace"))
                    source = address;
            }
            Json result {{"url", source}, {"body", ""}, {"delay", 40}, {"chains", chain},
                         {"core-epoch", _epoch}, {"picks-version", _picksVersion}};
            if (!exit.is_object() || source.empty())
                result["error"] = "no route to an address source";
            else
                result["body"] = "ip=" + exit.value("ip", "") + "\nloc=" + exit.value("loc", "") + "\n";
            reply["result"] = result;
        } else if (method == "asyncTestDelay") {
            const std::string name = text("proxy-name");
            const Json delays = _route.value("delays", Json::object());
            const int value = delays.contains(name) ? delays[name].get<int>() : -1;
            reply["result"] = Json {{"name", name}, {"url", text("test-url")}, {"value", value}};
            at(std::chrono::milliseconds(std::clamp(value, 0, 1000)), [this, reply] { sendJson(reply); });
            return;
        }
        sendJson(reply);
    }

    void runActions(const Json &actions)
    {
        for (const Json &action : actions) {
            if (action.contains("send"))
                sendJson(action["send"]);
            if (action.contains("sendRaw"))
                writeFrame(action["sendRaw"].get<std::string>());
            if (action.contains("sendHex")) {
                std::string bytes;
                const std::string hex = action["sendHex"].get<std::string>();
                for (size_t i = 0; i + 1 < hex.size();) {
                    if (hex[i] == ' ') {
                        ++i;
                        continue;
                    }
                    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                    i += 2;
                }
                writeFrame(bytes);
            }
            if (action.contains("event"))
                sendJson(Json {{"method", "message"}, {"arguments", action["event"]}});
            if (action.contains("events"))
                sendJson(Json {{"method", "message"}, {"arguments", action["events"]}});
            if (action.contains("flood")) {
                const Json &flood = action["flood"];
                const int count = flood.value("count", 100);
                const std::string frame = Json {{"method", "message"}, {"arguments", flood["event"]}}.dump();
                for (int i = 0; i < count; ++i)
                    writeFrame(frame);
            }
            if (action.contains("pauseReadingMs")) {
                const auto until = Clock::now() + std::chrono::milliseconds(action["pauseReadingMs"].get<int>());
                g_readsPausedUntil = until.time_since_epoch().count();
            }
            if (action.contains("sleepMs"))
                std::this_thread::sleep_for(std::chrono::milliseconds(action["sleepMs"].get<int>()));
            if (action.contains("oversizeFrame") && _connection) {
                const char header[4] = {'\xff', '\xff', '\xff', '\x7f'};
                try {
                    _connection->client->write(std::string_view(header, 4));
                } catch (const std::exception &) {
                }
            }
            if (action.contains("crash")) {
                std::fflush(nullptr);
                std::_Exit(70);
            }
            if (action.contains("exit")) {
                std::fflush(nullptr);
                std::_Exit(action["exit"].get<int>());
            }
            if (action.contains("reconnectAfterMs")) {
                _reconnecting = true;
                disconnect();
                const auto delay = std::chrono::milliseconds(action["reconnectAfterMs"].get<int>());
                at(delay, [this] {
                    try {
                        connect();
                    } catch (const std::exception &error) {
                        std::cerr << "stand-in core: reconnect failed: " << error.what() << '\n';
                        std::_Exit(3);
                    }
                    _reconnecting = false;
                });
                return;
            }
        }
    }

    std::string _pipeName;
    Json _script;
    std::ofstream _record;
    std::string _spillDir;
    std::map<std::string, size_t> _used;
    std::unique_ptr<Connection> _connection;
    bool _reconnecting = false;
    Json _route;
    std::map<std::string, std::string> _picks;
    std::int64_t _epoch = 1;
    std::int64_t _picksVersion = 1;
    bool _watching = false;
    bool _working = false;
    bool _initialised = false;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::string> _incoming;
    std::multimap<Clock::time_point, std::function<void()>> _timers;
    bool _lost = false;
};

} // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
    std::signal(SIGUSR1, [](int) { g_readsPausedUntil = 0; });
#endif
    if (argc != 2) {
        std::cerr << "usage: velnor_stand_in_core <pipe path>\n";
        return 2;
    }
    Json script = Json::object();
    if (const char *path = std::getenv("VELNOR_STAND_IN_SCRIPT"); path && *path) {
        std::ifstream in(path, std::ios::binary);
        try {
            script = Json::parse(in);
        } catch (const std::exception &error) {
            std::cerr << "stand-in core: bad script: " << error.what() << '\n';
            return 2;
        }
    }
    try {
        StandInCore core(argv[1], std::move(script));
        const int code = core.run();
        std::_Exit(code);
    } catch (const std::exception &error) {
        std::cerr << "stand-in core: " << error.what() << '\n';
        return 1;
    }
}
