// Glass geometry and numbers: corner curves, the rim, the program's number
// block, the fallback's colour matrix, capture placement and sampling.
#include "ui/glass/liquid_glass_geometry.h"
#include "ui/icons/glyph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace GlassGeometry;

namespace {

TEST(GlassGeometry, OctantFitInterpolatesTheTableAndExtrapolatesBeyondIt)
{
    struct Case {
        double ratio, n, x0;
    } cases[] = {
        {1.0, 2.0, 1 - 1 / 1.13276676},                     // below the table: the first row
        {2.0, 2.0, 1 - 1 / 1.13276676},
        {2.5, 2.7514899, 1 - 1 / 1.53385819},               // row 2.4..2.5 at t = 1
        {2.75, (2.7514899 + 3.36298265) / 2, 1 - 1 / ((1.53385819 + 1.98288283) / 2)},
        {5.0, 6.43023796, 1 - 1 / 2.98020421},
        {6.0, 6.43023796 + 1.559599389, 1 - 1 / (2.98020421 + 0.522807185)},
    };
    for (const Case &c : cases) {
        const OctantFit f = octantFit(c.ratio);
        EXPECT_NEAR(f.n, c.n, 1e-9) << c.ratio;
        EXPECT_NEAR(f.x0, c.x0, 1e-9) << c.ratio;
    }
}

TEST(GlassGeometry, CornerCurvesDescribeACircleJoiningTheSuperellipse)
{
    const std::array<double, 48> curves = liquidGlassCornerCurves(QSizeF(100, 40), {20, 8, 0, 8});
    // A zero radius gives twelve zeros for that corner.
    for (int i = 24; i < 36; ++i)
        EXPECT_EQ(curves[size_t(i)], 0) << i;
    for (double h : {50.0, 20.0}) {
        const Octant o = superellipseOctant(h, 8);
        // The joint lies on the superellipse |x/h|^n + |y/h|^n = 1 ...
        EXPECT_NEAR(std::pow(o.joint.x() / h, o.n) + std::pow(o.joint.y() / h, o.n), 1.0, 1e-9);
        // ... and the circle of radius R through it reaches the 45-degree point M.
        const double g = 8 * (1 - 1 / std::sqrt(2.0));
        const QPointF m(h - g, h - g);
        EXPECT_NEAR(std::hypot(o.joint.x() - o.centre.x(), o.joint.y() - o.centre.y()), o.radius, 1e-6);
        EXPECT_NEAR(std::hypot(m.x() - o.centre.x(), m.y() - o.centre.y()), o.radius, 1e-6);
    }
    // The top-left corner's numbers are the octants of the half width and height.
    const Octant a = superellipseOctant(50, 20), b = superellipseOctant(20, 20);
    const std::array<double, 12> expected = {a.n, a.joint.x(), a.joint.y(), a.radius, b.n, b.joint.x(),
                                             b.joint.y(), b.radius, a.centre.x(), a.centre.y(), b.centre.x(), b.centre.y()};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), curves.begin()));
}

TEST(GlassGeometry, RadiiAreClampedToACapsule)
{
    EXPECT_EQ(clampedRadii(QSizeF(100, 40), AppRadius::all(1000)), AppRadius::all(20));
    EXPECT_EQ(clampedRadii(QSizeF(100, 40), {-3, 5, 30, 0}), CornerRadii({0, 5, 20, 0}));
}

