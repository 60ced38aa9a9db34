#pragma once
// What the app hands to the core when it initialises it (InitParams),
// applies a configuration (SetupParams with SetupBase) and changes live
// settings (UpdateParams); the summary of a profile that the core reports
// (ProfileBase); and the options the VPN listens with (VpnOptions, never
// sent). The JSON keys are the core's kebab-case names, except VpnOptions.
// Only ProfileBase is read; the others are written only.

#include "enum/enums.h"
#include "models/network_props.h"
#include "models/record.h"
#include "models/tun.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct InitParams {
    std::string homeDir;
    std::int64_t version = 0;

    VELNOR_RECORD(InitParams, VELNOR_FIELD(homeDir, "home-dir"), VELNOR_FIELD(version));
    Json toJson() const { return records::writeRecord(*this); }
};

struct SetupBase {
    std::string path;    // the profile file the core takes as the base
    std::string overlay; // the generated YAML the core lays over it

    VELNOR_RECORD(SetupBase, VELNOR_FIELD(path), VELNOR_FIELD(overlay));
    Json toJson() const { return records::writeRecord(*this); }
};

struct SetupParams {
    OrderedMap<std::string, std::string> selectedMap;
    std::string testUrl;
    bool skipCertVerify = false;
    // Present only when the configuration is built over a profile file the
    // core already holds; an absent base writes no key at all.
    std::optional<SetupBase> base;

    VELNOR_RECORD(SetupParams,
                  VELNOR_FIELD(selectedMap, "selected-map"),
                  VELNOR_FIELD(testUrl, "test-url"),
                  VELNOR_FIELD(skipCertVerify, "skip-cert-verify"),
                  VELNOR_FIELD(base).omitIfAbsent());
    Json toJson() const { return records::writeRecord(*this); }
};

struct ProfileBase {
    Json config = Json::object();
    std::string digest;
    std::vector<std::string> matchRules;
    std::int64_t proxies = 0;
    std::int64_t proxyGroups = 0;
    std::int64_t rules = 0;

    VELNOR_RECORD(ProfileBase,
                  VELNOR_FIELD(config).required().readWith([](const Json &json) { return records::requireObject(json); }),
                  VELNOR_FIELD(digest).required(),
                  VELNOR_FIELD(matchRules, "match-rules"),
                  VELNOR_FIELD(proxies),
                  VELNOR_FIELD(proxyGroups, "proxy-groups"),
                  VELNOR_FIELD(rules));

    // "config" must be an object and "digest" a text; the rest default.
    static ProfileBase fromJson(const Json &json) { return records::readRecord<ProfileBase>(json); }
    // A JSON object as it is; anything else fails (core replies that must be objects).
    static Json readConfig(const Json &value);
    Json toJson() const { return records::writeRecord(*this); }
};

// The live settings sent to the running core in one call. The controller
// secret and the proxy credentials travel in clear text (the core needs them)
// but appear in no text form.
struct UpdateParams {
    Tun tun;
    std::int64_t mixedPort = 0;
    bool allowLan = false;
    FindProcessMode findProcessMode = FindProcessMode::off;
    Mode mode = Mode::rule;
    LogLevel logLevel = LogLevel::error;
    bool ipv6 = false;
    bool tcpConcurrent = false;
    ExternalControllerStatus externalController = ExternalControllerStatus::close;
    std::string secret;
    bool unifiedDelay = false;
    std::vector<std::string> authentication; // "user:password"
    bool geoAutoUpdate = false;
    std::int64_t geoUpdateInterval = 0;
    OrderedMap<std::string, std::string> geoXUrl;
    bool skipCertVerify = false;

    VELNOR_RECORD(UpdateParams,
                  VELNOR_FIELD(tun).writeWith(&TunExt::coreJson),
                  VELNOR_FIELD(mixedPort, "mixed-port"),
                  VELNOR_FIELD(allowLan, "allow-lan"),
                  VELNOR_FIELD(findProcessMode, "find-process-mode"),
                  VELNOR_FIELD(mode),
                  VELNOR_FIELD(logLevel, "log-level"),
                  VELNOR_FIELD(ipv6),
                  VELNOR_FIELD(tcpConcurrent, "tcp-concurrent"),
                  VELNOR_FIELD(externalController, "external-controller"),
                  VELNOR_FIELD(secret).secret(),
                  VELNOR_FIELD(unifiedDelay, "unified-delay"),
                  VELNOR_FIELD(authentication).secret(),
                  VELNOR_FIELD(geoAutoUpdate, "geo-auto-update"),
                  VELNOR_FIELD(geoUpdateInterval, "geo-update-interval"),
                  VELNOR_FIELD(geoXUrl, "geox-url"),
                  VELNOR_FIELD(skipCertVerify, "skip-cert-verify"));
    Json toJson() const { return records::writeRecord(*this); }
};

// The options the VPN listens with; the app's own record (camelCase keys).
struct VpnOptions {
    bool enable = false;
    std::int64_t port = 0;
    bool ipv6 = false;
    bool dnsHijacking = false;
    AccessControlProps accessControlProps;
    bool allowBypass = false;
    bool systemProxy = false;
    std::vector<std::string> bypassDomain;
    std::string stack;
    std::vector<std::string> routeAddress;
    std::int64_t mtu = 0;
    std::string congestionController;

    VELNOR_RECORD(VpnOptions,
                  VELNOR_FIELD(enable),
                  VELNOR_FIELD(port),
                  VELNOR_FIELD(ipv6),
                  VELNOR_FIELD(dnsHijacking),
                  VELNOR_FIELD(accessControlProps),
                  VELNOR_FIELD(allowBypass),
                  VELNOR_FIELD(systemProxy),
                  VELNOR_FIELD(bypassDomain),
                  VELNOR_FIELD(stack),
                  VELNOR_FIELD(routeAddress),
                  VELNOR_FIELD(mtu),
                  VELNOR_FIELD(congestionController));
    Json toJson() const { return records::writeRecord(*this); }
};
