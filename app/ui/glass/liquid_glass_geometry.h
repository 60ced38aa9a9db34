#pragma once
// The pure pieces of a glass pane: corner radii and the rounded
// superellipse, the press glow, the rim (hairline and shine), the corner
// curves and number blocks the glass program receives, the colour matrix of
// the fallback, and the capture placement and sampling maths.

#include "ui/theme/context_metrics.h"
#include "ui/glass/liquid_glass_style.h"
#include "ui/theme/theme_extensions.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QImage;

// The four corner radii of a pane (circular corners).
struct LiquidGlassCorners {
    CornerRadii radii;
    static LiquidGlassCorners circular(double r) { return {AppRadius::all(r)}; }
    bool operator==(const LiquidGlassCorners &other) const = default;
};

// Each radius clamped to half the shorter side of `size`.
CornerRadii clampedRadii(QSizeF size, const CornerRadii &radii);

// The renderer's rounded superellipse with per-corner radii.
QPainterPath glassShape(const QRectF &rect, const CornerRadii &radii);
// The shape shrunk by `by` on every side (radii reduced by the same amount).
QPainterPath glassShapeShrunk(const QRectF &rect, const CornerRadii &radii, double by);

struct LiquidGlassGlow {
    QPointF origin;
    double radius = 1;
    double strength = 0;
    double softness = 0;
    bool operator==(const LiquidGlassGlow &o) const
    {
        return origin == o.origin && radius == o.radius && strength == o.strength && softness == o.softness;
    }
};

// A dark hairline and a white shine along the inside of the edge.
struct LiquidGlassRim {
    double sideShade = 0, cornerShade = 0, centerShade = 0, shine = 0;
    bool operator==(const LiquidGlassRim &o) const
    {
        return sideShade == o.sideShade && cornerShade == o.cornerShade && centerShade == o.centerShade
               && shine == o.shine;
    }
    // All four numbers times t clamped to 0..1.
    LiquidGlassRim scale(double t) const;

    struct Turn {
        double angle, light;
    };
    // The light profile: eight (angle from the vertical, light) pairs.
    static std::array<Turn, 8> turns(QSizeF size, double radius);
    // The 29 sweep stops (position 0..1 clockwise from the right centre, light).
    static std::vector<std::pair<double, double>> sweepStops(const std::array<Turn, 8> &turns);
    // The program's 40-number rim block.
    std::array<double, 40> uniforms(QSizeF size, double radius) const;

    // The hairline's shade (black's alpha) across a pane `width` wide with
    // corners `radius`: six stops from the left edge (0) to the right (1).
    std::array<std::pair<double, double>, 6> lineStops(double width, double radius) const;
    // The shade at `t` (0..1 across) between those stops.
    double lineShadeAt(double t, double width, double radius) const;
    void paintLine(QPainter &painter, const QRectF &rect, double radius) const;
    void paintShine(QPainter &painter, const QRectF &rect, double radius) const;
};

