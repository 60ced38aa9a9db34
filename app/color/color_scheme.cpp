/*
 * Turns one seed colour into a finished set of role colours and offers further operations on such
 * a set. seededColorScheme looks in a store shared by the whole process, and on a miss
 * buildSeededColorScheme does the work outside the lock. The build takes most tones from a
 * DynamicScheme kept per thread, then replaces the primary colour and the chroma of the neutral
 * surfaces with its own choices. The extension functions work on a finished scheme: they read it
 * through get and return new values, leaving their argument unchanged.
 */
#include "color/color_scheme.h"

#include "color/dynamic_scheme.h"
#include "common/scheduling/run_on_worker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <tuple>

namespace {

using CR = ColorRole;
using DR = DynamicRole;

// The most recently built dynamic scheme of this thread; reused when only
// the brightness changes or the style moves between vivid and tinted.
std::unique_ptr<DynamicScheme> &lastDynamicScheme()
{
    // One slot per thread means that builds running at the same time on different threads need no
    // lock here.
    thread_local std::unique_ptr<DynamicScheme> slot;
    return slot;
}

// Vivid and tinted share the content variant, so a change between them keeps the palettes in
// dynamicSchemeFor; the two styles part only later, in the chroma of the neutral surfaces.
SchemeVariant variantOf(ColorStyle style)
{
    switch (style) {
    case ColorStyle::vivid:
    case ColorStyle::tinted: return SchemeVariant::content;
    case ColorStyle::soft: return SchemeVariant::tonalSpot;
    case ColorStyle::monochrome: return SchemeVariant::monochrome;
    }
    return SchemeVariant::content;
}

// The returned reference points into this thread's slot, so it holds only until the next call on
// the same thread, which replaces the object.
const DynamicScheme &dynamicSchemeFor(const Hct &seed, SchemeVariant variant, bool isDark)
{
    auto &slot = lastDynamicScheme();
    if (slot && slot->source().toArgb() == seed.toArgb() && slot->variant() == variant) {
        // Palettes depend on the source and variant but not on brightness, so handing them to the
        // new scheme skips palettesFor when only light and dark change.
        const SchemePalettes palettes = slot->palettes();
        slot = std::make_unique<DynamicScheme>(seed, variant, isDark, palettes);
    } else {
        slot = std::make_unique<DynamicScheme>(seed, variant, isDark);
    }
    return *slot;
}

const TonalPalette &warningPalette()
{
    static const TonalPalette palette = TonalPalette::fromArgb(0xFFFF9800);
    return palette;
}

const TonalPalette &successPalette()
{
    static const TonalPalette palette = TonalPalette::fromArgb(0xFF4CAF50);
    return palette;
}

// Links a role of the scheme to the dynamic role it is filled from. The two enums are separate and
// their names can differ: onInverseSurface is filled from inverseOnSurface.
struct RoleCopy {
    CR to;
    DR from;
};

} // namespace

// The names are indexed by the enum's value, so they must stand in the order of ColorRole. The
// assertion catches a missing or extra name but not two swapped ones. count_ is not a valid
// argument, as it lies one past the end.
const char *colorRoleName(ColorRole role)
{
    static const char *const names[] = {
        "primary", "onPrimary", "primaryContainer", "onPrimaryContainer",
        "primaryFixed", "primaryFixedDim", "onPrimaryFixed", "onPrimaryFixedVariant",
        "secondary", "onSecondary", "secondaryContainer", "onSecondaryContainer",
        "secondaryFixed", "secondaryFixedDim", "onSecondaryFixed", "onSecondaryFixedVariant",
        "tertiary", "onTertiary", "tertiaryContainer", "onTertiaryContainer",
        "tertiaryFixed", "tertiaryFixedDim", "onTertiaryFixed", "onTertiaryFixedVariant",
        "error", "onError", "errorContainer", "onErrorContainer",
        "surface", "onSurface", "surfaceDim", "surfaceBright",
        "surfaceContainerLowest", "surfaceContainerLow", "surfaceContainer", "surfaceContainerHigh",
        "surfaceContainerHighest", "onSurfaceVariant", "outline", "outlineVariant", "shadow", "scrim",
        "inverseSurface", "onInverseSurface", "inversePrimary", "surfaceTint",
    };
    static_assert(std::size(names) == kColorRoleCount);
    return names[static_cast<int>(role)];
}

