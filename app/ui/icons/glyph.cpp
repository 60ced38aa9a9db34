/*
 * Turns icon shapes into painter paths and paints them on a 24-unit grid, with a fill amount that
 * moves an icon between its outlined and its filled look. Each shape supplies its own path; shapes
 * given as path data run through a small reader once and keep the result. GlyphPainter::paint
 * either draws straight to the target or into an image layer first, and both ways end in
 * paintParts, which fixes the drawing order. The rounded-corner helpers build polygons that boxes
 * and the window caption glyphs share.
 */
#include "ui/icons/glyph.h"

#include <QImage>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// Coincident points give a zero vector instead of a division by zero, so a corner between them
// collapses to its vertex.
QPointF unit(QPointF v)
{
    const double len = std::hypot(v.x(), v.y());
    return len == 0 ? QPointF() : v / len;
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

} // namespace

namespace {

// One corner of the continuous curve: the curve starts further along the
// edge than a circle would and turns into a round cap at the pill limit.
void appendContinuousCorner(QPolygonF &poly, QPointF corner, QPointF inward, double radius, double half, double from,
                            int segments)
{
    if (radius <= 0) {
        poly << corner;
        return;
    }
    const auto [extent, exponent] = continuousCornerOf(radius, half);
    const QPointF centre(corner.x() + inward.x() * extent, corner.y() + inward.y() * extent);
    // Points follow |x|^n + |y|^n = 1 with n the exponent, where x is cos to the power 2 / n. With
    // n 2 this is a circle, 0.707 at 45 degrees; with n 3.6 the same angle gives about 0.825,
    // closer to the corner.
    const double p = 2.0 / exponent;
    for (int i = 0; i <= segments; ++i) {
        const double a = from + (M_PI / 2) * i / segments;
        const double cs = std::cos(a), sn = std::sin(a);
        // pow of a negative base with a fractional power is NaN, so the power takes the magnitude
        // and the sign is put back afterwards.
        const double x = std::copysign(std::pow(std::abs(cs), p), cs);
        const double y = std::copysign(std::pow(std::abs(sn), p), sn);
        poly << centre + QPointF(x, y) * extent;
    }
}

} // namespace

ContinuousCorner continuousCornerOf(double radius, double half)
{
    ContinuousCorner corner{radius * 1.28, 3.6};
    // Once the curve no longer fits, the extent stops at half and the exponent slides from 3.6
    // towards 2, a true circle when the radius equals half. With half 20, radius 10 gives extent
    // 12.8 and exponent 3.6; radius 18 gives 23.04, cut to 20, with k about 0.6 and an exponent
    // near 2.64.
    if (corner.extent >= half) {
        const double k = std::clamp((corner.extent - half) / (radius * 0.28 + 1e-9), 0.0, 1.0);
        corner.extent = half;
        corner.exponent = 3.6 - 1.6 * k;
    }
    return corner;
}

QPolygonF continuousCornerPolygon(const QRectF &rect, double radius, int segmentsPerCorner)
{
    return continuousCornerPolygon(rect, radius, radius, radius, radius, segmentsPerCorner);
}

QPolygonF continuousCornerPolygon(const QRectF &rect, double topLeft, double topRight, double bottomRight,
                                  double bottomLeft, int segmentsPerCorner)
{
    QPolygonF poly;
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    // An empty rectangle yields an empty polygon. The return also keeps the clamp below from
    // getting an upper bound under its lower one, which is undefined.
    if (half <= 0)
        return poly;
    auto clamp = [half](double r) { return std::clamp(r, 0.0, half); };
    // Corners go clockwise on screen, each starting at the angle where the previous one ended; the
    // straight edges arise from joining neighbouring corners, so the order and the start angles
    // belong together.
    appendContinuousCorner(poly, rect.topRight(), {-1, 1}, clamp(topRight), half, -M_PI / 2, segmentsPerCorner);
    appendContinuousCorner(poly, rect.bottomRight(), {-1, -1}, clamp(bottomRight), half, 0, segmentsPerCorner);
    appendContinuousCorner(poly, rect.bottomLeft(), {1, -1}, clamp(bottomLeft), half, M_PI / 2, segmentsPerCorner);
    appendContinuousCorner(poly, rect.topLeft(), {1, 1}, clamp(topLeft), half, M_PI, segmentsPerCorner);
    return poly;
}

