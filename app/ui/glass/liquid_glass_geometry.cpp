/*
 * Works out the numbers and outlines that glass panes are drawn from, and paints the same look
 * with QPainter where that is wanted. For a capture, place() picks the area, the downscale and the
 * blur still to do, atlasLayout() packs the placements into bands of equal blur, and bandKeys()
 * with bandCopies() finds bands that can be taken from an earlier atlas. sampling(),
 * samplingList() and look() fill arrays with fixed slots, which numberBlock() joins, so a slot
 * that moves has to move in its readers too. Nothing but constant tables is kept between calls:
 * stored placements and earlier keys come in as arguments.
 */
#include "ui/glass/liquid_glass_geometry.h"

#include "ui/icons/glyph.h"

#include <QConicalGradient>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// One sample of the corner fit: `ratio` is the side over the radius, `n` the superellipse's
// exponent, and `k` gives the joint's position as 1 - 1/k of the half side. At ratio 2 that is 1 -
// 1/1.1328, about 0.117.
struct OctantRow {
    double ratio, n, k;
};
// octantFit() walks these rows upwards and interpolates between neighbours, so the ratios must
// ascend; their spacing may vary. It also holds the last index, 10, and the last row's values as
// literals, which have to follow a change here.
constexpr OctantRow kOctantRows[] = {
    {2.0, 2.0, 1.13276676},        {2.1, 2.18349805, 1.20311921}, {2.2, 2.33888662, 1.28698796},
    {2.3, 2.48660575, 1.36351941}, {2.4, 2.62226596, 1.44717976}, {2.5, 2.7514899, 1.53385819},
    {3.0, 3.36298265, 1.98288283}, {3.5, 4.08649929, 2.23811846}, {4.0, 4.85481134, 2.47563463},
    {4.5, 5.62945551, 2.72948597}, {5.0, 6.43023796, 2.98020421},
};

// A point on the outline near a corner, measured from that corner in radii: `along` the horizontal
// edge and `down` the vertical one, with the share of light it gets.
struct TurnPoint {
    double along, down, light;
};
// Ordered from the horizontal edge round the corner to the vertical edge, with falling light;
// turns() relies on this order for ascending angles.
constexpr TurnPoint kTurnPoints[] = {{1.53, 0, 0.68}, {1.0, 0, 0.48}, {0.3, 0.3, 0.38},
                                     {0, 1.0, 0.17},  {0, 1.5, 0.07}, {0, 2.0, 0.03}};

// Holds a radius to half the shorter side. The inner max keeps the upper bound from going below 0
// for a negative size, which std::clamp does not allow.
double clampRadius(QSizeF size, double radius)
{
    return std::clamp(radius, 0.0, std::max(0.0, std::min(size.width(), size.height()) / 2));
}

} // namespace

// With each corner held to half the shorter side, two corners on one side never add up to more
// than that side.
CornerRadii clampedRadii(QSizeF size, const CornerRadii &r)
{
    return {clampRadius(size, r.topLeft), clampRadius(size, r.topRight), clampRadius(size, r.bottomRight),
            clampRadius(size, r.bottomLeft)};
}

QPainterPath glassShape(const QRectF &rect, const CornerRadii &radii)
{
    QPainterPath path;
    // Written as a negated test so that a NaN size gives the empty path as well.
    if (!(rect.width() > 0 && rect.height() > 0))
        return path;
    path.addPolygon(continuousCornerPolygon(rect, radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft));
    path.closeSubpath();
    return path;
}

// The radii are clamped before they shrink, which keeps the inner outline parallel to the outer
// one: radius 50 on a 40 by 40 rect counts as 20, and shrunk by 5 becomes 15, half of the
// remaining 30. A rect no larger than twice `by` on a side gives an empty path.
QPainterPath glassShapeShrunk(const QRectF &rect, const CornerRadii &radii, double by)
{
    const CornerRadii r = clampedRadii(rect.size(), radii);
    auto less = [by](double v) { return std::max(0.0, v - by); };
    return glassShape(rect.adjusted(by, by, -by, -by),
                      {less(r.topLeft), less(r.topRight), less(r.bottomRight), less(r.bottomLeft)});
}

// --- Rim -------------------------------------------------------------------

LiquidGlassRim LiquidGlassRim::scale(double t) const
{
    // Clamped, so scaling can fade a rim but not strengthen it.
    const double k = std::clamp(t, 0.0, 1.0);
    return {sideShade * k, cornerShade * k, centerShade * k, shine * k};
}

// Describes the light over a quarter of the outline, as angles seen from the pane's centre: 0
// points at the middle of a horizontal edge, a quarter turn at the middle of a vertical one. The
// other three quarters are mirror images, which sweepStops() writes out.
std::array<LiquidGlassRim::Turn, 8> LiquidGlassRim::turns(QSizeF size, double radius)
{
    const double r = clampRadius(size, radius);
    const double hw = size.width() / 2, hh = size.height() / 2;
    std::array<Turn, 8> out{};
    out[0] = {0.0, 1.0};
    double previous = 0.0;
    for (int i = 0; i < 6; ++i) {
        // The caps stop a point at the middle of its edge. For 100 by 50 with radius 20 the first
        // point lies 30.6 along, so its angle is atan2(19.4, 25), about 0.66.
        const double d = std::min(kTurnPoints[i].along * r, hw);
        const double f = std::min(kTurnPoints[i].down * r, hh);
        // Angles may repeat but must not fall. In a wide pill, whose radius is half its height,
        // the last three table points all reach the quarter turn.
        const double angle = std::max(std::atan2(hw - d, hh - f), previous);
        previous = angle;
        out[i + 1] = {angle, kTurnPoints[i].light};
    }
    out[7] = {kPi / 2, 0.0};
    return out;
}