TEST(GlassRim, ProfileStopsAndUniforms)
{
    const LiquidGlassRim rim{0.27, 0.1, 0.02, 0.22};
    EXPECT_EQ(rim.scale(2), rim);
    EXPECT_EQ(rim.scale(-1), LiquidGlassRim{});

    const auto turns = LiquidGlassRim::turns(QSizeF(200, 100), 20);
    EXPECT_EQ(turns.front().angle, 0);
    EXPECT_EQ(turns.front().light, 1.0);
    EXPECT_DOUBLE_EQ(turns.back().angle, M_PI / 2);
    for (size_t i = 1; i < turns.size(); ++i)
        EXPECT_GE(turns[i].angle, turns[i - 1].angle);

    const auto stops = LiquidGlassRim::sweepStops(turns);
    ASSERT_EQ(stops.size(), 29u);
    EXPECT_DOUBLE_EQ(stops.front().first, 0);
    EXPECT_DOUBLE_EQ(stops.back().first, 1);
    for (size_t i = 1; i < stops.size(); ++i)
        EXPECT_GE(stops[i].first, stops[i - 1].first - 1e-12);
    // Dark at the right and left centres, brightest at the bottom and top centres.
    auto lightAt = [&](double at) {
        for (const auto &[p, l] : stops)
            if (std::abs(p - at) < 1e-12)
                return l;
        return -1.0;
    };
    EXPECT_EQ(lightAt(0.0), 0);
    EXPECT_EQ(lightAt(0.5), 0);
    EXPECT_EQ(lightAt(0.25), 1);
    EXPECT_EQ(lightAt(0.75), 1);

    const auto block = rim.uniforms(QSizeF(200, 100), 20);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(block[size_t(i)], turns[size_t(i)].angle);
        EXPECT_DOUBLE_EQ(block[size_t(8 + i)], turns[size_t(i)].light * 0.22);
    }
    const double edges[12] = {1.0 / 3, 2.0 / 3, 1, 5.0 / 3, 7.0 / 3, 3, 11.0 / 3, 13.0 / 3, 5, 5, 5, 5};
    const double lights[12] = {1.0, 0.7, 0.47, 0.18, 0.12, 0.085, 0.065, 0.045, 0.035, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        EXPECT_NEAR(block[size_t(16 + i)], edges[i], 1e-12) << i;
        EXPECT_EQ(block[size_t(28 + i)], lights[i]) << i;
    }
    // No shine: eight dark turns.
    const auto none = LiquidGlassRim{0.27, 0.1, 0.02, 0}.uniforms(QSizeF(200, 60), 30);
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(none[size_t(i)], 0);
}

TEST(GlassRim, LineShadesTheSidesAndShineLightsTopAndBottom)
{
    QImage image(220, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        LiquidGlassRim{0.9, 0.5, 0.05, 0}.paintLine(p, QRectF(10, 10, 200, 60), 8);
        LiquidGlassRim{}.paintLine(p, QRectF(), 8); // empty: nothing
    }
    // The hairline is darker at the left end than along the middle.
    EXPECT_GT(qAlpha(image.pixel(9, 40)), 3 * qAlpha(image.pixel(110, 9)));
    EXPECT_EQ(qAlpha(image.pixel(110, 40)), 0); // only the line

    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        LiquidGlassRim{0, 0, 0, 1}.paintShine(p, QRectF(10, 10, 200, 100), 20);
    }
    EXPECT_GT(qAlpha(image.pixel(110, 10)), 150); // top centre, outermost band
    EXPECT_GT(qAlpha(image.pixel(110, 109)), 150); // bottom centre
    EXPECT_LT(qAlpha(image.pixel(10, 60)), 20);   // left centre
    EXPECT_EQ(qAlpha(image.pixel(110, 60)), 0);   // the middle of the pane
}