int continuousCornerSegments(double radius)
{
    // The curve bends fastest in the middle of the corner, about as a circle
    // of half its extent; a chord of angle a strays r (1 - cos(a / 2)) from it.
    constexpr double tolerance = 0.05;
    const double bend = std::max(radius * 1.28 / 2, tolerance);
    // Solves r (1 - cos(a / 2)) = tolerance for a. Radius 10 gives bend 6.4, a step of about 0.25
    // rad and 6.3 steps per quarter turn, hence 7 segments. From a radius of about 31 the limit of
    // 12 applies.
    const double step = 2 * std::acos(std::max(-1.0, 1 - tolerance / bend));
    return std::clamp(int(std::ceil((M_PI / 2) / step)), 2, 12);
}

QPainterPath continuousCornerPath(const QRectF &rect, double radius)
{
    QPainterPath path;
    path.addPolygon(continuousCornerPolygon(rect, radius));
    path.closeSubpath();
    return path;
}

QPainterPath GlyphPolyline::path() const
{
    QPainterPath path;
    const int n = vertices.size();
    if (n == 0)
        return path;
    auto pointOf = [&](int i) { return QPointF(vertices[i].x, vertices[i].y); };
    struct Corner {
        QPointF entry, exit;
    };
    // Each corner is cut back by its radius along both edges, but by no more than half of each, so
    // neighbouring corners cannot overlap: radius 4 on an edge of 6 cuts 3. The vertex then serves
    // as the control point of the curve.
    auto corner = [&](int i) {
        const QPointF p = pointOf(i);
        const QPointF prev = pointOf((i - 1 + n) % n), next = pointOf((i + 1) % n);
        const double r = vertices[i].radius;
        return Corner{p + unit(prev - p) * std::min(r, length(prev - p) / 2),
                      p + unit(next - p) * std::min(r, length(next - p) / 2)};
    };
    path.moveTo(closed ? corner(0).exit : pointOf(0));
    // A closed outline starts at the exit of corner 0 and runs to index n, which wraps to 0 and
    // rounds that corner last. An open one keeps its first and last vertices sharp.
    const int last = closed ? n : n - 1;
    for (int i = 1; i <= last; ++i) {
        const int k = i % n;
        if (!closed && i == n - 1) {
            path.lineTo(pointOf(k));
            continue;
        }
        const Corner c = corner(k);
        path.lineTo(c.entry);
        path.quadTo(pointOf(k), c.exit);
    }
    if (closed)
        path.closeSubpath();
    return path;
}

QPainterPath GlyphPath::path() const
{
    // Parsed on the first call only, even when threads race for it; a later change to data has no
    // effect. Malformed data leaves an empty path.
    std::call_once(_once, [this] { _parsed = parseSvgPathData(data); });
    return _parsed;
}

QPainterPath GlyphBox::path() const { return continuousCornerPath(rect, radius); }

QPainterPath GlyphCircle::path() const
{
    QPainterPath path;
    path.addEllipse(center, radius, radius);
    return path;
}

QPainterPath GlyphOval::path() const
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

QPainterPath GlyphArc::path() const
{
    QPainterPath path;
    // The box encloses the full circle, as Qt inscribes arcs in rectangles. Angles are in radians;
    // start 0 with a sweep of pi / 2 goes from the right to the bottom.
    const QRectF box(center.x() - radius, center.y() - radius, radius * 2, radius * 2);
    // Angles run clockwise on screen; Qt's arcs run counter-clockwise.
    path.arcMoveTo(box, -qRadiansToDegrees(start));
    path.arcTo(box, -qRadiansToDegrees(start), -qRadiansToDegrees(sweep));
    return path;
}