// Unfolds the quarter into a full turn of positions from 0 to 1, clockwise from the right centre:
// 0.25 is the bottom centre and 0.75 the top centre, both at full light, while 0, 0.5 and 1 are
// the dark side centres.
std::vector<std::pair<double, double>> LiquidGlassRim::sweepStops(const std::array<Turn, 8> &p)
{
    std::vector<std::pair<double, double>> stops;
    const double turn = 2 * kPi;
    for (int i = 7; i >= 0; --i)
        stops.emplace_back((kPi / 2 - p[i].angle) / turn, p[i].light);
    // Starts at 1 because the loop before already wrote the stop at 0.25; the next two loops leave
    // out their shared stop in the same way, which makes 29 stops.
    for (int i = 1; i < 8; ++i)
        stops.emplace_back((kPi / 2 + p[i].angle) / turn, p[i].light);
    for (int i = 6; i >= 0; --i)
        stops.emplace_back((3 * kPi / 2 - p[i].angle) / turn, p[i].light);
    for (int i = 1; i < 8; ++i)
        stops.emplace_back((3 * kPi / 2 + p[i].angle) / turn, p[i].light);
    return stops;
}

// Slots 0 to 7 hold the angles, 8 to 15 their light times the shine, 16 to 27 the depth at which
// each band ends, and 28 to 39 the band's light.
std::array<double, 40> LiquidGlassRim::uniforms(QSizeF size, double radius) const
{
    const auto p = turns(size, radius);
    std::array<double, 40> out{};
    for (int i = 0; i < 8; ++i) {
        out[i] = p[i].angle;
        out[8 + i] = p[i].light * shine;
    }
    const auto &bands = GlassGeometry::rimBands();
    for (int i = 0; i < 12; ++i) {
        // There are nine bands for twelve slots: the last three repeat the final depth, 5, with
        // light 0, so they add nothing.
        const auto &band = bands[std::min(i, 8)];
        out[16 + i] = band.depth + band.width;
        out[28 + i] = i < 9 ? band.light : 0.0;
    }
    return out;
}

std::array<std::pair<double, double>, 6> LiquidGlassRim::lineStops(double width, double radius) const
{
    // `a` is the share of the width that a corner takes. The cap of 0.4 keeps the left stops below
    // the right ones, and a width of 0 uses it directly. Radius 20 on width 100 puts the stops at
    // 0, 0.05, 0.2, 0.8, 0.95 and 1.
    const double a = width > 0 ? std::min(radius / width, 0.4) : 0.4;
    return {{{0, sideShade},
             {a / 4, cornerShade},
             {a, centerShade},
             {1 - a, centerShade},
             {1 - a / 4, cornerShade},
             {1, sideShade}}};
}

double LiquidGlassRim::lineShadeAt(double t, double width, double radius) const
{
    const auto stops = lineStops(width, radius);
    t = std::clamp(t, 0.0, 1.0);
    // Finds the first stop at or after `t` and interpolates from the one before. With stops at
    // 0.05 and 0.2, t = 0.1 lies a third of the way from the corner shade to the centre shade.
    for (size_t i = 1; i < stops.size(); ++i) {
        const auto [x1, v1] = stops[i];
        if (t > x1)
            continue;
        const auto [x0, v0] = stops[i - 1];
        // With radius 0 the first three stops coincide, and this test avoids dividing by their
        // zero distance.
        return x1 > x0 ? v0 + (v1 - v0) * (t - x0) / (x1 - x0) : v1;
    }
    return stops.back().second;
}

void LiquidGlassRim::paintLine(QPainter &painter, const QRectF &rect, double radius) const
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    const double r = clampRadius(rect.size(), radius);
    QLinearGradient gradient(QPointF(rect.left(), rect.center().y()), QPointF(rect.right(), rect.center().y()));
    auto black = [](double alpha) { return QColor::fromRgbF(0, 0, 0, float(std::clamp(alpha, 0.0, 1.0))); };
    for (const auto &[at, shade] : lineStops(rect.width(), r))
        gradient.setColorAt(at, black(shade));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(gradient), 0.67));
    // Half the pen's width: the path runs this far outside the rect, so the line's inner edge
    // meets the pane's edge and does not cover the glass. The radius grows by as much to stay
    // parallel.
    const double g = 0.335;
    painter.drawPath(glassShape(rect.adjusted(-g, -g, g, g), AppRadius::all(r + g)));
    painter.restore();
}

