#pragma once
// The groups the server list tests stand on: two select groups with a
// test URL of their own (one holding an information entry and a url-test
// group as members), the url-test group, and GLOBAL; and the stand-in core's
// latency answers for their nodes.

#include "common/json/json.h"
#include "models/proxy_group.h"

#include <string>
#include <vector>

namespace serverListing {

inline const std::string tokyo = "🇯🇵 Tokyo 01";
inline const std::string osaka = "🇯🇵 大阪 Osaka 02";
inline const std::string hongKong = "🇭🇰 香港 HK 03";
inline const std::string losAngeles = "🇺🇸 US-LA 洛杉矶";
inline const std::string singapore = "🇸🇬 Singapore 狮城";
inline const std::string info = "剩余流量：12 GB";
inline const std::string probeUrl = "https://probe.test/generate_204";

inline Group selectGroup(std::string name, std::vector<std::string> members, GroupType type = GroupType::Selector)
{
    Group group;
    group.name = std::move(name);
    group.type = type;
    group.hidden = false;
    for (const std::string &member : members)
        group.all.push_back(Proxy{.name = member, .type = "Shadowsocks"});
    if (!group.all.empty())
        group.now = group.all.front().name;
    return group;
}

// GLOBAL, Proxy, Streaming, Auto.
inline std::vector<Group> groups()
{
    Group global = selectGroup("GLOBAL", {"Proxy", "Streaming", "Auto"});
    global.hidden = true;
    Group proxy = selectGroup("Proxy", {tokyo, osaka, info, "Auto", hongKong});
    proxy.testUrl = probeUrl;
    Group streaming = selectGroup("Streaming", {losAngeles, hongKong});
    streaming.testUrl = probeUrl;
    Group automatic = selectGroup("Auto", {singapore, tokyo}, GroupType::URLTest);
    return {global, proxy, streaming, automatic};
}

// Tokyo 120 ms, Osaka 450, Hong Kong 900, Singapore timed out; others none.
inline Json delayAnswers()
{
    const auto answer = [](int value) {
        return Json{{"resultFromArguments", {{"name", "proxy-name"}, {"url", "test-url"}}},
                    {"result", {{"value", value}}}};
    };
    Json rule = answer(0);
    rule["byArgument"] = {{"name", "proxy-name"},
                          {"rules", {{tokyo, answer(120)}, {osaka, answer(450)}, {hongKong, answer(900)},
                                     {singapore, answer(-1)}}}};
    return rule;
}

// The core's answer to a group refresh: an error, so that the groups the test
// set stay (a refresh follows each pick).
inline Json keepGroups()
{
    return Json{{"error", {{"code", "unavailable"}, {"message", "no group report in this test"}}}};
}

} // namespace serverListing
