#pragma once
// The settings record in the state: one notifier per part of Config, so that
// an edit of one part leaves the watchers of the others alone, and
// configProvider, which puts the nine back together. Any change of the whole
// record by value is saved to the preferences file 600 ms after the last one
// (the settings listener, StoreAction::savePreferencesDebounce).

#include "models/config.h"
#include "providers/state/providers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class AppSetting : public state::Notifier<AppSettingProps> {
public:
    AppSettingProps build() override { return Config().appSettingProps; }
};
class WindowSetting : public state::Notifier<WindowProps> {
public:
    WindowProps build() override { return Config().windowProps; }
};
class VpnSetting : public state::Notifier<VpnProps> {
public:
    VpnProps build() override { return Config().vpnProps; }
};
class NetworkSetting : public state::Notifier<NetworkProps> {
public:
    NetworkProps build() override { return Config().networkProps; }
};
class ThemeSetting : public state::Notifier<ThemeProps> {
public:
    ThemeProps build() override { return Config().themeProps; }
};
class CurrentProfileId : public state::Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build() override { return std::nullopt; }
};
class ProxiesStyleSetting : public state::Notifier<ProxiesStyleProps> {
public:
    ProxiesStyleProps build() override { return Config().proxiesStyleProps; }
};
class PatchClashConfigSetting : public state::Notifier<PatchClashConfig> {
public:
    PatchClashConfig build() override { return Config().patchClashConfig; }
};
class ExcludeSSIDs : public state::Notifier<std::vector<std::string>> {
public:
    std::vector<std::string> build() override { return {}; }
};

extern const state::NotifierProvider<AppSetting> appSettingProvider;
extern const state::NotifierProvider<WindowSetting> windowSettingProvider;
extern const state::NotifierProvider<VpnSetting> vpnSettingProvider;
extern const state::NotifierProvider<NetworkSetting> networkSettingProvider;
extern const state::NotifierProvider<ThemeSetting> themeSettingProvider;
extern const state::NotifierProvider<CurrentProfileId> currentProfileIdProvider;
extern const state::NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider;
extern const state::NotifierProvider<PatchClashConfigSetting> patchClashConfigProvider;
extern const state::NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider;

// The whole settings record, rebuilt from the nine parts on every change of one.
extern const state::Provider<Config> configProvider;

// The nine start-up overrides that seed the parts from `config`, in the
// order of the providers above.
std::vector<state::Override> buildConfigOverrides(const Config &config);

// The settings listener: for as long as the subscription lives, every change
// of the record by value asks for a save 600 ms after the last change.
state::ProviderSubscription<Config> listenForSettingsSave(state::ProviderContainer &container);
