#include "ui/icons/glyph.h"
#include "ui/icons/glyphs.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const GlyphShape> poly(QList<GlyphVertex> v, bool closed, GlyphRole role = GlyphRole::body)
{
    return std::make_shared<GlyphPolyline>(role, false, std::move(v), closed);
}

TEST(GlyphPolyline, CornersAreRoundedWithinHalfTheSides)
{
    // Open, two vertices: one straight segment.
    const QPainterPath line = poly({{2, 2, 5}, {22, 2, 5}}, false)->path();
    EXPECT_EQ(line.elementCount(), 2);
    // Open, three vertices: only the middle one is rounded (one quad curve).
    const QPainterPath bent = poly({{2, 2, 3}, {12, 12, 3}, {22, 2, 3}}, false)->path();
    EXPECT_EQ(bent.elementAt(0).x, 2);
    EXPECT_EQ(QPointF(bent.elementAt(bent.elementCount() - 1)), QPointF(22, 2));
    int curves = 0;
    for (int i = 0; i < bent.elementCount(); ++i)
        curves += bent.elementAt(i).type == QPainterPath::CurveToElement;
    EXPECT_EQ(curves, 1);
    // Closed triangle with a radius larger than half a side: the corner
    // starts at the middle of the side.
    const QPainterPath tri = poly({{0, 0, 100}, {10, 0, 100}, {0, 10, 100}}, true)->path();
    EXPECT_EQ(QPointF(tri.elementAt(0)), QPointF(5, 0)); // exit of vertex 0 toward (10, 0)
    EXPECT_TRUE(tri.contains(QPointF(3, 3)));
}

TEST(GlyphParts, LinksArcsAndPathData)
{
    const QPainterPath link = GlyphLink(GlyphRole::line, false, {2, 12}, {22, 12}).path();
    EXPECT_EQ(QPointF(link.elementAt(0)), QPointF(6.2, 12));
    EXPECT_EQ(QPointF(link.elementAt(1)), QPointF(17.8, 12));

    // A quarter arc clockwise from 3 o'clock ends at 6 o'clock (y grows downward).
    const QPainterPath arc = GlyphArc(GlyphRole::line, false, 12, 12, 8, 0, M_PI / 2).path();
    EXPECT_NEAR(arc.currentPosition().x(), 12, 1e-6);
    EXPECT_NEAR(arc.currentPosition().y(), 20, 1e-6);

    bool ok = false;
    const QPainterPath svg = parseSvgPathData(QStringLiteral("M4 4h16v16H4z m2 2 l4,0 A 2 2 0 0 1 10 10"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(svg.boundingRect(), QRectF(4, 4, 16, 16));
    EXPECT_NEAR(svg.currentPosition().x(), 10, 1e-9);
    EXPECT_NEAR(svg.currentPosition().y(), 10, 1e-9);
    parseSvgPathData(QStringLiteral("M 4 x"), &ok);
    EXPECT_FALSE(ok);
    // Parsed once per part.
    const GlyphPath part(GlyphRole::body, false, QStringLiteral("M0 0 L 10 10"));
    EXPECT_EQ(part.path(), part.path());
}

Glyph glyphOf(QList<std::shared_ptr<const GlyphShape>> parts)
{
    Glyph g;
    g.parts = std::move(parts);
    return g;
}

QImage render(const Glyph &glyph, double fill, QColor color, int size = 96)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    GlyphPainter::paint(p, glyph, fill, color, QSizeF(size, size));
    return image;
}

int alphaAt(const QImage &image, double gridX, double gridY)
{
    const double k = image.width() / 24.0;
    return qAlpha(image.pixel(int(gridX * k), int(gridY * k)));
}

TEST(GlyphPainter, StrokeWidthScalesWithSize)
{
    // A horizontal body line across the grid: 1.8 units thick.
    const Glyph glyph = glyphOf({poly({{2, 12, 0}, {22, 12, 0}}, false)});
    for (int size : {48, 96, 240}) {
        const QImage image = render(glyph, 0, Qt::black, size);
        int covered = 0;
        for (int y = 0; y < size; ++y)
            covered += qAlpha(image.pixel(size / 2, y));
        EXPECT_NEAR(covered / 255.0, 1.8 * size / 24.0, 0.6) << size;
    }
}

TEST(GlyphPainter, FillMorphsBodyAndDetails)
{
    const Glyph &glyph = Glyphs::info(); // circle body with a dot and a bar as details
    // Fill 0: outline only, the centre and the detail bar are drawn.
    QImage image = render(glyph, 0, Qt::black);
    EXPECT_EQ(alphaAt(image, 12, 14), 255);   // the detail bar
    EXPECT_EQ(alphaAt(image, 7, 12), 0);      // inside the ring, off the detail
    // Fill 0.5: body half filled, no details.
    image = render(glyph, 0.5, Qt::black);
    EXPECT_GT(alphaAt(image, 7, 12), 200);
    EXPECT_EQ(alphaAt(image, 12, 12), 0);     // centre still open
    // Fill 1: solid body, details cut out.
    image = render(glyph, 1, Qt::black);
    EXPECT_EQ(alphaAt(image, 7, 12), 255);
    EXPECT_EQ(alphaAt(image, 12, 14), 0);
    // Line strokes thicken with the fill.
    EXPECT_DOUBLE_EQ(GlyphPainter::lineStroke(0), 1.8);
    EXPECT_DOUBLE_EQ(GlyphPainter::lineStroke(1), 2.2);
    EXPECT_DOUBLE_EQ(GlyphPainter::lineStroke(0.5), 2.0);
}

TEST(GlyphPainter, TranslucentColourHasNoDarkerOverlaps)
{
    // Two crossing body strokes in 50 % black: the crossing is as light as each stroke.
    const Glyph cross = glyphOf({poly({{2, 12, 0}, {22, 12, 0}}, false), poly({{12, 2, 0}, {12, 22, 0}}, false)});
    const QImage image = render(cross, 0, QColor(0, 0, 0, 128));
    EXPECT_NEAR(alphaAt(image, 12, 12), alphaAt(image, 6, 12), 2);
    EXPECT_NEAR(alphaAt(image, 6, 12), 128, 3);
}

} // namespace
