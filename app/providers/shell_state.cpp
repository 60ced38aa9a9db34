/*
 * Derives the shell's state from lower-level providers, so nothing here is set from outside except
 * the system colours held by dynamicColorProvider. Builds watch narrow parts of large settings,
 * which keeps unrelated edits from rebuilding them. The providers form chains: the view width
 * picks the navigation items, which decide the page shown; the theme and system brightness give
 * the current brightness, which picks a colour scheme, which gives the window's tint. Finished
 * schemes pass through one process-wide cache that outlives the autoDispose providers reading it.
 */
#include "providers/shell_state.h"

#include "common/feature.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/database_providers.h"
#include "providers/proxy_state.h"
#include "providers/shell_services.h"

#include <cmath>

namespace {

// The setting parts the tray shows.
struct TrayPatchPart {
    std::int64_t mixedPort = 0;
    Mode mode = Mode::rule;
    bool tunEnable = false;

    VELNOR_RECORD(TrayPatchPart, VELNOR_FIELD(mixedPort), VELNOR_FIELD(mode), VELNOR_FIELD(tunEnable));
};
struct TrayAppPart {
    bool autoLaunch = false;
    bool showTrayTitle = false;

    VELNOR_RECORD(TrayAppPart, VELNOR_FIELD(autoLaunch), VELNOR_FIELD(showTrayTitle));
};

// The theme settings a colour scheme depends on.
struct SchemeThemePart {
    ColorStyle colorStyle = ColorStyle::vivid;
    std::optional<std::int64_t> primaryColor;
    bool pureBlack = false;

    VELNOR_RECORD(SchemeThemePart, VELNOR_FIELD(colorStyle), VELNOR_FIELD(primaryColor), VELNOR_FIELD(pureBlack));
};

// NaN counts as desktop and needs its own test, because NaN > 600 is false. Exactly 600 is still
// mobile; 600.5 is desktop.
bool isDesktopWidth(double width) { return std::isnan(width) || width > 600; }

} // namespace

const state::Provider<TrayState> trayStateProvider("trayStateProvider", state::Lifetime::autoDispose,
                                                   [](state::Ref &ref) {
                                                       TrayState tray;
                                                       // Reduces the run time to whether there is one: a
                                                       // tick from 5 to 6 selects true both times, so the
                                                       // tray is not rebuilt; going from nothing to 0 does
                                                       // rebuild it.
                                                       tray.isStart = ref.watch(
                                                           runTimeProvider,
                                                           [](const std::optional<std::int64_t> &runTime) {
                                                               return runTime.has_value();
                                                           });
                                                       tray.systemProxy = ref.watch(
                                                           networkSettingProvider,
                                                           [](const NetworkProps &n) { return n.systemProxy; });
                                                       // One watch selects three fields together and
                                                       // compares them as one value, so an edit elsewhere
                                                       // in the config leaves the tray alone. A field newly
                                                       // shown in the tray must be added to this part, or
                                                       // its changes go unnoticed.
                                                       const TrayPatchPart patch = ref.watch(
                                                           patchClashConfigProvider, [](const PatchClashConfig &p) {
                                                               return TrayPatchPart{p.mixedPort, p.mode, p.tun.enable};
                                                           });
                                                       const TrayAppPart app = ref.watch(
                                                           appSettingProvider, [](const AppSettingProps &a) {
                                                               return TrayAppPart{a.autoLaunch, a.showTrayTitle};
                                                           });
                                                       tray.groups = ref.watch(currentGroupsStateProvider).value;
                                                       tray.selectedMap = ref.watch(selectedMapProvider);
                                                       tray.safeMode = ref.watch(safeModeProvider);
                                                       const bool suspended = ref.watch(suspendProvider);
                                                       tray.mode = patch.mode;
                                                       tray.port = patch.mixedPort;
                                                       tray.tunEnable = patch.tunEnable;
                                                       tray.autoLaunch = app.autoLaunch;
                                                       tray.showTrayTitle = app.showTrayTitle;
                                                       // The suspend flag can be set while nothing runs;
                                                       // the tray then gets false, so it never shows a
                                                       // stopped core as suspended.
                                                       tray.suspended = tray.isStart && suspended;
                                                       return tray;
                                                   });

