#include "ui/surfaces/surface_item.h"

#include "ui/icons/glyph.h"
#include "ui/icons/raster_texture_cache.h"
#include "ui/motion/animation_controller.h"
#include "ui/motion/curves.h"
#include "ui/surfaces/sg_shapes.h"
#include "ui/theme/theme_scope.h"

#include <QPainter>
#include <QSGGeometryNode>
#include <QSGTexture>

#include <cmath>

Surface::Surface(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &Surface::appearanceChanged, this, &QQuickItem::update);
    connect(this, &Surface::appearanceChanged, this, &Surface::followColor);
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { Q_EMIT appearanceChanged(); });
    followScope<SurfaceScope>(this, &SurfaceScope::levelChanged, [this] { Q_EMIT appearanceChanged(); });
}

Surface::~Surface() = default;

void Surface::setColorDuration(int ms)
{
    ms = std::max(ms, 0);
    if (ms == _colorDuration)
        return;
    _colorDuration = ms;
    if (ms == 0 && _fade)
        _fade->stop();
    Q_EMIT colorDurationChanged();
}

bool Surface::colorFading() const { return _fade && _fade->isAnimating(); }

QColor Surface::drawnColor() const
{
    if (!colorFading())
        return effectiveColor();
    const double t = Curves::fastOutSlowIn(std::clamp(_fade->value(), 0.0, 1.0));
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    // Mixed with the alpha weighted in, so that a see-through end colour
    // adds no tint of its own.
    const float a = mix(_fadeFrom.alphaF(), _fadeTo.alphaF());
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto channel = [&](float from, float to) {
        return mix(from * _fadeFrom.alphaF(), to * _fadeTo.alphaF()) / a;
    };
    return QColor::fromRgbF(channel(_fadeFrom.redF(), _fadeTo.redF()), channel(_fadeFrom.greenF(), _fadeTo.greenF()),
                            channel(_fadeFrom.blueF(), _fadeTo.blueF()), a);
}

void Surface::followColor()
{
    if (_colorDuration <= 0)
        return;
    const QColor target = effectiveColor();
    if (target == _fadeTo)
        return;
    // What the screen shows now; none before the first drawing.
    const QColor from = colorFading() ? drawnColor() : _lastDrawn;
    _fadeTo = target;
    const int duration = ThemeScope::motionDuration(this, _colorDuration);
    if (!from.isValid() || from == target || duration <= 0 || !window() || !isVisible()) {
        if (_fade)
            _fade->stop();
        return;
    }
    _fadeFrom = from;
    if (!_fade) {
        _fade = new AnimationController(this);
        connect(_fade, &AnimationController::valueChanged, this, &QQuickItem::update);
    }
    _fade->setDuration(duration);
    _fade->forwardFrom(0.0);
    ++_colorFades;
}

void Surface::setLevel(int level)
{
    level = std::clamp(level, -1, 3);
    if (level == _level)
        return;
    _level = level;
    Q_EMIT appearanceChanged();
}

void Surface::setRadius(double radius)
{
    if (radius == _radius)
        return;
    _radius = radius;
    Q_EMIT appearanceChanged();
}

void Surface::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    Q_EMIT appearanceChanged();
}

QColor Surface::effectiveColor() const
{
    if (_color.isValid())
        return _color;
    const SurfaceLevel level = _level < 0 ? SurfaceScope::raisedLevelOf(this) : SurfaceLevel(_level);
    return QColor::fromRgba(SurfaceLevels::colorOf(level, ThemeScope::schemeOf(this)));
}

void Surface::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        // A surface that changes size once it is shown is likely to go on
        // changing (an animation): it keeps to the stretched pieces, which
        // need no new painting for each size.
        _resizedWhileShown = _resizedWhileShown || _shown;
        update();
    }
}

