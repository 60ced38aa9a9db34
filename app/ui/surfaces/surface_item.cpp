#include "ui/surfaces/surface_item.h"

#include "ui/icons/glyph.h"
#include "ui/surfaces/sg_shapes.h"
#include "ui/theme/theme_scope.h"

#include <QSGGeometryNode>

Surface::Surface(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &Surface::appearanceChanged, this, &QQuickItem::update);
    followScope<ThemeScope>(this, &ThemeScope::schemeChanged, [this] { Q_EMIT appearanceChanged(); });
    followScope<SurfaceScope>(this, &SurfaceScope::levelChanged, [this] { Q_EMIT appearanceChanged(); });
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
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *Surface::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node)
        node = SgShapes::newColoredNode();
    SgShapes::fillConvex(node, continuousCornerPolygon(boundingRect(), _radius), effectiveColor());
    return node;
}
