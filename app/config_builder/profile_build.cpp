/*
 * Gathers the input of one profile build and turns the assembled result into counts, digest and
 * text. The raw configuration comes from one of three sources: the state's own proxies and groups,
 * a script's output, or the core's profile base. getProfile awaits the context's calls one after
 * another, then hands everything to the assembly task in a single record. Only the profile-base
 * route yields an overlay, whose counts and digest combine the assembled part with the profile's;
 * the other two yield a complete configuration.
 */
#include "config_builder/profile_build.h"

#include "common/print.h"
#include "common/script_evaluator.h"
#include "common/text/string_ext.h"

namespace {

// Whitespace alone counts as blank here, unlike the test in dialerGroupsOf, where a filter of
// spaces is still a filter.
bool isBlank(const std::optional<std::string> &text)
{
    return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

} // namespace

std::vector<DialerGroup> dialerGroupsOf(const std::vector<ProxyGroup> &groups)
{
    auto blank = [](const std::optional<std::string> &text) { return !text || text->empty(); };
    std::vector<DialerGroup> result;
    result.reserve(groups.size());
    for (const ProxyGroup &group : groups) {
        // The last field is true only for a group that takes in all proxies with nothing narrowing
        // the choice; a single non-empty filter or type exclusion makes it false.
        result.push_back({group.name, group.proxies.value_or(std::vector<std::string>{}),
                          group.includeAllProxies.value_or(false) && blank(group.filter) && blank(group.excludeFilter)
                              && blank(group.excludeType)});
    }
    return result;
}

PatchClashConfig ProfileBuilder::effectivePatchConfig(const PatchClashConfig &patch) const
{
    const bool safe = _context.safeMode();
    const bool authorized = _context.tunAuthorization() == TunAuthorizationState::authorized;
    return patch.copyWith([&](PatchClashConfig &effective) {
        if (safe) {
            effective.tun.enable = false;
            effective.externalController = ExternalControllerStatus::close;
            // Safe mode ends here, so neither the authorization nor a secret can turn anything
            // back on.
            return;
        }
        effective.tun.enable = patch.tun.enable && authorized;
        // A secret does not open the controller by itself; it only lets the user's own setting
        // stand.
        if (patch.secret.empty())
            effective.externalController = ExternalControllerStatus::close;
    });
}

QCoro::Task<Json> handleEvaluate(std::string script, Json config)
{
    // A missing or null "proxy-providers" becomes an empty map, so a script can add to it without
    // testing for it first. A value of another kind is passed on as it is.
    if (const Json *providers = findMember(config, "proxy-providers"); config.is_object() && (!providers || providers->is_null()))
        config["proxy-providers"] = Json::object();
    std::string input = dumpJson(config);
    std::string output;
    try {
        auto evaluation = scriptEvaluator(std::move(script), std::move(input));
        output = co_await std::move(evaluation);
    } catch (const MessageException &) {
        // Caught ahead of the general handler, so these errors are not wrapped a second time.
        throw;
    } catch (const std::exception &error) {
        throw MessageException(std::string(error.what()));
    }
    // Outside the try block on purpose of error types: what the reader throws about the output is
    // not converted by the handlers above.
    co_return configFromScriptOutput(output);
}

Json configFromScriptOutput(std::string_view text)
{
    Json result = parseJson(text);
    if (const std::optional<JsonPath> damage = findDamagedJson(result)) {
        const Json *marker = &result;
        // Follows the path to the damaged value: a text segment is a map key, a number a list
        // position. An empty path leaves the marker at the root.
        for (const JsonPathSegment &segment : *damage) {
            if (const std::string *key = std::get_if<std::string>(&segment))
                marker = findMember(*marker, *key);
            else
                marker = &(*marker)[std::get<std::size_t>(segment)];
        }
        // The value found there tells the two kinds of damage apart; anything but the depth marker
        // is reported as a number out of range, with its path.
        if (marker && *marker == damagedJsonValue(JsonDamage::nestedTooDeeply))
            throw MessageException("script returned a configuration nested deeper than "
                                   + std::to_string(scriptOutputDepthLimit) + " levels");
        throw MessageException("script returned a number out of range at " + formatJsonPath(*damage));
    }
    if (!result.is_object())
        throw MessageException("script did not return a configuration object");
    return result;
}

QCoro::Task<ProfileBuildResult> ProfileBuilder::getProfile(PatchClashConfig patch, SetupState state)
{
    // Without a profile there is nothing to build: the result has no base, zero counts and empty
    // texts.
    if (!state.profileId)
        co_return ProfileBuildResult{};
    const std::int64_t profileId = *state.profileId;
    // Copied before the first suspension, so the route, DNS and authentication inputs below all
    // come from the same settings.
    const NetworkProps network = _context.networkSettings();

    std::optional<std::string> scriptText;
    const bool custom = state.profileType == ProfileType::custom;
    if (!custom && state.extendType == ExtendType::script && state.script) {
        auto reading = _context.scriptContent(*state.script);
        scriptText = co_await std::move(reading);
    }
    // A missing or empty script text sends the build down the profile-base route instead of
    // failing it.
    const bool script = !custom && scriptText && !scriptText->empty();

    std::optional<std::pair<ProfileBase, QString>> base;
    Json raw;
    std::vector<ProxyGroup> groups;
    std::vector<Rule> rules;
    if (custom) {
        // Only a custom build fills groups and rules; on the other routes both stay empty.
        groups = state.proxyGroups;
        rules = state.rules;
        raw = Json::object();
        raw["proxies"] = appProxiesPayload(state.appProxies, state.proxyDialers, dialerGroupsOf(groups));
    } else if (script) {
        auto reading = _context.getConfig(profileId);
        Json config = co_await std::move(reading);
        auto evaluation = handleEvaluate(*scriptText, std::move(config));
        raw = co_await std::move(evaluation);
    } else {
        auto reading = _context.getProfileBase(profileId);
        base = co_await std::move(reading);
        // With an empty base map the full configuration is fetched instead, but base stays set, so
        // the steps below still produce an overlay.
        if (base->first.config.is_object() && !base->first.config.empty()) {
            raw = base->first.config;
        } else {
            auto config = _context.getConfig(profileId);
            raw = co_await std::move(config);
        }
    }

    auto folder = _context.profilesPath();
    const QString profilesPath = co_await std::move(folder);
    // Reads groups and rules, so it has to come before they are moved into the input.
    auto resolving = _context.resolveInjectedProviders(state, groups, rules);
    InjectedProviders injected = co_await std::move(resolving);

    std::optional<std::string> matchTarget = state.matchTarget;
    // The state's own target wins; the profile's MATCH rules are consulted only when it is blank.
    if (base && isBlank(state.matchTarget))
        matchTarget = lastMatchTarget(base->first.matchRules);

    MakeRealProfileState input;
    input.profilesPath = profilesPath.toStdString();
    input.profileId = profileId;
    input.rawConfig = std::move(raw);
    input.realPatchConfig = std::move(patch);
    input.overrides = state.overrides;
    input.bypassPrivateRoute = network.bypassPrivateRoute;
    input.keepEmptyDnsOverrides = !custom;
    input.appendSystemDns = network.appendSystemDns;
    input.proxyGroups = std::move(groups);
    input.rules = std::move(rules);
    input.addedRules = state.addedRules;
    input.defaultUA = _context.userAgent;
    input.authentication = AuthenticationPropsExt::credentials(network.authentication);
    input.injectedProxyProviders = std::move(injected.proxies);
    input.injectedRuleProviders = std::move(injected.rules);
    input.matchTarget = std::move(matchTarget);
    input.safeMode = _context.safeMode();

    auto assembly = makeRealProfileTask(std::move(input));
    RealProfile real = co_await std::move(assembly);

    ProfileBuildResult result;
    if (!base) {
        result.counts = real.counts;
        result.md5 = std::move(real.md5);
        result.yaml = std::move(real.yaml);
        co_return result;
    }
    const ProfileBase &profileBase = base->first;
    // Copies the text, which is moved into the result only further down; moving it here would
    // leave result.yaml empty.
    result.base = SetupBase{base->second.toStdString(), real.yaml};
    // An overlay with 2 groups on a profile with 5 reports 7.
    result.counts = {real.counts.groups + profileBase.proxyGroups, real.counts.proxies + profileBase.proxies,
                     real.counts.rules + profileBase.rules};
    // Hashing both digests together gives a new value when either the overlay or the profile's
    // digest changes.
    result.md5 = StringExtension::toMd5(real.md5 + profileBase.digest);
    result.yaml = std::move(real.yaml);
    co_return result;
}