TEST(GlassNumbers, BlockHolds209NumbersInTheirPlaces)
{
    LiquidGlassStyle style = LiquidGlassStyle::menu(seededColorScheme(Brightness::light, 0xFF2196F3));
    style.outline = 0.3; // no outline end: the block repeats the outline
    const LiquidGlassGlow glow{QPointF(12, 7), 40, 0.16, 0.5};
    const CornerRadii radii = clampedRadii(QSizeF(100, 40), AppRadius::all(1000));
    const auto samplingA = sampling(QTransform::fromTranslate(30, 50), QRectF(0, 0, 100, 40), QRectF(0, 0, 320, 240), 1,
                                    QRectF(0, 0, 320, 240));
    const auto list = samplingList(samplingA, 1.0, 0.0, std::nullopt, 0.72);
    const NumberBlock block =
        numberBlock(QSize(320, 240), QRectF(3, 4, 100, 40), list, look(QSizeF(100, 40), radii, style, glow, std::nullopt));

    EXPECT_EQ(block.size(), 209u);
    const std::array<double, 6> head = {320, 240, -3, -4, 1, 1};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), block.begin()));
    EXPECT_TRUE(std::equal(samplingA.begin(), samplingA.end(), block.begin() + 6));
    const std::array<double, 9> noSlotB = {0, 0, 1, 1, 0, 0, 0, 0, 0}; // and weight 0 without a partner
    EXPECT_TRUE(std::equal(noSlotB.begin(), noSlotB.end(), block.begin() + 16));
    EXPECT_EQ(block[25], 100);
    EXPECT_EQ(block[26], 40);
    EXPECT_EQ(block[27], 20);
    EXPECT_EQ(block[28], 12);
    for (int i = 29; i < 33; ++i)
        EXPECT_EQ(block[size_t(i)], 20); // clamped: a capsule
    const auto curves = liquidGlassCornerCurves(QSizeF(100, 40), radii);
    EXPECT_TRUE(std::equal(curves.begin(), curves.end(), block.begin() + 33));
    EXPECT_EQ(block[81], 60);
    EXPECT_EQ(block[82], 2.0);
    EXPECT_EQ(block[83], 1.1);
    EXPECT_DOUBLE_EQ(block[87], qAlpha(style.tint) / 255.0);
    EXPECT_EQ(block[89], 1.3);
    EXPECT_EQ(block[91], 12);
    EXPECT_EQ(block[92], 7);
    EXPECT_EQ(block[93], 0.16);
    EXPECT_EQ(block[95], 40);
    EXPECT_EQ(block[96], 0.5);
    EXPECT_EQ(block[97], 0.3);
    EXPECT_EQ(block[103], 0.3);
    for (int i = 104; i < 209; ++i)
        EXPECT_EQ(block[size_t(i)], 0) << i; // profile and (no rim) rim block

    const LiquidGlassRim rim{0.27, 0.1, 0.02, 0.22};
    const auto withRim = look(QSizeF(100, 40), radii, style, glow, rim);
    const auto rimBlock = rim.uniforms(QSizeF(100, 40), 20);
    EXPECT_TRUE(std::equal(rimBlock.begin(), rimBlock.end(), withRim.begin() + 144));
}

TEST(GlassNumbers, OpticsIsSaturationScaledByBrightness)
{
    auto apply = [](const std::array<double, 20> &m, std::array<double, 3> c) {
        std::array<double, 3> out{};
        for (int r = 0; r < 3; ++r)
            out[size_t(r)] = m[size_t(r * 5)] * c[0] + m[size_t(r * 5 + 1)] * c[1] + m[size_t(r * 5 + 2)] * c[2];
        return out;
    };
    const std::array<double, 3> red = {1, 0, 0}, grey = {0.5, 0.5, 0.5};
    EXPECT_EQ(apply(optics(1, 1), red), red);                       // identity
    const auto luma = apply(optics(0, 1), red);                     // no saturation: the luma
    for (double v : luma)
        EXPECT_NEAR(v, 0.2126, 1e-12);
    for (double v : apply(optics(2.5, 1.8), grey))                 // grey stays grey, scaled by b
        EXPECT_NEAR(v, 0.9, 1e-12);
    const auto m = optics(2.5, 1.8);
    EXPECT_EQ(m[18], 1); // alpha passes
    EXPECT_EQ(m[4] + m[9] + m[14] + m[19], 0);
}

