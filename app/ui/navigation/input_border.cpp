/*
 * Turns the border's properties into a small scene graph tree. A setter that changes a value ends
 * in touch(), which signals and schedules a repaint, and updatePaintNode() then rebuilds the tree
 * from the current fields, the fill first and the outline over it. The gap is never cut into the
 * outline's mesh: the whole ring is uploaded once for each part that remains and clipped to that
 * part.
 */
#include "ui/navigation/input_border.h"

#include "ui/icons/glyph.h"
#include "ui/navigation/route_motion.h"
#include "ui/surfaces/sg_shapes.h"

#include <QSGClipNode>
#include <QSGGeometryNode>

#include <algorithm>
#include <cmath>

AppInputBorder::AppInputBorder(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void AppInputBorder::touch()
{
    Q_EMIT changed();
    update();
}

#define BORDER_SETTER(name, field, Type) \
    void AppInputBorder::name(Type value) \
    {                                     \
        if (field == value)               \
            return;                       \
        field = value;                    \
        touch();                          \
    }
BORDER_SETTER(setColor, _color, const QColor &)
BORDER_SETTER(setBorderWidth, _width, double)
BORDER_SETTER(setRadius, _radius, double)
BORDER_SETTER(setFillColor, _fill, const QColor &)
BORDER_SETTER(setGapInset, _gapInset, double)
BORDER_SETTER(setGapStart, _gapStart, double)
BORDER_SETTER(setGapExtent, _gapExtent, double)
BORDER_SETTER(setGapPercentage, _gapPercentage, double)
BORDER_SETTER(setRightToLeft, _rightToLeft, bool)
#undef BORDER_SETTER

void AppInputBorder::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The drawing is in item coordinates, so a mere move needs no repaint.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

double AppInputBorder::effectiveRadius() const
{
    // For an item of 200 by 48, a radius of 30 is drawn as 24.
    return std::clamp(_radius, 0.0, std::min(width(), height()) / 2);
}

QRectF AppInputBorder::gapRect() const
{
    // Zero is a valid start at the very edge; only a negative one means no gap.
    const std::optional<double> start = _gapStart >= 0 ? std::optional<double>(_gapStart) : std::nullopt;
    const std::optional<QRectF> gap = InputBorderGeometry::gapRect(QRectF(0, 0, width(), height()), _width,
                                                                   effectiveRadius(), _gapInset, start, _gapExtent,
                                                                   _gapPercentage, _rightToLeft);
    return gap.value_or(QRectF());
}

QSGNode *AppInputBorder::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Nothing is reused between paints, as the number of clip nodes changes with the gap.
    delete old;
    const QRectF rect(0, 0, width(), height());
    if (rect.isEmpty())
        return nullptr;
    auto *root = new QSGNode;
    const double radius = effectiveRadius();
    if (_fill.alpha() > 0) {
        SgShapes::Mesh fill;
        fill.addConvex(continuousCornerPolygon(rect, radius), _fill);
        QSGGeometryNode *node = SgShapes::newColoredNode();
        fill.upload(node);
        root->appendChildNode(node);
    }
    if (_width > 0 && _color.alpha() > 0) {
        SgShapes::Mesh ring;
        ring.addRing(rect, radius, _width, _color);
        const QRectF gap = gapRect();
        // The outline, less the gap: the parts beside the gap and the part
        // below it, each drawn through a rectangular clip.
        QList<QRectF> parts;
        if (gap.isEmpty()) {
            parts << QRectF();
        } else {
            const double margin = 2; // past the anti-aliased fringe
            const QRectF all = rect.adjusted(-margin, -margin, margin, margin);
            // With a 200 by 48 item and a gap from x 12 to 60 whose bottom is at 1, the parts run
            // from x -2 to 12 and 60 to 202 at full height, and from 12 to 60 below y 1.
            parts << QRectF(QPointF(all.left(), all.top()), QPointF(gap.left(), all.bottom()))
                  << QRectF(QPointF(gap.right(), all.top()), QPointF(all.right(), all.bottom()))
                  << QRectF(QPointF(gap.left(), gap.bottom()), QPointF(gap.right(), all.bottom()));
        }
        for (const QRectF &part : std::as_const(parts)) {
            QSGGeometryNode *node = SgShapes::newColoredNode();
            ring.upload(node);
            // The null rectangle added above for an empty gap means the ring is drawn unclipped.
            if (part.isNull()) {
                root->appendChildNode(node);
                continue;
            }
            // The node has no parent yet, so nothing else would free it.
            if (part.width() <= 0 || part.height() <= 0) {
                delete node;
                continue;
            }
            auto *clip = new QSGClipNode;
            auto *shape = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
            QSGGeometry::updateRectGeometry(shape, part);
            clip->setGeometry(shape);
            // The clip node frees its shape along with itself.
            clip->setFlag(QSGNode::OwnsGeometry);
            clip->setIsRectangular(true);
            clip->setClipRect(part);
            clip->appendChildNode(node);
            root->appendChildNode(clip);
        }
    }
    return root;
}
