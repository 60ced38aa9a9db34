#pragma once
// Glyphs: the app's icons as vectors on a 24-unit grid, built from a few
// part kinds (rounded polylines, boxes, circles, ovals, arcs, connector
// links and SVG path data), and the painter that draws any glyph at any
// size with round-capped strokes, morphing from outlined (fill 0) to filled
// (fill 1): the body fills from its outline inward, the details shrink away
// and come back cut out of the filled body.

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPolygonF>

#include <memory>
#include <mutex>
#include <optional>

class QPainter;

enum class GlyphRole { line, body, detail };

// Short names for the roles, for the files that draw glyphs part by part.
namespace glyph_roles {
inline constexpr GlyphRole body = GlyphRole::body, line = GlyphRole::line, detail = GlyphRole::detail;
} // namespace glyph_roles

struct GlyphVertex {
    double x = 0, y = 0, radius = 0;
};

class GlyphShape {
public:
    GlyphShape(GlyphRole role, bool filled) : role(role), filled(filled) {}
    virtual ~GlyphShape() = default;
    virtual QPainterPath path() const = 0;

    const GlyphRole role;
    const bool filled;
};

class GlyphPolyline : public GlyphShape {
public:
    GlyphPolyline(GlyphRole role, bool filled, QList<GlyphVertex> vertices, bool closed)
        : GlyphShape(role, filled), vertices(std::move(vertices)), closed(closed) {}
    QPainterPath path() const override;
    const QList<GlyphVertex> vertices;
    const bool closed;
};

class GlyphPath : public GlyphShape {
public:
    GlyphPath(GlyphRole role, bool filled, QString data) : GlyphShape(role, filled), data(std::move(data)) {}
    QPainterPath path() const override; // parsed once and kept
    const QString data;

private:
    mutable std::once_flag _once;
    mutable QPainterPath _parsed;
};

class GlyphBox : public GlyphShape {
public:
    GlyphBox(GlyphRole role, bool filled, double left, double top, double right, double bottom, double radius)
        : GlyphShape(role, filled), rect(QPointF(left, top), QPointF(right, bottom)), radius(radius) {}
    QPainterPath path() const override;
    const QRectF rect;
    const double radius;
};

class GlyphCircle : public GlyphShape {
public:
    GlyphCircle(GlyphRole role, bool filled, double cx, double cy, double radius)
        : GlyphShape(role, filled), center(cx, cy), radius(radius) {}
    QPainterPath path() const override;
    const QPointF center;
    const double radius;
};

class GlyphOval : public GlyphShape {
public:
    GlyphOval(GlyphRole role, bool filled, double left, double top, double right, double bottom)
        : GlyphShape(role, filled), rect(QPointF(left, top), QPointF(right, bottom)) {}
    QPainterPath path() const override;
    const QRectF rect;
};

class GlyphArc : public GlyphShape {
public:
    GlyphArc(GlyphRole role, bool filled, double cx, double cy, double radius, double start, double sweep)
        : GlyphShape(role, filled), center(cx, cy), radius(radius), start(start), sweep(sweep) {}
    QPainterPath path() const override;
    const QPointF center;
    const double radius, start, sweep; // radians, clockwise on screen
};

class GlyphLink : public GlyphShape {
public:
    GlyphLink(GlyphRole role, bool filled, QPointF first, QPointF second)
        : GlyphShape(role, filled), first(first), second(second) {}
    QPainterPath path() const override;
    const QPointF first, second;
};

// A glyph: parts in drawing order; mirrored in right-to-left text when set.
struct Glyph {
    QList<std::shared_ptr<const GlyphShape>> parts;
    bool mirrorInRtl = false;
    QString name; // for the gallery and logs
};

namespace GlyphPainter {
constexpr double kBodyStroke = 1.8;
double lineStroke(double fill);
// Paints the glyph into (0, 0, size) of the painter: the grid is scaled to
// the shorter side and starts at the top left.
void paint(QPainter &painter, const Glyph &glyph, double fill, const QColor &color, QSizeF size);
} // namespace GlyphPainter

// SVG path data ("M 4 4 L 20 20 ..."); unreadable data gives an empty path.
QPainterPath parseSvgPathData(const QString &data, bool *ok = nullptr);

// One corner of a rounded superellipse (continuous-curvature rounded
// rectangle) of corner `radius` (at most `half`, half the rectangle's shorter
// side): the curve |x / extent|^exponent + |y / extent|^exponent = 1 about a
// centre `extent` in from both edges. It starts further along the edge than
// a circle would and turns into a round cap at the pill limit.
struct ContinuousCorner {
    double extent = 0;
    double exponent = 3.6;
};
ContinuousCorner continuousCornerOf(double radius, double half);

// A rounded superellipse as a polygon and as a path; shared by glyph boxes,
// surfaces and captions.
QPolygonF continuousCornerPolygon(const QRectF &rect, double radius, int segmentsPerCorner = 12);
// The same with a radius per corner (each clamped to half the shorter side).
QPolygonF continuousCornerPolygon(const QRectF &rect, double topLeft, double topRight, double bottomRight,
                                  double bottomLeft, int segmentsPerCorner = 12);
QPainterPath continuousCornerPath(const QRectF &rect, double radius);
// Enough segments per corner of that radius that the polygon strays less than
// a twentieth of a pixel from the curve (at most the default 12).
int continuousCornerSegments(double radius);

// The four window-caption icons (10 x 10).
enum class CaptionGlyph { minimize, maximize, restore, close };
void paintCaptionGlyph(QPainter &painter, CaptionGlyph glyph, const QColor &color, QSizeF size);