std::uint32_t ColorScheme::get(ColorRole role) const
{
    // A colour that was set wins, even a fully transparent one, since the test is whether the
    // optional holds a value and not whether that value is zero.
    if (const auto &value = roles[static_cast<int>(role)])
        return *value;
    // The fallbacks call get again, so an unset role follows a surface or onSurface that was set.
    // The recursion ends because those two have literal colours of their own.
    switch (role) {
    case CR::shadow:
    case CR::scrim: return 0xFF000000;
    case CR::onSurfaceVariant: return get(CR::onSurface);
    case CR::surface: return isDark() ? 0xFF121212 : 0xFFFFFFFF;
    case CR::onSurface: return isDark() ? 0xFFFFFFFF : 0xFF000000;
    default: return get(CR::surface);
    }
}

namespace {

// Fills all the roles, so the fallbacks in ColorScheme::get are not needed for a scheme built
// here. The primary group and surfaceTint are set one by one, the others through the two tables.
ColorScheme buildSeededColorScheme(Brightness brightness, std::uint32_t seed, ColorStyle style)
{
    const bool isDark = brightness == Brightness::dark;
    const Hct seedHct = Hct::fromArgb(seed);
    const DynamicScheme &dyn = dynamicSchemeFor(seedHct, variantOf(style), isDark);

    const TonalPalette &primaryPalette = dyn.palettes().primary;
    // Containers keep the primary hue, but their chroma is capped at 48 so that a strong seed does
    // not give glaring large areas: a chroma of 80 becomes 48, one of 30 stays.
    const TonalPalette containerPalette(primaryPalette.hue(), std::min(primaryPalette.chroma(), 48.0));
    // Neutral surfaces are grey, or faintly of the seed's hue when tinted.
    const double neutralChroma = style == ColorStyle::tinted ? std::min(seedHct.chroma() / 6.0, 10.0) : 0.0;

    std::uint32_t primary = dyn.color(DR::primary);
    std::uint32_t onPrimary = dyn.color(DR::onPrimary);
    if (style == ColorStyle::vivid || style == ColorStyle::tinted) {
        const double seedTone = seedHct.tone();
        // Light mode holds the seed's tone within 35..60, so 80 becomes 60 and 45 stays. Dark mode
        // lifts it by 3 and holds it within 50..75, so 40 becomes 50 and 60 becomes 63.
        const double target = isDark ? std::clamp(seedTone + 3.0, 50.0, 75.0) : std::clamp(seedTone, 35.0, 60.0);
        // The seed itself when its tone already fits, made opaque: a
        // translucent chosen colour must not let the page show through
        // buttons and selections.
        primary = target == seedTone ? (seed | 0xFF000000u) : Hct::from(seedHct.hue(), seedHct.chroma(), target).toArgb();
        // White is used up to tone 60 and a very dark shade of the seed's hue above it. The light
        // range ends at 60, so light mode gets white here; a dark-mode target of 63 gets tone 10.
        onPrimary = target <= 60.0 ? 0xFFFFFFFF : TonalPalette(seedHct.hue(), seedHct.chroma()).tone(10);
    }

    ColorScheme scheme;
    scheme.brightness = brightness;
    scheme.set(CR::primary, primary);
    scheme.set(CR::onPrimary, onPrimary);
    scheme.set(CR::primaryContainer, containerPalette.tone(isDark ? 30 : 90));
    scheme.set(CR::onPrimaryContainer, containerPalette.tone(isDark ? 90 : 30));

    static const RoleCopy standard[] = {
        {CR::primaryFixed, DR::primaryFixed}, {CR::primaryFixedDim, DR::primaryFixedDim},
        {CR::onPrimaryFixed, DR::onPrimaryFixed}, {CR::onPrimaryFixedVariant, DR::onPrimaryFixedVariant},
        {CR::secondary, DR::secondary}, {CR::onSecondary, DR::onSecondary},
        {CR::secondaryContainer, DR::secondaryContainer}, {CR::onSecondaryContainer, DR::onSecondaryContainer},
        {CR::secondaryFixed, DR::secondaryFixed}, {CR::secondaryFixedDim, DR::secondaryFixedDim},
        {CR::onSecondaryFixed, DR::onSecondaryFixed}, {CR::onSecondaryFixedVariant, DR::onSecondaryFixedVariant},
        {CR::tertiary, DR::tertiary}, {CR::onTertiary, DR::onTertiary},
        {CR::tertiaryContainer, DR::tertiaryContainer}, {CR::onTertiaryContainer, DR::onTertiaryContainer},
        {CR::tertiaryFixed, DR::tertiaryFixed}, {CR::tertiaryFixedDim, DR::tertiaryFixedDim},
        {CR::onTertiaryFixed, DR::onTertiaryFixed}, {CR::onTertiaryFixedVariant, DR::onTertiaryFixedVariant},
        {CR::error, DR::error}, {CR::onError, DR::onError},
        {CR::errorContainer, DR::errorContainer}, {CR::onErrorContainer, DR::onErrorContainer},
        {CR::outline, DR::outline}, {CR::onSurface, DR::onSurface}, {CR::onSurfaceVariant, DR::onSurfaceVariant},
        {CR::inverseSurface, DR::inverseSurface}, {CR::onInverseSurface, DR::inverseOnSurface},
        {CR::inversePrimary, DR::inversePrimary}, {CR::shadow, DR::shadow}, {CR::scrim, DR::scrim},
    };
    for (const RoleCopy &copy : standard)
        scheme.set(copy.to, dyn.color(copy.from));

    // These roles take only hue and tone from the dynamic scheme; their chroma is neutralChroma.
    // With tinted, a seed chroma of 48 gives 8, and 90 gives 10 because of the cap; the other
    // styles give plain greys.
    static const RoleCopy neutral[] = {
        {CR::surface, DR::surface}, {CR::surfaceDim, DR::surfaceDim},
        {CR::surfaceContainerLowest, DR::surfaceContainerLowest}, {CR::surfaceContainerLow, DR::surfaceContainerLow},
        {CR::surfaceContainer, DR::surfaceContainer}, {CR::surfaceContainerHigh, DR::surfaceContainerHigh},
        {CR::surfaceContainerHighest, DR::surfaceContainerHighest}, {CR::outlineVariant, DR::outlineVariant},
        {CR::surfaceBright, DR::surfaceBright},
    };
    for (const RoleCopy &copy : neutral) {
        // Light mode has pure white here instead of the dynamic scheme's tone of 98.
        if (copy.to == CR::surfaceBright && !isDark) {
            scheme.set(CR::surfaceBright, 0xFFFFFFFF);
            continue;
        }
        const double hue = dyn.paletteOf(copy.from).hue();
        scheme.set(copy.to, Hct::from(hue, neutralChroma, dyn.toneOf(copy.from)).toArgb());
    }
    // The tint must be the primary chosen above, which for vivid and tinted differs from the
    // dynamic scheme's own.
    scheme.set(CR::surfaceTint, primary);
    return scheme;
}

} // namespace