namespace GlassGeometry {

struct RimBand {
    double depth, width, light;
};
const std::array<RimBand, 9> &rimBands();

struct OctantFit {
    double n, x0;
};
OctantFit octantFit(double ratio);

struct Octant {
    QPointF centre, joint;
    double n = 0, radius = 0;
};
Octant superellipseOctant(double half, double r);
std::array<double, 12> cornerCurve(double hx, double hy, double r);

// The 4 x 5 colour matrix (row-major) of saturation s scaled by brightness b.
std::array<double, 20> optics(double saturation, double brightness);

// The style a request captures with at the given quality: standard drops
// the second sample (one sample blurred as the second would have been) and
// the reach.
LiquidGlassStyle reducedForQuality(const LiquidGlassStyle &style, LiquidGlassQuality quality);

// Strict overlap; a comparison with NaN counts as overlapping.
bool overlaps(const QRectF &a, const QRectF &b);

struct Placement {
    double residual = 0;   // blur still to apply, atlas pixels
    double applied = 0;    // blur in the capture, counting the downsampling
    QRectF captureRect;    // host space, on the atlas pixel grid
    QSize pixelSize;
    double scale = 0;      // atlas pixels per host unit
    int factor = 1;        // downsampling factor
    bool operator==(const Placement &other) const = default;
};

struct PlaceInput {
    double k = 1;                    // larger absolute scale of the pane's transform
    QRectF device;                   // the pane in host space
    std::optional<QRectF> holdArea;  // the hold rectangle in host space (primary requests)
    QRectF bounds;                   // the host
    double sigma = 0;                // blur of this sample
    double refraction = 0, reach = 0, spread = 0;
    double pixelRatio = 1;
    std::optional<Placement> stored; // kept while the pane holds
};

struct PlaceResult {
    bool placed = false;
    bool reused = false;
    QRectF reachRect;
    Placement placement;
};
PlaceResult place(const PlaceInput &input);

// Slot A/B: offsetX, offsetY, scaleX, scaleY, clamp rectangle in atlas pixels.
std::array<double, 8> sampling(const QTransform &paneToHost, const QRectF &pane, const QRectF &captureRect,
                               double scale, const QRectF &atlasRect);

// The 19-number sampling list.
std::array<double, 19> samplingList(const std::array<double, 8> &slotA, double devicePixel, double applied,
                                    const std::optional<std::array<double, 8>> &slotB, double weightB);

// The 184-number look block of a pane.
std::array<double, 184> look(QSizeF size, const CornerRadii &radii, const LiquidGlassStyle &style,
                             const LiquidGlassGlow &glow, const std::optional<LiquidGlassRim> &rim);

// A Gaussian blur of `sigma` pixels (approximated by three box blurs),
// with clamped edges, on 8-bit masks and 32-bit colour images.
void blurImage(QImage &image, double sigma);
// The alpha mask of a shadow of `shape` over `area` (logical pixels) at
// `scale` device pixels each: the shape blurred by `sigma` in `style`, or
// the shape itself without a blur.
QImage shadowMask(const QPainterPath &shape, const QRectF &area, double sigma, BlurStyle style, double scale);
// The 4 x 5 matrix (row-major, offsets in 0..1 units) applied to every
// pixel of `image`, which ends up premultiplied.
void applyColorMatrix(QImage &image, const std::array<double, 20> &matrix);

// The captures of one atlas: requests are grouped into bands by their
// residual blur in order of first appearance (a residual of exactly 0 is a
// band of its own); inside a band the captures stack top to bottom at
// x = 0; a band's size is rounded up to multiples of 32 and bands follow
// one another downwards.
struct BandRequest {
    double residual = 0;
    QSize pixelSize;
};
struct Band {
    double sigma = 0;
    std::vector<int> members;     // request indices, in order
    QRect rect;                   // the band in the atlas
    std::vector<QRect> atlasRects; // per member, in the atlas
    bool operator==(const Band &other) const = default;
};
std::vector<Band> layoutBands(const std::vector<BandRequest> &requests);
// As wide as the widest band, as tall as all bands together.
QSize atlasSize(const std::vector<Band> &bands);

// Stacking levels in paint order: a capture lies one level above every
// earlier one whose pane (`devices`) overlaps its own reach, so that it is
// made after the glass beneath it is drawn, where `stacks(i, j)` says that
// capture j can see capture i at all (its capture root holds i). Levels
// start at 0.
std::vector<int> stackLevels(const std::vector<QRectF> &devices, const std::vector<QRectF> &reachRects,
                             const std::function<bool(size_t i, size_t j)> &stacks = {});

// One level's atlas: its size, its bands and where each capture lies. Two
// equal layouts hold the same pixels of an unchanged backdrop, so an atlas
// is laid out (and re-drawn) again only when its layout changes.
struct AtlasCapture {
    QRectF captureRect;
    QRect atlasRect;
    double scale = 0;
    bool operator==(const AtlasCapture &other) const = default;
};
struct AtlasLayout {
    QSize size;
    std::vector<Band> bands;
    std::vector<AtlasCapture> captures; // in the order of the placements
    bool operator==(const AtlasLayout &other) const = default;
};
AtlasLayout atlasLayout(const std::vector<Placement> &placements);

// What a band holds besides the pixels behind its captures: its blur and
// size and, per capture, its place in the band, the part of the host it
// covers and the root it is captured against (with that root's transform
// to the host). Over an unchanged backdrop two bands with equal keys hold
// the same pixels, wherever they lie in their atlases.
struct BandCapture {
    QRect local;
    QRectF captureRect;
    QTransform rootTransform;
    const void *root = nullptr;
    bool operator==(const BandCapture &other) const = default;
};
struct BandKey {
    double sigma = 0;
    QSize size;
    std::vector<BandCapture> captures;
    bool operator==(const BandKey &other) const = default;
};
// The keys of a layout's bands; `roots` and `rootTransforms` per placement.
std::vector<BandKey> bandKeys(const AtlasLayout &layout, const std::vector<const void *> &roots,
                              const std::vector<QTransform> &rootTransforms);
// Where each band of the next atlas comes from: a rectangle of the
// previous atlas holding the same band (same key) that did not change
// behind it (`changed` per next band), copied instead of blurred again; or
// none, and it is drawn and blurred anew.
std::vector<std::optional<QRect>> bandCopies(const std::vector<BandKey> &previous, const std::vector<QRect> &previousRects,
                                             const std::vector<BandKey> &next, const std::vector<bool> &changed);

// The program's 209 numbers.
using NumberBlock = std::array<double, 209>;
NumberBlock numberBlock(QSize atlas, const QRectF &paneRect, const std::array<double, 19> &samplingList,
                        const std::array<double, 184> &look);

} // namespace GlassGeometry

// The 48 corner-curve numbers: 12 per corner, top-left, top-right,
// bottom-right, bottom-left.
std::array<double, 48> liquidGlassCornerCurves(QSizeF size, const CornerRadii &radii);

// Drop shadows outside the pane's shape (blurred with sigma = blur x
// 0.57735 + 0.5, in each shadow's blur style).
void paintGlassShadows(QPainter &painter, const QRectF &rect, const CornerRadii &radii, const QList<BoxShadow> &shadows);
// How far the shadows reach beyond the pane.
double glassShadowReach(const QList<BoxShadow> &shadows);

// The frost: tint fill (0.2 more opaque unless over a capture), the edge
// light, the outline hairline and the rim's shine.
// The fallback from a capture, where the program is not available: inside
// the pane's shape the atlas is drawn through the `optics` colour matrix of
// the style, slot A with `blend` and slot B (when its weight is above 0)
// over it at that weight, then the frost over the capture.
void drawGlassFrostFrom(QPainter &painter, const QImage &atlas, const std::array<double, 19> &samplingList,
                        const QRectF &rect, const CornerRadii &radii, const LiquidGlassStyle &style,
                        const std::optional<LiquidGlassRim> &rim, QPainter::CompositionMode blend);

void drawGlassFrost(QPainter &painter, const QRectF &rect, const CornerRadii &radii, const LiquidGlassStyle &style,
                    const std::optional<LiquidGlassRim> &rim, bool overCapture = false);