QPainterPath GlyphLink::path() const
{
    QPainterPath path;
    const QPointF dir = unit(second - first);
    // Both ends stop 4.2 short of their points, so points 10 apart are joined by a line of 1.6.
    path.moveTo(first + dir * 4.2);
    path.lineTo(second - dir * 4.2);
    return path;
}

namespace GlyphPainter {

double lineStroke(double fill) { return 1.8 + (2.2 - 1.8) * std::clamp(fill, 0.0, 1.0); }

namespace {

QPen strokePen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void paintFill(QPainter &p, const QPainterPath &path, double fill, const QColor &color)
{
    if (fill <= 0)
        return;
    if (fill >= 1) {
        p.fillPath(path, color);
        return;
    }
    const QRectF bounds = path.boundingRect();
    const double s = std::min(bounds.width(), bounds.height());
    p.save();
    p.setClipPath(path, Qt::IntersectClip);
    // The stroke is centred on the outline and the clip hides its outer half, so colour grows
    // inwards to a depth of (s / 2 - 0.9) fill + 0.9. A shape 18 across at fill 0.5 is coloured
    // 4.95 deep by a pen of 9.9; towards 1 the depth nears the middle.
    p.strokePath(path, strokePen(color, 2 * ((s / 2 - 0.9) * fill + 0.9)));
    p.restore();
}

void paintDetail(QPainter &p, const GlyphShape &part, double d, bool cutOut, const QColor &color)
{
    const QPainterPath path = part.path();
    p.save();
    // Clear erases whatever the target holds, so a cut-out belongs on a separate layer; paint sets
    // one up whenever cut-outs are due.
    if (cutOut)
        p.setCompositionMode(QPainter::CompositionMode_Clear);
    if (part.filled) {
        const QPointF c = path.boundingRect().center();
        p.translate(c);
        p.scale(d, d);
        p.translate(-c);
        p.fillPath(path, color);
    } else {
        p.strokePath(path, strokePen(color, kBodyStroke * d));
    }
    p.restore();
}

void paintParts(QPainter &p, const Glyph &glyph, double f, const QColor &opaque)
{
    const bool filledPhase = f > 0.5;
    // Details shrink from full size at fill 0 to nothing at 0.5, then grow back as cut-outs up to
    // 1: both 0.25 and 0.75 give d 0.5. Outside 0..1 d would exceed 1.
    const double d = filledPhase ? (f - 0.5) / 0.5 : 1 - f / 0.5;
    // Fills come first so that cut-outs have something to remove, and outlines last so that a
    // cut-out cannot erase them.
    for (const auto &part : glyph.parts) {
        if (part->role == GlyphRole::body)
            paintFill(p, part->path(), f, opaque);
    }
    if (d > 0) {
        for (const auto &part : glyph.parts) {
            if (part->role == GlyphRole::detail)
                paintDetail(p, *part, d, filledPhase, opaque);
        }
    }
    for (const auto &part : glyph.parts) {
        if (part->role == GlyphRole::detail)
            continue;
        const QPainterPath path = part->path();
        if (part->filled)
            p.fillPath(path, opaque);
        else
            p.strokePath(path, strokePen(opaque, part->role == GlyphRole::line ? lineStroke(f) : kBodyStroke));
    }
}

} // namespace

void paint(QPainter &painter, const Glyph &glyph, double fill, const QColor &color, QSizeF size)
{
    // The shorter side sets the scale, and the icon sits at the origin without centring: a size of
    // 48 by 24 is painted in its left 24.
    const double scale = std::min(size.width(), size.height()) / 24.0;
    if (scale <= 0)
        return;
    // Has to agree with the same formula in paintParts, since it decides whether cut-outs will be
    // drawn and a layer is needed.
    const bool filledPhase = fill > 0.5;
    const double d = filledPhase ? (fill - 0.5) / 0.5 : 1 - fill / 0.5;
    QColor opaque = color;
    opaque.setAlphaF(1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (color.alphaF() < 1.0 || (filledPhase && d > 0)) {
        // One layer over the grid square, composited at the colour's opacity:
        // overlaps never darken and cut-outs clear only the icon's pixels.
        const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QTransform world = painter.worldTransform();
        // The layer is measured in device pixels to stay sharp: size 24 at a pixel ratio of 2
        // under an unscaled transform gives a side of 48.
        const double deviceScale = scale * std::max(std::abs(world.m11()), std::abs(world.m22())) * dpr;
        const int side = std::max(1, static_cast<int>(std::ceil(24 * deviceScale)));
        QImage layer(side, side, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // The scope ends this painter before the layer is drawn. It scales by the rounded-up
            // side, so the 24 units fill the image exactly.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing, true);
            lp.scale(side / 24.0, side / 24.0);
            paintParts(lp, glyph, fill, opaque);
        }
        // setOpacity replaces the current value, so the opacity already on the painter is
        // multiplied in.
        painter.setOpacity(painter.opacity() * color.alphaF());
        painter.drawImage(QRectF(0, 0, 24 * scale, 24 * scale), layer);
    } else {
        painter.scale(scale, scale);
        paintParts(painter, glyph, fill, opaque);
    }
    painter.restore();
}

} // namespace GlyphPainter

namespace {

class SvgPathReader {
public:
    explicit SvgPathReader(const QString &data) : _s(data) {}