ColorScheme seededColorScheme(Brightness brightness, std::uint32_t seed, ColorStyle style)
{
    // A scheme takes hundreds of colour-space solves, and every theme scope of
    // the window asks for the same few: each is built once per process. The
    // store is never destroyed: a build on a worker may outlast main().
    // Schemes of different keys are built at the same time on different
    // threads; one asked for while it is being built is waited for.
    using Key = std::tuple<int, std::uint32_t, int>;
    static std::mutex &lock = *new std::mutex;
    static std::condition_variable &finished = *new std::condition_variable;
    static auto &built = *new std::map<Key, ColorScheme>;
    static auto &building = *new std::set<Key>;
    const Key key{static_cast<int>(brightness), seed, static_cast<int>(style)};
    std::unique_lock guard(lock);
    // Waits only for a build of the same key. The store is searched after the wait, so a caller
    // whose awaited build failed finds nothing and builds the scheme itself.
    finished.wait(guard, [&] { return !building.contains(key); });
    if (const auto found = built.find(key); found != built.end())
        return found->second;
    // Marked under the same lock as the search; otherwise two threads could both miss and build
    // the same key.
    building.insert(key);
    guard.unlock();
    ColorScheme scheme;
    try {
        scheme = buildSeededColorScheme(brightness, seed, style);
    } catch (...) {
        // The mark must go even when the build fails, or callers waiting for this key would never
        // wake. The exception reaches only the caller that ran the build.
        guard.lock();
        building.erase(key);
        finished.notify_all();
        throw;
    }
    guard.lock();
    building.erase(key);
    // Keeps the store bounded when many seeds are tried, such as while a colour is being picked.
    // Callers hold copies, so clearing it leaves their schemes intact; a dropped key is simply
    // built again.
    if (built.size() >= 64)
        built.clear();
    built.insert_or_assign(key, scheme);
    // All waiters are woken because one condition variable serves every key, and waking a single
    // one might reach a thread that waits for another key.
    finished.notify_all();
    return scheme;
}