namespace {

// A surface's node: tinted geometry, holding the corner painting it shows.
class SurfaceNode : public QSGGeometryNode {
public:
    SurfaceNode() : _geometry(tintedPointAttributes(), 0, 0, QSGGeometry::UnsignedShortType)
    {
        _geometry.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&_geometry);
        setMaterial(&_material);
    }
    RasterTextureCache::EntryRef corner;

private:
    QSGGeometry _geometry;
    TintedTextureMaterial _material;
};

QSGGeometry::ColoredPoint2D premultiplied(const QColor &c)
{
    QSGGeometry::ColoredPoint2D v;
    const double a = c.alphaF();
    v.set(0, 0, uchar(std::lround(c.redF() * a * 255)), uchar(std::lround(c.greenF() * a * 255)),
          uchar(std::lround(c.blueF() * a * 255)), uchar(std::lround(a * 255)));
    return v;
}

// The surface as nine pieces of one painted rounded square, stretched: the
// corners come from the painting and the edges and middle from its middle
// row and column. Eighteen triangles, where the outline polygon would take
// a hundred or more. `pixels` is the painting's side, `cornerPixels` the side
// of each corner piece in it (a pixel of margin included).
void fillNineSlice(QSGGeometryNode *node, const QRectF &rect, double dpr, int pixels, int cornerPixels,
                   QSGTexture *texture, const QColor &color)
{
    auto *material = static_cast<TintedTextureMaterial *>(node->material());
    if (material->texture != texture) {
        material->texture = texture;
        node->markDirty(QSGNode::DirtyMaterial);
    }
    const QRectF sub = texture->normalizedTextureSubRect();
    const double margin = 1 / dpr, corner = cornerPixels / dpr;
    const double xs[4] = {rect.left() - margin, rect.left() - margin + corner, rect.right() + margin - corner,
                          rect.right() + margin};
    const double ys[4] = {rect.top() - margin, rect.top() - margin + corner, rect.bottom() + margin - corner,
                          rect.bottom() + margin};
    // The middle pieces stretch the middle texel.
    const double split[4] = {0, double(cornerPixels) / pixels, double(cornerPixels + 1) / pixels, 1};
    const QSGGeometry::ColoredPoint2D tint = premultiplied(color);
    QSGGeometry *g = node->geometry();
    g->allocate(16, 54);
    auto *v = static_cast<TintedPoint2D *>(g->vertexData());
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            *v++ = {float(xs[column]), float(ys[row]), float(sub.left() + split[column] * sub.width()),
                    float(sub.top() + split[row] * sub.height()), tint.r, tint.g, tint.b, tint.a};
        }
    }
    quint16 *index = g->indexDataAsUShort();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const quint16 a = quint16(row * 4 + column), b = quint16(a + 1), c = quint16(a + 4), d = quint16(a + 5);
            for (const quint16 i : {a, b, c, c, b, d})
                *index++ = i;
        }
    }
    g->markVertexDataDirty();
    g->markIndexDataDirty();
    node->markDirty(QSGNode::DirtyGeometry);
}

// The surface as one quad showing a painting of the whole surface at its own
// size: two triangles instead of eighteen, for small surfaces (chips, tiles,
// small rows), of which many equal ones share the painting. `quad` includes
// the painting's pixel of margin.
void fillWhole(QSGGeometryNode *node, const QRectF &quad, QSGTexture *texture, const QColor &color)
{
    auto *material = static_cast<TintedTextureMaterial *>(node->material());
    if (material->texture != texture) {
        material->texture = texture;
        node->markDirty(QSGNode::DirtyMaterial);
    }
    const QRectF sub = texture->normalizedTextureSubRect();
    const QSGGeometry::ColoredPoint2D tint = premultiplied(color);
    QSGGeometry *g = node->geometry();
    g->allocate(4, 6);
    auto *v = static_cast<TintedPoint2D *>(g->vertexData());
    const float x0 = float(quad.left()), x1 = float(quad.right()), y0 = float(quad.top()), y1 = float(quad.bottom());
    const float u0 = float(sub.left()), u1 = float(sub.right()), v0 = float(sub.top()), v1 = float(sub.bottom());
    v[0] = {x0, y0, u0, v0, tint.r, tint.g, tint.b, tint.a};
    v[1] = {x1, y0, u1, v0, tint.r, tint.g, tint.b, tint.a};
    v[2] = {x0, y1, u0, v1, tint.r, tint.g, tint.b, tint.a};
    v[3] = {x1, y1, u1, v1, tint.r, tint.g, tint.b, tint.a};
    quint16 *index = g->indexDataAsUShort();
    for (const quint16 i : {0, 1, 2, 2, 1, 3})
        *index++ = i;
    g->markVertexDataDirty();
    g->markIndexDataDirty();
    node->markDirty(QSGNode::DirtyGeometry);
}

