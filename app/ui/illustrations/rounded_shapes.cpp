/*
 * Turns a named shape into a path in the unit square and into outlines between the circle and that
 * shape. A star's vertices go through corner rounding and scaling to the unit square, and the
 * finished path is then sampled into pairs of points, one on the shape and one on the circle. Both
 * public readers, path() and morphFromCircle(), take their data from one cache that dataOf() fills
 * per shape on first use.
 */
#include "ui/illustrations/rounded_shapes.h"

#include <QLineF>

#include <array>
#include <cmath>
#include <mutex>

namespace RoundedShapes {

namespace {

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

QPointF unit(QPointF v)
{
    // A zero vector stays zero, so coincident vertices give no NaN; their edge length of 0 then
    // limits the corner's cut to 0.
    const double l = length(v);
    return l > 0 ? v / l : QPointF();
}

struct ShapeData {
    QPainterPath path;
    QPolygonF shapePoints;
    QPolygonF circlePoints;
};

QPainterPath build(RoundedShape shape)
{
    switch (shape) {
    case RoundedShape::circle: {
        QPainterPath p;
        p.addEllipse(QRectF(0, 0, 1, 1));
        return p;
    }
    case RoundedShape::cookie4:
        return normalized(star(4, 0.72, 0.6, 0.6));
    case RoundedShape::cookie7:
        return normalized(star(7, 0.8, 0.5, 0.5));
    case RoundedShape::cookie12:
        return normalized(star(12, 0.86, 0.4, 0.4));
    case RoundedShape::clover8:
        return normalized(star(8, 0.7, 0.6, 0.16));
    case RoundedShape::puffy:
        return normalized(star(10, 0.86, 0.5, 0.12, 0.84));
    case RoundedShape::softBurst:
        return normalized(star(10, 0.74, 0.14, 0.14));
    case RoundedShape::flower:
        return normalized(star(8, 0.8, 0.6, 0.04));
    }
    return {};
}

// The path sampled evenly along its length, and for each sample the point
// of the inscribed circle in the same direction from the centre.
ShapeData sample(const QPainterPath &path)
{
    ShapeData data{path, {}, {}};
    const QPointF centre(0.5, 0.5);
    for (int i = 0; i < kMorphPoints; ++i) {
        // The last sample is at 239/240 of the length, so the start point is not repeated; the
        // polygon's closing edge joins the two.
        const QPointF p = path.pointAtPercent(double(i) / kMorphPoints);
        data.shapePoints << p;
        data.circlePoints << centre + unit(p - centre) * 0.5;
    }
    return data;
}

const ShapeData &dataOf(RoundedShape shape)
{
    // The array size relies on flower being the last enumerator (7 + 1 = 8).
    constexpr int count = int(RoundedShape::flower) + 1;
    static std::array<ShapeData, count> cache;
    static std::array<std::once_flag, count> once;
    const int i = int(shape);
    // One flag per shape: threads asking for the same shape wait for its first build, and other
    // shapes are not held up. The static array keeps the returned reference valid.
    std::call_once(once[i], [&] { cache[i] = sample(build(shape)); });
    return cache[i];
}

} // namespace

QPainterPath roundedPolygon(const QList<RoundedVertex> &vertices)
{
    QPainterPath path;
    const int n = vertices.size();
    if (n < 3)
        return path;
    struct Corner {
        QPointF entry, vertex, exit;
    };
    QList<Corner> corners;
    for (int i = 0; i < n; ++i) {
        const QPointF p = vertices[i].point;
        const QPointF prev = vertices[(i - 1 + n) % n].point, next = vertices[(i + 1) % n].point;
        const QPointF toPrev = prev - p, toNext = next - p;
        // The cut along each edge for a circle of the rounding radius,
        // limited to half of either edge.
        const double cos = std::clamp(QPointF::dotProduct(unit(toPrev), unit(toNext)), -1.0, 1.0);
        // For a corner of angle t, a circle of radius r touches the edges at r / tan(t / 2) from
        // the vertex: with r = 0.2, a right angle gives 0.2 and 60 degrees about 0.35. The clamp
        // above keeps rounding errors out of acos, which would return NaN.
        const double angle = std::acos(cos);
        double cut = angle > 1e-6 ? vertices[i].rounding / std::tan(angle / 2) : 0;
        // Two corners share each edge, so with at most half each their cuts can meet but not
        // cross.
        cut = std::min({cut, length(toPrev) / 2, length(toNext) / 2});
        corners.append({p + unit(toPrev) * cut, p, p + unit(toNext) * cut});
    }
    // The path starts where corner 0 ends, and the loop runs to i = n, so corner 0's own curve
    // comes last and ends at the start.
    path.moveTo(corners[0].exit);
    for (int i = 1; i <= n; ++i) {
        const Corner &c = corners[i % n];
        path.lineTo(c.entry);
        // A cubic that leaves and meets the edges tangentially, close to a
        // circular arc for right angles and smooth for any other.
        path.cubicTo(c.entry + (c.vertex - c.entry) * 0.5523, c.exit + (c.vertex - c.exit) * 0.5523, c.exit);
    }
    path.closeSubpath();
    return path;
}

QPainterPath star(int points, double innerRadius, double outerRounding, double innerRounding, double yScale)
{
    QList<RoundedVertex> vertices;
    for (int i = 0; i < points * 2; ++i) {
        const bool outer = i % 2 == 0;
        // Steps of pi / points from straight up (y grows downwards): with 4 points the outer
        // vertex at -90 degrees is followed by an inner one at -45.
        const double a = -M_PI / 2 + M_PI * i / points;
        const double r = outer ? 1.0 : innerRadius;
        vertices.append({QPointF(std::cos(a) * r, std::sin(a) * r * yScale), outer ? outerRounding : innerRounding});
    }
    return roundedPolygon(vertices);
}

QPainterPath normalized(const QPainterPath &path)
{
    const QRectF bounds = path.boundingRect();
    const double side = std::max(bounds.width(), bounds.height());
    if (side <= 0)
        return path;
    // The last call applies to points first: centre to the origin, scale, then move to (0.5, 0.5).
    // Bounds of 2 by 1.6 become 1 by 0.8, with y from 0.1 to 0.9.
    QTransform t;
    t.translate(0.5, 0.5);
    t.scale(1 / side, 1 / side);
    t.translate(-bounds.center().x(), -bounds.center().y());
    return t.map(path);
}

const QPainterPath &path(RoundedShape shape) { return dataOf(shape).path; }

QPolygonF morphFromCircle(RoundedShape shape, double progress)
{
    const ShapeData &data = dataOf(shape);
    const double k = std::clamp(progress, 0.0, 1.0);
    QPolygonF out;
    out.reserve(kMorphPoints);
    for (int i = 0; i < kMorphPoints; ++i)
        out << data.circlePoints[i] + (data.shapePoints[i] - data.circlePoints[i]) * k;
    return out;
}

} // namespace RoundedShapes
