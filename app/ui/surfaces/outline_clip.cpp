#include "ui/surfaces/outline_clip.h"

#include "ui/icons/glyph.h"
#include "ui/surfaces/offscreen_layer.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGClipNode>
#include <QSGGeometry>

#include <algorithm>
#include <cmath>

namespace {

// The nearest item at or above `item` that a QML engine made: layers are
// made through its engine.
QQuickItem *engineItemAbove(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (qmlEngine(p))
            return p;
    }
    return nullptr;
}

} // namespace

OutlineClip::OutlineClip(QQuickItem *parent) : QQuickItem(parent), _inner(new QQuickItem(this))
{
    setFlag(ItemHasContents);
    // The rectangle clips too: the fallback, and the layer's pixel margin.
    setClip(true);
    ensureLayer();
}

OutlineClip::~OutlineClip() { disconnect(_frames); }

void OutlineClip::setOutline(const QRectF &rect, double radius, QSizeF box)
{
    // The item stands on the rectangle; the inner item keeps the box's coordinates.
    setPosition(rect.topLeft());
    setSize(rect.size());
    _inner->setPosition(-rect.topLeft());
    _inner->setSize(box);
    if (rect.size() != _rect.size() || radius != _radius)
        _outlineDirty = true;
    _rect = rect;
    _radius = radius;
    placeLayer();
    update();
}

void OutlineClip::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        disconnect(_frames);
        // The layer's pixels follow the card wherever the window moves it.
        if (data.window)
            _frames = connect(data.window, &QQuickWindow::afterAnimating, this, &OutlineClip::placeLayer);
    }
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        ensureLayer();
    if (change == ItemDevicePixelRatioHasChanged)
        placeLayer();
}

void OutlineClip::ensureLayer()
{
    if (_layer || !window())
        return;
    QQuickItem *context = engineItemAbove(this);
    if (!context)
        return;
    _layer = makeOffscreenLayer(context, _inner, this, true);
    placeLayer();
    update();
}

void OutlineClip::placeLayer()
{
    if (!_layer || !window())
        return;
    // Whole window pixels around the rectangle, so that each texel of the
    // layer falls on one pixel of the window.
    const double dpr = window()->effectiveDevicePixelRatio();
    const QPointF origin = _inner->mapToScene(QPointF(0, 0));
    auto down = [dpr](double v, double o) { return std::floor((v + o) * dpr + 1e-6) / dpr - o; };
    auto up = [dpr](double v, double o) { return std::ceil((v + o) * dpr - 1e-6) / dpr - o; };
    const QRectF area(QPointF(down(_rect.left(), origin.x()), down(_rect.top(), origin.y())),
                      QPointF(up(_rect.right(), origin.x()), up(_rect.bottom(), origin.y())));
    const QSize pixels(std::max(1, int(std::lround(area.width() * dpr))),
                       std::max(1, int(std::lround(area.height() * dpr))));
    setOffscreenLayerArea(_layer, area, pixels);
    if (area != _layerRect) {
        _layerRect = area;
        update();
    }
}

QSGNode *OutlineClip::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGTextureProvider *provider = _layer ? _layer->textureProvider() : nullptr;
    if (!provider || _rect.isEmpty() || _layerRect.isEmpty()) {
        delete old;
        _outlineDirty = true;
        return nullptr;
    }
    auto *clip = static_cast<QSGClipNode *>(old);
    if (!clip) {
        clip = new QSGClipNode;
        // Triangles around the centre: every renderer draws them (fans are not everywhere).
        auto *shape = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
        shape->setDrawingMode(QSGGeometry::DrawTriangles);
        clip->setGeometry(shape);
        clip->setFlag(QSGNode::OwnsGeometry);
        clip->setIsRectangular(false);
        clip->appendChildNode(new TextureQuadNode);
        _outlineDirty = true;
    }
    if (_outlineDirty) {
        const QRectF local(QPointF(0, 0), _rect.size());
        const QPolygonF outline = continuousCornerPolygon(local, _radius, continuousCornerSegments(_radius));
        const int n = int(outline.size());
        QSGGeometry *shape = clip->geometry();
        shape->allocate(3 * n);
        QSGGeometry::Point2D *v = shape->vertexDataAsPoint2D();
        const QPointF centre = local.center();
        for (int i = 0; i < n; ++i) {
            const QPointF &a = outline[i];
            const QPointF &b = outline[(i + 1) % n];
            v[3 * i].set(float(centre.x()), float(centre.y()));
            v[3 * i + 1].set(float(a.x()), float(a.y()));
            v[3 * i + 2].set(float(b.x()), float(b.y()));
        }
        clip->setClipRect(local);
        clip->markDirty(QSGNode::DirtyGeometry);
        _outlineDirty = false;
    }
    static_cast<TextureQuadNode *>(clip->firstChild())->set(provider, _layerRect.translated(-_rect.topLeft()));
    return clip;
}
