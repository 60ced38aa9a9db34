#pragma once
// Values that the run-time state passes around: the inputs of a core setup and
// of a configuration build, what the system proxy must be, the network
// settings it depends on, status messages. None of them is stored or sent.

#include "enum/enums.h"
#include "models/custom_proxy.h"
#include "models/patch_clash_config.h"
#include "models/profile_overrides.h"
#include "models/proxy_group.h"
#include "models/record.h"
#include "models/resources.h"
#include "models/rule.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An installed application package; nothing creates one on this platform.
struct Package {
    std::string packageName;
    std::string label;

    VELNOR_RECORD(Package, VELNOR_FIELD(packageName), VELNOR_FIELD(label));
};

// ---------------------------------------------------------------- core setup

// The inputs of one core setup for one profile. Without a profile every list
// and map is empty and the profile fields keep their defaults.
struct SetupState {
    std::optional<std::int64_t> profileId;
    std::optional<std::int64_t> profileLastUpdateDate; // milliseconds since the epoch
    ProfileType profileType = ProfileType::file;
    ExtendType extendType = ExtendType::standard;
    std::vector<Rule> rules;             // a custom profile's rules
    std::vector<ProxyGroup> proxyGroups; // a custom profile's groups
    std::vector<Rule> addedRules;        // the rules the user added to a file or URL profile
    std::optional<Script> script;
    ProfileOverrides overrides;
    std::vector<ClashProvider> clashProviders;
    OrderedMap<std::string, std::int64_t> profileProviders;
    std::vector<CustomProxy> appProxies;
    OrderedMap<std::int64_t, std::string> proxyDialers; // custom proxy id -> dialer target name
    std::optional<std::string> matchTarget;

    VELNOR_RECORD(SetupState, VELNOR_FIELD(profileId), VELNOR_FIELD(profileLastUpdateDate),
                  VELNOR_FIELD(profileType), VELNOR_FIELD(extendType), VELNOR_FIELD(rules),
                  VELNOR_FIELD(proxyGroups), VELNOR_FIELD(addedRules), VELNOR_FIELD(script),
                  VELNOR_FIELD(overrides), VELNOR_FIELD(clashProviders), VELNOR_FIELD(profileProviders),
                  VELNOR_FIELD(appProxies), VELNOR_FIELD(proxyDialers), VELNOR_FIELD(matchTarget));
};

// The input of one background configuration build. The worker owns it: it is
// moved in, and the raw configuration becomes the working map.
struct MakeRealProfileState {
    std::string profilesPath;
    std::int64_t profileId = 0;
    Json rawConfig = Json::object();
    PatchClashConfig realPatchConfig;
    ProfileOverrides overrides;
    bool bypassPrivateRoute = false;
    bool keepEmptyDnsOverrides = false; // true unless the profile is a custom one
    bool appendSystemDns = false;
    std::vector<ProxyGroup> proxyGroups; // a custom profile's groups
    std::vector<Rule> rules;             // a custom profile's rules
    std::vector<Rule> addedRules;
    std::string defaultUA;
    std::vector<std::string> authentication; // "user:password"; never in the text form
    Json injectedProxyProviders = Json::object();
    Json injectedRuleProviders = Json::object();
    std::optional<std::string> matchTarget;
    bool safeMode = false;

    VELNOR_RECORD(MakeRealProfileState, VELNOR_FIELD(profilesPath), VELNOR_FIELD(profileId),
                  VELNOR_FIELD(rawConfig), VELNOR_FIELD(realPatchConfig), VELNOR_FIELD(overrides),
                  VELNOR_FIELD(bypassPrivateRoute), VELNOR_FIELD(keepEmptyDnsOverrides),
                  VELNOR_FIELD(appendSystemDns), VELNOR_FIELD(proxyGroups), VELNOR_FIELD(rules),
                  VELNOR_FIELD(addedRules), VELNOR_FIELD(defaultUA), VELNOR_FIELD(authentication).secret(),
                  VELNOR_FIELD(injectedProxyProviders), VELNOR_FIELD(injectedRuleProviders),
                  VELNOR_FIELD(matchTarget), VELNOR_FIELD(safeMode));
};


// What the system proxy must be.
struct ProxyState {
    bool isStart = false;                // the VPN runs and is not suspended
    bool systemProxy = false;            // the system proxy is wanted
    std::vector<std::string> bassDomain; // the bypass list (the name is spelt so)
    std::int64_t port = 0;               // the mixed port

    VELNOR_RECORD(ProxyState, VELNOR_FIELD(isStart), VELNOR_FIELD(systemProxy), VELNOR_FIELD(bassDomain),
                  VELNOR_FIELD(port));
};

// The two network settings the proxy state depends on.
struct SystemProxySelectorState {
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;

    VELNOR_RECORD(SystemProxySelectorState, VELNOR_FIELD(systemProxy), VELNOR_FIELD(bypassDomain));
};

// An action offered with a status message.
struct MessageActionState {
    std::string label;
    records::RecordFunction<void()> action;

    VELNOR_RECORD(MessageActionState, VELNOR_FIELD(label), VELNOR_FIELD(action));
};

// One status message.
struct CommonMessage {
    std::string id;
    std::string text;
    MessageLevel level = MessageLevel::info;
    std::chrono::microseconds duration = std::chrono::seconds(3);
    std::optional<MessageActionState> actionState;

    VELNOR_RECORD(CommonMessage, VELNOR_FIELD(id), VELNOR_FIELD(text), VELNOR_FIELD(level), VELNOR_FIELD(duration),
                  VELNOR_FIELD(actionState));

    // A message with a fresh version-4 UUID that shows 3 seconds (info,
    // success), 5 (warning) or 6 (error), and at least 6 with an action.
    static CommonMessage make(std::string text, MessageLevel level = MessageLevel::info,
                              std::optional<MessageActionState> actionState = std::nullopt);
};
