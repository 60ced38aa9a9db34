/*
 * Holds the run-time state of the app as notifiers in a provider container, together with values
 * derived from them. Start-up seeds the notifiers through the override list; later writes go
 * through setState or, for delays, publishChanged. Derived providers watch their sources and
 * recompute from them: view size gives width, width gives the view mode, and the mode gives the
 * mobile flag. The delay map is the one state with its own write path, which shares a map with the
 * published state and copies it only when somebody else holds it too.
 */
#include "providers/app_state.h"

#include "providers/config.h"
#include "providers/core_handler.h"

#include <algorithm>
#include <cmath>

std::int64_t SortNum::add()
{
    // The old count is read before setState, because state() gives the raised one afterwards: with
    // 4 stored, 5 is published and 4 returned.
    const std::int64_t before = state();
    setState(before + 1);
    return before;
}

QCoro::Task<void> Providers::syncProviders()
{
    // The coroutine may outlast its caller's interest in this notifier; `self` stays in the
    // coroutine frame until the end, past the wait, where setState still needs the object.
    auto self = keepAlive(this);
    CoreController *controller = ref().read(coreHandlerProvider);
    auto providers = co_await controller->getExternalProviders();
    setState(std::move(providers));
}

void Providers::setProvider(const std::optional<ExternalProvider> &provider)
{
    if (!provider)
        return;
    // The change is made in a copy and published whole. The entry keeps its position, and only the
    // first one with the name is replaced. An unknown name falls out of the loop and publishes
    // nothing, so this never adds a provider.
    std::vector<ExternalProvider> next = state();
    for (auto &entry : next) {
        if (entry.name == provider->name) {
            entry = *provider;
            setState(std::move(next));
            return;
        }
    }
}

void Traffics::addTraffic(const Traffic &traffic)
{
    if (!mounted())
        return;
    FixedList<Traffic> list = state();
    setState(list.append(traffic));
}

void Traffics::clear()
{
    // Clears what copyWith() returns and publishes that, so the change goes through setState like
    // any other.
    FixedList<Traffic> emptied = state().copyWith();
    emptied.clear();
    setState(std::move(emptied));
}

std::vector<state::Override> buildAppStateOverrides(const AppState &appState)
{
    // Each line pairs one field with the notifier that owns it. A field left out here would not
    // reach the state: its notifier would start from build() instead.
    return {
        initProvider.overrideWithValue(appState.isInit),
        currentPageLabelProvider.overrideWithValue(appState.pageLabel),
        packagesProvider.overrideWithValue(appState.packages),
        sortNumProvider.overrideWithValue(appState.sortNum),
        viewSizeProvider.overrideWithValue(appState.viewSize),
        sideWidthProvider.overrideWithValue(appState.sideWidth),
        delayDataSourceProvider.overrideWithValue(appState.delayMap),
        groupsProvider.overrideWithValue(appState.groups),
        systemBrightnessProvider.overrideWithValue(appState.brightness),
        runTimeProvider.overrideWithValue(appState.runTime),
        providersProvider.overrideWithValue(appState.providers),
        localIpProvider.overrideWithValue(appState.localIp),
        versionProvider.overrideWithValue(appState.version),
        trafficsProvider.overrideWithValue(appState.traffics),
        totalTrafficProvider.overrideWithValue(appState.totalTraffic),
        authorizedTunEnableProvider.overrideWithValue(appState.tunAuthorizationState),
        systemUiOverlayStyleStateProvider.overrideWithValue(appState.systemUiOverlayStyle),
        coreStatusProvider.overrideWithValue(appState.coreStatus),
    };
}

ViewMode viewModeOf(double width)
{
    // NaN needs its own test, since every comparison with it is false and it would otherwise end
    // up as mobile. Both limits belong to the smaller class: 600 is mobile, 601 and 840 are
    // laptop, 841 is desktop.
    if (std::isnan(width) || width > 840)
        return ViewMode::desktop;
    return width > 600 ? ViewMode::laptop : ViewMode::mobile;
}

const state::Provider<double> viewWidthProvider("viewWidthProvider", state::Lifetime::keepAlive,
                                                [](state::Ref &ref) {
                                                    // Picks out the width alone, so a change of only the
                                                    // height yields the same value for the view mode
                                                    // built on it.
                                                    return ref.watch(viewSizeProvider,
                                                                     [](const LayoutSize &size) { return size.width; });
                                                });

const state::Provider<ViewMode> viewModeProvider("viewModeProvider", state::Lifetime::keepAlive, [](state::Ref &ref) {
    // Many widths give one mode: going from 700 to 800 stays laptop.
    return ref.watch(viewWidthProvider, [](double width) { return viewModeOf(width); });
});

const state::Provider<bool> isMobileViewProvider("isMobileViewProvider", state::Lifetime::keepAlive,
                                                 [](state::Ref &ref) {
                                                     return ref.watch(viewModeProvider) == ViewMode::mobile;
                                                 });

const state::Provider<bool> isStartProvider("isStartProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
    // Presence counts, not the amount: a run time of 0 is already started.
    return ref.watch(runTimeProvider, [](const std::optional<std::int64_t> &runTime) { return runTime.has_value(); });
});

const state::Provider<bool> suspendProvider("suspendProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
    // Both sources are watched before either is tested, so a change of the exclusion list is
    // followed even while there is no SSID. Without an SSID the result is false; otherwise the
    // match is exact, including case.
    const auto ssid = ref.watch(currentSSIDProvider);
    const auto excluded = ref.watch(excludeSSIDsProvider);
    return ssid && std::find(excluded.begin(), excluded.end(), *ssid) != excluded.end();
});