// The side in pixels, margin included, up to which a surface is painted whole.
constexpr double kWholePaintingSide = 64;

// A white continuous-corner shape of `w` x `h` pixels with corner radius
// `radiusPixels`, painted with a pixel of margin on each side (for the soft
// edge) into a transparent image of `imageWidth` x `imageHeight`.
QImage paintedSurface(int imageWidth, int imageHeight, double w, double h, double radiusPixels)
{
    QImage image(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(continuousCornerPath(QRectF(1, 1, w, h), radiusPixels));
    return image;
}

} // namespace

QSGNode *Surface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<SurfaceNode *>(old);
    if (!node)
        node = new SurfaceNode;
    // Read while the item's thread waits for this update: where a fade starts.
    const QColor color = drawnColor();
    _lastDrawn = color;
    // Drawn with the icons' material, so that surfaces and the icons on
    // them batch together.
    RasterTextureCache &cache = *RasterTextureCache::forWindow(window());
    const QRectF rect = boundingRect();
    const double dpr = window()->effectiveDevicePixelRatio();
    const double half = std::min(rect.width(), rect.height()) / 2;
    const double extent = _radius * 1.28; // how far along each edge a corner reaches
    const int cornerPixels = int(std::ceil(extent * dpr)) + 1;
    // Corners that meet (a pill) change their curve: those take the outline polygon.
    if (_radius > 0 && extent < half && 2.0 * cornerPixels / dpr <= std::min(rect.width(), rect.height())) {
        _shown = true;
        const double radiusPixels = _radius * dpr;
        // Sizes in pixels, to a 64th of a pixel so that equal surfaces share
        // one painting; a pixel of margin on each side for the soft edge.
        const double w = std::round(rect.width() * dpr * 64) / 64, h = std::round(rect.height() * dpr * 64) / 64;
        const int wholeWidth = int(std::ceil(w)) + 2, wholeHeight = int(std::ceil(h)) + 2;
        if (!_resizedWhileShown && wholeWidth <= kWholePaintingSide && wholeHeight <= kWholePaintingSide) {
            node->corner = cache.acquire(QStringLiteral("surface-whole:%1:%2:%3").arg(radiusPixels).arg(w).arg(h),
                                         [&] { return paintedSurface(wholeWidth, wholeHeight, w, h, radiusPixels); });
            if (node->corner->texture) {
                const double margin = 1 / dpr;
                fillWhole(node, QRectF(rect.left() - margin, rect.top() - margin, wholeWidth / dpr, wholeHeight / dpr),
                          node->corner->texture, color);
                return node;
            }
        }
        const int pixels = 2 * cornerPixels + 1;
        node->corner = cache.acquire(QStringLiteral("surface:%1:%2").arg(radiusPixels).arg(pixels), [&] {
            return paintedSurface(pixels, pixels, pixels - 2, pixels - 2, radiusPixels);
        });
        if (node->corner->texture) {
            fillNineSlice(node, rect, dpr, pixels, cornerPixels, node->corner->texture, color);
            return node;
        }
    }
    node->corner.reset();
    SgShapes::fillConvexTinted(node, continuousCornerPolygon(rect, _radius, continuousCornerSegments(_radius)),
                               color, cache.white());
    return node;
}
