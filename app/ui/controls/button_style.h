#pragma once
// Button styles of the kit: what a button looks like in each of its states
// (background, foreground, icon colour, overlay, border, glass pane), its
// focus ring and its sizes. A ButtonStyle is partial: `a.merge(b)` keeps
// what `a` sets and takes the rest from `b`, so themes stack their pieces
// and the toolkit's defaults of each kind fill what is left; `resolve`
// turns a complete chain into the values for one set of states.
//
//   ButtonStyle style = ButtonStyles::tonalTheme(ButtonKind::icon, setting, size, context)
//                           .merge(ButtonStyles::defaults(ButtonKind::icon, context));
//   ResolvedButtonStyle now = ButtonStyles::resolve(style, ButtonState::hovered);

#include "color/color_scheme.h"
#include "ui/glass/liquid_glass_fade.h"
#include "ui/glass/liquid_glass_style.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <optional>

enum class ButtonKind { filled, outlined, text, icon };

// The three sizes of tonal buttons, in this order.
enum class TonalButtonSize { bar, section, compact };

namespace TonalButtonSizes {
double side(TonalButtonSize size);     // 44, 36, 32
double iconSize(TonalButtonSize size); // 24, 20, 20
} // namespace TonalButtonSizes

// Where the buttons of a tonal button theme sit: on a pane their container
// draws, on their own raised fill, or on glass panes of their own.
enum class ButtonSetting { sharedPane, plain, glass };
ButtonSetting buttonSettingOf(bool onSharedPane, bool useGlass);

// The keyboard focus ring: none, drawn inside the edge, or standing off it.
enum class FocusRing { none, inside, standingOff };

template <class T>
using StateValue = std::function<T(ButtonStates)>;

struct ButtonStyle {
    std::optional<StateValue<QColor>> background;
    std::optional<StateValue<QColor>> foreground;
    std::optional<StateValue<QColor>> iconColor;
    std::optional<StateValue<QColor>> overlay;
    std::optional<StateValue<QColor>> border;
    std::optional<StateValue<std::optional<LiquidGlassStyle>>> glass;
    std::optional<bool> splash;
    std::optional<FocusRing> focusRing;
    std::optional<QColor> focusRingColor;
    std::optional<QSizeF> minimumSize;
    std::optional<QSizeF> fixedSize;
    std::optional<QMarginsF> insets;
    std::optional<double> iconSize;
    std::optional<double> iconFill;
    std::optional<double> radius;
    std::optional<double> elevation;
    std::optional<QPointF> density;
    std::optional<bool> shrinkWrap;

    // What this style sets wins; the rest comes from `fallback`.
    ButtonStyle merge(const ButtonStyle &fallback) const;
};

// A style for one set of states. Sizes are after the visual density: the
// visual size is at least `minimumSize` (exactly `fixedSize` when set); the
// tap target is the visual size when shrink-wrapped, else at least 48 x 48.
struct ResolvedButtonStyle {
    QColor background, foreground, iconColor, overlay, border;
    std::optional<LiquidGlassStyle> glass;
    bool splash = false;
    FocusRing focusRing = FocusRing::none;
    QColor focusRingColor;
    double focusRingWidth = 2;
    QSizeF minimumSize;
    std::optional<QSizeF> fixedSize;
    QMarginsF insets;
    double iconSize = 24;
    double iconFill = 0;
    double radius = 0;
    double elevation = 0;
    QPointF density;
    bool shrinkWrap = false;
    QSizeF minimumTapTarget;
};

// What a style is made from at a button's place.
struct ButtonContext {
    ColorScheme scheme;
    QRgb raised = 0;        // the colour of the raised surface level
    double textScale = 1.0;
};

namespace ButtonStyles {
// The toolkit's own style of each kind; sets every field.
ButtonStyle defaults(ButtonKind kind, const ButtonContext &context);
// What a tonal button theme gives buttons of `kind` below it (filled and
// icon buttons; other kinds get nothing): the overlay and splash, then the
// glass pane, then the focus ring, then sizes and colours, merged in that
// order of precedence.
ButtonStyle tonalTheme(ButtonKind kind, ButtonSetting setting, TonalButtonSize size, const ButtonContext &context);
// The compact icon-button theme: horizontal insets 4, density -2 both ways,
// shrink-wrapped, icon size 20 x the adaptive scale (icon buttons only).
ButtonStyle minIconTheme(ButtonKind kind, const ButtonContext &context);
// The values of a style (merged over the defaults) for `states`.
ResolvedButtonStyle resolve(const ButtonStyle &style, ButtonStates states);
// A focus ring of `ring`'s hue that stands out from the opaque `fill` it is
// drawn on, at least 3:1: `ring` itself when it does, otherwise the same
// hue and chroma moved in tone away from the fill (lighter on a dark fill,
// darker on a light one).
QColor ringStandingOut(const QColor &ring, const QColor &fill);
// A focus ring of `ring`'s hue that stands off a button: at least 3:1 from
// `around`, the surface it is drawn on, and from each of `beside`, the
// colours of the button's own fill next to it (a pill's gradient, by its
// ends). The tone nearest the ring's own that stands out from all; where
// none does, the one that stands out from `around` and the most from the
// nearest of `beside`.
QColor ringStandingOutOf(const QColor &ring, const QColor &around, const QList<QColor> &beside);
} // namespace ButtonStyles