TEST(GlassPlacement, DownsamplesByBlurAndSnapsToTheAtlasGrid)
{
    PlaceInput in;
    in.device = QRectF(100, 100, 200, 50);
    in.bounds = QRectF(0, 0, 800, 600);
    in.sigma = 12;
    in.refraction = 60;
    in.pixelRatio = 2;
    const PlaceResult r = place(in);
    ASSERT_TRUE(r.placed);
    EXPECT_EQ(r.placement.factor, 8); // floor(12 x 1 x 2 / 2) = 12, clamped to 8
    EXPECT_EQ(r.placement.scale, 0.25);
    EXPECT_EQ(r.placement.applied, 3);
    EXPECT_DOUBLE_EQ(r.placement.residual, std::sqrt(9 - 0.25));
    // pad = (3 x 12 + 0 + 2) = 38 around the device, snapped to 4-unit cells.
    EXPECT_EQ(r.placement.captureRect, QRectF(QPointF(60, 60), QPointF(340, 188)));
    EXPECT_EQ(r.placement.pixelSize, QSize(70, 32));
    EXPECT_EQ(r.reachRect, QRectF(QPointF(70, 70), QPointF(330, 180)));

    // Negative refraction and reach widen the margin.
    PlaceInput wide = in;
    wide.refraction = -10;
    wide.reach = 5;
    EXPECT_EQ(place(wide).reachRect, QRectF(QPointF(55, 55), QPointF(345, 195)));

    // A sharp capture of a huge pane keeps within 2048 atlas pixels.
    PlaceInput huge;
    huge.device = QRectF(0, 0, 3000, 100);
    huge.bounds = QRectF(0, 0, 3000, 3000);
    huge.pixelRatio = 2;
    const PlaceResult h = place(huge);
    EXPECT_EQ(h.placement.factor, 3);
    EXPECT_LE(h.placement.pixelSize.width(), 2048);
    EXPECT_EQ(h.placement.residual, 0);
    EXPECT_EQ(h.placement.applied, 0.5);
}

TEST(GlassPlacement, RefusesPanesThatCannotShowAndReusesWhileHolding)
{
    PlaceInput in;
    in.device = QRectF(10, 10, 100, 40);
    in.bounds = QRectF(0, 0, 320, 240);
    in.sigma = 2.5;
    const std::vector<std::function<void(PlaceInput &)>> breakers = {
        [](PlaceInput &i) { i.k = 0; },
        [](PlaceInput &i) { i.device = QRectF(10, 10, 0, 40); },
        [](PlaceInput &i) { i.device = QRectF(320, 10, 100, 40); }, // only touches
        [](PlaceInput &i) { i.device = QRectF(-200, -100, 50, 50); }};
    for (const auto &broken : breakers) {
        PlaceInput b = in;
        broken(b);
        EXPECT_FALSE(place(b).placed);
    }
    EXPECT_TRUE(overlaps(QRectF(0, 0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()), QRectF(5, 5, 1, 1)));

    // A holding pane keeps its placement while its blur stays within 90-100 %.
    PlaceInput held = in;
    held.holdArea = QRectF(0, 0, 200, 100);
    held.sigma = 11.5;
    const PlaceResult first = place(held);
    ASSERT_TRUE(first.placed);
    held.stored = first.placement;
    held.device = QRectF(12, 10, 100, 40); // moved a little
    held.sigma = 10.6;
    const PlaceResult again = place(held);
    EXPECT_TRUE(again.reused);
    EXPECT_EQ(again.placement, first.placement);
    held.sigma = 10; // below 90 %
    EXPECT_FALSE(place(held).reused);
    held.sigma = 11.9; // above the captured blur
    EXPECT_FALSE(place(held).reused);
    held.sigma = 10.6;
    held.holdArea.reset(); // no hold: never reused
    EXPECT_FALSE(place(held).reused);
}

TEST(GlassPlacement, SamplingMapsPanePointsOntoTheAtlas)
{
    const QTransform toHost = QTransform::fromTranslate(40, 30).scale(1.5, 1.5);
    const QRectF pane(0, 0, 100, 40);
    const QRectF capture(20, 10, 200, 120);
    const double s = 0.5;
    const QRectF atlasRect(0, 64, 100, 60);
    const auto slot = sampling(toHost, pane, capture, s, atlasRect);
    for (QPointF p : {QPointF(0, 0), QPointF(100, 40), QPointF(33, 12)}) {
        const QPointF host = toHost.map(p);
        const QPointF expected((host.x() - capture.left()) * s + atlasRect.left(),
                               (host.y() - capture.top()) * s + atlasRect.top());
        EXPECT_NEAR((p.x() - slot[0]) / slot[2], expected.x(), 1e-9);
        EXPECT_NEAR((p.y() - slot[1]) / slot[3], expected.y(), 1e-9);
    }
    const std::array<double, 4> clampRect = {0.5, 64.5, 99.5, 123.5};
    EXPECT_TRUE(std::equal(clampRect.begin(), clampRect.end(), slot.begin() + 4));
}