void LiquidGlassRim::paintShine(QPainter &painter, const QRectF &rect, double radius) const
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    const double r = clampRadius(rect.size(), radius);
    const auto stops = sweepStops(turns(rect.size(), r));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Adding the colours makes each band brighten what is already painted instead of covering it
    // with white.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const auto &band : GlassGeometry::rimBands()) {
        const double c = shine * band.light;
        // The renderer's sweep runs clockwise from the right centre; a
        // conical gradient runs counter-clockwise.
        QConicalGradient gradient(rect.center(), 0);
        // Sweep position 0.25, the bottom centre, thus becomes 0.75 in the gradient.
        for (const auto &[at, light] : stops)
            gradient.setColorAt(std::clamp(1.0 - at, 0.0, 1.0), QColor::fromRgbF(1, 1, 1, float(std::min(c * light, 1.0))));
        // Two nested outlines under the odd-even rule leave just the band between them. On a pane
        // too small for the inner outline that path is empty and the band fills its middle;
        // without an outer one nothing is drawn.
        QPainterPath ring = glassShapeShrunk(rect, AppRadius::all(r), band.depth);
        ring.addPath(glassShapeShrunk(rect, AppRadius::all(r), band.depth + band.width));
        ring.setFillRule(Qt::OddEvenFill);
        painter.setBrush(gradient);
        painter.drawPath(ring);
    }
    painter.restore();
}

