#pragma once
// The run-time facts of the app that are not saved with the settings: the
// eighteen notifiers that start-up seeds from AppState, the other app-level
// notifiers, the view-size classes and the running flags.

#include "common/scheduling/debouncer.h"
#include "common/scheduling/throttler.h"
#include "common/fixed_list.h"
#include "l10n/locale_value.h"
#include "models/core_call_records.h"
#include "models/setup_records.h"
#include "models/state_records.h"
#include "providers/state/providers.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------- seeded by start-up

class Init : public state::Notifier<bool> {
public:
    bool build() override { return false; }
};
class CurrentPageLabel : public state::Notifier<PageLabel> {
public:
    PageLabel build() override { return PageLabel::dashboard; }
};
class Packages : public state::Notifier<std::vector<Package>> {
public:
    std::vector<Package> build() override { return {}; }
};
class SortNum : public state::Notifier<std::int64_t> {
public:
    std::int64_t build() override { return 0; }
    // Counts one up and gives the count before.
    std::int64_t add();
};
class ViewSize : public state::Notifier<LayoutSize> {
public:
    LayoutSize build() override { return {}; }
};
class SideWidth : public state::Notifier<double> {
public:
    double build() override { return 0; }
};
// The delays by test URL and proxy name (the latency tests write it).
class DelayDataSource : public state::Notifier<DelayMap> {
public:
    DelayMap build() override { return {}; }
    // Stores the delays in order; publishes once when any value changed.
    // The cost follows the number of delays, not the size of the map: the
    // map published last is written in place while only the state holds it.
    void setDelays(const std::vector<Delay> &delays);

private:
    // The map this notifier published last (the state's object, unless the
    // state was replaced from outside since).
    std::shared_ptr<DelayMap> _owned;
};
class Groups : public state::Notifier<std::vector<Group>> {
public:
    std::vector<Group> build() override { return {}; }
};
class SystemBrightness : public state::Notifier<Brightness> {
public:
    Brightness build() override { return Brightness::dark; }
};
// Milliseconds the VPN has been on; none while it is off.
class RunTime : public state::Notifier<std::optional<std::int64_t>> {
public:
    std::optional<std::int64_t> build() override { return std::nullopt; }
};
// The core's providers.
class Providers : public state::Notifier<std::vector<ExternalProvider>> {
public:
    std::vector<ExternalProvider> build() override { return {}; }
    // Takes the core's list; a failure reaches the caller and keeps the list.
    QCoro::Task<void> syncProviders();
    // Replaces the entry of the same name, when there is one.
    void setProvider(const std::optional<ExternalProvider> &provider);
};
class LocalIp : public state::Notifier<std::optional<std::string>> {
public:
    std::optional<std::string> build() override { return std::nullopt; }
};
class Version : public state::Notifier<std::int64_t> {
public:
    std::int64_t build() override { return 0; }
};
// The newest 30 traffic samples.
class Traffics : public state::Notifier<FixedList<Traffic>> {
public:
    FixedList<Traffic> build() override { return FixedList<Traffic>(); }
    // Adds a sample (the oldest beyond 30 go); nothing once this notifier is
    // no longer the live one of its provider.
    void addTraffic(const Traffic &traffic);
    void clear();
};
class TotalTraffic : public state::Notifier<Traffic> {
public:
    Traffic build() override { return {}; }
};
class AuthorizedTunEnable : public state::Notifier<TunAuthorizationState> {
public:
    TunAuthorizationState build() override { return TunAuthorizationState::none; }
};
class SystemUiOverlayStyleState : public state::Notifier<SystemUiOverlayStyle> {
public:
    SystemUiOverlayStyle build() override { return {}; }
};
class CoreStatusNotifier : public state::Notifier<CoreStatus> {
public:
    CoreStatus build() override { return CoreStatus::disconnected; }
};

extern const state::NotifierProvider<Init> initProvider;
extern const state::NotifierProvider<CurrentPageLabel> currentPageLabelProvider;
extern const state::NotifierProvider<Packages> packagesProvider;
extern const state::NotifierProvider<SortNum> sortNumProvider;
extern const state::NotifierProvider<ViewSize> viewSizeProvider;
extern const state::NotifierProvider<SideWidth> sideWidthProvider;
extern const state::NotifierProvider<DelayDataSource> delayDataSourceProvider;
extern const state::NotifierProvider<Groups> groupsProvider;
extern const state::NotifierProvider<SystemBrightness> systemBrightnessProvider;
extern const state::NotifierProvider<RunTime> runTimeProvider;
extern const state::NotifierProvider<Providers> providersProvider;
extern const state::NotifierProvider<LocalIp> localIpProvider;
extern const state::NotifierProvider<Version> versionProvider;
extern const state::NotifierProvider<Traffics> trafficsProvider;
extern const state::NotifierProvider<TotalTraffic> totalTrafficProvider;
extern const state::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider;
extern const state::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider;
extern const state::NotifierProvider<CoreStatusNotifier> coreStatusProvider;

// The eighteen overrides that seed the providers above from `appState`, in
// that order. Each keeps its notifier class; only its first value changes.
std::vector<state::Override> buildAppStateOverrides(const AppState &appState);

// ---------------------------------------------------------------- other app-level state

class AppVisible : public state::Notifier<bool> {
public:
    bool build() override { return true; }
};
class WindowBlur : public state::Notifier<bool> {
public:
    bool build() override { return false; }
};
// The locale the screens loaded.
class LoadedLocale : public state::Notifier<std::optional<LocaleValue>> {
public:
    std::optional<LocaleValue> build() override { return std::nullopt; }
};
class CurrentSSID : public state::Notifier<std::optional<std::string>> {
public:
    std::optional<std::string> build() override { return std::nullopt; }
};
// The options the running listeners were started with.
class RunningVpnOptions : public state::Notifier<std::optional<VpnOptions>> {
public:
    std::optional<VpnOptions> build() override { return std::nullopt; }
};
// The selected items of one selection list (keyed by the list).
class Items : public state::FamilyNotifier<OrderedSet<std::string>, std::string> {
public:
    OrderedSet<std::string> build() override { return {}; }
};

extern const state::NotifierProvider<AppVisible> appVisibleProvider;
extern const state::NotifierProvider<WindowBlur> windowBlurProvider;
extern const state::NotifierProvider<LoadedLocale> loadedLocaleProvider;
extern const state::NotifierProvider<CurrentSSID> currentSSIDProvider;
extern const state::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider;
extern const state::NotifierProviderFamily<Items, std::string> itemsProvider;

// The view's width.
extern const state::Provider<double> viewWidthProvider;
// At most 600: mobile; at most 840: laptop; wider (or not a number): desktop.
extern const state::Provider<ViewMode> viewModeProvider;
extern const state::Provider<bool> isMobileViewProvider;
ViewMode viewModeOf(double width);

// The VPN is switched on (the run time is set).
extern const state::Provider<bool> isStartProvider;
// Proxying is suspended: the current Wi-Fi network is one the user excluded.
extern const state::Provider<bool> suspendProvider;
// Safe mode; nothing turns it on in this system.
extern const state::Provider<bool> safeModeProvider;

// The app's keyed debouncer, on the container's clock (keys: the text forms
// of FunctionTag values).
extern const state::Provider<std::shared_ptr<Debouncer>> debouncerProvider;
// The app's keyed throttler, on the container's clock (keys as the debouncer's).
extern const state::Provider<std::shared_ptr<Throttler>> throttlerProvider;
