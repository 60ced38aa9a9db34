/*
 * Turns outlines, rings, arcs and discs into triangles for the scene graph, with edges smoothed by
 * a fringe that fades to transparent instead of by multisampling. The add functions of Mesh append
 * vertices and indices, so several shapes can share one node; upload or uploadTinted then replaces
 * the node's geometry with the whole mesh. Indices are 16 bits wide, which limits a mesh to 65536
 * vertices. The outline clip is separate: it has neither fringe nor colour, just triangles for the
 * stencil.
 */
#include "ui/surfaces/sg_shapes.h"

#include <QLineF>
#include <QSGClipNode>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include "ui/icons/glyph.h"
#include "ui/icons/raster_texture_cache.h"

#include <QSGTexture>

#include <cmath>

namespace SgShapes {

namespace {

// Colours are premultiplied, as the vertex colour material expects: red at alpha 0.5 becomes (128,
// 0, 0, 128). An alphaScale of 0 zeroes all four channels, so a fringe fades out without
// darkening.
QSGGeometry::ColoredPoint2D vertex(QPointF p, const QColor &c, double alphaScale = 1.0)
{
    QSGGeometry::ColoredPoint2D v;
    const double a = c.alphaF() * alphaScale;
    v.set(float(p.x()), float(p.y()), uchar(std::lround(c.redF() * a * 255)), uchar(std::lround(c.greenF() * a * 255)),
          uchar(std::lround(c.blueF() * a * 255)), uchar(std::lround(a * 255)));
    return v;
}

QPointF normalized(QPointF v)
{
    const double len = std::hypot(v.x(), v.y());
    // A zero vector stays zero instead of dividing by 0; its vertex then simply gets no fringe
    // offset.
    return len == 0 ? QPointF() : v / len;
}

constexpr double kFringe = 0.5; // half a pixel each side of the edge

// Triangles between each pair of neighbouring closed loops of `n` vertices
// laid one after another from `base`.
void stitchLoops(QList<quint16> &indices, int base, int loops, int n)
{
    for (int l = 0; l + 1 < loops; ++l) {
        for (int i = 0; i < n; ++i) {
            // The modulo closes the loop. With base 0 and n = 4, i = 3 gives a = 3, b = 0, c = 7,
            // d = 4, hence the triangles 3-0-4 and 3-4-7.
            const quint16 a = quint16(base + l * n + i), b = quint16(base + l * n + (i + 1) % n);
            const quint16 c = quint16(a + n), d = quint16(b + n);
            indices << a << b << d << a << d << c;
        }
    }
}

} // namespace

QSGClipNode *newOutlineClip()
{
    auto *clip = new QSGClipNode;
    // Triangles around the centre: every renderer draws them (fans are not everywhere).
    auto *shape = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    shape->setDrawingMode(QSGGeometry::DrawTriangles);
    clip->setGeometry(shape);
    clip->setFlag(QSGNode::OwnsGeometry);
    // Makes the renderer clip by drawing the shape into the stencil buffer; a rectangular clip
    // could be reduced to a scissor box and would lose the corners.
    clip->setIsRectangular(false);
    return clip;
}

void setOutlineClip(QSGClipNode *clip, const QRectF &rect, double radius)
{
    const QPolygonF outline = continuousCornerPolygon(rect, radius, continuousCornerSegments(radius));
    const int n = int(outline.size());
    QSGGeometry *shape = clip->geometry();
    shape->allocate(3 * n);
    QSGGeometry::Point2D *v = shape->vertexDataAsPoint2D();
    const QPointF centre = rect.center();
    // One triangle per side, from the centre to two neighbouring points; the last side wraps to
    // the first point. This fills the outline properly because the centre sees every point of it.
    for (int i = 0; i < n; ++i) {
        const QPointF &a = outline[i];
        const QPointF &b = outline[(i + 1) % n];
        v[3 * i].set(float(centre.x()), float(centre.y()));
        v[3 * i + 1].set(float(a.x()), float(a.y()));
        v[3 * i + 2].set(float(b.x()), float(b.y()));
    }
    clip->setClipRect(rect);
    clip->markDirty(QSGNode::DirtyGeometry);
}

QSGGeometryNode *newColoredNode()
{
    auto *node = new QSGGeometryNode;
    // The index type has to match the quint16 indices that Mesh::upload copies in.
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0,
                                     QSGGeometry::UnsignedShortType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

void Mesh::addConvex(const QPolygonF &input, const QColor &color)
{
    // Points that repeat (where two corners meet in the middle of a side)
    // are dropped: their fringe normals would tilt the fan's seam there.
    QPolygonF polygon;
    for (const QPointF &p : input) {
        if (polygon.isEmpty() || QLineF(polygon.last(), p).length() > 1e-6)
            polygon << p;
    }
    // An outline that ends on its starting point repeats it across the wrap, which the loop above
    // cannot see.
    while (polygon.size() > 1 && QLineF(polygon.first(), polygon.last()).length() <= 1e-6)
        polygon.removeLast();
    const int n = polygon.size();
    if (n < 3)
        return;
    // The mean of the points lies inside a convex polygon, so it can serve both as the hub of the
    // fan and to tell outward from inward.
    QPointF centroid;
    for (const QPointF &p : polygon)
        centroid += p;
    centroid /= n;
    const int base = vertices.size();
    vertices.append(vertex(centroid, color));
    for (int i = 0; i < n; ++i) {
        const QPointF prev = polygon[(i - 1 + n) % n], next = polygon[(i + 1) % n];
        // Perpendicular to the line between the two neighbours, then flipped if it points at the
        // centroid, so either winding works. For the corner (0, 0) of a 10 by 10 square it is
        // (-0.707, -0.707): the opaque vertex lands at (0.354, 0.354), the transparent one at
        // (-0.354, -0.354).
        QPointF normal = normalized(QPointF(next.y() - prev.y(), prev.x() - next.x()));
        if (QPointF::dotProduct(normal, polygon[i] - centroid) < 0)
            normal = -normal;
        vertices.append(vertex(polygon[i] - normal * kFringe, color));
        vertices.append(vertex(polygon[i] + normal * kFringe, color, 0.0));
    }
    for (int i = 0; i < n; ++i) {
        // The hub sits at `base`, followed by an inner and outer vertex for each point, so point i
        // has base + 1 + 2i and the one after it. Each side gets a fan triangle and two for the
        // fringe.
        const quint16 inner = quint16(base + 1 + 2 * i), outer = quint16(inner + 1);
        const quint16 nextInner = quint16(base + 1 + 2 * ((i + 1) % n)), nextOuter = quint16(nextInner + 1);
        indices << quint16(base) << inner << nextInner;
        indices << inner << outer << nextOuter << inner << nextOuter << nextInner;
    }
}

void Mesh::addRing(const QRectF &rect, double radius, double width, const QColor &color)
{
    addRing(rect, radius, radius, radius, radius, width, color);
}

void Mesh::addRing(const QRectF &rect, double topLeft, double topRight, double bottomRight, double bottomLeft,
                   double width, const QColor &color)
{
    if (width <= 0 || rect.isEmpty())
        return;
    // Four loops with equal vertex counts, at inward distances: fringe out,
    // outer edge, inner edge, fringe in.
    const double depths[4] = {-kFringe, kFringe, width - kFringe, width + kFringe};
    const double alphas[4] = {0, 1, 1, 0};
    QList<QPolygonF> loops;
    for (double d : depths) {
        // The radius changes with the inset so that the corners of the loops run parallel; the
        // minimum keeps it positive when the inset exceeds the radius.
        const auto r = [d](double radius) { return std::max(radius - d, 0.01); };
        loops.append(continuousCornerPolygon(rect.adjusted(d, d, -d, -d), r(topLeft), r(topRight), r(bottomRight),
                                             r(bottomLeft)));
    }
    const int n = loops[0].size();
    for (const QPolygonF &loop : loops) {
        // stitchLoops joins vertex i of one loop to vertex i of the next, so unequal counts drop
        // the ring before anything is appended.
        if (loop.size() != n || n < 3)
            return;
    }
    const int base = vertices.size();
    for (int l = 0; l < 4; ++l) {
        for (const QPointF &p : loops[l])
            vertices.append(vertex(p, color, alphas[l]));
    }
    stitchLoops(indices, base, 4, n);
}

void Mesh::addOutline(const QRectF &rect, double radius, double width,
                      const std::function<QColor(QPointF)> &colorAt)
{
    if (width <= 0 || rect.isEmpty())
        return;
    // Three loops: the fringe outside, the line's middle, the fringe inside;
    // the middle carries the line's whole coverage spread over the fringe.
    const double reach = width / 2 + kFringe;
    const double depths[3] = {-reach, 0, reach};
    // Coverage across the line is a triangle of area reach * alpha. Width 0.5 has reach 0.75 and
    // alpha 0.667, which gives 0.5 again; from width 1 on alpha stays at 1.
    const double alphas[3] = {0, std::min(width / reach, 1.0), 0};
    // Taken once from the nominal radius and used for all three loops, so that their vertex counts
    // match.
    const int segments = continuousCornerSegments(radius);
    QList<QPolygonF> loops;
    for (double d : depths)
        loops.append(continuousCornerPolygon(rect.adjusted(d, d, -d, -d), std::max(radius - d, 0.01), segments));
    const int n = loops[0].size();
    for (const QPolygonF &loop : loops) {
        if (loop.size() != n || n < 3)
            return;
    }
    const int base = vertices.size();
    for (int l = 0; l < 3; ++l) {
        // The fringe takes its colour from the matching point of the middle loop, so a gradient
        // does not shift across the line.
        for (int i = 0; i < n; ++i)
            vertices.append(vertex(loops[l][i], colorAt(loops[1][i]), alphas[l]));
    }
    stitchLoops(indices, base, 3, n);
}

void Mesh::addArc(QPointF center, double radius, double width, double start, double sweep,
                  const std::function<QColor(double)> &colorAt)
{
    if (radius <= 0 || width <= 0)
        return;
    // A step covers at most 2 units of arc: radius 20 over a full turn gives 62.8, so 63 steps.
    // Short arcs still get 8.
    const int steps = std::max(8, int(std::ceil(std::abs(sweep) * radius / 2.0)));
    const double half = width / 2;
    const double rings[4] = {radius + half + kFringe, radius + half - kFringe, radius - half + kFringe,
                             radius - half - kFringe};
    const double alpha[4] = {0, 1, 1, 0};
    const int base = vertices.size();
    // There is one more row than steps, and a full circle is not wrapped: its first and last rows
    // coincide, so colorAt(0) and colorAt(1) may differ.
    for (int s = 0; s <= steps; ++s) {
        const double t = double(s) / steps;
        const double a = start + sweep * t;
        // Angles are in radians; as y points down, a positive sweep runs clockwise on the screen.
        const QPointF dir(std::cos(a), std::sin(a));
        const QColor c = colorAt(t);
        // A thick line on a small radius would reach past the centre: radius 1 with width 3 puts
        // the innermost ring at -1, which is held at 0.
        for (int r = 0; r < 4; ++r)
            vertices.append(vertex(center + dir * std::max(0.0, rings[r]), c, alpha[r]));
    }
    for (int s = 0; s < steps; ++s) {
        const int a = base + 4 * s, b = a + 4;
        for (int r = 0; r < 3; ++r) {
            indices << quint16(a + r) << quint16(a + r + 1) << quint16(b + r + 1);
            indices << quint16(a + r) << quint16(b + r + 1) << quint16(b + r);
        }
    }
}

void Mesh::addDisc(QPointF center, double radius, const QColor &color)
{
    // Sides are about 1.6 units long (2 * pi / 4) once the radius passes 3. With radius 0 the
    // points coincide, and addConvex drops them and adds nothing.
    const int steps = std::max(12, int(std::ceil(radius * 4)));
    QPolygonF polygon;
    for (int i = 0; i < steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        polygon << center + QPointF(std::cos(a), std::sin(a)) * radius;
    }
    addConvex(polygon, color);
}

namespace {

// A node whose geometry is empty drops out of its renderer's batches, and a
// renderer that draws a layer offscreen does not make them again when that
// node later gets a shape (a ring when the focus comes): the shape would not
// show until something else in the layer changed. So a node never goes
// empty: nothing to draw is one transparent triangle of no area.
const Mesh &nothingToDraw()
{
    static const Mesh nothing = [] {
        Mesh mesh;
        mesh.vertices = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
        mesh.indices = {0, 1, 2};
        return mesh;
    }();
    return nothing;
}

} // namespace

void Mesh::upload(QSGGeometryNode *node) const
{
    // This goes one level deep, since the transparent mesh has three vertices.
    if (vertices.isEmpty())
        return nothingToDraw().upload(node);
    QSGGeometry *g = node->geometry();
    g->allocate(vertices.size(), indices.size());
    std::copy(vertices.begin(), vertices.end(), g->vertexDataAsColoredPoint2D());
    std::copy(indices.begin(), indices.end(), g->indexDataAsUShort());
    g->markVertexDataDirty();
    g->markIndexDataDirty();
    node->markDirty(QSGNode::DirtyGeometry);
}

void Mesh::uploadTinted(QSGGeometryNode *node, QSGTexture *white) const
{
    if (vertices.isEmpty())
        return nothingToDraw().uploadTinted(node, white);
    // The casts are unchecked: the node must carry a TintedTextureMaterial and geometry laid out
    // as TintedPoint2D, so one from newColoredNode does not fit here.
    auto *material = static_cast<TintedTextureMaterial *>(node->material());
    if (material->texture != white) {
        material->texture = white;
        node->markDirty(QSGNode::DirtyMaterial);
    }
    // Each vertex samples this same point, so the texture adds one constant value and the vertex
    // colours make the picture. The sub-rectangle matters when the texture lies in an atlas, and
    // its centre keeps filtering away from the neighbours.
    const QPointF middle = white ? white->normalizedTextureSubRect().center() : QPointF(0.5, 0.5);
    QSGGeometry *g = node->geometry();
    g->allocate(vertices.size(), indices.size());
    auto *out = static_cast<TintedPoint2D *>(g->vertexData());
    for (const QSGGeometry::ColoredPoint2D &v : vertices)
        *out++ = {v.x, v.y, float(middle.x()), float(middle.y()), v.r, v.g, v.b, v.a};
    std::copy(indices.begin(), indices.end(), g->indexDataAsUShort());
    g->markVertexDataDirty();
    g->markIndexDataDirty();
    node->markDirty(QSGNode::DirtyGeometry);
}

void fillConvexTinted(QSGGeometryNode *node, const QPolygonF &polygon, const QColor &color, QSGTexture *white)
{
    // A fresh mesh on each call, so the node's earlier shape is replaced and not added to; fewer
    // than three distinct points leave the node showing nothing.
    Mesh mesh;
    mesh.addConvex(polygon, color);
    mesh.uploadTinted(node, white);
}

void fillConvex(QSGGeometryNode *node, const QPolygonF &polygon, const QColor &color)
{
    Mesh mesh;
    mesh.addConvex(polygon, color);
    mesh.upload(node);
}

void strokeArc(QSGGeometryNode *node, QPointF center, double radius, double width, double start, double sweep,
               const std::function<QColor(double)> &colorAt)
{
    Mesh mesh;
    mesh.addArc(center, radius, width, start, sweep, colorAt);
    mesh.upload(node);
}

} // namespace SgShapes