// Both builds run one after the other in one task, so the dark one finds the light one's palettes
// in the thread's slot.
void prewarmSeededColorSchemes(std::uint32_t seed, ColorStyle style)
{
    runDetachedOnWorker([seed, style] {
        (void)seededColorScheme(Brightness::light, seed, style);
        (void)seededColorScheme(Brightness::dark, seed, style);
    });
}

// Relies on the default style, so the stored entry is the one that a call with kitSeedColor, light
// and no style looks up.
void prewarmKitColorScheme()
{
    runDetachedOnWorker([] { (void)seededColorScheme(Brightness::light, kitSeedColor); });
}

namespace ColorSchemeExtension {

std::uint32_t alertScrim(const ColorScheme &scheme)
{
    return ColorExtension::withOpacity(scheme.get(CR::scrim), scheme.isDark() ? 0.48 : 0.2);
}

std::uint32_t modalScrim(const ColorScheme &scheme) { return ColorExtension::withOpacity(scheme.get(CR::scrim), 0.32); }

// Tone 80 in dark and 40 in light are the same starting tones that the dynamic scheme gives its
// error role.
std::uint32_t warning(const ColorScheme &scheme) { return warningPalette().tone(scheme.isDark() ? 80 : 40); }

std::uint32_t success(const ColorScheme &scheme) { return successPalette().tone(scheme.isDark() ? 80 : 40); }

std::uint32_t destructive(const ColorScheme &scheme) { return scheme.isDark() ? 0xFFFF4245 : 0xFFFF383C; }

// Shifts the dark surfaces down by the tone of surface, so that surface lands on black while the
// raised ones keep their steps. With a surface of 6, containers of 12 and 17 become about 6 and
// 11. Light schemes, and calls with the flag off, get an unchanged copy.
ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack)
{
    if (!pureBlack || !scheme.isDark())
        return scheme;
    const double d = ColorExtension::tone(scheme.get(CR::surface));
    ColorScheme out = scheme;
    for (CR role : {CR::surfaceContainerLow, CR::surfaceContainer, CR::surfaceContainerHigh,
                    CR::surfaceContainerHighest, CR::surfaceBright})
        out.set(role, ColorExtension::shiftTone(scheme.get(role), -d));
    // Set outright: surfaceContainerLowest is normally darker than surface, so it has no room for
    // the full shift.
    for (CR role : {CR::surface, CR::surfaceDim, CR::surfaceContainerLowest})
        out.set(role, 0xFF000000);
    return out;
}

} // namespace ColorSchemeExtension

namespace ColorExtension {

double tone(std::uint32_t color) { return Hct::fromArgb(color).tone(); }

std::uint32_t shiftTone(std::uint32_t color, double delta)
{
    const Hct hct = Hct::fromArgb(color);
    // Clamping keeps the tone valid, so a large shift ends at black or white.
    return Hct::from(hct.hue(), hct.chroma(), std::clamp(hct.tone() + delta, 0.0, 100.0)).toArgb();
}

// Replaces the colour's alpha instead of multiplying it, so a translucent input does not become
// fainter still. The opacity is clamped and rounded: 0.12 gives 30.6, stored as 31.
std::uint32_t withOpacity(std::uint32_t color, double opacity)
{
    const int alpha = static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255.0));
    return Argb::of(Argb::red(color), Argb::green(color), Argb::blue(color), alpha);
}

} // namespace ColorExtension
