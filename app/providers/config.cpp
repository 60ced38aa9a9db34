/*
 * Splits the settings record into separately watched parts and joins them again. Start-up seeds
 * the parts from a Config, configProvider watches them and rebuilds the record, and the settings
 * listener compares each rebuilt record with the one before to decide whether to ask for a save. A
 * setting therefore has to appear in both the seeding and the rebuilding.
 */
#include "providers/config.h"

#include "providers/actions/store_action.h"

const state::Provider<Config> configProvider("configProvider", state::Lifetime::keepAlive, [](state::Ref &ref) {
    Config config;
    // Each watch also makes the part a dependency. A part missing here would keep its Config
    // default in the record, and its edits would never reach the save listener.
    config.currentProfileId = ref.watch(currentProfileIdProvider);
    config.appSettingProps = ref.watch(appSettingProvider);
    config.networkProps = ref.watch(networkSettingProvider);
    config.vpnProps = ref.watch(vpnSettingProvider);
    config.themeProps = ref.watch(themeSettingProvider);
    config.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
    config.windowProps = ref.watch(windowSettingProvider);
    config.patchClashConfig = ref.watch(patchClashConfigProvider);
    config.excludeSSIDs = ref.watch(excludeSSIDsProvider);
    return config;
});

std::vector<state::Override> buildConfigOverrides(const Config &config)
{
    // The mirror of configProvider: every field goes to the provider it is read back from, so the
    // first rebuilt record carries the loaded values.
    return {
        appSettingProvider.overrideWithValue(config.appSettingProps),
        windowSettingProvider.overrideWithValue(config.windowProps),
        vpnSettingProvider.overrideWithValue(config.vpnProps),
        networkSettingProvider.overrideWithValue(config.networkProps),
        themeSettingProvider.overrideWithValue(config.themeProps),
        currentProfileIdProvider.overrideWithValue(config.currentProfileId),
        proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
        patchClashConfigProvider.overrideWithValue(config.patchClashConfig),
        excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs),
    };
}

state::ProviderSubscription<Config> listenForSettingsSave(state::ProviderContainer &container)
{
    // The callback holds the container by reference, so the container must outlive the returned
    // subscription.
    return container.listen(configProvider, [&container](const Config *previous, const Config &next) {
        // Without a previous record there is nothing to compare, and no save is asked for. Equal
        // records are skipped too, such as when a part is set to the value it had.
        if (previous && !(*previous == next))
            container.notifier(storeActionProvider)->savePreferencesDebounce();
    });
}

// Unless overridden, the parts start from the defaults of a fresh Config, or empty for the profile
// id and the excluded SSIDs.
const state::NotifierProvider<AppSetting> appSettingProvider("appSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<WindowSetting> windowSettingProvider("windowSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<VpnSetting> vpnSettingProvider("vpnSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<NetworkSetting> networkSettingProvider(
    "networkSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<ThemeSetting> themeSettingProvider("themeSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<CurrentProfileId> currentProfileIdProvider(
    "currentProfileIdProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider(
    "proxiesStyleSettingProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<PatchClashConfigSetting> patchClashConfigProvider(
    "patchClashConfigProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider("excludeSSIDsProvider", state::Lifetime::keepAlive);