namespace GlassGeometry {

// The bands adjoin from depth 0 to 5, each starting where the one before ends, and their light
// falls inwards. uniforms() and paintShine() both read this table; uniforms() also counts on there
// being nine entries.
const std::array<RimBand, 9> &rimBands()
{
    static const std::array<RimBand, 9> bands = {{{0, 1.0 / 3, 1.0},
                                                  {1.0 / 3, 1.0 / 3, 0.7},
                                                  {2.0 / 3, 1.0 / 3, 0.47},
                                                  {1, 2.0 / 3, 0.18},
                                                  {5.0 / 3, 2.0 / 3, 0.12},
                                                  {7.0 / 3, 2.0 / 3, 0.085},
                                                  {3, 2.0 / 3, 0.065},
                                                  {11.0 / 3, 2.0 / 3, 0.045},
                                                  {13.0 / 3, 2.0 / 3, 0.035}}};
    return bands;
}

// --- Corner curves -----------------------------------------------------------

OctantFit octantFit(double ratio)
{
    constexpr int last = 10;
    // Past the table both values go on in a straight line from the last row, without a jump at 5.
    // Ratio 6 gives n = 7.99 and a joint at 1 - 1/3.503, about 0.715.
    if (ratio > kOctantRows[last].ratio) {
        const double over = ratio - 5.0;
        return {6.43023796 + 1.559599389 * over, 1.0 - 1.0 / (2.98020421 + 0.522807185 * over)};
    }
    // Stopping at 9 keeps row i + 1 inside the table. Ratio 2.75 settles on the rows for 2.5 and
    // 3.0 at t = 0.5, so n is about 3.06.
    int i = 0;
    while (i < 9 && kOctantRows[i + 1].ratio < ratio)
        ++i;
    const OctantRow &a = kOctantRows[i], &b = kOctantRows[i + 1];
    // A ratio under 2, a radius of more than half the side, would extrapolate backwards; it takes
    // the first row instead, whose exponent 2 is a circle's.
    const double t = std::max(0.0, (ratio - a.ratio) / (b.ratio - a.ratio));
    return {a.n + (b.n - a.n) * t, 1.0 - 1.0 / (a.k + (b.k - a.k) * t)};
}

// Fits one eighth of a rounded square of half side `h`, centred on the origin: a superellipse from
// the middle of the edge to a joint, then a circular arc from there to the diagonal.
Octant superellipseOctant(double h, double r)
{
    // A radius this small, or a negative one, keeps the default octant, which also avoids dividing
    // by zero below.
    if (r <= 0.001)
        return {};
    const OctantFit fit = octantFit(2 * h / r);
    const double n = fit.n;
    // The joint lies on the superellipse x^n + y^n = h^n, at the fitted share of `h`.
    const QPointF j(fit.x0 * h, std::pow(1.0 - std::pow(fit.x0, n), 1.0 / n) * h);
    // The horizontal over the vertical part of the curve's normal at the joint. The arc's centre
    // must lie on this normal for the two curves to meet without a kink.
    const double tanJ = std::pow(j.x() / j.y(), n - 1);
    // The factor is 1 - 1/sqrt(2): how far a circle of radius `r` stays from the corner along each
    // axis where it crosses the diagonal. For h = 50 and r = 20 the arc ends at (44.14, 44.14).
    const double g = r * 0.2928932188134524;
    const QPointF m(h - g, h - g);
    // The fraction is where the joint's normal crosses the diagonal. The distance from there to
    // the arc's end on the diagonal is the arc's radius, hence sqrt(2) times the difference in one
    // coordinate.
    const double big = (h - g - (j.x() - j.y() * tanJ) / (1 - tanJ)) * std::sqrt(2.0);
    const QPointF d = m - j;
    const double l = d.x() * d.x() + d.y() * d.y();
    // Rebuilds the centre from the chord between joint and diagonal: from its midpoint, at a right
    // angle, by the remaining leg of the triangle. `l` is the squared chord length, and the max
    // catches a slightly negative result from rounding.
    const double q = std::max(0.0, big * big - l / 4);
    QPointF centre = (j + m) / 2;
    if (l > 0)
        centre += QPointF(d.y(), -d.x()) / std::sqrt(l) * std::sqrt(q);
    return {centre, j, n, big};
}

// The two halves of a corner are fitted on their own, since half width and half height may give
// different ratios. The order is exponent, joint and radius for each half, then the two centres.
std::array<double, 12> cornerCurve(double hx, double hy, double r)
{
    const Octant a = superellipseOctant(hx, r), b = superellipseOctant(hy, r);
    return {a.n, a.joint.x(), a.joint.y(), a.radius, b.n, b.joint.x(), b.joint.y(), b.radius,
            a.centre.x(), a.centre.y(), b.centre.x(), b.centre.y()};
}

// --- Colour ----------------------------------------------------------------------

std::array<double, 20> optics(double s, double b)
{
    // These are the Rec. 709 luma weights. Saturation 0 leaves grey, 1 leaves the hue alone, and
    // the colour entries of each row add up to `b`, so a grey is scaled by the brightness and
    // takes on no tint.
    const double r = 0.2126, g = 0.7152, u = 0.0722;
    const double k = b * (1 - s);
    return {r * k + s * b, g * k,         u * k,         0, 0,  //
            r * k,         g * k + s * b, u * k,         0, 0,  //
            r * k,         g * k,         u * k + s * b, 0, 0,  //
            0,             0,             0,             1, 0};
}

LiquidGlassStyle reducedForQuality(const LiquidGlassStyle &style, LiquidGlassQuality quality)
{
    // Other qualities, and styles with neither a second blur nor a reach, come back unchanged.
    if (quality != LiquidGlassQuality::standard || (style.secondaryMix == 0 && style.reach == 0))
        return style;
    // Where a second blur is mixed in, it takes the place of the main one, so a single blur
    // remains to be captured.
    LiquidGlassStyle s = style.copyWith(style.secondaryMix > 0 ? style.secondaryBlur : style.blur);
    s.secondaryMix = 0;
    s.secondaryBlur = 0;
    s.reach = 0;
    return s;
}

// --- Placement -------------------------------------------------------------------

bool overlaps(const QRectF &a, const QRectF &b)
{
    // Rects that merely touch do not overlap: one ending at 10 and one starting at 10 stay apart,
    // so neighbouring panes do not count as stacked.
    return !(a.right() <= b.left() || b.right() <= a.left() || a.bottom() <= b.top() || b.bottom() <= a.top());
}

namespace {
QRectF grown(const QRectF &r, double by) { return r.adjusted(-by, -by, by, by); }
// Takes the outer edges even of an empty rect, where QRectF::united would drop a null one.
QRectF unite(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::min(a.left(), b.left()), std::min(a.top(), b.top())),
                  QPointF(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}
// Rects that lie apart would give a negative size here; place() has checked beforehand that the
// device rect overlaps the bounds.
QRectF intersect(const QRectF &a, const QRectF &b)
{
    return QRectF(QPointF(std::max(a.left(), b.left()), std::max(a.top(), b.top())),
                  QPointF(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}
bool containsRect(const QRectF &outer, const QRectF &inner)
{
    return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right()
           && outer.bottom() >= inner.bottom();
}
} // namespace

// Chooses what to capture behind a pane and how far to scale it down, or keeps the stored capture
// while it still serves. The order matters: the reach rect is set before the reuse test, so a
// reused placement reports a current one as well.
PlaceResult place(const PlaceInput &in)
{
    PlaceResult result;
    const QRectF &device = in.device;
    const bool empty = !(device.left() < device.right()) || !(device.top() < device.bottom());
    if (in.k == 0 || empty || !overlaps(device, in.bounds))
        return result;
    QRectF area = device;
    if (in.holdArea)
        area = unite(area, *in.holdArea);
    // Only negative refraction widens the area read; a positive one counts as 0. Refraction -8
    // with reach 4 gives 12.
    const double m = std::max(0.0, -in.refraction) + in.reach;
    const double e = in.spread + in.sigma;
    // The capture is padded further than this reach, which serves to find panes that show in one
    // another. With sigma 10, k = 1 and no spread or margin, the reach is 25 and the padding 32.
    result.reachRect = grown(area, (2.5 * e + m) * in.k);
    const double pad = (3 * e + m + 2) * in.k;
    const QRectF paddedDevice = intersect(grown(device, pad), in.bounds);
    const QRectF paddedArea = intersect(grown(area, pad), in.bounds);

    // A stronger blur loses less by a coarser capture: sigma 6 at pixel ratio 2 is captured at a
    // sixth of the size. The range is 1 to 8 at this point.
    int d = std::clamp(int(std::floor(in.sigma * in.k * in.pixelRatio / 2)), 1, 8);
    const double longest = std::max(paddedArea.width(), paddedArea.height());
    // May go past 8, to hold the longer side to about 2048 pixels: 10000 units at pixel ratio 2
    // need a factor of 10.
    d = std::max(d, int(std::ceil(longest * in.pixelRatio / 2048)));
    const double s = in.pixelRatio / d;
    const double sigmaPx = in.sigma * in.k * s;
    // Scaling down is counted as a blur of half a capture pixel, and as variances add, the rest is
    // sqrt(sigma^2 - 0.25). Sigma 6 at ratio 2 and factor 6 is 2 capture pixels and leaves about
    // 1.94.
    const double t = d >= 2 ? 0.5 : 0.0;
    const double residual = sigmaPx > t ? std::sqrt(sigmaPx * sigmaPx - t * t) : 0.0;

    // A held capture is kept at the same scale while the wanted blur is at most a tenth below the
    // stored one and not above it: a stored 2 serves 1.8 to 2. It has to cover the padded device,
    // not the whole held area, or it would be retaken too early.
    if (in.holdArea && in.stored && in.stored->scale == s && 0.9 * in.stored->residual <= residual
        && residual <= in.stored->residual && containsRect(in.stored->captureRect, paddedDevice)) {
        result.placed = true;
        result.reused = true;
        result.placement = *in.stored;
        return result;
    }
    Placement p;
    // The edges move outwards to whole capture pixels and are then divided back, so the rect
    // matches the pixel size exactly. At scale 1/3 a left edge of 10 becomes pixel 3, which is 9.
    const double l = std::floor(paddedArea.left() * s), tp = std::floor(paddedArea.top() * s);
    const double r = std::ceil(paddedArea.right() * s), b = std::ceil(paddedArea.bottom() * s);
    p.captureRect = QRectF(QPointF(l / s, tp / s), QPointF(r / s, b / s));
    p.pixelSize = QSize(int(r - l), int(b - tp));
    // The blur cannot be weaker than what scaling down already brings.
    p.applied = std::max(sigmaPx, t);
    p.residual = residual;
    p.scale = s;
    p.factor = d;
    result.placed = true;
    result.placement = p;
    return result;
}

// Gives the offset and scale that take an atlas pixel back to a position in the pane: position =
// pixel * scale + offset. Pane left 40, capture left 9, scale 1/3 and an atlas rect at 0 give
// offset -31 and scale 3.
std::array<double, 8> sampling(const QTransform &T, const QRectF &pane, const QRectF &c, double s, const QRectF &r)
{
    // Just scaling and translation are read, and neither scale may be 0, since both are divided
    // by.
    const double a = T.m11(), b = T.m22(), tx = T.dx(), ty = T.dy();
    // The last four values inset the atlas rect by half a pixel, so that samples clamped to them
    // do not blend in a neighbouring capture.
    return {-((a * pane.left() + tx - c.left()) * s + r.left()) / (a * s),
            -((b * pane.top() + ty - c.top()) * s + r.top()) / (b * s),
            1.0 / (a * s),
            1.0 / (b * s),
            r.left() + 0.5,
            r.top() + 0.5,
            r.right() - 0.5,
            r.bottom() - 0.5};
}

std::array<double, 19> samplingList(const std::array<double, 8> &slotA, double devicePixel, double applied,
                                    const std::optional<std::array<double, 8>> &slotB, double weightB)
{
    std::array<double, 19> out{};
    std::copy(slotA.begin(), slotA.end(), out.begin());
    out[8] = devicePixel;
    out[9] = applied;
    // A missing second slot gets scale 1 because readers divide by it; its weight of 0 keeps it
    // from showing.
    const std::array<double, 8> none = {0, 0, 1, 1, 0, 0, 0, 0};
    const auto &b = slotB ? *slotB : none;
    std::copy(b.begin(), b.end(), out.begin() + 10);
    out[18] = slotB ? weightB : 0.0;
    return out;
}

std::array<double, 184> look(QSizeF size, const CornerRadii &radii, const LiquidGlassStyle &s,
                             const LiquidGlassGlow &glow, const std::optional<LiquidGlassRim> &rim)
{
    // Slots 0 to 3 hold size, thickness and blur, 4 to 7 the radii, 8 to 55 the corner curves, 56
    // to 79 the style and the glow, 80 to 143 stay 0, and 144 to 183 hold the rim.
    std::array<double, 184> out{};
    int i = 0;
    auto put = [&out, &i](double v) { out[i++] = v; };
    put(size.width());
    put(size.height());
    put(s.thickness);
    put(s.blur);
    for (double r : {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft})
        put(r);
    for (double v : liquidGlassCornerCurves(size, radii))
        put(v);
    put(s.refraction);
    put(s.saturation);
    put(s.brightness);
    put(qRed(s.tint) / 255.0);
    put(qGreen(s.tint) / 255.0);
    put(qBlue(s.tint) / 255.0);
    put(qAlpha(s.tint) / 255.0);
    put(s.edgeLight);
    put(s.edgeWidth);
    put(s.edgeShade);
    put(glow.origin.x());
    put(glow.origin.y());
    put(glow.strength);
    put(s.toneShift);
    put(glow.radius);
    put(glow.softness);
    for (double v : {s.outline, s.reach, s.spread, s.sheen, s.sheenSpread, s.sheenFalloff})
        put(v);
    put(s.outlineEndOrOutline());
    put(0.0);
    i += 64; // the flat profile
    if (rim) {
        // The rim is worked out for one radius, the top left's, whatever the other corners have.
        for (double v : rim->uniforms(size, radii.topLeft))
            put(v);
    } else {
        // Steps over the rim's slots, which stay 0, so the block has one layout with or without a
        // rim.
        i += 40;
    }
    // Catches, in builds with assertions, a value added or dropped above, which would shift the
    // slots after it.
    Q_ASSERT(i == 184);
    return out;
}

// Three box blurs approximate a Gaussian of `sigma`, every byte of a pixel
// (alpha masks and 32-bit colour images) on its own; edges are clamped.
void blurImage(QImage &image, double sigma)
{
    if (!(sigma > 0) || image.isNull())
        return;
    const int w = image.width(), h = image.height(), bytes = image.depth() / 8;
    if (bytes != 1 && bytes != 4)
        return;
    // The box width whose three passes have the variance of the Gaussian. It becomes the two odd
    // widths around it, odd so that a box has a middle pixel, and `m` passes use the smaller.
    // Sigma 2 gives 4.12, so widths 3 and 5 with m = 2.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const int m = int(std::lround((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4)));
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        const int radius = ((pass < m ? lower : upper) - 1) / 2;
        // A box of width 1 changes nothing. At sigma 0.5 that holds for all three passes, and the
        // image stays as it was.
        if (radius <= 0)
            continue;
        for (int dir = 0; dir < 2; ++dir) {
            const int count = dir == 0 ? h : w, length = dir == 0 ? w : h;
            line.assign(size_t(length), 0);
            for (int c = 0; c < count; ++c) {
                for (int channel = 0; channel < bytes; ++channel) {
                    auto at = [&](int i) -> uchar & {
                        return dir == 0 ? image.scanLine(c)[i * bytes + channel] : image.scanLine(i)[c * bytes + channel];
                    };
                    // The window still needs values that at(i) has already overwritten, so the
                    // sums read from this copy.
                    for (int i = 0; i < length; ++i)
                        line[size_t(i)] = at(i);
                    int sum = 0;
                    for (int i = -radius; i <= radius; ++i)
                        sum += line[size_t(std::clamp(i, 0, length - 1))];
                    const int span = 2 * radius + 1;
                    for (int i = 0; i < length; ++i) {
                        // Adding half the span rounds to the nearest value; plain division would
                        // darken the image a little with each pass.
                        at(i) = uchar((sum + span / 2) / span);
                        // Slides the window by one pixel, which makes the cost independent of the
                        // radius. Both ends clamp just as the first sum did, or the sum would
                        // drift near the edges.
                        sum += line[size_t(std::min(i + radius + 1, length - 1))]
                               - line[size_t(std::max(i - radius, 0))];
                    }
                }
            }
        }
    }
}

void applyColorMatrix(QImage &image, const std::array<double, 20> &m)
{
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The matrix has no offsets, so it applies to premultiplied colour as
    // it does to straight colour; each result stays within its alpha.
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            const double r = qRed(c), g = qGreen(c), b = qBlue(c), a = qAlpha(c);
            auto channel = [&](int i) {
                const double v = m[size_t(i * 5)] * r + m[size_t(i * 5 + 1)] * g + m[size_t(i * 5 + 2)] * b
                                 + m[size_t(i * 5 + 3)] * a + m[size_t(i * 5 + 4)] * 255;
                return int(std::lround(std::clamp(v, 0.0, 255.0)));
            };
            // Alpha comes first because it caps the colours: premultiplied colour above its alpha
            // is not valid. A channel brightened to 200 at alpha 128 is held to 128.
            const int alpha = channel(3);
            row[x] = qRgba(std::min(channel(0), alpha), std::min(channel(1), alpha), std::min(channel(2), alpha), alpha);
        }
    }
}