TEST(GlassPlacement, StandardQualityCapturesOneSample)
{
    const LiquidGlassStyle pill = LiquidGlassStyle::pill(seededColorScheme(Brightness::light, 0xFF2196F3));
    const LiquidGlassStyle reduced = reducedForQuality(pill, LiquidGlassQuality::standard);
    EXPECT_EQ(reduced.blur, 15.6);
    EXPECT_EQ(reduced.secondaryMix, 0);
    EXPECT_EQ(reduced.secondaryBlur, 0);
    EXPECT_EQ(reducedForQuality(pill, LiquidGlassQuality::ultra), pill);
    LiquidGlassStyle reaching = LiquidGlassStyle::starting();
    reaching.reach = 4;
    EXPECT_EQ(reducedForQuality(reaching, LiquidGlassQuality::standard).reach, 0);
    EXPECT_EQ(reducedForQuality(reaching, LiquidGlassQuality::standard).blur, 2.5);
}

TEST(GlassFrost, TintIsMoreOpaqueWithoutACaptureAndShadowsStayOutside)
{
    LiquidGlassStyle style = LiquidGlassStyle::starting();
    style.tint = qRgba(255, 255, 255, 102); // 0.4
    style.edgeLight = 0;
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    for (bool over : {false, true}) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        drawGlassFrost(p, QRectF(20, 20, 160, 60), AppRadius::all(30), style, std::nullopt, over);
        p.end();
        EXPECT_NEAR(qAlpha(image.pixel(100, 50)), over ? 102 : 153, 1) << over;
    }

    image.fill(Qt::transparent);
    QPainter p(&image);
    paintGlassShadows(p, QRectF(40, 20, 120, 50), AppRadius::all(25),
                      {{qRgba(0, 0, 0, 200), QPointF(0, 6), 4, 0}});
    p.end();
    EXPECT_EQ(qAlpha(image.pixel(100, 45)), 0);   // inside the pane: nothing
    EXPECT_GT(qAlpha(image.pixel(100, 73)), 80);  // just below: the shadow
    EXPECT_LT(qAlpha(image.pixel(100, 17)), qAlpha(image.pixel(100, 73))); // offset down
    EXPECT_EQ(qAlpha(image.pixel(100, 99)), 0);   // beyond its reach
}

// The hairline's shade across a pane: the side shade at the edges, the
// corner shade a quarter of the way into the corner, the centre shade along
// the middle; a corner at most 0.4 of the width.
TEST(GlassRim, LineShadeRunsFromTheSidesThroughTheCornersToTheMiddle)
{
    const LiquidGlassRim rim{0.3, 0.2, 0.05, 0};
    struct Case {
        double width, radius, t, shade;
    } cases[] = {
        {200, 20, 0, 0.3},   {200, 20, 0.025, 0.2}, {200, 20, 0.1, 0.05}, {200, 20, 0.5, 0.05},
        {200, 20, 0.975, 0.2}, {200, 20, 1, 0.3},  {200, 20, 0.0125, 0.25}, {100, 80, 0.1, 0.2},
        {100, 80, 0.4, 0.05},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(rim.lineShadeAt(c.t, c.width, c.radius), c.shade, 1e-9) << c.width << " " << c.radius << " " << c.t;
}

// The shadow mask of each blur style: a 100 x 60 box (corners 10) at (40, 40)
// blurred by sigma 4, sampled deep inside, 1.5 inside the top edge, 3.5
// outside it and far outside; without a blur every style is the box itself.
TEST(GlassShadows, EachBlurStyleShapesTheBlurredMask)
{
    struct Range {
        int lo, hi;
    };
    struct Case {
        BlurStyle style;
        double sigma;
        Range deep, insideEdge, outsideEdge;
    };
    const Range full{250, 255}, none{0, 5}, softInside{130, 210}, softOutside{25, 90};
    const Case cases[] = {
        {BlurStyle::normal, 4, full, softInside, softOutside},
        {BlurStyle::solid, 4, full, full, softOutside},
        {BlurStyle::outer, 4, none, none, softOutside},
        {BlurStyle::inner, 4, full, softInside, none},
        {BlurStyle::normal, 0, full, full, none},
        {BlurStyle::solid, 0, full, full, none},
        {BlurStyle::outer, 0, full, full, none},
        {BlurStyle::inner, 0, full, full, none},
    };
    const QRectF body(40, 40, 100, 60);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " sigma " << c.sigma);
        for (const double scale : {1.0, 2.0}) {
            const QImage mask = shadowMask(continuousCornerPath(body, 10), QRectF(0, 0, 180, 140), c.sigma,
                                           c.style, scale);
            ASSERT_EQ(mask.size(), QSize(180, 140) * scale);
            const auto at = [&](double x, double y) { return qAlpha(mask.pixel(int(x * scale), int(y * scale))); };
            const struct {
                const char *where;
                QPointF point;
                Range range;
            } samples[] = {{"deep", {90, 70.5}, c.deep},
                           {"inside the edge", {90, 41.5}, c.insideEdge},
                           {"outside the edge", {90, 36.5}, c.outsideEdge},
                           {"far", {90, 8.5}, none}};
            for (const auto &sample : samples) {
                const int alpha = at(sample.point.x(), sample.point.y());
                EXPECT_GE(alpha, sample.range.lo) << sample.where << " at scale " << scale;
                EXPECT_LE(alpha, sample.range.hi) << sample.where << " at scale " << scale;
            }
        }
    }
}

} // namespace