const state::Provider<NavigationItemsState> navigationItemsStateProvider(
    "navigationItemsStateProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        // Not read: the items are built again when one of these changes.
        ref.watch(profilesProvider, [](const std::vector<Profile> &profiles) { return !profiles.empty(); });
        // Emptiness is what is followed: going from 0 to 1 groups rebuilds the items, going from 3
        // to 4 does not.
        ref.watch(currentGroupsStateProvider, [](const GroupsState &groups) { return !groups.value.empty(); });
        ref.watch(initProvider);
        NavigationItemsState items;
        // The navigation object is a plain pointer, not a provider, so setting it later does not
        // by itself rebuild this list; one of the watches above has to change, or the provider has
        // to be built anew.
        if (NavigationService *navigation = shellServices().navigation)
            items.value = navigation->getItems();
        return items;
    });

const state::Provider<NavigationItemsState> currentNavigationItemsStateProvider(
    "currentNavigationItemsStateProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        // Selects the mode instead of the width, so dragging a window from 800 to 900 filters
        // nothing again, while crossing from 601 to 600 does.
        const NavigationItemMode mode =
            ref.watch(viewWidthProvider, [](double width) {
                return isDesktopWidth(width) ? NavigationItemMode::desktop : NavigationItemMode::mobile;
            });
        NavigationItemsState current;
        // The watch returns a temporary, and binding its data member keeps the whole temporary
        // alive for the loop. The order of the full list is kept, and an item listing both modes
        // appears in both results.
        for (const NavigationItem &item : ref.watch(navigationItemsStateProvider).value)
            if (std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end())
                current.value.push_back(item);
        return current;
    });

const state::Provider<PageLabel> shownPageLabelProvider(
    "shownPageLabelProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const PageLabel label = ref.watch(currentPageLabelProvider);
        const std::vector<NavigationItem> items = ref.watch(currentNavigationItemsStateProvider).value;
        // With no items there is nothing to fall back to, and front() on an empty vector is
        // undefined, so the current label stands.
        if (items.empty())
            return label;
        for (const NavigationItem &item : items)
            if (item.label == label)
                return label;
        // The fallback is not written back to currentPageLabelProvider. A page that exists only on
        // desktop is replaced by the first item on a narrow window and shows again once the window
        // is widened.
        return items.front().label;
    });

const state::Provider<double> overlayTopOffsetProvider("overlayTopOffsetProvider", state::Lifetime::autoDispose,
                                                       [](state::Ref &ref) {
                                                           ref.watch(isMobileViewProvider);
                                                           ref.watch(versionProvider);
                                                           ref.watch(viewSizeProvider);
                                                           return 104.0;
                                                       });

const state::Provider<Brightness> currentBrightnessProvider(
    "currentBrightnessProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const ThemeMode mode = ref.watch(themeSettingProvider, [](const ThemeProps &t) { return t.themeMode; });
        // Watched before the mode is looked at, so the dependencies are the same for every mode.
        // With a fixed light or dark mode a system change reruns this build, but the result is
        // equal and dependents are not told.
        const Brightness system = ref.watch(systemBrightnessProvider);
        switch (mode) {
        case ThemeMode::light:
            return Brightness::light;
        case ThemeMode::dark:
            return Brightness::dark;
        case ThemeMode::system:
            break;
        }
        return system;
    });

