/*
 * Prepares the user's core patch for a live update or a full build, settles the controller secret,
 * and works out VPN routes and TUN overrides. toUpdateParams and setupOnly each spell out the same
 * set of patch fields, so a field added to or removed from one must be changed in the other as
 * well. Results are new values; the patches and overrides passed in stay unchanged.
 */
#include "config_builder/live_patch.h"

#include "common/cidr.h"
#include "common/identifiers.h"

const std::vector<std::string> &privateAddressRanges()
{
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const std::vector<std::string> ranges{
        "0.0.0.0/8",      "10.0.0.0/8",  "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.168.0.0/16",
        "224.0.0.0/4",    "255.255.255.255/32", "fc00::/7", "fe80::/10", "ff00::/8",
    };
    return ranges;
}

UpdateParams PatchClashConfigExt::toUpdateParams(const PatchClashConfig &patch, std::vector<std::string> authentication,
                                                 bool skipCertVerify)
{
    UpdateParams params;
    params.tun = patch.tun;
    params.mixedPort = patch.mixedPort;
    params.allowLan = patch.allowLan;
    params.findProcessMode = patch.findProcessMode;
    params.mode = patch.mode;
    params.logLevel = patch.logLevel;
    params.ipv6 = patch.ipv6;
    params.tcpConcurrent = patch.tcpConcurrent;
    params.externalController = patch.externalController;
    params.secret = patch.secret;
    params.unifiedDelay = patch.unifiedDelay;
    params.authentication = std::move(authentication);
    params.geoAutoUpdate = patch.geoAutoUpdate;
    params.geoUpdateInterval = patch.geoUpdateInterval;
    params.geoXUrl = GeoResourceUrlMapExt::raw(patch.geoXUrl);
    params.skipCertVerify = skipCertVerify;
    return params;
}

PatchClashConfig PatchClashConfigExt::setupOnly(const PatchClashConfig &patch)
{
    // Two patches that differ only in live fields come out alike, since those fields are all
    // overwritten here.
    const PatchClashConfig defaults;
    return patch.copyWith([&](PatchClashConfig &only) {
        only.mixedPort = defaults.mixedPort;
        only.mode = defaults.mode;
        only.allowLan = defaults.allowLan;
        only.logLevel = defaults.logLevel;
        only.ipv6 = defaults.ipv6;
        only.findProcessMode = defaults.findProcessMode;
        only.unifiedDelay = defaults.unifiedDelay;
        only.tcpConcurrent = defaults.tcpConcurrent;
        only.tun = defaults.tun;
        only.externalController = defaults.externalController;
        only.secret = defaults.secret;
        only.geoAutoUpdate = defaults.geoAutoUpdate;
        only.geoUpdateInterval = defaults.geoUpdateInterval;
        only.geoXUrl = defaultGeoXUrl();
    });
}

PatchClashConfig PatchClashConfigExt::ensureControllerSecret(const PatchClashConfig &patch)
{
    // Applying the rule twice changes nothing more: an open controller keeps the secret it has,
    // and a closed one with an empty secret falls through to the end.
    const bool open = patch.externalController == ExternalControllerStatus::open;
    if (!open && !patch.secret.empty())
        return patch.copyWith([](PatchClashConfig &p) { p.secret.clear(); });
    if (open && patch.secret.empty())
        return patch.copyWith([](PatchClashConfig &p) { p.secret = generateRandomSecret(32); });
    return patch;
}

std::vector<std::string> TunExt::excludedRoutes(const Tun &tun, bool bypassPrivateRoute)
{
    std::vector<std::string> routes = tun.routeExcludeAddress;
    if (bypassPrivateRoute)
        routes.insert(routes.end(), privateAddressRanges().begin(), privateAddressRanges().end());
    return routes;
}

// The parameters are taken by value because the coroutine can be suspended while the caller's own
// objects go away.
QCoro::Task<std::vector<std::string>> TunExt::vpnRouteAddress(Tun tun, bool bypassPrivateRoute)
{
    // Has to come before the move of tun.routeAddress below, as it reads the same tun. With
    // exclusions but no route addresses the subtraction still runs, on an empty first list.
    std::vector<std::string> excluded = excludedRoutes(tun, bypassPrivateRoute);
    if (tun.routeAddress.empty() && excluded.empty())
        co_return std::vector<std::string>{};
    // Named local: GCC 12 mishandles temporaries inside a co_await expression.
    auto subtraction = subtractCidrsTask(std::move(tun.routeAddress), std::move(excluded));
    co_return co_await std::move(subtraction);
}

ProfileOverrides ProfileOverridesExt::overAppTun(const ProfileOverrides &overrides, const ProfileTun &appTun,
                                                 const OrderedSet<TunOverrideKey> &appTunKeys)
{
    Json combined = appTun.toJson();
    const Json own = overrides.tun.toJson();
    // Lays the profile's chosen keys over the app's values. A chosen key that has no value in the
    // profile is written as null, so the app's value does not show through. Keys that the profile
    // did not choose keep the app's value even when its own TUN settings hold a different one.
    for (TunOverrideKey key : overrides.tunOverrideKeys) {
        const std::string path(overrideKeyText(key));
        const Json *value = findMember(own, path);
        combined[path] = value ? *value : Json();
    }
    OrderedSet<TunOverrideKey> keys = appTunKeys;
    for (TunOverrideKey key : overrides.tunOverrideKeys)
        keys.add(key);
    return overrides.copyWith([&](ProfileOverrides &result) {
        result.tun = ProfileTun::fromJson(combined);
        result.tunOverrideKeys = std::move(keys);
    });
}
