/*
 * Draws an item's content through two blur passes. The inner item feeds the rows layer, a pass
 * item blurs that across, the columns layer captures the result, and updatePaintNode blurs it down
 * while drawing it into the scene. Changes of filter, scene, pixel ratio or size lead to place(),
 * which works out the area, texels and sigma that updatePaintNode later reads. The layers must
 * exist before place() can wire them, so ensureLayers() runs first where both are called.
 */
#include "ui/surfaces/blur_layer.h"

#include "ui/surfaces/gaussian_pass.h"
#include "ui/surfaces/offscreen_layer.h"
#include "ui/surfaces/sg_shapes.h"

#include <QQuickWindow>
#include <QSGClipNode>

#include <algorithm>
#include <cmath>

namespace {

// The texel sizes beyond which a layer is not made larger.
constexpr int kMaxTexels = 4096;

// What the layer item draws: the second pass, inside the outline's clip when there is one.
struct BlurLayerNode : QSGNode {
    QSGClipNode *clip = nullptr;
    GaussianPassNode *pass = nullptr;
};

} // namespace

BlurLayer::BlurLayer(QQuickItem *parent) : QQuickItem(parent), _inner(new QQuickItem(this))
{
    setFlag(ItemHasContents);
}

// An empty area is how place() says that nothing goes through the layers. updatePaintNode relies
// on this test before it dereferences the filter and the columns layer.
bool BlurLayer::layered() const { return _filter && _rowsLayer && _columnsLayer && !_area.isEmpty(); }

void BlurLayer::setFilter(const std::optional<Filter> &filter)
{
    if (filter == _filter)
        return;
    _filter = filter;
    ensureLayers();
    place();
}

void BlurLayer::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange || change == ItemParentHasChanged)
        ensureLayers();
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged)
        place();
}

void BlurLayer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    _inner->setSize(newGeometry.size());
    if (newGeometry.size() != oldGeometry.size())
        place();
}

void BlurLayer::ensureLayers()
{
    // The layers are made once, for the first filter, and kept when the filter goes away. Without
    // a window or an engine nothing is made, and a later call tries again.
    if (_rowsLayer || !_filter || !window())
        return;
    QQuickItem *context = engineItemAbove(this);
    if (!context)
        return;
    _across = new GaussianPassItem(this);
    _across->setVisible(false);
    _rowsLayer = makeOffscreenLayer(context, nullptr, this, true);
    _columnsLayer = makeOffscreenLayer(context, nullptr, this, true);
}

void BlurLayer::place()
{
    // Undoes the wiring: the layers let go of their sources, and the empty area makes layered()
    // false, so the next updatePaintNode drops its node.
    const auto off = [this] {
        // Without its layers (no QML engine to make them) the content is at
        // least moved as it would be drawn.
        const bool fallback = _filter && !_rowsLayer;
        const QTransform t = fallback ? _filter->transform : QTransform();
        _inner->setTransformOrigin(TopLeft);
        _inner->setScale(t.m11());
        _inner->setPosition(QPointF(t.dx(), t.dy()));
        if (_rowsLayer)
            _rowsLayer->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(nullptr));
        if (_columnsLayer)
            _columnsLayer->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(nullptr));
        if (_across)
            _across->setVisible(false);
        _area = QRectF();
        _texelSigma = 0;
        update();
    };
    const double scale = _filter ? _filter->transform.m11() : 0;
    // Written as !(x > 0) so that a NaN scale or size ends here too, before the divisions by the
    // scale below.
    if (!_filter || !_rowsLayer || !_columnsLayer || !window() || !(scale > 0) || !(width() > 0 && height() > 0)) {
        off();
        return;
    }
    const double sigma = std::max(_filter->sigma, 0.0);
    // The blur reaches three sigmas (of the drawn result) past what it blurs.
    const double reach = 3 * sigma + 1;
    // The reach is measured in the drawn result but the area in content coordinates, hence the
    // division. Sigma 8 at scale 0.5 gives a reach of 25 and a margin of 50, so content of 200 by
    // 100 gets an area of 300 by 200 from (-50, -50).
    const double margin = reach / scale;
    QRectF area = QRectF(QPointF(0, 0), size()).adjusted(-margin, -margin, margin, margin);
    if (_filter->clip) {
        // The clip lies after the transform, so it is grown there and then mapped back. Content
        // just outside the clip still bleeds into it and has to stay in the area.
        const QRectF shown = _filter->clip->rect.adjusted(-reach, -reach, reach, reach);
        area = area.intersected(_filter->transform.inverted().mapRect(shown));
    }
    if (area.isEmpty()) {
        off();
        return;
    }
    const double dpr = window()->effectiveDevicePixelRatio();
    // The small subtraction keeps rounding noise from adding a texel to a whole number. The area
    // of 300 by 200 at scale 0.5 and pixel ratio 2 takes 300 by 200 texels.
    const QSize texels(std::clamp(int(std::ceil(area.width() * scale * dpr - 1e-6)), 1, kMaxTexels),
                       std::clamp(int(std::ceil(area.height() * scale * dpr - 1e-6)), 1, kMaxTexels));
    // Texels per logical pixel of the drawn result, along each pass.
    const double acrossDensity = texels.width() / (area.width() * scale);
    const double downDensity = texels.height() / (area.height() * scale);
    _inner->setScale(1);
    _inner->setPosition(QPointF(0, 0));
    _rowsLayer->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(_inner));
    setOffscreenLayerArea(_rowsLayer, area, texels);
    _across->setVisible(true);
    _across->setSize(QSizeF(texels));
    const QVector2D inset(0.5f / float(texels.width()), 0.5f / float(texels.height()));
    _across->set(_rowsLayer, GaussianPassUniforms{QVector4D(0, 0, 1, 1), QVector2D(1.0f / float(texels.width()), 0),
                                                  inset, float(sigma * acrossDensity)});
    _columnsLayer->setProperty("sourceItem", QVariant::fromValue<QQuickItem *>(_across));
    setOffscreenLayerArea(_columnsLayer, QRectF(QPointF(0, 0), QSizeF(texels)), texels);
    _area = area;
    _texels = texels;
    _texelSigma = sigma * downDensity;
    update();
}

QSGNode *BlurLayer::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGTextureProvider *provider = layered() ? _columnsLayer->textureProvider() : nullptr;
    if (!provider) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<BlurLayerNode *>(old);
    // A clip node is part of the tree's structure, so gaining or losing one means building anew,
    // while a new rectangle or radius only updates the existing node.
    if (node && bool(node->clip) != _filter->clip.has_value()) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = new BlurLayerNode;
        node->pass = new GaussianPassNode;
        if (_filter->clip) {
            node->clip = SgShapes::newOutlineClip();
            node->clip->appendChildNode(node->pass);
            node->appendChildNode(node->clip);
        } else {
            node->appendChildNode(node->pass);
        }
    }
    if (node->clip)
        SgShapes::setOutlineClip(node->clip, _filter->clip->rect, _filter->clip->radius);
    const QVector2D inset(0.5f / float(_texels.width()), 0.5f / float(_texels.height()));
    // The transform takes effect here, on the rectangle the texture is stretched over, and not on
    // the inner item.
    node->pass->set(provider, _filter->transform.mapRect(_area),
                    GaussianPassUniforms{QVector4D(0, 0, 1, 1), QVector2D(0, 1.0f / float(_texels.height())), inset,
                                         float(_texelSigma)});
    return node;
}