ColorSchemeCache::ColorSchemeCache(Compute compute) : _compute(std::move(compute))
{
    // An empty function selects the default: the scheme is made from the seed, and the pure black
    // step is then applied to that result. The key carries every input of this computation, so a
    // cached scheme never goes stale.
    if (!_compute)
        _compute = [](const Key &key) {
            return ColorSchemeExtension::toPureBlack(seededColorScheme(key.brightness, key.seed, key.style),
                                                     key.pureBlack);
        };
}

// A linear search over at most 64 entries, with the list order serving as the record of use. Both
// a hit and a miss leave the key at the back, so the front is the entry unused for longest.
ColorScheme ColorSchemeCache::get(const Key &key)
{
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
        if (it->first == key) {
            // Splicing relinks the node without copying the scheme. The loop must end here, since
            // the iterator now stands at the back of the list.
            _entries.splice(_entries.end(), _entries, it);
            return _entries.back().second;
        }
    }
    // Computed before the list is touched, so a computation that throws leaves the cache as it
    // was.
    ColorScheme scheme = _compute(key);
    _entries.emplace_back(key, scheme);
    // A miss adds one entry, so dropping one is enough: the 65th goes in at the back and the
    // oldest goes out at the front.
    if (_entries.size() > capacity)
        _entries.pop_front();
    return scheme;
}

std::list<ColorSchemeCache::Key> ColorSchemeCache::keys() const
{
    std::list<Key> keys;
    for (const auto &entry : _entries)
        keys.push_back(entry.first);
    return keys;
}

ColorSchemeCache &colorSchemes()
{
    // Made on the first call and shared by all containers of the process. Lookups reorder the list
    // without a lock, so they must stay on one thread.
    static ColorSchemeCache cache;
    return cache;
}

const state::ProviderFamily<ColorScheme, ColorSchemeRequest> genColorSchemeProvider(
    "genColorSchemeProvider", state::Lifetime::autoDispose, [](state::Ref &ref, const ColorSchemeRequest &request) {
        const SchemeThemePart theme = ref.watch(themeSettingProvider, [](const ThemeProps &t) {
            return SchemeThemePart{t.colorStyle, t.primaryColor, t.pureBlack};
        });
        const DynamicColors colors = ref.watch(dynamicColorProvider);
        std::uint32_t seed = colors.accentColor;
        // The cast keeps the low 32 bits of the stored 64-bit number, so -1 becomes 0xFFFFFFFF.
        // Without a primary colour, a dark request looks only at the dark seed: when that is
        // missing it takes the accent colour, not the light seed.
        if (theme.primaryColor)
            seed = static_cast<std::uint32_t>(*theme.primaryColor);
        else if (const auto &systemSeed = request.brightness == Brightness::light ? colors.lightSeed : colors.darkSeed)
            seed = *systemSeed;
        // An explicit false in the request overrides a theme set to pure black; only an absent
        // value follows the theme.
        return colorSchemes().get({seed, request.brightness, theme.colorStyle,
                                   request.pureBlack.value_or(theme.pureBlack)});
    });

const state::Provider<WindowBlurRequest> windowBlurRequestProvider(
    "windowBlurRequestProvider", state::Lifetime::autoDispose, [](state::Ref &ref) {
        const Brightness brightness = ref.watch(currentBrightnessProvider);
        // Leaves pure black unset so that the tint follows the theme's own setting, and a change
        // of it reaches the window through this watch.
        const ColorScheme scheme = ref.watch(genColorSchemeProvider(ColorSchemeRequest{brightness, std::nullopt}));
        const std::uint32_t tint = scheme.has(ColorRole::surfaceContainer) ? scheme.get(ColorRole::surfaceContainer)
                                                                             : scheme.get(ColorRole::surface);
        return WindowBlurRequest{brightness, feature.windowBlur, tint};
    });

// Kept alive because the colours are set from outside: as autoDispose it would be dropped once no
// scheme watched it, and the next read would build the defaults again.
const state::NotifierProvider<DynamicColor> dynamicColorProvider("dynamicColorProvider", state::Lifetime::keepAlive);
