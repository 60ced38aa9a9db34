/*
 * Checks the steps that turn stored settings into what the running core and the VPN get. They
 * cover the controller's secret, the view of the settings that tells whether a new setup is
 * needed, the routes of the VPN, and the merge of a profile's tun settings with the app-wide ones.
 * Each step takes its input and returns a new value, so the tests compare results with untouched
 * originals.
 */
#include "config_builder/live_patch.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

using testing_support::runTask;

TEST(LivePatch, ControllerSecretExistsExactlyWhileTheControllerIsOpen)
{
    PatchClashConfig openWithSecret;
    openWithSecret.externalController = ExternalControllerStatus::open;
    openWithSecret.secret = "kept";
    // The whole configuration is compared, so an existing secret is kept and no other setting
    // changes.
    EXPECT_EQ(PatchClashConfigExt::ensureControllerSecret(openWithSecret), openWithSecret);
    const PatchClashConfig closedWithout;
    EXPECT_EQ(PatchClashConfigExt::ensureControllerSecret(closedWithout), closedWithout);

    PatchClashConfig closedWith;
    closedWith.secret = "leftover";
    EXPECT_EQ(PatchClashConfigExt::ensureControllerSecret(closedWith).secret, "");

    PatchClashConfig openWithout;
    openWithout.externalController = ExternalControllerStatus::open;
    // The same input is used twice and still holds no secret, so each call has to create one of
    // its own.
    const std::string first = PatchClashConfigExt::ensureControllerSecret(openWithout).secret;
    const std::string second = PatchClashConfigExt::ensureControllerSecret(openWithout).secret;
    EXPECT_TRUE(std::regex_match(first, std::regex("[a-zA-Z0-9]{32}"))) << first;
    EXPECT_NE(first, second);
}

TEST(LivePatch, SetupOnlyViewIgnoresLiveSettings)
{
    const PatchClashConfig base;
    // The change is made on a copy; base keeps its defaults for the comparisons below.
    const PatchClashConfig live = base.copyWith([](PatchClashConfig &p) {
        p.mixedPort = 7000;
        p.mode = Mode::global;
        p.tun.enable = true;
        p.externalController = ExternalControllerStatus::open;
        p.secret = "s";
        p.geoXUrl.set(GeoResource::MMDB, "https://mirror.example/geoip.metadb");
    });
    EXPECT_EQ(PatchClashConfigExt::setupOnly(live), PatchClashConfigExt::setupOnly(base));

    const PatchClashConfig dns = base.copyWith([](PatchClashConfig &p) { p.dns.ipv6 = true; });
    const PatchClashConfig hosts = base.copyWith([](PatchClashConfig &p) { p.hosts.set("a.lan", "10.0.0.1"); });
    // DNS and hosts must stay in the view, or a change to them would look like one that needs no
    // new setup.
    EXPECT_NE(PatchClashConfigExt::setupOnly(dns), PatchClashConfigExt::setupOnly(base));
    EXPECT_NE(PatchClashConfigExt::setupOnly(hosts), PatchClashConfigExt::setupOnly(base));
}

TEST(LivePatch, VpnRoutesLeaveOutExcludedAndPrivateRanges)
{
    Tun tun;
    EXPECT_TRUE(runTask(TunExt::vpnRouteAddress(tun, false)).empty());

    const std::vector<std::string> routes = runTask(TunExt::vpnRouteAddress(tun, true));
    auto has = [&](const char *cidr) { return std::find(routes.begin(), routes.end(), cidr) != routes.end(); };
    EXPECT_TRUE(has("11.0.0.0/8"));
    EXPECT_TRUE(has("::/1"));
    for (const auto &route : routes)
        EXPECT_FALSE(route.starts_with("10.") || route.starts_with("192.168.") || route.starts_with("fe80")) << route;

    tun.routeAddress = {"10.0.0.0/8"};
    tun.routeExcludeAddress = {"10.128.0.0/9"};
    // A family without routes counts as the whole family.
    EXPECT_EQ(runTask(TunExt::vpnRouteAddress(tun, false)), (std::vector<std::string>{"10.0.0.0/9", "::/0"}));
}

TEST(LivePatch, ProfileTunKeysWinOverTheAppWideOverride)
{
    ProfileTun app;
    app.mtu = 9000;
    app.strictRoute = true;
    ProfileOverrides overrides;
    overrides.tun.mtu = 1400;
    overrides.tun.strictRoute = false;
    // The profile claims only the mtu. Its strictRoute is set but not claimed, so the app's true
    // replaces its false, while 1400 stands against 9000.
    overrides.tunOverrideKeys = {TunOverrideKey::mtu};

    const ProfileOverrides combined =
        ProfileOverridesExt::overAppTun(overrides, app, {TunOverrideKey::strictRoute, TunOverrideKey::mtu});
    EXPECT_EQ(combined.tun.mtu, 1400);
    EXPECT_TRUE(combined.tun.strictRoute);
    // The mtu is claimed on both sides and appears once.
    EXPECT_EQ(combined.tunOverrideKeys.members(),
              (std::vector<TunOverrideKey>{TunOverrideKey::strictRoute, TunOverrideKey::mtu}));
    EXPECT_EQ(combined.dns, overrides.dns);
}

} // namespace
