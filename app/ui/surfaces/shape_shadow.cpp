/*
 * Keeps a shadow's settings on the item and turns them into a BoxShadowNode when the scene graph
 * asks for one. The setters go through changed(), which only schedules the drawing;
 * updatePaintNode later reads all the settings together, so several changes before a frame cost
 * one update of the node.
 */
#include "ui/surfaces/shape_shadow.h"

#include "ui/surfaces/box_shadow_node.h"

ShapeShadow::ShapeShadow(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void ShapeShadow::changed()
{
    update();
    Q_EMIT shadowChanged();
}

void ShapeShadow::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    changed();
}

void ShapeShadow::setRadius(double radius)
{
    if (qFuzzyCompare(_radius, radius))
        return;
    _radius = radius;
    changed();
}

void ShapeShadow::setOffsetX(double x)
{
    if (qFuzzyCompare(_offset.x(), x))
        return;
    _offset.setX(x);
    changed();
}

void ShapeShadow::setOffsetY(double y)
{
    if (qFuzzyCompare(_offset.y(), y))
        return;
    _offset.setY(y);
    changed();
}

void ShapeShadow::setBlur(double blur)
{
    if (qFuzzyCompare(_blur, blur))
        return;
    _blur = blur;
    changed();
}

void ShapeShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The node is set up in the item's own coordinates, so a mere move needs no new drawing.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *ShapeShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<BoxShadowNode *>(old);
    if (!node)
        node = new BoxShadowNode;
    BoxShadow shadow;
    shadow.color = _color.rgba();
    shadow.offset = _offset;
    shadow.blur = _blur;
    node->set(boundingRect(), _radius, shadow);
    return node;
}
