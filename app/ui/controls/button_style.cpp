/*
 * Builds button styles in partial pieces and flattens them into plain values. A theme function
 * fills some fields from the scheme, setting and size, `merge` lets the left style win field by
 * field, and `defaults` goes last in the chain to supply what is still open. `resolve` then calls
 * the per-state functions for one set of states and applies the density. Those functions capture
 * their colours by value, so a style stays usable after its context is gone. Two further functions
 * pick a focus ring tone by contrast against the colours near it.
 */
#include "ui/controls/button_style.h"

#include "color/hct.h"

#include "ui/text/text_style.h"
#include "ui/theme/theme_extensions.h"

#include <algorithm>
#include <cmath>

namespace TonalButtonSizes {

// The switch covers the three sizes; the last return only serves a value outside the enum.
double side(TonalButtonSize size)
{
    switch (size) {
    case TonalButtonSize::bar:
        return 44;
    case TonalButtonSize::section:
        return 36;
    case TonalButtonSize::compact:
        return 32;
    }
    return 36;
}

double iconSize(TonalButtonSize size) { return size == TonalButtonSize::bar ? 24 : 20; }

} // namespace TonalButtonSizes

// A shared pane takes precedence: `useGlass` has no effect there.
ButtonSetting buttonSettingOf(bool onSharedPane, bool useGlass)
{
    if (onSharedPane)
        return ButtonSetting::sharedPane;
    return useGlass ? ButtonSetting::glass : ButtonSetting::plain;
}

// A field counts as set when its optional holds a value, even `false` or transparent: a `splash`
// of false merged over a default of true stays false. A field added to ButtonStyle must also be
// added to the list below, or the fallback's value for it is silently dropped.
ButtonStyle ButtonStyle::merge(const ButtonStyle &fallback) const
{
    ButtonStyle out = *this;
#define VELNOR_MERGE(field) \
    if (!out.field)         \
        out.field = fallback.field;
    VELNOR_MERGE(background)
    VELNOR_MERGE(foreground)
    VELNOR_MERGE(iconColor)
    VELNOR_MERGE(overlay)
    VELNOR_MERGE(border)
    VELNOR_MERGE(glass)
    VELNOR_MERGE(splash)
    VELNOR_MERGE(focusRing)
    VELNOR_MERGE(focusRingColor)
    VELNOR_MERGE(minimumSize)
    VELNOR_MERGE(fixedSize)
    VELNOR_MERGE(insets)
    VELNOR_MERGE(iconSize)
    VELNOR_MERGE(iconFill)
    VELNOR_MERGE(radius)
    VELNOR_MERGE(elevation)
    VELNOR_MERGE(density)
    VELNOR_MERGE(shrinkWrap)
#undef VELNOR_MERGE
    return out;
}

