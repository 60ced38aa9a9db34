#pragma once
// Rounded polygons of the illustrations: the soft shapes behind the empty
// states (cookies, clover, puffy, soft burst, flower) as paths in the unit
// square, and the morph from the circle to each shape. Every shape is a
// star polygon around the centre with its outer and inner corners rounded;
// paths and morphs are built once per process, on first use.
//
//   const QPainterPath &p = RoundedShapes::path(RoundedShape::cookie12);
//   QPolygonF between = RoundedShapes::morphFromCircle(RoundedShape::flower, 0.4);

#include <QList>
#include <QPainterPath>
#include <QPolygonF>

enum class RoundedShape { circle, cookie4, cookie7, cookie12, clover8, puffy, softBurst, flower };

// One corner of a polygon and how much of it is rounded away (a radius in
// the polygon's units; large radii are limited by half of each edge).
struct RoundedVertex {
    QPointF point;
    double rounding = 0;
};

namespace RoundedShapes {
// A closed path through the vertices with each corner replaced by a curve
// tangent to both edges.
QPainterPath roundedPolygon(const QList<RoundedVertex> &vertices);
// A star of `points` outer vertices at radius 1 and as many inner ones at
// `innerRadius`, the first outer vertex pointing up; outer and inner corners
// rounded by the given radii; y stretched by `yScale`.
QPainterPath star(int points, double innerRadius, double outerRounding, double innerRounding, double yScale = 1);
// Scales and centres a path into the unit square (aspect kept).
QPainterPath normalized(const QPainterPath &path);

// The shape's path in the unit square.
const QPainterPath &path(RoundedShape shape);
// The outline between the circle (progress 0) and the shape (1), as a
// closed polygon in the unit square.
QPolygonF morphFromCircle(RoundedShape shape, double progress);
// Number of points of a morph outline.
constexpr int kMorphPoints = 240;
} // namespace RoundedShapes