// Requests with the same remaining blur share a band, in the order in which each blur first
// appears; a request with none left gets a band to itself. Residuals 2, 0, 2 give one band with
// requests 0 and 2 and another with request 1.
std::vector<Band> layoutBands(const std::vector<BandRequest> &requests)
{
    std::vector<Band> bands;
    for (int i = 0; i < int(requests.size()); ++i) {
        const double residual = requests[size_t(i)].residual;
        auto same = std::find_if(bands.begin(), bands.end(), [residual](const Band &b) {
            return b.sigma != 0 && b.sigma == residual;
        });
        if (residual == 0 || same == bands.end()) {
            bands.push_back(Band{residual, {}, {}, {}});
            // The iterator is taken anew because push_back may have moved the vector's storage.
            same = bands.end() - 1;
        }
        same->members.push_back(i);
    }
    std::vector<QRect> placed(requests.size());
    int top = 0;
    for (Band &band : bands) {
        int width = 0, y = 0;
        for (int i : band.members) {
            const QSize size = requests[size_t(i)].pixelSize;
            placed[size_t(i)] = QRect(0, top + y, size.width(), size.height());
            width = std::max(width, size.width());
            y += size.height();
        }
        // Rounding up to steps of 32 lets small size changes keep the band's size: 33 and 64 both
        // become 64.
        auto roundUp = [](int v) { return (v + 31) / 32 * 32; };
        band.rect = QRect(0, top, roundUp(width), roundUp(y));
        // Filled in the order of the members, so that both lists share an index.
        for (int i : band.members)
            band.atlasRects.push_back(placed[size_t(i)]);
        top += band.rect.height();
    }
    return bands;
}

