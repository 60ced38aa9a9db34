/*
 * Builds the numbers that describe a glass surface from a colour scheme, and derives further
 * styles by blending, fading or swapping the blur. The presets go through one positional builder
 * with separate light and dark sets; the deriving functions return a new value and leave their
 * inputs alone. Blending, equality and hashing list the fields by hand, so a field added to the
 * struct has to be added to each of them.
 */
#include "ui/glass/liquid_glass_style.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

using ColorExtension::withOpacity;

QString toString(LiquidGlassQuality quality)
{
    return QString::fromStdString(enumText(quality));
}

namespace {

// The arguments are positional and nearly all doubles, so two swapped values compile without
// complaint. Refraction 60, thickness 20 and zero edge shade, reach and spread are fixed here for
// every preset.
LiquidGlassStyle make(QRgb tint, double toneShift, double blur, double secondaryMix, double secondaryBlur,
                      double saturation, double brightness, double edgeLight, double edgeWidth, double sheen,
                      double sheenSpread, double sheenFalloff, double outline, std::optional<double> outlineEnd)
{
    LiquidGlassStyle s;
    s.tint = tint;
    s.toneShift = toneShift;
    s.blur = blur;
    s.secondaryMix = secondaryMix;
    s.secondaryBlur = secondaryBlur;
    s.refraction = 60;
    s.thickness = 20;
    s.saturation = saturation;
    s.brightness = brightness;
    s.edgeLight = edgeLight;
    s.edgeWidth = edgeWidth;
    s.sheen = sheen;
    s.sheenSpread = sheenSpread;
    s.sheenFalloff = sheenFalloff;
    s.edgeShade = 0;
    s.reach = 0;
    s.spread = 0;
    s.outline = outline;
    s.outlineEnd = outlineEnd;
    return s;
}

// Rounds halves away from zero: 10 to 20 at 0.25 is 12.5 and gives 13. The clamp matters once t
// leaves 0..1, as 200 to 255 at 2 would give 310.
int channelLerp(int a, int b, double t) { return std::clamp(int(std::lround(a + (b - a) * t)), 0, 255); }

} // namespace

LiquidGlassStyle LiquidGlassStyle::regular(const ColorScheme &scheme)
{
    if (!scheme.isDark()) {
        // Nothing in the light set depends on the scheme, so it is built once and copied out on
        // later calls. The dark set reads a scheme colour and is built on each call.
        static const LiquidGlassStyle light =
            make(0x8AFDFDFD, 0.4, 2.5, 0, 0, 2.08, 1.0, 0.28, 1.2, 0.17, 1.0, 0.38, 0.25, 0.75);
        return light;
    }
    return make(withOpacity(scheme.get(ColorRole::surfaceContainerHighest), 0.62), -0.4, 2.5, 0, 0, 2.84, 1.0, 0.28,
                1.2, 0.17, 1.0, 0.38, 0, 0.75);
}

LiquidGlassStyle LiquidGlassStyle::menu(const ColorScheme &scheme)
{
    if (!scheme.isDark())
        return make(withOpacity(scheme.get(ColorRole::surfaceBright), 0.55), 0, 12, 0, 0, 2.0, 1.1, 0, 1.3, 0, 0, 0, 0,
                    std::nullopt);
    return make(withOpacity(scheme.get(ColorRole::surfaceContainerHighest), 0.63), -0.53, 12, 0, 0, 1.75, 1.8, 0, 1.3,
                0, 0, 0, 0, std::nullopt);
}

// Differs from the menu style in the blur alone, 16 in place of 12, so a change to the menu preset
// shows up here too.
LiquidGlassStyle LiquidGlassStyle::alert(const ColorScheme &scheme) { return menu(scheme).copyWith(16); }

LiquidGlassStyle LiquidGlassStyle::pill(const ColorScheme &scheme)
{
    if (!scheme.isDark())
        return make(0x93F4F4F4, 0.4, 0, 0.72, 15.6, 2.1, 1.0, 0.6, 1.3, 0, 0, 0, 0.35, std::nullopt);
    return make(withOpacity(scheme.get(ColorRole::surfaceContainerHighest), 0.48), -0.4, 0, 0.72, 15.6, 1.925, 1.0,
                0.35, 1.3, 0, 0, 0, 0, std::nullopt);
}

LiquidGlassStyle LiquidGlassStyle::tinted(const ColorScheme &scheme, QRgb color)
{
    const QRgb tint = withOpacity(color, 0.82);
    if (!scheme.isDark())
        return make(tint, 0, 2.5, 0, 0, 1.2, 1.0, 0.2, 1.2, 0.17, 1.0, 0.38, 0.34, 0.5);
    return make(tint, 0, 2.5, 0, 0, 1.2, 1.0, 0.14, 1.2, 0.17, 1.0, 0.38, 0, 0.73);
}

LiquidGlassStyle LiquidGlassStyle::copyWith(double newBlur) const
{
    LiquidGlassStyle s = *this;
    s.blur = newBlur;
    return s;
}