namespace {

TEST(GlassAtlas, BandsGroupEqualBlursAndGiveSharpCapturesABandEach)
{
    struct Case {
        std::vector<BandRequest> requests;
        std::vector<std::vector<int>> members;
        std::vector<QRect> bandRects;
        QSize atlas;
    };
    const std::vector<Case> cases = {
        // 3, 0, 3: the first and third stacked in one band, the sharp one alone.
        {{{3, {100, 40}}, {0, {60, 50}}, {3, {130, 30}}},
         {{0, 2}, {1}},
         {QRect(0, 0, 160, 96), QRect(0, 96, 64, 64)},
         {160, 160}},
        // Two sharp captures never share a band.
        {{{0, {10, 10}}, {0, {10, 10}}}, {{0}, {1}}, {QRect(0, 0, 32, 32), QRect(0, 32, 32, 32)}, {32, 64}},
        // Sizes already on the 32 grid stay as they are.
        {{{1.5, {64, 32}}}, {{0}}, {QRect(0, 0, 64, 32)}, {64, 32}},
    };
    for (const Case &c : cases) {
        const auto bands = layoutBands(c.requests);
        ASSERT_EQ(bands.size(), c.members.size());
        for (size_t b = 0; b < bands.size(); ++b) {
            EXPECT_EQ(bands[b].members, c.members[b]);
            EXPECT_EQ(bands[b].rect, c.bandRects[b]);
            EXPECT_EQ(bands[b].sigma, c.requests[size_t(c.members[b][0])].residual);
        }
        EXPECT_EQ(atlasSize(bands), c.atlas);
    }
    // Inside a band the captures stack at x = 0 from the band's top.
    const auto bands = layoutBands(cases[0].requests);
    EXPECT_EQ(bands[0].atlasRects, (std::vector<QRect>{QRect(0, 0, 100, 40), QRect(0, 40, 130, 30)}));
    EXPECT_EQ(bands[1].atlasRects, (std::vector<QRect>{QRect(0, 96, 60, 50)}));
}

TEST(GlassAtlas, LevelsStackAPaneOverEveryEarlierPaneInItsReach)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::vector<QRectF> devices, reaches;
        std::vector<int> levels;
    };
    const std::vector<Case> cases = {
        {"apart", {{0, 0, 10, 10}, {30, 0, 10, 10}}, {{-5, -5, 20, 20}, {25, -5, 20, 20}}, {0, 0}},
        // Only the later pane's reach counts: the earlier reach over the later pane does not.
        {"earlier reach only", {{0, 0, 10, 10}, {30, 0, 10, 10}}, {{-5, -5, 50, 20}, {25, -5, 20, 20}}, {0, 0}},
        {"touching", {{0, 0, 10, 10}, {20, 0, 10, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}, {0, 0}},
        {"over", {{0, 0, 10, 10}, {5, 0, 10, 10}}, {{-5, -5, 20, 20}, {0, -5, 20, 20}}, {0, 1}},
        // The third lies over the first only; the fourth over the second.
        {"levels follow the highest pane beneath",
         {{0, 0, 10, 10}, {5, 0, 10, 10}, {0, 30, 10, 10}, {12, 5, 10, 10}},
         {{0, 0, 10, 10}, {5, 0, 10, 10}, {0, 5, 4, 30}, {12, 5, 10, 10}},
         {0, 1, 1, 2}},
        {"NaN counts as overlapping", {{0, 0, 10, 10}, {50, 0, 10, 10}}, {{0, 0, 10, 10}, {nan, 0, 10, 10}}, {0, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stackLevels(c.devices, c.reaches), c.levels) << c.name;
    // A later pane captured against an offscreen container lies over an
    // earlier one only when that container holds it.
    const std::vector<QRectF> devices{{0, 0, 10, 10}, {5, 0, 10, 10}};
    const std::vector<QRectF> reaches{{-5, -5, 20, 20}, {0, -5, 20, 20}};
    EXPECT_EQ(stackLevels(devices, reaches, [](size_t, size_t) { return false; }), (std::vector<int>{0, 0}));
    EXPECT_EQ(stackLevels(devices, reaches, [](size_t i, size_t j) { return i == 0 && j == 1; }),
              (std::vector<int>{0, 1}));
}

TEST(GlassAtlas, LayoutChangesOnlyWhenACaptureMovesOrChangesItsBlur)
{
    auto layoutOf = [](const std::vector<std::pair<QRectF, double>> &panes) {
        std::vector<Placement> placements;
        for (const auto &[device, sigma] : panes) {
            PlaceInput in;
            in.device = device;
            in.bounds = QRectF(0, 0, 320, 240);
            in.sigma = sigma;
            in.refraction = 60;
            const PlaceResult placed = place(in);
            EXPECT_TRUE(placed.placed);
            placements.push_back(placed.placement);
        }
        return atlasLayout(placements);
    };
    const QRectF pane(40, 10, 240, 40), other(20, 150, 120, 40);
    const AtlasLayout base = layoutOf({{pane, 2.5}, {other, 12}, {pane.translated(0, 60), 2.5}});
    // The captures keep the order of the placements; equal blurs share a band.
    ASSERT_EQ(base.captures.size(), 3u);
    ASSERT_EQ(base.bands.size(), 2u);
    EXPECT_EQ(base.bands[0].members, (std::vector<int>{0, 2}));
    EXPECT_EQ(base.captures[2].atlasRect.top(), base.captures[0].atlasRect.bottom() + 1);
    EXPECT_EQ(base.captures[1].atlasRect.top(), base.bands[1].rect.top());
    EXPECT_EQ(base.captures[0].captureRect, QRectF(30, 0, 260, 60));

    // A move inside the capture grid keeps the atlas; one across it, or a
    // new blur, lays it out again (the size stays on the 32 grid).
    EXPECT_EQ(layoutOf({{pane.translated(0.25, 0), 2.5}, {other, 12}, {pane.translated(0, 60), 2.5}}), base);
    const AtlasLayout moved = layoutOf({{pane.translated(3, 0), 2.5}, {other, 12}, {pane.translated(0, 60), 2.5}});
    EXPECT_NE(moved, base);
    EXPECT_EQ(moved.size, base.size);
    EXPECT_NE(layoutOf({{pane, 3}, {other, 12}, {pane.translated(0, 60), 2.5}}), base);
}

// Bands keep what they hold by key: a band whose captures, blur and root
// are unchanged and behind which nothing changed is copied from wherever
// the previous atlas holds it; anything else is blurred anew.
TEST(GlassAtlas, UnchangedBandsAreCopiedFromThePreviousAtlasByTheirKeys)
{
    auto placement = [](double residual, QRectF capture) {
        Placement p;
        p.residual = residual;
        p.captureRect = capture;
        p.scale = 1;
        p.pixelSize = capture.size().toSize();
        return p;
    };
    const Placement a = placement(3, {0, 0, 100, 40}), b = placement(0, {0, 60, 50, 20}),
                    c = placement(3, {200, 0, 100, 40});
    static const int host = 0, container = 0;
    auto keysAgainst = [&](const std::vector<Placement> &placements, const void *root, QTransform transform) {
        const AtlasLayout layout = atlasLayout(placements);
        std::vector<QRect> rects;
        for (const Band &band : layout.bands)
            rects.push_back(band.rect);
        return std::pair{bandKeys(layout, std::vector<const void *>(placements.size(), root),
                                  std::vector<QTransform>(placements.size(), transform)),
                         rects};
    };
    auto keysOf = [&](const std::vector<Placement> &placements) { return keysAgainst(placements, &host, QTransform()); };
    // Residuals 3, 0 and 3: two bands, the first holding a and c stacked.
    const auto [keys, rects] = keysOf({a, b, c});
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].sigma, 3);
    EXPECT_EQ(keys[0].captures.size(), 2u);
    EXPECT_EQ(keys[0].captures[1].local, QRect(0, 40, 100, 40));
    EXPECT_EQ(keys[1].captures[0].local, QRect(0, 0, 50, 20)); // band-local
    EXPECT_EQ(rects[1].top(), 96);

    const std::vector<bool> none(2, false);
    using Copies = std::vector<std::optional<QRect>>;
    EXPECT_EQ(bandCopies(keys, rects, keys, none), (Copies{rects[0], rects[1]})) << "nothing changed";
    EXPECT_EQ(bandCopies(keys, rects, keys, {false, true}), (Copies{rects[0], std::nullopt})) << "a change behind one";
    EXPECT_EQ(bandCopies({}, {}, keys, none), (Copies{std::nullopt, std::nullopt})) << "no previous atlas";
    // The sharp band alone, now first: copied from where it was.
    const auto [alone, aloneRects] = keysOf({b});
    EXPECT_EQ(aloneRects[0].top(), 0);
    EXPECT_EQ(bandCopies(keys, rects, alone, {false}), (Copies{rects[1]}));
    // A capture moved, or the same captures against another root or root
    // transform: drawn anew.
    Placement moved = c;
    moved.captureRect.translate(1, 0);
    EXPECT_EQ(bandCopies(keys, rects, keysOf({a, b, moved}).first, none), (Copies{std::nullopt, rects[1]}));
    EXPECT_EQ(bandCopies(keys, rects, keysAgainst({a, b, c}, &container, QTransform()).first, none), (Copies{std::nullopt, std::nullopt}));
    EXPECT_EQ(bandCopies(keys, rects, keysAgainst({a, b, c}, &host, QTransform::fromTranslate(0, 5)).first, none),
              (Copies{std::nullopt, std::nullopt}));
}

