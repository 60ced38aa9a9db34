#pragma once
// The values the shell around the screens reads: what the tray shows, the
// navigation items and the page to show, the overlays' distance from the top,
// the brightness and colour schemes of the app, and the window's background
// effect.

#include "models/record.h"
#include "models/state_records.h"
#include "providers/state/providers.h"
#include "color/color_scheme.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <utility>

// The tray's state; rebuilt only when one of its parts changes (a run-time
// tick does not rebuild it).
extern const state::Provider<TrayState> trayStateProvider;
// Every navigation item (none without a navigation object).
extern const state::Provider<NavigationItemsState> navigationItemsStateProvider;
// The items of the navigation mode of the current width (desktop above 600).
extern const state::Provider<NavigationItemsState> currentNavigationItemsStateProvider;
// The current page, or the first item's page when no item has it.
extern const state::Provider<PageLabel> shownPageLabelProvider;
// How far overlays sit below the top of the window, in logical pixels.
extern const state::Provider<double> overlayTopOffsetProvider;
// The brightness the app uses: the theme mode's, or the platform's for "system".
extern const state::Provider<Brightness> currentBrightnessProvider;

// The system's colours: its accent colour and the seeds of its palette.
struct DynamicColors {
    std::uint32_t accentColor = 0xFF1F5EFF; // ARGB
    std::optional<std::uint32_t> darkSeed;
    std::optional<std::uint32_t> lightSeed;

    VELNOR_RECORD(DynamicColors, VELNOR_FIELD(accentColor), VELNOR_FIELD(darkSeed), VELNOR_FIELD(lightSeed));
};
// Set once by start-up.
class DynamicColor : public state::Notifier<DynamicColors> {
public:
    DynamicColors build() override { return {}; }
};
extern const state::NotifierProvider<DynamicColor> dynamicColorProvider;

// A colour scheme of a brightness; pure black as the theme says when not given.
struct ColorSchemeRequest {
    Brightness brightness = Brightness::light;
    std::optional<bool> pureBlack;

    VELNOR_RECORD(ColorSchemeRequest, VELNOR_FIELD(brightness), VELNOR_FIELD(pureBlack));
};
// Seeded by the theme's primary colour, else the system's seed of the
// brightness, else its accent colour.
extern const state::ProviderFamily<ColorScheme, ColorSchemeRequest> genColorSchemeProvider;

// The background effect the window asks for: never enabled; its tint is the
// scheme's surface container (or surface) colour.
struct WindowBlurRequest {
    Brightness brightness = Brightness::light;
    bool enabled = false;
    std::uint32_t tint = 0; // ARGB

    VELNOR_RECORD(WindowBlurRequest, VELNOR_FIELD(brightness), VELNOR_FIELD(enabled), VELNOR_FIELD(tint));
};
extern const state::Provider<WindowBlurRequest> windowBlurRequestProvider;

// The finished colour schemes, least recently used dropped beyond 64, so
// that switching the theme back and forth does not compute them again.
class ColorSchemeCache {
public:
    struct Key {
        std::uint32_t seed = 0;
        Brightness brightness = Brightness::light;
        ColorStyle style = ColorStyle::vivid;
        bool pureBlack = false;

        bool operator==(const Key &) const = default;
    };
    static constexpr std::size_t capacity = 64;
    using Compute = std::function<ColorScheme(const Key &key)>;

    // `compute` makes a scheme (by default from the seed, then pure black).
    explicit ColorSchemeCache(Compute compute = {});

    // The scheme of the key, computed when it is not cached; the key is then
    // the newest.
    ColorScheme get(const Key &key);
    // The cached keys, oldest first.
    std::list<Key> keys() const;

private:
    Compute _compute;
    std::list<std::pair<Key, ColorScheme>> _entries; // oldest first
};

// The process's cache.
ColorSchemeCache &colorSchemes();