const state::Provider<bool> safeModeProvider("safeModeProvider", state::Lifetime::keepAlive,
                                             [](state::Ref &) { return false; });

// One shared instance per container: a pending call can be replaced or cancelled only through the
// debouncer that holds it, so users must take it from here and not make their own.
const state::Provider<std::shared_ptr<Debouncer>> debouncerProvider(
    "debouncerProvider", state::Lifetime::keepAlive,
    [](state::Ref &ref) { return std::make_shared<Debouncer>(ref.container().clock()); });

const state::Provider<std::shared_ptr<Throttler>> throttlerProvider(
    "throttlerProvider", state::Lifetime::keepAlive,
    [](state::Ref &ref) { return std::make_shared<Throttler>(ref.container().clock()); });

void DelayDataSource::setDelays(const std::vector<Delay> &delays)
{
    if (!mounted())
        return;
    // A reference to the published map, used for the first check and as the source of a copy. It
    // must not be used to judge later entries of the batch.
    const DelayMap &current = state();
    // A proxy without an entry holds none: a delay of none for it changes nothing.
    const auto differs = [](const DelayMap &map, const Delay &delay) {
        const auto *inner = map.find(delay.url);
        const auto *stored = inner ? inner->find(delay.name) : nullptr;
        return stored ? *stored != delay.value : delay.value.has_value();
    };
    // Nothing is copied or published when no entry differs, which includes an empty list.
    if (std::none_of(delays.begin(), delays.end(), [&](const Delay &delay) { return differs(current, delay); }))
        return;
    // In place only while the state and this notifier are the map's only
    // holders: a listener that keeps it as its previous value sees a copy
    // change instead.
    bool inPlace = false;
    if (_owned) {
        // Kept as a statement of its own, so that any temporary pointer from statePointer() is
        // gone before the holders are counted. The expected 2 are the state and _owned; a listener
        // keeping the map makes it 3 and forces a copy.
        const bool published = statePointer().get() == _owned.get();
        inPlace = published && _owned.use_count() == 2;
    }
    // Also taken on the first write, when _owned is still null, and after the state was replaced
    // from outside. The copy starts from the current state, so such a replacement is not lost.
    if (!inPlace)
        _owned = std::make_shared<DelayMap>(current);
    DelayMap &owned = *_owned;
    for (const Delay &delay : delays) {
        // Compared with the map being written, not with `current`, so the last of several entries
        // for one proxy wins. With 10 stored and a batch of 5 then 10, the 5 is written and the 10
        // differs again; against a separate old map the 10 would be skipped and 5 would stay.
        if (!differs(owned, delay))
            continue;
        // Only a missing URL gets an empty inner map; setting it each time would drop the other
        // proxies' delays. It also guarantees that the find below returns an entry.
        if (!owned.contains(delay.url))
            owned.set(delay.url, {});
        // The owned map is not const: its inner maps change in place.
        auto *inner = const_cast<DelayMap::mapped_type *>(owned.find(delay.url));
        inner->set(delay.name, delay.value);
    }
    // Published once after the loop, so the batch arrives as a whole. After an in-place write the
    // state already is this map, and comparing old with new could show no change.
    publishChanged(_owned);
}

// Objects in one file are constructed top to bottom, so viewWidthProvider exists before the
// viewSizeProvider it watches. That holds as long as no provider is read during static
// initialization.
const state::NotifierProvider<Init> initProvider("initProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<CurrentPageLabel> currentPageLabelProvider(
    "currentPageLabelProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<Packages> packagesProvider("packagesProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<SortNum> sortNumProvider("sortNumProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<ViewSize> viewSizeProvider("viewSizeProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<SideWidth> sideWidthProvider("sideWidthProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<DelayDataSource> delayDataSourceProvider(
    "delayDataSourceProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<Groups> groupsProvider("groupsProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<SystemBrightness> systemBrightnessProvider(
    "systemBrightnessProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<RunTime> runTimeProvider("runTimeProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<Providers> providersProvider("providersProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<LocalIp> localIpProvider("localIpProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<Version> versionProvider("versionProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<Traffics> trafficsProvider("trafficsProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<TotalTraffic> totalTrafficProvider("totalTrafficProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<AuthorizedTunEnable> authorizedTunEnableProvider(
    "authorizedTunEnableProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<SystemUiOverlayStyleState> systemUiOverlayStyleStateProvider(
    "systemUiOverlayStyleStateProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<CoreStatusNotifier> coreStatusProvider("coreStatusProvider", state::Lifetime::keepAlive);
// From here on the notifiers are not in the start-up list and begin with their build() values.
const state::NotifierProvider<AppVisible> appVisibleProvider("appVisibleProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<WindowBlur> windowBlurProvider("windowBlurProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<LoadedLocale> loadedLocaleProvider("loadedLocaleProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<CurrentSSID> currentSSIDProvider("currentSSIDProvider", state::Lifetime::keepAlive);
const state::NotifierProvider<RunningVpnOptions> runningVpnOptionsProvider(
    "runningVpnOptionsProvider", state::Lifetime::keepAlive);
// One notifier per key, and the only notifier here with autoDispose: a selection is not meant to
// outlive its use.
const state::NotifierProviderFamily<Items, std::string> itemsProvider("itemsProvider", state::Lifetime::autoDispose);
