/*
 * Builds the configuration that the core receives from a profile's parsed map and the app's
 * settings, and returns it as YAML with its counts and MD5. makeRealProfile takes the map out of
 * the state and changes it in numbered steps, whose order matters because a later step overwrites
 * or extends what an earlier one left. Values of an unexpected type are either replaced by an
 * empty map or list or reported through jsonTypeError, depending on the section.
 * makeRealProfileTask runs the same work on a worker.
 */
#include "config_builder/make_real_profile.h"

#include "common/scheduling/run_on_worker.h"
#include "common/text/md5.h"
#include "common/text/string_ext.h"
#include "config_builder/live_patch.h"
#include "config_builder/member_writer.h"
#include "config_builder/override_merging.h"
#include "config_builder/providers.h"
#include "config_builder/yaml_writer.h"
#include "models/rule.h"

#include <QString>

#include <system_error>

namespace {

Json enumJson(auto value)
{
    return std::string(enumWireName(value));
}

// The member `key` of `map` when it is a map; else an empty map.
Json mapOrEmpty(const Json &config, std::string_view key)
{
    const Json *value = findMember(config, key);
    return value && value->is_object() ? *value : Json::object();
}

bool isNullOrMissing(const Json &config, std::string_view key)
{
    const Json *value = findMember(config, key);
    return !value || value->is_null();
}

bool aimsAtFinalMatch(const Rule &rule)
{
    // The comparison ignores case, so a target "match" counts as well; a rule without a target
    // does not.
    return rule.ruleTarget && QString::fromStdString(*rule.ruleTarget).toUpper() == QLatin1String("MATCH");
}

const std::string &ruleText(const Json &line)
{
    if (!line.is_string())
        jsonTypeError("a text rule line", line);
    // The reference points into the line itself and is valid only while that line exists
    // unchanged.
    return line.get_ref<const std::string &>();
}

// Step 29: the rule lines.
Json ruleLines(const MakeRealProfileState &state, Json &config)
{
    Json lines = Json::array();
    // A rule list in the state replaces the profile's lines entirely; the added rules are not used
    // then, and the profile's own lines are not even checked.
    if (!state.rules.empty()) {
        for (const Rule &rule : state.rules)
            lines.push_back(RuleExt::rawValue(rule));
        return lines;
    }
    Json base = Json::array();
    if (auto found = config.find("rules"); found != config.end() && !found->is_null()) {
        if (!found->is_array())
            jsonTypeError("a list of rule lines", *found);
        // All lines are checked before any is used, so a line that is not text is reported even
        // when there are no rules to add.
        for (const Json &line : *found)
            (void)ruleText(line);
        // Moves the list out instead of copying it. The "rules" member is left without its content
        // until makeRealProfile assigns the finished lines.
        base = std::move(*found);
    }
    if (state.addedRules.empty())
        return base;

    // The target named in the state comes first, trimmed, and a blank one counts as none.
    // Otherwise the profile's lines are searched, but only when an added rule needs the answer, as
    // that means parsing lines.
    std::optional<std::string> target;
    if (state.matchTarget) {
        std::string text = StringExtension::trimmedText(*state.matchTarget);
        if (!text.empty())
            target = std::move(text);
    }
    if (!target && std::any_of(state.addedRules.begin(), state.addedRules.end(), aimsAtFinalMatch))
        target = lastMatchTarget(base);

    // The added rules go in front because the core tries rules from top to bottom; behind the
    // profile's final MATCH they would not be reached. If that MATCH leads to "Proxy", an added
    // rule aimed at "match" is written with the target "Proxy". When no target was found, the rule
    // keeps its own text.
    lines.get_ref<Json::array_t &>().reserve(state.addedRules.size() + base.size());
    for (const Rule &rule : state.addedRules) {
        if (target && !target->empty() && aimsAtFinalMatch(rule)) {
            Rule aimed = rule;
            aimed.ruleTarget = *target;
            lines.push_back(RuleExt::rawValue(aimed));
        } else {
            lines.push_back(RuleExt::rawValue(rule));
        }
    }
    for (Json &line : base)
        lines.push_back(std::move(line));
    return lines;
}

// The MD5 of `text`. The tree it was written from is no longer needed; for a
// large text the hash runs on a second thread while this one frees the tree,
// the two longest steps after the writing. (Both are done when it returns.)
std::string digestWhileReleasing(const std::string &text, Json tree)
{
    // 1 << 20 is 1048576 bytes; below that a second thread is not used.
    constexpr std::size_t parallelFrom = 1 << 20;
    if (text.size() >= parallelFrom) {
        // The worker reads text by reference, which holds because result() below waits for it
        // before this function returns.
        QFuture<std::string> digest = startOnWorker([&text] { return md5Hex(text); });
        tree = Json();
        return digest.result();
    }
    return md5Hex(text);
}

} // namespace