LiquidGlassStyle LiquidGlassStyle::lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t)
{
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    LiquidGlassStyle s;
    s.tint = lerpColor(a.tint, b.tint, t);
    s.toneShift = mix(a.toneShift, b.toneShift);
    s.blur = mix(a.blur, b.blur);
    s.secondaryMix = mix(a.secondaryMix, b.secondaryMix);
    s.secondaryBlur = mix(a.secondaryBlur, b.secondaryBlur);
    s.refraction = mix(a.refraction, b.refraction);
    s.thickness = mix(a.thickness, b.thickness);
    s.saturation = mix(a.saturation, b.saturation);
    s.brightness = mix(a.brightness, b.brightness);
    s.edgeLight = mix(a.edgeLight, b.edgeLight);
    s.edgeWidth = mix(a.edgeWidth, b.edgeWidth);
    s.sheen = mix(a.sheen, b.sheen);
    s.sheenSpread = mix(a.sheenSpread, b.sheenSpread);
    s.sheenFalloff = mix(a.sheenFalloff, b.sheenFalloff);
    s.edgeShade = mix(a.edgeShade, b.edgeShade);
    s.reach = mix(a.reach, b.reach);
    s.spread = mix(a.spread, b.spread);
    s.outline = mix(a.outline, b.outline);
    // Set even when neither input has an end. Blending a menu style with itself therefore yields
    // an end of 0 where the menu has none, and the two compare unequal.
    s.outlineEnd = mix(a.outlineEndOrOutline(), b.outlineEndOrOutline());
    return s;
}

LiquidGlassStyle LiquidGlassStyle::scale(double t) const
{
    const double k = std::clamp(t, 0.0, 1.0);
    LiquidGlassStyle s = *this;
    // Only alpha fades; the colour channels stay. At 0.5 an alpha of 0x8A (138) becomes 69.
    s.tint = qRgba(qRed(tint), qGreen(tint), qBlue(tint), int(std::lround(qAlpha(tint) * k)));
    s.toneShift *= k;
    s.blur *= k;
    s.secondaryMix *= k;
    s.refraction *= k;
    s.edgeLight *= k;
    s.edgeShade *= k;
    s.reach *= k;
    s.spread *= k;
    s.outline *= k;
    if (s.outlineEnd)
        *s.outlineEnd *= k;
    // These two fade towards 1, their neutral value, not towards 0: a saturation of 2.08 at 0.5
    // becomes 1.54.
    s.saturation = 1 + (saturation - 1) * k;
    s.brightness = 1 + (brightness - 1) * k;
    return s;
}

bool LiquidGlassStyle::operator==(const LiquidGlassStyle &o) const
{
    // Plain == on doubles: NaN compares unequal, so a style holding one
    // reports a change on every comparison.
    return tint == o.tint && toneShift == o.toneShift && blur == o.blur && secondaryMix == o.secondaryMix
           && secondaryBlur == o.secondaryBlur && refraction == o.refraction && thickness == o.thickness
           && saturation == o.saturation && brightness == o.brightness && edgeLight == o.edgeLight
           && edgeWidth == o.edgeWidth && sheen == o.sheen && sheenSpread == o.sheenSpread
           && sheenFalloff == o.sheenFalloff && edgeShade == o.edgeShade && reach == o.reach && spread == o.spread
           && outline == o.outline && outlineEnd.has_value() == o.outlineEnd.has_value()
           && (!outlineEnd || *outlineEnd == *o.outlineEnd);
}

// Covers the same fields as operator==, so that equal styles get equal hashes.
size_t qHash(const LiquidGlassStyle &s, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, s.tint);
    for (double v : {s.toneShift, s.blur, s.secondaryMix, s.secondaryBlur, s.refraction, s.thickness, s.saturation,
                     s.brightness, s.edgeLight, s.edgeWidth, s.sheen, s.sheenSpread, s.sheenFalloff, s.edgeShade,
                     s.reach, s.spread, s.outline})
        seed = combine(seed, v);
    // Presence goes in on its own because an absent end and an end of 0 feed the same number
    // below, though operator== tells them apart.
    seed = combine(seed, s.outlineEnd.has_value());
    return combine(seed, s.outlineEnd.value_or(0.0));
}

QRgb glassFillOf(const ColorScheme &scheme)
{
    return scheme.isDark() ? withOpacity(0xFFFFFFFF, 0.13) : withOpacity(0xFF000000, 0.13);
}

QList<BoxShadow> glassMenuShadows(const ColorScheme &scheme, double strength)
{
    // At strength 1 a dark scheme gets shadow opacities of 0.135 and 0.0675, a light one 0.09 and
    // 0.045.
    const double k = strength * (scheme.isDark() ? 1.5 : 1.0);
    const QRgb shadow = scheme.get(ColorRole::shadow);
    return {{withOpacity(shadow, 0.09 * k), QPointF(0, 4), 16.5, 0}, {withOpacity(shadow, 0.045 * k), QPointF(0, 8), 42, 0}};
}

// Alpha is mixed like the colour channels and does not weight them, so half way from a clear 0 to
// opaque white is 0x80808080, a half-transparent grey.
QRgb lerpColor(QRgb a, QRgb b, double t)
{
    return qRgba(channelLerp(qRed(a), qRed(b), t), channelLerp(qGreen(a), qGreen(b), t),
                 channelLerp(qBlue(a), qBlue(b), t), channelLerp(qAlpha(a), qAlpha(b), t));
}
