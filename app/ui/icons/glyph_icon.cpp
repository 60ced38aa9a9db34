/*
 * Looks glyphs up by name and draws them, with the caption icons, as cached textures in the Qt
 * Quick scene graph. The setters and ambient theme changes end in appearanceChanged or
 * glyphChanged, which schedule a repaint; updatePaintNode then resolves the effective values,
 * builds a key from everything that affects the pixels, and has the RasterNode show the texture
 * for that key, painting only when the window's cache lacks it. AnimatedGlyph adds no drawing of
 * its own: its two controllers drive the inherited fill and the item's scale.
 */
#include "ui/icons/glyph_icon.h"

#include "ui/icons/glyphs.h"
#include "ui/icons/raster_texture_cache.h"
#include "ui/theme/theme_scope.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace GlyphRegistry {

namespace {
// Kept inside a function so that the table exists on first use, even when glyphs are registered
// during static initialisation elsewhere.
QHash<QString, const Glyph *> &table()
{
    static QHash<QString, const Glyph *> glyphs;
    return glyphs;
}
} // namespace

// Only the pointer is stored, and a second glyph under the same name replaces the first.
void add(const QString &name, const Glyph *glyph) { table().insert(name, glyph); }

// Registered glyphs come first, so one named "info" hides the built-in glyph of that name. A
// missing name yields a null pointer from the table and falls through to the built-in ones.
const Glyph *find(const QString &name)
{
    if (const Glyph *g = table().value(name))
        return g;
    return Glyphs::byName(name);
}

} // namespace GlyphRegistry

namespace {
constexpr double kDefaultSize = 24.0;
// Fill steps that share one raster; fine enough that a morph looks smooth.
constexpr double kFillSteps = 96.0;
} // namespace

GlyphIcon::GlyphIcon(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // One signal covers own properties and ambient theme alike: the scope handlers below re-emit
    // it, so an IconTheme change both repaints the icon and refreshes its implicit size, as
    // setSize() would.
    connect(this, &GlyphIcon::appearanceChanged, this, &QQuickItem::update);
    connect(this, &GlyphIcon::appearanceChanged, this, &GlyphIcon::updateImplicitSize);
    connect(this, &GlyphIcon::glyphChanged, this, &QQuickItem::update);
    followScope<IconTheme>(this, &IconTheme::changed, [this] { Q_EMIT appearanceChanged(); });
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { Q_EMIT appearanceChanged(); });
}

void GlyphIcon::updateImplicitSize()
{
    const double s = effectiveSize();
    setImplicitSize(s, s);
}

void GlyphIcon::setGlyph(const Glyph *glyph)
{
    if (glyph == _glyph)
        return;
    _glyph = glyph;
    Q_EMIT glyphChanged();
}

// An empty name clears the icon silently; an unknown one logs a warning and clears it as well,
// because the null result is still passed on.
void GlyphIcon::setGlyphName(const QString &name)
{
    const Glyph *glyph = GlyphRegistry::find(name);
    if (!glyph && !name.isEmpty())
        qWarning("GlyphIcon: unknown glyph \"%s\"", qPrintable(name));
    setGlyph(glyph);
}

void GlyphIcon::setFill(double fill)
{
    if (fill == _fill)
        return;
    _fill = fill;
    Q_EMIT appearanceChanged();
}

void GlyphIcon::setSize(double size)
{
    if (size == _size)
        return;
    _size = size;
    Q_EMIT appearanceChanged();
}

void GlyphIcon::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT appearanceChanged();
}

void GlyphIcon::setRightToLeft(bool rtl)
{
    if (rtl == _rtl)
        return;
    _rtl = rtl;
    Q_EMIT appearanceChanged();
}

// Any value from 0 up counts as given, so an explicit 0 stays outlined even under an IconTheme
// that asks for filled icons.
double GlyphIcon::effectiveFill() const
{
    if (_fill >= 0)
        return _fill;
    const double ambient = IconTheme::resolve(this).fill;
    return ambient >= 0 ? ambient : 0.0;
}

double GlyphIcon::effectiveSize() const
{
    if (_size >= 0)
        return _size;
    const double ambient = IconTheme::resolve(this).size;
    return ambient >= 0 ? ambient : kDefaultSize;
}

QColor GlyphIcon::effectiveColor() const
{
    const IconTheme::Resolved ambient = IconTheme::resolve(this);
    QColor c = _color.isValid() ? _color
               : ambient.color.isValid() ? ambient.color
                                         : QColor::fromRgba(ThemeScope::schemeOf(this).get(ColorRole::onSurface));
    // The ambient opacity also dims a colour set on the icon itself: alpha 0.5 under an opacity of
    // 0.5 is drawn at 0.25.
    c.setAlphaF(c.alphaF() * std::clamp(ambient.opacity, 0.0, 1.0));
    return c;
}

