#pragma once
// Values screens read from where they stand: the top insets of pages and
// sheets, list text styles, the dock's shadows, and the MeasureScope that
// publishes the app's text Measure to the items below it.

#include "color/color_scheme.h"
#include "ui/inherited_scope.h"
#include "ui/text/measure.h"

#include <QQuickItem>
#include <QRgb>

#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace ContextMetrics {
// The floating bar's height when one publishes it; else 68 inside a compact
// (bottom or form) sheet; else the top safe inset plus 72.
double appBarInset(std::optional<double> floatingBarHeight, bool inCompactSheet, double topSafeInset);
// The nearest top-inset scope's value; else 68 in a compact sheet; else appBarInset + 12.
double contentTopPadding(std::optional<double> topInset, std::optional<double> floatingBarHeight,
                         bool inCompactSheet, double topSafeInset);
TextStyle listTitleStyle(const TextTheme &theme, const ColorScheme &scheme);
TextStyle listSubtitleStyle(const TextTheme &theme, const ColorScheme &scheme);
TextStyle listCaptionStyle(const TextTheme &theme, const ColorScheme &scheme);
} // namespace ContextMetrics

// How a shadow's blur treats the shape it blurs: `normal` blurs inside and
// outside, `solid` keeps the shape solid and blurs only outside it, `outer`
// leaves the shape empty and blurs outside it, `inner` blurs inside the
// shape and leaves nothing outside it.
enum class BlurStyle { normal, solid, outer, inner };

struct BoxShadow {
    QRgb color = 0;
    QPointF offset;
    double blur = 0;
    double spread = 0;
    BlurStyle style = BlurStyle::normal;
    bool operator==(const BoxShadow &other) const = default;
};

namespace BoxShadows {
// The Gaussian's sigma of a blur radius (none for a radius that is not positive).
inline double sigmaOf(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }
// The coverage a shadow of `style` draws where the blurred shape covers
// `blurred` and the sharp shape `shape` (both 0..1). Without a blur the
// shape is drawn as it is, whatever the style.
inline double styled(BlurStyle style, double blurred, double shape)
{
    switch (style) {
    case BlurStyle::normal:
        return blurred;
    case BlurStyle::solid:
        return shape + blurred * (1 - shape);
    case BlurStyle::outer:
        return blurred * (1 - shape);
    case BlurStyle::inner:
        return blurred * shape;
    }
    return blurred;
}
} // namespace BoxShadows

// Shadows of the floating dock: stronger in a dark scheme.
QList<BoxShadow> dockShadows(const ColorScheme &scheme);
QList<BoxShadow> dockGlassShadows(const ColorScheme &scheme);

// Publishes one Measure to its subtree; `measureChanged` only when it holds
// a different Measure object.
class MeasureScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit MeasureScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    std::shared_ptr<Measure> measure() const { return _measure; }
    void setMeasure(std::shared_ptr<Measure> measure);
    // The Measure of the nearest scope (nullptr outside any; the theme
    // manager installs one above every screen).
    static std::shared_ptr<Measure> of(const QQuickItem *item);

Q_SIGNALS:
    void measureChanged();

private:
    std::shared_ptr<Measure> _measure;
};