ConfigCounts configCountsOf(const Json &config)
{
    // A section that is missing or is not a list counts as 0.
    auto lengthOf = [&](std::string_view key) -> std::int64_t {
        const Json *value = findMember(config, key);
        return value && value->is_array() ? static_cast<std::int64_t>(value->size()) : 0;
    };
    return {lengthOf("proxy-groups"), lengthOf("proxies"), lengthOf("rules")};
}

std::optional<std::string> lastMatchTarget(const std::vector<std::string> &ruleLines)
{
    // Searches from the end, so the last MATCH rule with a non-empty target wins; one with an
    // empty target is passed over.
    for (auto line = ruleLines.rbegin(); line != ruleLines.rend(); ++line) {
        const Rule rule = Rule::parse(*line, 0);
        if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->empty())
            return rule.ruleTarget;
    }
    return std::nullopt;
}

std::optional<std::string> lastMatchTarget(const Json &ruleLines)
{
    // The same search made directly on the JSON list, without copying its lines into a vector. It
    // stops at the first hit from the end, so a line that is not text is reported only if the
    // search gets that far.
    if (!ruleLines.is_array())
        return std::nullopt;
    for (auto line = ruleLines.rbegin(); line != ruleLines.rend(); ++line) {
        const Rule rule = Rule::parse(ruleText(*line), 0);
        if (rule.ruleAction == RuleAction::MATCH && rule.ruleTarget && !rule.ruleTarget->empty())
            return rule.ruleTarget;
    }
    return std::nullopt;
}

