// The kit's blurred box shadows as the scene graph draws them (under the
// popup morph's travelling shape and under a flat menu card): each blur
// style draws the same mask as the glass pane's painted shadows of the same
// shape, and a shadow kept outside its shape leaves the inside untouched.
#include "scene_harness.h"

#include "ui/glass/liquid_glass_geometry.h"
#include "ui/icons/glyph.h"
#include "ui/popups/popup_route.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(BoxShadowScene, EachBlurStyleDrawsItsMaskAndOutsideKeepsOffTheShape)
{
    SceneHarness scene(QSize(220, 180));
    QQuickItem *root = scene.load("Rectangle { width: 220; height: 180; color: \"white\" }");
    ASSERT_TRUE(root) << qPrintable(scene.errors());
    auto *painter = new PopupSurfacePainter(root);
    painter->setSize({220, 180});
    const QRectF body(60, 50, 100, 60);
    const double radius = 16;
    const QPointF offset(0, 6);
    painter->setShape(body, radius);
    painter->setFill(Qt::transparent);

    struct Case {
        BlurStyle style;
        double blur;
        bool outside;
    };
    const Case cases[] = {
        {BlurStyle::normal, 10, false}, {BlurStyle::solid, 10, false}, {BlurStyle::outer, 10, false},
        {BlurStyle::inner, 10, false},  {BlurStyle::normal, 10, true}, {BlurStyle::normal, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << int(c.style) << " blur " << c.blur << " outside " << c.outside);
        painter->setShadowsOutside(c.outside);
        painter->setShadows({BoxShadow{qRgba(0, 0, 0, 255), offset, c.blur, 0, c.style}}, 1.0);
        const QImage frame = scene.grab();
        const double scale = frame.width() / 220.0;
        const QRectF area(0, 0, 220, 180);
        const double sigma = BoxShadows::sigmaOf(c.blur);
        const QImage mask = GlassGeometry::shadowMask(continuousCornerPath(body.translated(offset), radius), area,
                                                      sigma, c.style, scale);
        const QImage shape = GlassGeometry::shadowMask(continuousCornerPath(body, radius), area, 0,
                                                       BlurStyle::normal, scale);
        int compared = 0, inked = 0;
        auto check = [&](QPointF at) {
            const QPoint pixel = (at * scale).toPoint();
            const double drawn = 255 - qRed(frame.pixel(pixel));
            double expected = qAlpha(mask.pixel(pixel));
            if (c.outside)
                expected *= 1 - qAlpha(shape.pixel(pixel)) / 255.0;
            EXPECT_NEAR(drawn, expected, 20) << "at " << at.x() << "," << at.y();
            ++compared;
            inked += drawn > 20;
        };
        // Down the middle, across the middle, and through a corner.
        for (double y = 4.5; y < 178; y += 3)
            check({110.5, y});
        for (double x = 4.5; x < 218; x += 3)
            check({x, 80.5});
        for (double d = -20; d < 30; d += 1.5)
            check({60.5 + d, 50.5 + 6 + d});
        EXPECT_GT(inked, 8) << "the shadow shows at all";
        if (c.outside) {
            // Inside the shape nothing at all.
            EXPECT_EQ(qRed(frame.pixel((QPointF(110.5, 80.5) * scale).toPoint())), 255);
        }
        EXPECT_GT(compared, 100);
    }
}

} // namespace
