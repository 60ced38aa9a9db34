/*
 * Builds the VPN options from the watched settings in two steps. One provider derives the route
 * list from the two TUN route lists and the private-route switch. The other fills every remaining
 * option at once and leaves the routes to a coroutine that waits for the first provider's result.
 * Both are kept alive, so a finished result stays at hand between starts.
 */
#include "providers/vpn_options.h"

#include "config_builder/live_patch.h"
#include "providers/app_state.h"
#include "providers/config.h"

namespace {

// The network settings the options read.
struct VpnNetworkInputs {
    bool hasCredentials = false;
    std::vector<std::string> bypassDomain;

    VELNOR_RECORD(VpnNetworkInputs, VELNOR_FIELD(hasCredentials), VELNOR_FIELD(bypassDomain));
};

// The patch fields the options read.
struct VpnPatchInputs {
    std::int64_t mixedPort = 0;
    Tun tun;

    VELNOR_RECORD(VpnPatchInputs, VELNOR_FIELD(mixedPort), VELNOR_FIELD(tun));
};

// Both arguments are taken by value so that they live in the coroutine's frame; the builder that
// passes them has returned by the time a pending route list arrives. If the routes fail, the await
// rethrows and no options are returned.
QCoro::Task<VpnOptions> withRoutes(VpnOptions options, QCoro::Task<std::vector<std::string>> routes)
{
    options.routeAddress = co_await std::move(routes);
    co_return options;
}

} // namespace

const state::AsyncProvider<std::vector<std::string>> vpnRouteAddressProvider(
    "vpnRouteAddressProvider", state::Lifetime::keepAlive,
    [](state::Ref ref) -> state::AsyncBuild<std::vector<std::string>> {
        // Only the two route lists: switching the TUN, its stack or its sizes
        // does not repeat the subtraction.
        Tun routes = ref.watch(patchClashConfigProvider, [](const PatchClashConfig &patch) {
            // The other fields keep their defaults, so patches that differ only in those give the
            // same value here.
            Tun only;
            only.routeAddress = patch.tun.routeAddress;
            only.routeExcludeAddress = patch.tun.routeExcludeAddress;
            return only;
        });
        const bool bypassPrivateRoute =
            ref.watch(networkSettingProvider, [](const NetworkProps &n) { return n.bypassPrivateRoute; });
        return TunExt::vpnRouteAddress(std::move(routes), bypassPrivateRoute);
    });

const state::AsyncProvider<VpnOptions> vpnOptionsProvider(
    "vpnOptionsProvider", state::Lifetime::keepAlive, [](state::Ref ref) -> state::AsyncBuild<VpnOptions> {
        // Credentials are reduced to a yes or no, so replacing one password with another leaves
        // this input as it was.
        const VpnNetworkInputs network = ref.watch(networkSettingProvider, [](const NetworkProps &n) {
            return VpnNetworkInputs{!AuthenticationPropsExt::credentials(n.authentication).empty(), n.bypassDomain};
        });
        const VpnPatchInputs patch = ref.watch(patchClashConfigProvider, [](const PatchClashConfig &p) {
            return VpnPatchInputs{p.mixedPort, p.tun};
        });
        const VpnProps vpn = ref.watch(vpnSettingProvider);
        const bool safeMode = ref.watch(safeModeProvider);
        // Watched now, so that a new route list builds the options again.
        auto routes = ref.watchFuture(vpnRouteAddressProvider);

        VpnOptions options;
        options.enable = vpn.enable && !safeMode;
        options.port = patch.mixedPort;
        options.ipv6 = vpn.ipv6;
        options.dnsHijacking = vpn.dnsHijacking;
        options.accessControlProps = vpn.accessControlProps;
        options.allowBypass = vpn.allowBypass;
        // One condition is enough to turn this off: with systemProxy on, safe mode off and one
        // credential present it is false, while enable above can still be true.
        options.systemProxy = vpn.systemProxy && !network.hasCredentials && !safeMode;
        options.bypassDomain = network.bypassDomain;
        options.stack = std::string(enumName(patch.tun.stack));
        options.mtu = patch.tun.mtu;
        options.congestionController = patch.tun.congestionController;
        return withRoutes(std::move(options), std::move(routes));
    });