    // Stops with false at the first thing it cannot read; path then holds what came before, and
    // parseSvgPathData throws it away.
    bool read(QPainterPath &path)
    {
        QChar command;
        QPointF current, start, lastControl;
        QChar lastCommand;
        for (;;) {
            skipSeparators();
            if (_i >= _s.size())
                return true;
            // Coordinates that follow a move without a new letter are lines, so M0 0 10 0 draws a
            // line to (10, 0). A number before any command is an error.
            if (_s[_i].isLetter()) {
                command = _s[_i++];
            } else if (command.isNull()) {
                return false;
            } else if (command == u'M') {
                command = u'L';
            } else if (command == u'm') {
                command = u'l';
            }
            const bool rel = command.isLower();
            const QPointF base = rel ? current : QPointF();
            switch (command.toUpper().unicode()) {
            case 'M': {
                QPointF p;
                if (!point(p))
                    return false;
                current = start = base + p;
                path.moveTo(current);
                break;
            }
            case 'L': {
                QPointF p;
                if (!point(p))
                    return false;
                current = base + p;
                path.lineTo(current);
                break;
            }
            case 'H': {
                double x;
                if (!number(x))
                    return false;
                current.setX(rel ? current.x() + x : x);
                path.lineTo(current);
                break;
            }
            case 'V': {
                double y;
                if (!number(y))
                    return false;
                current.setY(rel ? current.y() + y : y);
                path.lineTo(current);
                break;
            }
            case 'C': {
                QPointF c1, c2, p;
                if (!point(c1) || !point(c2) || !point(p))
                    return false;
                path.cubicTo(base + c1, base + c2, base + p);
                lastControl = base + c2;
                current = base + p;
                break;
            }
            case 'S': {
                QPointF c2, p;
                if (!point(c2) || !point(p))
                    return false;
                // The first control point mirrors the last one across the current point, but only
                // after another cubic; otherwise it is the current point. At (10, 0) with (8, 3)
                // before, it becomes (12, -3).
                const bool smooth = lastCommand.toUpper() == u'C' || lastCommand.toUpper() == u'S';
                const QPointF c1 = smooth ? current * 2 - lastControl : current;
                path.cubicTo(c1, base + c2, base + p);
                lastControl = base + c2;
                current = base + p;
                break;
            }
            case 'Q': {
                QPointF c, p;
                if (!point(c) || !point(p))
                    return false;
                path.quadTo(base + c, base + p);
                lastControl = base + c;
                current = base + p;
                break;
            }
            case 'T': {
                QPointF p;
                if (!point(p))
                    return false;
                const bool smooth = lastCommand.toUpper() == u'Q' || lastCommand.toUpper() == u'T';
                const QPointF c = smooth ? current * 2 - lastControl : current;
                path.quadTo(c, base + p);
                // The derived control is kept so that a run of T commands goes on mirroring it.
                lastControl = c;
                current = base + p;
                break;
            }
            case 'A': {
                double rx, ry, rotation, large, sweep;
                QPointF p;
                if (!number(rx) || !number(ry) || !number(rotation) || !flag(large) || !flag(sweep) || !point(p))
                    return false;
                arcTo(path, current, base + p, rx, ry, rotation, large != 0, sweep != 0);
                current = base + p;
                break;
            }
            case 'Z':
                path.closeSubpath();
                current = start;
                break;
            default:
                return false;
            }
            lastCommand = command;
        }
    }

private:
    void skipSeparators()
    {
        while (_i < _s.size() && (_s[_i].isSpace() || _s[_i] == u','))
            ++_i;
    }