TEST(GlassAtlas, ColorMatrixAndBlurWorkOnPremultipliedImages)
{
    QImage image(8, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0x80, 0x60, 0x40, 0xFF));
    image.setPixel(7, 0, qPremultiply(qRgba(0x80, 0x60, 0x40, 0x80)));
    applyColorMatrix(image, optics(2.0, 1.0));
    const double luma = 0.2126 * 0x80 + 0.7152 * 0x60 + 0.0722 * 0x40;
    EXPECT_NEAR(qRed(image.pixel(0, 0)), 2 * 0x80 - luma, 1);
    EXPECT_NEAR(qBlue(image.pixel(0, 0)), 2 * 0x40 - luma, 1);
    // Half transparent: the same colour at half the alpha.
    EXPECT_EQ(qAlpha(image.pixel(7, 0)), 0x80);
    EXPECT_NEAR(qRed(image.pixel(7, 0)), (2 * 0x80 - luma) / 2, 2);

    // A blur spreads a single white pixel and keeps the total light.
    QImage dot(21, 21, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(10, 10, 0xFFFFFFFF);
    blurImage(dot, 2.0);
    int total = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            total += qAlpha(dot.pixel(x, y));
    EXPECT_LT(qAlpha(dot.pixel(10, 10)), 40);
    EXPECT_GT(qAlpha(dot.pixel(12, 10)), 0);
    EXPECT_NEAR(total, 255, 60);
}

} // namespace