QSize atlasSize(const std::vector<Band> &bands)
{
    int w = 0, h = 0;
    for (const Band &b : bands) {
        w = std::max(w, b.rect.width());
        // Bands lie directly under one another from 0, so the sum of their heights is the atlas's
        // height.
        h += b.rect.height();
    }
    return {w, h};
}

// Puts a pane one level above the highest earlier pane that lies within its reach. Three panes
// that each reach the one before get levels 0, 1 and 2. Both lists need the same order and length,
// and without `stacks` every earlier pane is considered.
std::vector<int> stackLevels(const std::vector<QRectF> &devices, const std::vector<QRectF> &reachRects,
                             const std::function<bool(size_t i, size_t j)> &stacks)
{
    std::vector<int> levels(devices.size(), 0);
    for (size_t j = 0; j < devices.size(); ++j) {
        for (size_t i = 0; i < j; ++i) {
            if ((!stacks || stacks(i, j)) && overlaps(devices[i], reachRects[j]))
                levels[j] = std::max(levels[j], levels[i] + 1);
        }
    }
    return levels;
}

AtlasLayout atlasLayout(const std::vector<Placement> &placements)
{
    std::vector<BandRequest> requests;
    requests.reserve(placements.size());
    for (const Placement &p : placements)
        requests.push_back({p.residual, p.pixelSize});
    AtlasLayout layout;
    layout.bands = layoutBands(requests);
    layout.size = atlasSize(layout.bands);
    layout.captures.resize(placements.size());
    for (const Band &band : layout.bands) {
        for (size_t m = 0; m < band.members.size(); ++m) {
            const auto i = size_t(band.members[m]);
            // Written at the placement's own index, so callers find captures in the order they
            // passed in, however the bands grouped them.
            layout.captures[i] = {placements[i].captureRect, band.atlasRects[m], placements[i].scale};
        }
    }
    return layout;
}

