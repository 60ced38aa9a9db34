/*
 * Shows the content of an inner item through a rounded outline by way of an offscreen layer.
 * setOutline moves this item onto the rectangle and shifts the inner item back by the same amount;
 * ensureLayer captures the inner item once a window and an engine are found, and placeLayer fits
 * the captured area to window pixels. updatePaintNode then draws that area with a TextureQuadNode
 * below a stencil clip node.
 */
#include "ui/surfaces/outline_clip.h"

#include "ui/surfaces/sg_shapes.h"
#include "ui/surfaces/offscreen_layer.h"

#include <QQuickWindow>
#include <QSGClipNode>

#include <algorithm>
#include <cmath>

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
    // The clip is built in this item's own coordinates, so a mere move keeps it.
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
    // Tried again on both changes, since an engine may only be found once the item hangs below one
    // made by QML.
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
    // At ratio 1.5 and origin 0, a left edge of 3 is pixel 4.5 and goes down to 4 (2.667), a right
    // edge of 203 is 304.5 and goes up to 305. The 1e-6 keeps rounding noise on an already whole
    // pixel from adding another.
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
        // Deleting the clip node takes its quad with it, and the next clip node starts with empty
        // geometry.
        _outlineDirty = true;
        return nullptr;
    }
    auto *clip = static_cast<QSGClipNode *>(old);
    if (!clip) {
        clip = SgShapes::newOutlineClip();
        clip->appendChildNode(new TextureQuadNode);
        _outlineDirty = true;
    }
    if (_outlineDirty) {
        SgShapes::setOutlineClip(clip, QRectF(QPointF(0, 0), _rect.size()), _radius);
        _outlineDirty = false;
    }
    // _layerRect is in the inner item's coordinates, the node in this item's: a layer from 2.667
    // for a rectangle from 3 starts at -0.333.
    static_cast<TextureQuadNode *>(clip->firstChild())->set(provider, _layerRect.translated(-_rect.topLeft()));
    return clip;
}
