#pragma once
// The look of one glass surface: a tint and eighteen numbers, the named
// presets of the app, interpolation and fading, and the glass setting.
//
//   LiquidGlassStyle s = LiquidGlassStyle::regular(scheme);
//   LiquidGlassStyle morph = LiquidGlassStyle::lerp(a, b, t).copyWith(b.blur);
//
// The backdrop capture reads the blur values and margins, the glass program
// receives every number in a fixed order, and the frost drawing uses the
// tint, edge and outline values.

#include "color/color_scheme.h"
#include "enum/enum_support.h"
#include "ui/theme/context_metrics.h"

#include <QList>
#include <QString>
#include <QtGui/QRgb>

#include <optional>

VELNOR_ENUM(LiquidGlassQuality, standard, ultra);
// "LiquidGlassQuality.standard" / "LiquidGlassQuality.ultra".
QString toString(LiquidGlassQuality quality);

struct LiquidGlassStyle {
    QRgb tint = 0;
    double toneShift = 0;
    double blur = 2.5;
    double secondaryMix = 0;
    double secondaryBlur = 0;
    double refraction = 60;
    double thickness = 20;
    double saturation = 1.5;
    double brightness = 1.0;
    double edgeLight = 0.6;
    double edgeWidth = 1.3;
    double sheen = 0;
    double sheenSpread = 0;
    double sheenFalloff = 0;
    double edgeShade = 0;
    double reach = 0;
    double spread = 0;
    double outline = 0;
    std::optional<double> outlineEnd;

    // The style a pane has before any is given to it (fully transparent
    // tint, blur 2.5, refraction 60, thickness 20, saturation 1.5,
    // brightness 1, edge light 0.6 over 1.3, everything else 0).
    static LiquidGlassStyle starting() { return {}; }

    static LiquidGlassStyle regular(const ColorScheme &scheme);
    static LiquidGlassStyle menu(const ColorScheme &scheme);
    static LiquidGlassStyle alert(const ColorScheme &scheme);
    static LiquidGlassStyle pill(const ColorScheme &scheme);
    static LiquidGlassStyle tinted(const ColorScheme &scheme, QRgb color);

    LiquidGlassStyle copyWith(double newBlur) const;
    // Tints mixed per channel; numbers a + (b - a) t, t unclamped; the
    // result always carries an outline end (an absent one reads as outline).
    static LiquidGlassStyle lerp(const LiquidGlassStyle &a, const LiquidGlassStyle &b, double t);
    // Faded towards a clear, unblurred, neutral surface (t clamped to 0..1).
    LiquidGlassStyle scale(double t) const;
    double outlineEndOrOutline() const { return outlineEnd.value_or(outline); }

    // Numeric equality: NaN equals nothing (a style holding one is not
    // equal to itself); absent outline end equals only absent.
    bool operator==(const LiquidGlassStyle &other) const;
};

size_t qHash(const LiquidGlassStyle &style, size_t seed = 0);

// The flat colour used where a surface is drawn without glass.
QRgb glassFillOf(const ColorScheme &scheme);

// The two drop shadows of a glass menu.
QList<BoxShadow> glassMenuShadows(const ColorScheme &scheme, double strength = 1.0);

// Per-channel interpolation of two ARGB colours.
QRgb lerpColor(QRgb a, QRgb b, double t);