std::vector<BandKey> bandKeys(const AtlasLayout &layout, const std::vector<const void *> &roots,
                              const std::vector<QTransform> &rootTransforms)
{
    std::vector<BandKey> keys;
    for (const Band &band : layout.bands) {
        BandKey key{band.sigma, band.rect.size(), {}};
        for (size_t m = 0; m < band.members.size(); ++m) {
            const auto i = size_t(band.members[m]);
            // The rects are taken relative to the band's top, so a band that merely moved within
            // the atlas still compares equal. Roots and transforms are indexed by placement, not
            // by member.
            key.captures.push_back({band.atlasRects[m].translated(0, -band.rect.top()), layout.captures[i].captureRect,
                                    rootTransforms[i], roots[i]});
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// For each new band, gives the rect in the earlier atlas whose pixels can be copied, or nothing
// when it has to be drawn again. A band marked as changed is not looked up, since an equal key
// says nothing about what lies behind the panes.
std::vector<std::optional<QRect>> bandCopies(const std::vector<BandKey> &previous, const std::vector<QRect> &previousRects,
                                             const std::vector<BandKey> &next, const std::vector<bool> &changed)
{
    std::vector<std::optional<QRect>> copies(next.size());
    for (size_t b = 0; b < next.size(); ++b) {
        if (changed[b])
            continue;
        const auto same = std::find(previous.begin(), previous.end(), next[b]);
        if (same != previous.end())
            copies[b] = previousRects[size_t(same - previous.begin())];
    }
    return copies;
}

NumberBlock numberBlock(QSize atlas, const QRectF &paneRect, const std::array<double, 19> &list,
                        const std::array<double, 184> &lookBlock)
{
    NumberBlock out{};
    out[0] = atlas.width();
    out[1] = atlas.height();
    out[2] = -paneRect.left();
    out[3] = -paneRect.top();
    out[4] = 1.0;
    out[5] = 1.0;
    // The sampling list takes slots 6 to 24 and the look block starts at 25; a change in either
    // length moves what follows.
    std::copy(list.begin(), list.end(), out.begin() + 6);
    std::copy(lookBlock.begin(), lookBlock.end(), out.begin() + 25);
    return out;
}

} // namespace GlassGeometry

std::array<double, 48> liquidGlassCornerCurves(QSizeF size, const CornerRadii &radii)
{
    std::array<double, 48> out{};
    const double hx = size.width() / 2, hy = size.height() / 2;
    int at = 0;
    // The same corner order as the radii in look(): top left, top right, bottom right, bottom
    // left, twelve numbers each.
    for (double r : {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft}) {
        const auto c = GlassGeometry::cornerCurve(hx, hy, r);
        std::copy(c.begin(), c.end(), out.begin() + at);
        at += 12;
    }
    return out;
}

// --- Shadows and frost --------------------------------------------------------------

double glassShadowReach(const QList<BoxShadow> &shadows)
{
    double reach = 0;
    for (const BoxShadow &s : shadows)
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + s.spread + 2 * s.blur);
    return reach;
}

namespace GlassGeometry {

QImage shadowMask(const QPainterPath &shape, const QRectF &area, double sigma, BlurStyle style, double scale)
{
    QImage mask(QSize(int(std::ceil(area.width() * scale)), int(std::ceil(area.height() * scale))),
                QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, so it has to be cleared before the shape is drawn.
    mask.fill(0);
    {
        // The inner scope ends the painter before the mask's pixels are copied and read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-area.topLeft());
        p.fillPath(shape, Qt::black);
    }
    if (!(sigma > 0))
        return mask;
    // The copy shares its pixels until blurImage() writes to it and detaches it, so `mask` keeps
    // the sharp coverage that the styles below are mixed from.
    QImage blurred = mask;
    blurImage(blurred, sigma * scale);
    if (style == BlurStyle::normal)
        return blurred;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar *sharp = mask.constScanLine(y);
        uchar *soft = blurred.scanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            soft[x] = uchar(std::lround(255 * BoxShadows::styled(style, soft[x] / 255.0, sharp[x] / 255.0)));
    }
    return blurred;
}

} // namespace GlassGeometry

void paintGlassShadows(QPainter &painter, const QRectF &rect, const CornerRadii &radii, const QList<BoxShadow> &shadows)
{
    if (shadows.isEmpty() || !(rect.width() > 0 && rect.height() > 0))
        return;
    const double reach = glassShadowReach(shadows);
    const QRectF outer = rect.adjusted(-reach, -reach, reach, reach);
    // Under the odd-even rule the pane's shape is a hole in the outer rect, so the shadows fall
    // around the glass and do not darken what shows through it.
    QPainterPath clip;
    clip.addRect(outer);
    clip.addPath(glassShape(rect, radii));
    clip.setFillRule(Qt::OddEvenFill);
    const double scale = std::max(1.0, painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(clip);
    for (const BoxShadow &s : shadows) {
        const double sigma = BoxShadows::sigmaOf(s.blur);
        const QRectF body = rect.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        // Three sigmas and a pixel leave room for the blur to fade out inside the mask instead of
        // being cut at its edge.
        const double margin = std::ceil(sigma * 3 + 1);
        const QRectF area = body.adjusted(-margin, -margin, margin, margin);
        const QImage mask = GlassGeometry::shadowMask(glassShape(body, radii), area, sigma, s.style, scale);
        QImage colored(mask.size(), QImage::Format_ARGB32_Premultiplied);
        colored.fill(QColor::fromRgba(s.color));
        {
            QPainter p(&colored);
            // Keeps the filled colour just as far as the mask covers it, which turns the mask into
            // a coloured shadow.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, mask);
        }
        painter.drawImage(area, colored);
    }
    painter.restore();
}

void drawGlassFrost(QPainter &painter, const QRectF &rect, const CornerRadii &radii, const LiquidGlassStyle &style,
                    const std::optional<LiquidGlassRim> &rim, bool overCapture)
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = QColor::fromRgba(style.tint);
    // With no blurred capture beneath, the tint has to hide more by itself: alpha 0.5 becomes 0.7,
    // and from 0.8 on it is opaque.
    if (!overCapture)
        tint.setAlphaF(float(std::min(1.0, tint.alphaF() + 0.2)));
    painter.fillPath(glassShape(rect, radii), tint);

    const double w = style.edgeWidth;
    if (w > 0) {
        // The light runs from the top left at full strength through 15% in the middle to half at
        // the bottom right.
        QLinearGradient edge(rect.topLeft(), rect.bottomRight());
        auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, float(std::clamp(a, 0.0, 1.0))); };
        edge.setColorAt(0, white(style.edgeLight));
        edge.setColorAt(0.5, white(0.15 * style.edgeLight));
        edge.setColorAt(1, white(0.5 * style.edgeLight));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QBrush(edge), w));
        // Moving the path in by half the pen's width keeps the whole stroke inside the pane.
        painter.drawPath(glassShapeShrunk(rect, radii, w / 2));
    }
    // A single line stands for an outline with two end strengths, so it takes their mean: 0.4 and
    // 0.2 give an alpha of 0.09.
    const double outlineAlpha = (style.outline + style.outlineEndOrOutline()) / 2 * 0.3;
    if (outlineAlpha > 0) {
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, float(std::clamp(outlineAlpha, 0.0, 1.0))), 0.67));
        painter.drawPath(glassShapeShrunk(rect, radii, 0.335));
    }
    painter.restore();
    if (rim)
        rim->paintShine(painter, rect, clampedRadii(rect.size(), radii).topLeft);
}