namespace ButtonStyles {

namespace {

QColor role(const ColorScheme &scheme, ColorRole r) { return QColor::fromRgba(scheme.get(r)); }

// Replaces the colour's alpha and does not multiply it, so a base that is already translucent
// loses its own alpha.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

bool has(ButtonStates states, ButtonState state) { return states.testFlag(state); }

// The overlay of hover and focus over a base colour; pressed shows none.
StateValue<QColor> hoverFocusOverlay(QColor base, double pressed)
{
    // The first match wins, in the order pressed, focused, hovered. With `pressed` at 0, a button
    // that is both hovered and pressed shows no overlay, while 0.1 gives a tenth of the base
    // colour.
    return [base, pressed](ButtonStates s) {
        if (has(s, ButtonState::pressed))
            return pressed > 0 ? withAlpha(base, pressed) : QColor(Qt::transparent);
        if (has(s, ButtonState::focused))
            return withAlpha(base, 0.1);
        if (has(s, ButtonState::hovered))
            return withAlpha(base, 0.08);
        return QColor(Qt::transparent);
    };
}

StateValue<QColor> enabledOr(QColor enabled, QColor disabled)
{
    return [enabled, disabled](ButtonStates s) { return has(s, ButtonState::disabled) ? disabled : enabled; };
}

StateValue<QColor> always(QColor color)
{
    return [color](ButtonStates) { return color; };
}

} // namespace

// Leaves `iconColor` and `fixedSize` unset: `resolve` then gives the icon the foreground colour,
// and the size stays free to grow from the minimum.
ButtonStyle defaults(ButtonKind kind, const ButtonContext &context)
{
    const ColorScheme &scheme = context.scheme;
    const QColor onSurface = role(scheme, ColorRole::onSurface);
    const QColor primary = role(scheme, ColorRole::primary);
    const QColor disabledForeground = withAlpha(onSurface, 0.38);
    ButtonStyle style;
    // Set to a function that yields no pane, so the field itself is filled but nothing is drawn as
    // glass unless a theme merged in front says so.
    style.glass = [](ButtonStates) { return std::optional<LiquidGlassStyle>(); };
    style.splash = true;
    // The app theme's focus ring on every button: standing off a filled
    // button, inside the edge of the others.
    const bool standsOff = kind == ButtonKind::filled;
    style.focusRing = standsOff ? FocusRing::standingOff : FocusRing::inside;
    style.focusRingColor = QColor::fromRgba(focusRingSide(scheme, standsOff).color);
    style.iconFill = 0;
    style.elevation = 0;
    style.density = QPointF(0, 0);
    style.shrinkWrap = false;
    style.border = always(Qt::transparent);
    style.radius = 1000;
    switch (kind) {
    case ButtonKind::filled: {
        const QColor onPrimary = role(scheme, ColorRole::onPrimary);
        style.background = enabledOr(primary, withAlpha(onSurface, 0.12));
        style.foreground = enabledOr(onPrimary, disabledForeground);
        style.overlay = hoverFocusOverlay(onPrimary, 0.1);
        style.minimumSize = QSizeF(64, 40);
        style.insets = QMarginsF(24, 0, 24, 0);
        style.iconSize = 18;
        break;
    }
    case ButtonKind::outlined:
        style.background = always(Qt::transparent);
        style.foreground = enabledOr(primary, disabledForeground);
        style.overlay = hoverFocusOverlay(primary, 0.1);
        style.border = enabledOr(role(scheme, ColorRole::outline), withAlpha(onSurface, 0.12));
        style.minimumSize = QSizeF(64, 40);
        style.insets = QMarginsF(24, 0, 24, 0);
        style.iconSize = 18;
        break;
    case ButtonKind::text:
        style.background = always(Qt::transparent);
        style.foreground = enabledOr(primary, disabledForeground);
        style.overlay = hoverFocusOverlay(primary, 0.1);
        style.minimumSize = QSizeF(64, 40);
        style.insets = QMarginsF(12, 0, 12, 0);
        style.iconSize = 18;
        break;
    case ButtonKind::icon: {
        const QColor variant = role(scheme, ColorRole::onSurfaceVariant);
        style.background = always(Qt::transparent);
        // Disabled is tested before selected, so a selected icon button that is disabled is dimmed
        // and does not show the primary colour.
        style.foreground = [variant, primary, disabledForeground](ButtonStates s) {
            if (has(s, ButtonState::disabled))
                return disabledForeground;
            return has(s, ButtonState::selected) ? primary : variant;
        };
        style.overlay = hoverFocusOverlay(variant, 0.1);
        style.minimumSize = QSizeF(40, 40);
        style.insets = QMarginsF(8, 8, 8, 8);
        style.iconSize = 24;
        break;
    }
    }
    return style;
}

// Builds four partial styles and merges them. For outlined and text buttons the result is empty,
// so merging it over another style changes nothing.
ButtonStyle tonalTheme(ButtonKind kind, ButtonSetting setting, TonalButtonSize size, const ButtonContext &context)
{
    if (kind != ButtonKind::filled && kind != ButtonKind::icon)
        return {};
    const ColorScheme &scheme = context.scheme;
    const QColor onSurface = role(scheme, ColorRole::onSurface);
    const QColor primary = role(scheme, ColorRole::primary);
    const QColor raised = QColor::fromRgba(context.raised);
    const bool icon = kind == ButtonKind::icon;
    const double x = TonalButtonSizes::side(size);

    // Overlay and splash: the elastic press is the press feedback.
    ButtonStyle overlay;
    overlay.splash = false;
    // Filled buttons in the plain and glass settings get no hover or focus overlay at all. Icon
    // buttons, and filled ones on a shared pane, keep both but show nothing while pressed.
    const bool quietFilled = !icon && setting != ButtonSetting::sharedPane;
    overlay.overlay = quietFilled ? always(Qt::transparent) : hoverFocusOverlay(onSurface, 0);

    // The glass pane.
    ButtonStyle glass;
    if (setting == ButtonSetting::glass) {
        // The two kinds tint in opposite ways: an icon button's pane is regular until it is
        // selected, while a filled button's pane is tinted until it is disabled.
        const GlassButtonStyle pane = icon ? GlassButtonStyle{[scheme, primary](ButtonStates s) {
            return has(s, ButtonState::selected) ? LiquidGlassStyle::tinted(scheme, primary.rgba())
                                                  : LiquidGlassStyle::regular(scheme);
        }}
                                           : GlassButtonStyle{[scheme, primary](ButtonStates s) {
                                                 return has(s, ButtonState::disabled)
                                                            ? LiquidGlassStyle::regular(scheme)
                                                            : LiquidGlassStyle::tinted(scheme, primary.rgba());
                                             }};
        glass.background = &GlassButtonStyle::backgroundColor;
        glass.glass = [pane](ButtonStates s) { return std::optional<LiquidGlassStyle>(pane.styleFor(s)); };
    }

    // The focus ring.
    ButtonStyle ring;
    // The ring goes inside on a shared pane and for plain icon buttons; plain filled buttons and
    // everything on its own glass get it standing off. `focusRingSide` takes the opposite flag,
    // true for standing off.
    const bool inside = setting == ButtonSetting::sharedPane || (icon && setting == ButtonSetting::plain);
    const BorderSide side = focusRingSide(scheme, !inside);
    ring.focusRing = inside ? FocusRing::inside : FocusRing::standingOff;
    ring.focusRingColor = QColor::fromRgba(side.color);

    // Sizes and colours.
    ButtonStyle sizes;
    sizes.minimumSize = QSizeF(x, x);
    sizes.density = QPointF(0, 0);
    sizes.shrinkWrap = true;
    sizes.iconFill = 1;
    // Icon buttons are exact squares, such as 44 x 44 with a 24 icon for `bar`. Filled buttons
    // have that side only as a minimum and widen with their content and the 14 insets.
    if (icon) {
        sizes.fixedSize = QSizeF(x, x);
        sizes.insets = QMarginsF();
        sizes.iconSize = TonalButtonSizes::iconSize(size);
    } else {
        sizes.insets = QMarginsF(14, 0, 14, 0);
        sizes.radius = 1000;
        sizes.iconSize = TonalButtonSizes::iconSize(size);
    }
    const QColor disabledForeground = withAlpha(onSurface, 0.38);
    // A plain filled button matches neither branch, so its foreground and background come from the
    // style this one is merged over. A filled button on glass gets its background from the glass
    // piece.
    if (setting == ButtonSetting::glass && !icon) {
        sizes.foreground = always(role(scheme, ColorRole::onPrimary));
    } else if (icon || setting == ButtonSetting::sharedPane) {
        sizes.foreground = enabledOr(onSurface, disabledForeground);
        // For an icon button on glass this transparent value is never used, because the glass
        // piece has set the background and is merged first.
        const QColor background = setting == ButtonSetting::plain ? raised : QColor(Qt::transparent);
        sizes.background = always(background);
    }
    // The background is the one field that two pieces can both set, for icon buttons on glass, so
    // `glass` has to come before `sizes`.
    return overlay.merge(glass).merge(ring).merge(sizes);
}

ButtonStyle minIconTheme(ButtonKind kind, const ButtonContext &context)
{
    if (kind != ButtonKind::icon)
        return {};
    ButtonStyle style;
    style.insets = QMarginsF(4, 0, 4, 0);
    // Over the icon defaults, this takes the minimum size from 40 down to 40 - 2 * 4 = 32 each way
    // once resolved.
    style.density = QPointF(-2, -2);
    style.shrinkWrap = true;
    style.iconSize = 20 * AdaptiveSize::adaptiveScale(context.textScale);
    return style;
}

// Accepts an incomplete style too: an unset field gets a neutral value, such as transparent, black
// for the foreground or 24 for the icon size.
ResolvedButtonStyle resolve(const ButtonStyle &style, ButtonStates states)
{
    ResolvedButtonStyle out;
    // Checks both the optional and the function inside it, since calling an empty std::function
    // throws.
    auto colour = [&](const std::optional<StateValue<QColor>> &value, QColor otherwise = Qt::transparent) {
        return value && *value ? (*value)(states) : otherwise;
    };
    out.background = colour(style.background);
    out.foreground = colour(style.foreground, Qt::black);
    out.iconColor = style.iconColor ? colour(style.iconColor) : out.foreground;
    out.overlay = colour(style.overlay);
    out.border = colour(style.border);
    if (style.glass && *style.glass)
        out.glass = (*style.glass)(states);
    out.splash = style.splash.value_or(false);
    out.focusRing = style.focusRing.value_or(FocusRing::none);
    out.focusRingColor = style.focusRingColor.value_or(QColor(Qt::transparent));
    out.density = style.density.value_or(QPointF());
    out.shrinkWrap = style.shrinkWrap.value_or(false);
    // Each step of density moves the minimum size by 4 (never below 0).
    const QSizeF minimum = style.minimumSize.value_or(QSizeF());
    out.minimumSize = QSizeF(std::max(0.0, minimum.width() + 4 * out.density.x()),
                             std::max(0.0, minimum.height() + 4 * out.density.y()));
    out.fixedSize = style.fixedSize;
    out.insets = style.insets.value_or(QMarginsF());
    out.iconSize = style.iconSize.value_or(24);
    out.iconFill = style.iconFill.value_or(0);
    out.radius = style.radius.value_or(0);
    out.elevation = style.elevation.value_or(0);
    // Density moves the tap target as well: 48 at density 0 becomes 40 at -2. Shrink-wrapped
    // buttons start from 0, where a negative density is cut off at 0.
    const double tap = out.shrinkWrap ? 0 : 48;
    out.minimumTapTarget = QSizeF(std::max(0.0, tap + 4 * out.density.x()), std::max(0.0, tap + 4 * out.density.y()));
    return out;
}

QColor ringStandingOut(const QColor &ring, const QColor &fill)
{
    // A little above 3:1, so that the ring's smoothed edge stands out too.
    constexpr double wanted = 3.1;
    // The tone is worked out from red, green and blue alone, ignoring alpha, which is why the fill
    // has to be opaque.
    const double fillTone = ColorMath::lstarFromArgb(fill.rgba());
    const Hct hct = Hct::fromArgb(ring.rgba());
    if (Contrast::ratioOfTones(hct.tone(), fillTone) >= wanted)
        return ring;
    // Tone 50 splits the directions. A black fill (tone 0) moves a ring that is too dark up to a
    // tone of about 39; a white one (tone 100) moves a ring that is too light down to about 60.
    const bool darkFill = fillTone < 50;
    double tone = darkFill ? Contrast::lighter(fillTone, wanted) : Contrast::darker(fillTone, wanted);
    // A negative tone means that the wanted ratio cannot be reached on that side, so the ring goes
    // to the far end, white or black.
    if (tone < 0)
        tone = darkFill ? 100 : 0;
    QColor out = QColor::fromRgba(Hct::from(hct.hue(), hct.chroma(), tone).toArgb());
    // The colour from Hct is opaque, so the ring's own alpha is put back.
    out.setAlpha(ring.alpha());
    return out;
}

QColor ringStandingOutOf(const QColor &ring, const QColor &around, const QList<QColor> &beside)
{
    constexpr double wanted = 3.1;
    const Hct hct = Hct::fromArgb(ring.rgba());
    const double aroundTone = ColorMath::lstarFromArgb(around.rgba());
    QList<double> besideTones;
    for (const QColor &c : beside)
        besideTones.append(ColorMath::lstarFromArgb(c.rgba()));
    const auto leastBeside = [&](double tone) {
        // 21 is the highest contrast ratio there is, black against white, so an empty `beside`
        // always passes.
        double least = 21;
        for (const double other : std::as_const(besideTones))
            least = std::min(least, Contrast::ratioOfTones(tone, other));
        return least;
    };
    if (Contrast::ratioOfTones(hct.tone(), aroundTone) >= wanted && leastBeside(hct.tone()) >= wanted)
        return ring;
    double best = -1, bestDistance = 0, bestLeast = 0;
    bool bestAll = false;
    // Tries the tones from 0 to 100 in half steps. Contrast with `around` is a hard condition;
    // `beside` only ranks what is left.
    for (int step = 0; step <= 200; ++step) {
        const double tone = step / 2.0;
        if (Contrast::ratioOfTones(tone, aroundTone) < wanted)
            continue;
        const double least = leastBeside(tone);
        const bool all = least >= wanted;
        const double distance = std::abs(tone - hct.tone());
        // A tone that clears all of `beside` beats one that does not. Among those that do, the
        // nearest to the ring's tone wins; among the others, the one with the larger least
        // contrast. Ties keep the darker tone, which came first. With white around, black beside
        // and a ring of tone 80, tones above 60.5 are too close to white, so 60.5 is chosen.
        const bool better = best < 0 || (all && !bestAll) || (all && bestAll && distance < bestDistance)
                            || (!all && !bestAll && least > bestLeast);
        if (better) {
            best = tone;
            bestDistance = distance;
            bestLeast = least;
            bestAll = all;
        }
    }
    // With no tone clear of `around`, the colours beside the ring are dropped from the choice.
    if (best < 0)
        return ringStandingOut(ring, around);
    QColor out = QColor::fromRgba(Hct::from(hct.hue(), hct.chroma(), best).toArgb());
    out.setAlpha(ring.alpha());
    return out;
}

} // namespace ButtonStyles
