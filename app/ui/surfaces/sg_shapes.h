#pragma once
// Anti-aliased shapes as plain vertex-coloured scene-graph geometry: a
// one-pixel fringe fades each edge out, so no multisampling and no layer is
// needed, and every node shares one material (the renderer batches them).

#include <QColor>
#include <QPolygonF>
#include <QSGGeometry>

#include <functional>

class QSGClipNode;
class QSGGeometryNode;
class QSGTexture;

namespace SgShapes {

// A clip node (drawn through the stencil) of the continuous-corner outline
// of `rect` with corner `radius`; `setOutlineClip` shapes it again.
QSGClipNode *newOutlineClip();
void setOutlineClip(QSGClipNode *clip, const QRectF &rect, double radius);

QSGGeometryNode *newColoredNode();

// Fills a convex polygon with `color`.
void fillConvex(QSGGeometryNode *node, const QPolygonF &polygon, const QColor &color);
// The same in a tinted node (TintedTextureMaterial) that samples the middle of
// `white`, a white texture of the icons' atlas, so that it batches with them.
void fillConvexTinted(QSGGeometryNode *node, const QPolygonF &polygon, const QColor &color, QSGTexture *white);

// A stroked arc of radius `radius` (centre `center`, width `width`) from
// `start` over `sweep` radians (clockwise on screen), butt ends; `colorAt`
// gives the colour at a fraction 0..1 along the sweep.
void strokeArc(QSGGeometryNode *node, QPointF center, double radius, double width, double start, double sweep,
               const std::function<QColor(double)> &colorAt);

// Several shapes in one node: appends to the given vertex/index lists.
struct Mesh {
    QList<QSGGeometry::ColoredPoint2D> vertices;
    QList<quint16> indices;
    void addConvex(const QPolygonF &polygon, const QColor &color);
    void addArc(QPointF center, double radius, double width, double start, double sweep,
                const std::function<QColor(double)> &colorAt);
    void addDisc(QPointF center, double radius, const QColor &color);
    // A band of `width` along the inside of the continuous-corner outline
    // of `rect` with corner `radius` (anti-aliased on both edges).
    void addRing(const QRectF &rect, double radius, double width, const QColor &color);
    // The same with a radius per corner.
    void addRing(const QRectF &rect, double topLeft, double topRight, double bottomRight, double bottomLeft,
                 double width, const QColor &color);
    // A thin line (`width` at most a pixel or so) along the continuous-corner
    // outline of `rect` with corner `radius`, centred on it, each point
    // coloured by `colorAt`; a pixel's fringe on both sides.
    void addOutline(const QRectF &rect, double radius, double width, const std::function<QColor(QPointF)> &colorAt);
    void upload(QSGGeometryNode *node) const;
    // Into a tinted node, every vertex sampling the middle of `white`.
    void uploadTinted(QSGGeometryNode *node, QSGTexture *white) const;
};

} // namespace SgShapes