RealProfile makeRealProfile(MakeRealProfileState state)
{
    // Refers into state, which therefore has to stay in place until the end; only rawConfig is
    // moved out of it here.
    const PatchClashConfig &patch = state.realPatchConfig;
    if (!state.rawConfig.is_object())
        jsonTypeError("a configuration map", state.rawConfig);
    Json config = std::move(state.rawConfig);
    // Room for every key the steps below may add, so appending never copies
    // the profile's values.
    reserveMembers(config, 64);

    // 1-3: controller
    config["external-controller"] =
        !state.safeMode && !patch.secret.empty() ? enumJson(patch.externalController) : Json("");
    config["secret"] = patch.secret;
    // The profile's other controller endpoints are blanked, leaving the address above as the one
    // way in. That address is itself empty in safe mode or when there is no secret.
    config["external-controller-tls"] = "";
    config["external-controller-unix"] = "";
    config["external-controller-pipe"] = "";

    // 4: an inbound interface with a space cannot be used by iptables rules.
    if (auto iptables = config.find("iptables"); iptables != config.end() && iptables->is_object()) {
        const Json *inbound = findMember(*iptables, "inbound-interface");
        if (inbound && inbound->is_string() && inbound->get_ref<const std::string &>().find(' ') != std::string::npos)
            *iptables = Json{{"enable", false}};
    }

    // 5-7
    config["external-ui"] = "";
    // With follow the profile's own value stays, and a missing key stays missing; the other two
    // modes overwrite it.
    switch (patch.interfaceNameMode) {
    case InterfaceNameMode::clear: config["interface-name"] = ""; break;
    case InterfaceNameMode::follow: break;
    case InterfaceNameMode::custom: config["interface-name"] = patch.interfaceName; break;
    }
    config["external-ui-url"] = "";

    // 8-14: general settings
    config["tcp-concurrent"] = patch.tcpConcurrent;
    config["unified-delay"] = patch.unifiedDelay;
    config["ipv6"] = patch.ipv6;
    config["log-level"] = enumJson(patch.logLevel);
    config["port"] = patch.port;
    config["socks-port"] = patch.socksPort;
    config["keep-alive-interval"] = patch.keepAliveInterval;
    config["keep-alive-idle"] = patch.keepAliveIdle;
    config["disable-keep-alive"] = patch.disableKeepAlive;
    config["routing-mark"] = patch.routingMark;
    config["mixed-port"] = patch.mixedPort; // "port" and "socks-port" sit above
    config["redir-port"] = patch.redirPort;
    config["tproxy-port"] = patch.tproxyPort;
    config["find-process-mode"] = enumJson(patch.findProcessMode);
    config["allow-lan"] = patch.allowLan;
    config["authentication"] = state.authentication;
    config["skip-auth-prefixes"] = Json::array();
    config["mode"] = enumJson(patch.mode);

    // 15: TUN
    {
        // The layers go from weak to strong: the profile's map, the DNS hijack default, the
        // profile's override, then the app's own TUN settings. Either of the last two can replace
        // "dns-hijack", while "auto-detect-interface" is set after them and cannot be changed by
        // them.
        Json tun = mapOrEmpty(config, "tun");
        tun["dns-hijack"] = Json::array({"any:53"});
        const Json tunOverride = TunOverrideExt::overrideJson(state.overrides.tun, state.overrides.tunOverrideKeys);
        for (auto it = tunOverride.begin(); it != tunOverride.end(); ++it)
            tun[it.key()] = it.value();
        const Json appTun = TunExt::coreJson(patch.tun);
        for (auto it = appTun.begin(); it != appTun.end(); ++it)
            tun[it.key()] = it.value();
        tun["auto-detect-interface"] = true;
        // The private ranges are added to the list that results from all layers. A value that is
        // missing or is not a list becomes an empty list first.
        if (state.bypassPrivateRoute) {
            Json &excluded = tun["route-exclude-address"];
            if (!excluded.is_array())
                excluded = Json::array();
            for (const std::string &range : privateAddressRanges())
                excluded.push_back(range);
        }
        config["tun"] = std::move(tun);
    }

    // 16
    config["geodata-loader"] = enumJson(patch.geodataLoader);
    config["geo-auto-update"] = patch.geoAutoUpdate;
    config["geo-update-interval"] = patch.geoUpdateInterval;

    // 17-18: sniffer
    {
        const Json snifferOverride =
            SnifferOverrideExt::overrideJson(state.overrides.sniffer, state.overrides.snifferOverrideKeys);
        // An empty override is skipped, so a profile without a sniffer section does not gain one.
        if (!snifferOverride.empty())
            config["sniffer"] = mergeSnifferOverride(mapOrEmpty(config, "sniffer"), snifferOverride);
        // Runs after the merge so that port lists from the profile and from the override are both
        // converted.
        if (auto sniffer = config.find("sniffer"); sniffer != config.end() && sniffer->is_object()) {
            if (auto sniff = sniffer->find("sniff"); sniff != sniffer->end() && sniff->is_object()) {
                for (auto &[name, protocol] : sniff->get_ref<Json::object_t &>()) {
                    if (!protocol.is_object())
                        continue;
                    if (auto ports = protocol.find("ports"); ports != protocol.end() && ports->is_array())
                        *ports = formJsonPorts(*ports);
                }
            }
        }
    }

    // 19-21: profile and providers
    if (isNullOrMissing(config, "profile"))
        config["profile"] = Json::object();
    else if (const Json &profile = config["profile"]; !profile.is_object())
        jsonTypeError("a map of profile settings", profile);
    // Injection follows confinement on purpose: the injected providers do not pass through
    // confineProviders.
    confineProviders(config, "proxy-providers", "proxies", state.profilesPath, state.profileId);
    confineProviders(config, "rule-providers", "rules", state.profilesPath, state.profileId);
    injectUnconfinedProviders(config, "proxy-providers", state.injectedProxyProviders);
    injectUnconfinedProviders(config, "rule-providers", state.injectedRuleProviders);
    // The check above made sure that "profile" is a map, so a member can be set here whatever the
    // profile held before.
    config["profile"]["store-selected"] = false;

    // 22-24
    {
        Json geoXUrl = Json::object();
        for (const auto &[name, url] : GeoResourceUrlMapExt::raw(patch.geoXUrl))
            appendMember(geoXUrl, name, url);
        config["geox-url"] = std::move(geoXUrl);
    }
    config["global-ua"] = patch.globalUa ? *patch.globalUa : state.defaultUA;
    {
        // Indexing creates the member as null when it is missing, so the result has a hosts map
        // even if it stays empty. A value of another type is reported only when there are hosts to
        // add.
        Json &hosts = config["hosts"];
        if (hosts.is_null())
            hosts = Json::object();
        if (!patch.hosts.empty()) {
            if (!hosts.is_object())
                jsonTypeError("a map of hosts", hosts);
            MemberWriter writer(hosts, patch.hosts.size());
            for (const auto &[host, value] : patch.hosts) {
                // Two or more pieces are written as a list; otherwise the original text is kept,
                // not the split piece.
                std::vector<std::string> pieces = splitAtSeparators(value);
                writer.set(host, pieces.size() >= 2 ? Json(std::move(pieces)) : Json(value));
            }
        }
    }

    // 25-27: DNS and NTP
    {
        // Only a boolean true counts as enabled. With a missing key, false or the text "true", the
        // default keys are merged over the profile's section first. The user's override is merged
        // last in either case, so it wins over both.
        Json dns = mapOrEmpty(config, "dns");
        const Json *enable = findMember(dns, "enable");
        if (!(enable && enable->is_boolean() && enable->get<bool>()))
            dns = mergeDnsOverride(std::move(dns), DnsOverrideExt::defaultKeys());
        dns = mergeDnsOverride(std::move(dns), DnsOverrideExt::overrideJson(state.overrides.dns,
                                                                            state.overrides.dnsOverrideKeys,
                                                                            state.keepEmptyDnsOverrides));
        config["dns"] = std::move(dns);
    }
    {
        const Json ntpOverride = NtpOverrideExt::overrideJson(state.overrides.ntp, state.overrides.ntpOverrideKeys);
        // As with the sniffer, no section is created when nothing is overridden.
        if (!ntpOverride.empty()) {
            Json ntp = mapOrEmpty(config, "ntp");
            for (auto it = ntpOverride.begin(); it != ntpOverride.end(); ++it)
                ntp[it.key()] = it.value();
            config["ntp"] = std::move(ntp);
        }
    }
    // Comes after the DNS merges, which could otherwise replace the list and lose the added entry.
    if (state.appendSystemDns) {
        Json &nameserver = config["dns"]["nameserver"];
        if (nameserver.is_null())
            nameserver = Json::array();
        if (!nameserver.is_array())
            jsonTypeError("a list of name servers", nameserver);
        bool present = false;
        // The loop goes on after a hit so that the type of every entry is checked.
        for (const Json &server : nameserver) {
            if (!server.is_string())
                jsonTypeError("a text name server", server);
            present = present || server == "system://";
        }
        if (!present)
            nameserver.push_back("system://");
    }

    // 28: safe mode
    if (state.safeMode) {
        // Placed after the overrides so that none of them can bring these settings back. The NTP
        // switch is touched only where a section exists, whereas the other keys are written in any
        // case.
        config["listeners"] = Json::array();
        config["tunnels"] = Json::array();
        config["ss-config"] = "";
        config["vmess-config"] = "";
        config["tuic-server"] = Json{{"enable", false}};
        config["iptables"] = Json{{"enable", false}};
        config["dns"]["listen"] = "";
        if (auto ntp = config.find("ntp"); ntp != config.end() && ntp->is_object())
            (*ntp)["write-to-system"] = false;
    }

    // 29-31: rules and groups
    Json lines = ruleLines(state, config);
    // Groups in the state replace the profile's list as a whole; without them the profile's groups
    // stay as they are.
    if (!state.proxyGroups.empty()) {
        Json groups = Json::array();
        for (const ProxyGroup &group : state.proxyGroups)
            groups.push_back(ProxyGroupExt::definition(group));
        config["proxy-groups"] = std::move(groups);
    }
    config["rules"] = std::move(lines);

    // 32
    RealProfile result;
    // The order is fixed: counting and writing need the tree, the digest needs the finished text,
    // and the tree is given up in the last step.
    result.counts = configCountsOf(config);
    result.yaml = writeYaml(config);
    result.md5 = digestWhileReleasing(result.yaml, std::move(config));
    return result;
}

QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state)
{
    // The lambda is mutable because it moves its captured state on into the build, which saves
    // copying the whole profile but means that it can run only once.
    return runOnWorker([state = std::move(state)]() mutable { return makeRealProfile(std::move(state)); });
}