    bool number(double &out)
    {
        skipSeparators();
        const int begin = _i;
        if (_i < _s.size() && (_s[_i] == u'-' || _s[_i] == u'+'))
            ++_i;
        bool dot = false, digits = false;
        // A second dot or a sign ends the number, so 1.5.5 reads as 1.5 and .5, and 10-5 as 10 and
        // -5.
        while (_i < _s.size() && (_s[_i].isDigit() || (_s[_i] == u'.' && !dot))) {
            if (_s[_i] == u'.')
                dot = true;
            else
                digits = true;
            ++_i;
        }
        if (digits && _i < _s.size() && (_s[_i] == u'e' || _s[_i] == u'E')) {
            ++_i;
            if (_i < _s.size() && (_s[_i] == u'-' || _s[_i] == u'+'))
                ++_i;
            while (_i < _s.size() && _s[_i].isDigit())
                ++_i;
        }
        if (!digits)
            return false;
        bool ok = false;
        out = QStringView(_s).mid(begin, _i - begin).toDouble(&ok);
        return ok && std::isfinite(out);
    }

    // Takes a single character so that packed flags work: 0110 5 reads as flags 0 and 1, then the
    // numbers 10 and 5.
    bool flag(double &out)
    {
        skipSeparators();
        if (_i < _s.size() && (_s[_i] == u'0' || _s[_i] == u'1')) {
            out = _s[_i++] == u'1' ? 1 : 0;
            return true;
        }
        return false;
    }

    bool point(QPointF &p)
    {
        double x, y;
        if (!number(x) || !number(y))
            return false;
        p = QPointF(x, y);
        return true;
    }