QSGNode *GlyphIcon::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    const double size = effectiveSize();
    // Returning null after deleting the old node is how the scene graph learns that the item draws
    // nothing.
    if (!_glyph || size <= 0 || !window()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<RasterNode *>(old);
    if (!node)
        node = new RasterNode;
    const double dpr = window()->effectiveDevicePixelRatio();
    // Rasterised in device pixels to stay sharp: size 20 at a ratio of 1.25 gives 25 pixels. The
    // lower bound of 1 keeps tiny sizes from making an empty image.
    const int pixels = std::max(1, int(std::lround(size * dpr)));
    // Rounding to steps bounds the rasters of a morph to 97 per size and colour: a fill of 0.503
    // becomes 48 / 96 = 0.5 and reuses that texture.
    const double fill = std::round(std::clamp(effectiveFill(), 0.0, 1.0) * kFillSteps) / kFillSteps;
    const QColor color = effectiveColor();
    const Glyph *glyph = _glyph;
    // The glyph is identified by its address, so its parts must not change once it has been drawn,
    // or the old raster would still be shown. Anything new that alters the pixels must join this
    // key.
    const QString key = QStringLiteral("glyph:%1:%2:%3:%4")
                            .arg(quintptr(glyph), 0, 16)
                            .arg(pixels)
                            .arg(fill)
                            .arg(color.rgba(), 0, 16);
    node->show(*RasterTextureCache::forWindow(window()), key, [&] {
        QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        GlyphPainter::paint(painter, *glyph, fill, color, QSizeF(pixels, pixels));
        return image;
    });
    const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
    // Mirroring happens in the quad's texture coordinates, which is why the direction is not in
    // the key and both directions share one raster.
    node->setRect(box, _rtl && glyph->mirrorInRtl);
    return node;
}

AnimatedGlyph::AnimatedGlyph(QQuickItem *parent) : GlyphIcon(parent)
{
    _fillController.setDuration(350);
    _pop.setDuration(350);
    connect(&_fillController, &AnimationController::valueChanged, this,
            [this] { setFill(Curves::easeInOutCubic(_fillController.value())); });
    // The pop is half a sine wave: scale 1 at value 0, 1.1 at 0.5, and 1 again at value 1.
    connect(&_pop, &AnimationController::valueChanged, this, [this] {
        setScale(_pop.isAnimating() ? 1.0 + 0.1 * std::sin(M_PI * _pop.value()) : 1.0);
    });
    // Puts the scale back to exactly 1 whenever the pop stops, including a stop partway through
    // the wave.
    connect(&_pop, &AnimationController::animatingChanged, this, [this] {
        if (!_pop.isAnimating())
            setScale(1.0);
    });
    // Replaces the default of -1, so an AnimatedGlyph starts outlined and never takes its fill
    // from the IconTheme.
    setFill(0.0);
}

// QML calls this after the initial property values are assigned; from here on setFilled()
// animates.
void AnimatedGlyph::componentComplete()
{
    GlyphIcon::componentComplete();
    _completed = true;
}

void AnimatedGlyph::setFilled(bool filled)
{
    if (filled == _filled)
        return;
    _filled = filled;
    Q_EMIT filledChanged();
    if (!_completed) {
        // The first value sets the state without animating.
        _fillController.setValue(filled ? 1.0 : 0.0);
        setFill(filled ? 1.0 : 0.0);
        return;
    }
    // Only filling pops. A pop already under way is left to finish, so quick toggling does not
    // restart it and make the scale jump.
    if (filled) {
        _fillController.forward();
        if (!_pop.isAnimating())
            _pop.forwardFrom(0.0);
    } else {
        _fillController.reverse();
    }
}

CaptionIcon::CaptionIcon(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    setImplicitSize(10, 10);
    connect(this, &CaptionIcon::appearanceChanged, this, &QQuickItem::update);
}

void CaptionIcon::setKind(int kind)
{
    // Out-of-range numbers land on the nearest kind: 7 becomes close (3), -2 becomes minimize (0).
    const auto k = CaptionGlyph(std::clamp(kind, 0, 3));
    if (k == _kind)
        return;
    _kind = k;
    Q_EMIT appearanceChanged();
}

void CaptionIcon::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT appearanceChanged();
}

// Unlike GlyphIcon's colour, this one ignores the ambient opacity.
QColor CaptionIcon::effectiveColor() const
{
    if (_color.isValid())
        return _color;
    const IconTheme::Resolved ambient = IconTheme::resolve(this);
    return ambient.color.isValid() ? ambient.color
                                   : QColor::fromRgba(ThemeScope::schemeOf(this).get(ColorRole::onSurface));
}

QSGNode *CaptionIcon::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (!window()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<RasterNode *>(old);
    if (!node)
        node = new RasterNode;
    const double dpr = window()->effectiveDevicePixelRatio();
    const QColor color = effectiveColor();
    const CaptionGlyph kind = _kind;
    const QString key =
        QStringLiteral("caption:%1:%2:%3").arg(int(kind)).arg(dpr).arg(color.rgba(), 0, 16);
    node->show(*RasterTextureCache::forWindow(window()), key, [&] {
        // At a ratio of 1.25 the 12.5 pixels round up to 13, while the painter is scaled by 1.25
        // so that the icon is still drawn in 10 x 10 units.
        const int px = std::max(1, int(std::lround(10 * dpr)));
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(dpr, dpr);
        paintCaptionGlyph(painter, kind, color, QSizeF(10, 10));
        return image;
    });
    node->setRect(QRectF((width() - 10) / 2, (height() - 10) / 2, 10, 10));
    return node;
}