void drawGlassFrostFrom(QPainter &painter, const QImage &atlas, const std::array<double, 19> &list, const QRectF &rect,
                        const CornerRadii &radii, const LiquidGlassStyle &style,
                        const std::optional<LiquidGlassRim> &rim, QPainter::CompositionMode blend)
{
    if (!(rect.width() > 0 && rect.height() > 0))
        return;
    // The colour matrix detaches this copy, so the caller's atlas stays unfiltered for other panes
    // with other styles.
    QImage filtered = atlas;
    GlassGeometry::applyColorMatrix(filtered, GlassGeometry::optics(style.saturation, style.brightness));
    // Turns the offset and scale from sampling() round to find the atlas area under the pane:
    // offset -31 and scale 3 start at pixel 10.33, and a pane 120 wide reads 40 pixels.
    auto source = [&](int base) {
        const double offsetX = list[size_t(base)], offsetY = list[size_t(base + 1)];
        const double scaleX = list[size_t(base + 2)], scaleY = list[size_t(base + 3)];
        const double left = -offsetX / scaleX, top = -offsetY / scaleY;
        return QRectF(left, top, rect.width() / scaleX, rect.height() / scaleY);
    };
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setClipPath(glassShape(rect, radii), Qt::IntersectClip);
    painter.setCompositionMode(blend);
    painter.drawImage(rect, filtered, source(0));
    const double weightB = list[18];
    if (weightB > 0) {
        // The second capture goes over the first with its weight as opacity: for opaque captures
        // at full painter opacity, weight 0.25 leaves 75% of the first. `blend` applies to the
        // first alone.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(painter.opacity() * std::min(weightB, 1.0));
        painter.drawImage(rect, filtered, source(10));
    }
    // Ends the blend mode and the opacity before the frost is painted, which is why the clip is
    // set a second time.
    painter.restore();
    painter.save();
    painter.setClipPath(glassShape(rect, radii), Qt::IntersectClip);
    drawGlassFrost(painter, rect, radii, style, rim, true);
    painter.restore();
}