    // Elliptical arc by its end points, as cubic segments of at most 90 degrees.
    static void arcTo(QPainterPath &path, QPointF from, QPointF to, double rx, double ry, double rotationDeg,
                      bool large, bool sweep)
    {
        rx = std::abs(rx);
        ry = std::abs(ry);
        if (rx == 0 || ry == 0 || from == to) {
            path.lineTo(to);
            return;
        }
        const double phi = qDegreesToRadians(rotationDeg);
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        const double dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        // The start point seen from the middle of the chord with the ellipse's rotation undone;
        // the end point is its negative.
        const double x1 = cosPhi * dx + sinPhi * dy, y1 = -sinPhi * dx + cosPhi * dy;
        // Above 1 the ellipse is too small to touch both points, and both radii grow until the
        // chord is a diameter. Radii of 5 over a distance of 20 give lambda 4 and radii of 10.
        const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // Rounding can push the numerator just under 0 when the radii were grown, and sqrt would
        // then give NaN.
        double coef = std::sqrt(std::max(0.0, num / den));
        if (large == sweep)
            coef = -coef;
        const double cx1 = coef * rx * y1 / ry, cy1 = -coef * ry * x1 / rx;
        const double cx = cosPhi * cx1 - sinPhi * cy1 + (from.x() + to.x()) / 2;
        const double cy = sinPhi * cx1 + cosPhi * cy1 + (from.y() + to.y()) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        // atan2 stays within -pi..pi, so a full turn is added or taken off to get the direction
        // asked for: 90 degrees without sweep becomes -270.
        if (!sweep && delta > 0)
            delta -= 2 * M_PI;
        else if (sweep && delta < 0)
            delta += 2 * M_PI;
        // The small subtraction keeps an exact quarter turn from being rounded up to two segments.
        const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (M_PI / 2) - 1e-9)));
        const double step = delta / segments;
        // Handle length for a cubic that follows an arc, about 0.552 for 90 degrees. It turns
        // negative with the step, which keeps the handles pointing along the direction of travel.
        const double k = 4.0 / 3.0 * std::tan(step / 4);
        auto onEllipse = [&](double t) {
            return QPointF(cx + rx * std::cos(t) * cosPhi - ry * std::sin(t) * sinPhi,
                           cy + rx * std::cos(t) * sinPhi + ry * std::sin(t) * cosPhi);
        };
        auto derivative = [&](double t) {
            return QPointF(-rx * std::sin(t) * cosPhi - ry * std::cos(t) * sinPhi,
                           -rx * std::sin(t) * sinPhi + ry * std::cos(t) * cosPhi);
        };
        double t = theta1;
        for (int i = 0; i < segments; ++i) {
            const double t2 = t + step;
            // The last segment ends on the given point itself, so rounding errors leave no gap
            // before the next command.
            const QPointF p1 = onEllipse(t), p2 = i == segments - 1 ? to : onEllipse(t2);
            path.cubicTo(p1 + derivative(t) * k, p2 - derivative(t2) * k, p2);
            t = t2;
        }
    }

    // Held by reference: the string must outlive the reader.
    const QString &_s;
    int _i = 0;
};

} // namespace

QPainterPath parseSvgPathData(const QString &data, bool *ok)
{
    QPainterPath path;
    SvgPathReader reader(data);
    const bool good = reader.read(path);
    if (ok)
        *ok = good;
    return good ? path : QPainterPath();
}

void paintCaptionGlyph(QPainter &painter, CaptionGlyph glyph, const QColor &color, QSizeF size)
{
    const double w = size.width(), h = size.height();
    // The half-pixel inset centres a pen of width 1 on pixel rows and columns when the size is
    // whole.
    const QRectF r = QRectF(0, 0, w, h).adjusted(0.5, 0.5, -0.5, -0.5);
    QPen pen(color, 1.0);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case CaptionGlyph::minimize: {
        const double y = std::floor(h / 2) + 0.5;
        painter.setPen(pen);
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        break;
    }
    case CaptionGlyph::maximize:
        painter.setPen(pen);
        painter.drawPath(continuousCornerPath(r, 1));
        break;
    case CaptionGlyph::restore: {
        const QRectF front = r.adjusted(0, 2, -2, 0);
        const QRectF back = front.translated(2, -2);
        painter.setPen(pen);
        painter.drawPath(continuousCornerPath(front, 1));
        // The back window is clipped to what lies outside the front one, half a pen width
        // included, so that only its top and right parts show. The front has to be drawn before
        // this clip is set.
        QPainterPath clip;
        clip.addRect(QRectF(0, 0, w, h).adjusted(-2, -2, 2, 2));
        QPainterPath hole;
        hole.addRect(front.adjusted(-0.5, -0.5, 0.5, 0.5));
        painter.setClipPath(clip.subtracted(hole));
        painter.drawPath(continuousCornerPath(back, 1));
        break;
    }
    case CaptionGlyph::close:
        // The painter keeps its own copy of the pen, so the cap has to be set before setPen.
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        break;
    }
    painter.restore();
}
