// The popup menu in the product, from the home: the log level's options on
// the general settings page, opened by a click and by the keyboard, in a
// light and in a dark theme. Held by a hand-stepped clock, a frame of the
// opening shows the menu coming in blurred (its detail measured against the
// same frame drawn sharp) and cut to the growing shape; a frame of the
// return into the anchor shows the shape's shadows only outside it (the
// frame drawn without them is the same inside the shape, darker outside
// only with them). To assistive technology the rows are buttons named by
// their labels, enabled, the current level checked, and a press through the
// accessibility interface picks a row.
#include "road_harness.h"
#include "road_script.h"

#include "ui/icons/glyph.h"
#include "ui/motion/frame_clock.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/surfaces/blur_layer.h"
#include "ui/text/kit_localizations.h"

#include <QCoreApplication>
#include <QAccessible>
#include <QImage>
#include <QPainterPath>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

namespace {

bool popupRoadStarted = false;

QRect pixelsOf(const QImage &drawn, const QQuickWindow &window, const QRectF &scene)
{
    const double scale = drawn.width() / double(window.width());
    return QRectF(scene.topLeft() * scale, scene.size() * scale).toAlignedRect().intersected(drawn.rect());
}

// How much the drawing changes from pixel to pixel inside `area`: high for
// sharp text and edges, low when blurred.
double detailIn(const QImage &drawn, const QRect &area)
{
    const auto level = [&](int x, int y) { return qGray(drawn.pixel(x, y)); };
    double sum = 0;
    for (int y = area.top(); y < area.bottom(); ++y)
        for (int x = area.left(); x < area.right(); ++x)
            sum += std::abs(level(x + 1, y) - level(x, y)) + std::abs(level(x, y + 1) - level(x, y));
    return sum;
}

// The largest difference of any channel between two drawings inside `area`,
// and how many pixels differ at all.
struct Difference {
    int largest = 0;
    int pixels = 0;
};
Difference differenceIn(const QImage &a, const QImage &b, const QRect &area,
                        const std::function<bool(QPoint)> &counts = nullptr)
{
    Difference d;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (counts && !counts(QPoint(x, y)))
                continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            d.largest = std::max(d.largest, most);
            d.pixels += most > 0;
        }
    return d;
}

CommonPopupMenu *menuOf(road::Product &p, CommonPopupRoute *route)
{
    CommonPopupMenu *menu = nullptr;
    p.waitFor([&] {
        menu = qobject_cast<CommonPopupMenu *>(route->content());
        return menu && menu->rowsOf(0).size() > 1;
    });
    return menu;
}

// The Button-role names the window's accessibility tree holds.
void buttonNames(QAccessibleInterface *node, QStringList &out, int depth = 0)
{
    if (!node || depth > 80)
        return;
    if (node->role() == QAccessible::Button && !node->state().invisible)
        out << node->text(QAccessible::Name);
    for (int i = 0; i < node->childCount(); ++i)
        buttonNames(node->child(i), out, depth + 1);
}

// One scheme's pass: the options opened by a click, held mid-opening and
// mid-return, their rows read and one picked through the accessibility
// interface; then opened by the keyboard.
void checkOptions(road::Product &p, QQuickItem *levelRow, const QString &scheme)
{
    SCOPED_TRACE(scheme.toStdString());
    auto *box = levelRow->findChild<CommonPopupBox *>(QStringLiteral("optionsBox"));
    ASSERT_TRUE(box);
    QQuickItem *valueText = levelRow->findChild<QQuickItem *>(QStringLiteral("optionsValue"));
    ASSERT_TRUE(valueText);
    ManualFrameClock clock; // the popup's motion steps with it
    p.click(box);
    ASSERT_TRUE(p.waitFor([&] { return box->popupOpen(); }, std::chrono::seconds(3)));
    CommonPopupRoute *route = box->route();
    ASSERT_TRUE(route);
    // Its barrier carries the toolkit's label for dismissing it.
    EXPECT_EQ(route->barrierLabel(), modalBarrierDismissLabel());
    EXPECT_FALSE(route->barrierLabel().isEmpty());
    // The anchor's picture is taken after the popup's first frame.
    ASSERT_TRUE(p.waitFor([&] { return !route->snapshot().isNull(); }, std::chrono::seconds(3)));
    CommonPopupMenu *menu = menuOf(p, route);
    ASSERT_TRUE(menu);
    PopupMorph *morph = route->morph();

    // Mid-opening: the content comes in blurred by 8 x (1 - c), cut to the shape.
    clock.advanceInFrames(0.12);
    p.settle(QStringLiteral("a frame of the held opening"));
    const double c = morph->contentOpacity();
    ASSERT_GT(c, 0.1);
    ASSERT_LT(c, 0.95);
    EXPECT_TRUE(morph->drawsSurface());
    EXPECT_NEAR(morph->contentBlur(), 8 * (1 - c), 1e-6);
    EXPECT_TRUE(morph->contentClipped());
    ASSERT_TRUE(morph->contentLayer()->layered());
    {
        const QRectF shape = morph->mapRectToScene(morph->shapeRect()).adjusted(3, 3, -3, -3);
        const QImage blurred = p.window().grabWindow();
        BlurLayer *layer = morph->contentLayer();
        const BlurLayer::Filter filter = *layer->filter();
        BlurLayer::Filter sharp = filter;
        sharp.sigma = 0;
        layer->setFilter(sharp);
        const QImage plain = p.window().grabWindow();
        layer->setFilter(filter);
        const QRect area = pixelsOf(blurred, p.window(), shape);
        ASSERT_GT(area.width(), 20);
        ASSERT_GT(area.height(), 20);
        const double soft = detailIn(blurred, area), crisp = detailIn(plain, area);
        EXPECT_LT(soft, 0.75 * crisp) << "the frame shows the content blurred (detail " << soft << " against "
                                      << crisp << " drawn sharp)";
    }
    p.shot(QStringLiteral("p01_%1_options_opening").arg(scheme));

    // Open: the rows are buttons to assistive technology.
    clock.advanceInFrames(1.0);
    p.settle(QStringLiteral("a frame of the open options"));
    EXPECT_FALSE(morph->contentLayer()->layered()) << "at rest the content is drawn plain";
    p.shot(QStringLiteral("p02_%1_options_open").arg(scheme));
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    ASSERT_GE(rows.size(), 3);
    QStringList inTree;
    buttonNames(QAccessible::queryAccessibleInterface(&p.window()), inTree);
    int checkedRows = 0;
    PopupMenuRow *pick = nullptr;
    for (PopupMenuRow *row : rows) {
        SCOPED_TRACE(row->label().toStdString());
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->role(), QAccessible::Button);
        EXPECT_EQ(a->text(QAccessible::Name), row->label());
        EXPECT_FALSE(a->state().disabled);
        EXPECT_EQ(bool(a->state().checked), row->checked());
        EXPECT_TRUE(a->state().checkable) << "each level is an option that is on or off";
        EXPECT_TRUE(inTree.contains(row->label())) << "reached from the window";
        checkedRows += row->checked();
        if (!row->checked() && !pick)
            pick = row;
    }
    EXPECT_EQ(checkedRows, 1);
    ASSERT_TRUE(pick);
    const QString picked = pick->label();

    // A press through the accessibility interface picks the row, after the
    // popup shrank back into its anchor.
    QAccessibleInterface *pickable = QAccessible::queryAccessibleInterface(pick);
    ASSERT_TRUE(pickable && pickable->actionInterface());
    EXPECT_TRUE(pickable->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    pickable->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    clock.advanceInFrames(0.6);
    ASSERT_TRUE(p.waitFor([&] { return !box->popupOpen(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(p.waitFor([&] { return valueText->property("text").toString() == picked; }, std::chrono::seconds(5)))
        << valueText->property("text").toString().toStdString() << " after picking " << picked.toStdString();
    p.settle(QStringLiteral("the pick shown"));

    // Open again and dismissed: mid-return the fill is see-through, and the
    // shadows fall only outside the shape.
    p.click(box);
    ASSERT_TRUE(p.waitFor([&] { return box->popupOpen(); }, std::chrono::seconds(3)));
    route = box->route();
    ASSERT_TRUE(p.waitFor([&] { return !route->snapshot().isNull(); }, std::chrono::seconds(3)));
    clock.advanceInFrames(1.0);
    p.settle(QStringLiteral("a frame of the open options"));
    morph = route->morph();
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    clock.advanceInFrames(0.06);
    p.settle(QStringLiteral("a frame of the held return"));
    ASSERT_TRUE(morph->drawsSurface());
    EXPECT_FALSE(morph->contentClipped()) << "returning, the content is fitted inside the shape, not cut";
    EXPECT_GT(morph->contentBlur(), 0);
    const QColor fill = morph->surface()->fill();
    EXPECT_GT(fill.alpha(), 0);
    EXPECT_LT(fill.alpha(), 250) << "the fill is see-through while the content fades";
    {
        const QRectF shape = morph->mapRectToScene(morph->shapeRect());
        const QImage withShadows = p.window().grabWindow();
        const QImage again = p.window().grabWindow();
        const Difference still = differenceIn(withShadows, again, pixelsOf(withShadows, p.window(), shape));
        EXPECT_EQ(still.largest, 0) << still.pixels << " pixels changed between two grabs";
        morph->surface()->setShadows({}, 1);
        const QImage without = p.window().grabWindow();
        // Inside the shape's rounded outline (two pixels in from it).
        const double scale = withShadows.width() / double(p.window().width());
        const QPainterPath outline =
            continuousCornerPath(shape.adjusted(2, 2, -2, -2), std::max(morph->shapeRadius() - 2, 0.0));
        const Difference inside =
            differenceIn(withShadows, without, pixelsOf(withShadows, p.window(), shape), [&](QPoint pixel) {
                return outline.contains((QPointF(pixel) + QPointF(0.5, 0.5)) / scale);
            });
        EXPECT_LE(inside.largest, 1) << inside.pixels << " pixels inside the shape darkened by its shadows";
        const Difference below = differenceIn(
            withShadows, without,
            pixelsOf(withShadows, p.window(), QRectF(shape.left(), shape.bottom() + 1, shape.width(), 12)));
        EXPECT_GT(below.pixels, 0) << "the shadows show below the shape";
    }
    clock.advanceInFrames(0.02); // the morph draws its shadows again
    p.shot(QStringLiteral("p03_%1_options_returning").arg(scheme));
    clock.advanceInFrames(0.6);
    ASSERT_TRUE(p.waitFor([&] { return !box->popupOpen(); }, std::chrono::seconds(5)));

    // By the keyboard: Tab onto the value button, Space opens, and the
    // opening is blurred and cut to the shape the same way.
    QQuickItem *focused = nullptr;
    for (int i = 0; i < 120 && !focused; ++i) {
        p.key(Qt::Key_Tab);
        QQuickItem *item = p.window().activeFocusItem();
        for (QQuickItem *up = item; up; up = up->parentItem())
            if (up == box)
                focused = item;
    }
    ASSERT_TRUE(focused) << "Tab reached the options' value button";
    // (The page does not bring a row's value button into view when it takes
    // the focus; the wheel does.)
    p.scrollIntoView(levelRow);
    p.settle(QStringLiteral("the scroll to the log level row"));
    ASSERT_EQ(p.window().activeFocusItem(), focused);
    QTest::keyClick(&p.window(), Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return box->popupOpen(); }, std::chrono::seconds(3)));
    route = box->route();
    ASSERT_TRUE(p.waitFor([&] { return !route->snapshot().isNull(); }, std::chrono::seconds(3)));
    clock.advanceInFrames(0.12);
    p.settle(QStringLiteral("a frame of the held opening"));
    morph = route->morph();
    EXPECT_GT(morph->contentBlur(), 0);
    EXPECT_TRUE(morph->contentClipped());
    p.shot(QStringLiteral("p04_%1_options_opening_by_keys").arg(scheme));
    clock.advanceInFrames(1.0);
    p.settle(QStringLiteral("a frame of the open options"));
    // Assistive technology meets the barrier as a button named by its
    // label; pressing it closes the popup as a tap outside does.
    {
        QStringList named;
        buttonNames(QAccessible::queryAccessibleInterface(&p.window()), named);
        EXPECT_TRUE(named.contains(modalBarrierDismissLabel())) << named.join(", ").toStdString();
        auto *barrier = route->findChild<QQuickItem *>(QStringLiteral("barrier"));
        ASSERT_TRUE(barrier);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(barrier);
        ASSERT_TRUE(node && node->actionInterface());
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), modalBarrierDismissLabel());
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    clock.advanceInFrames(0.6);
    ASSERT_TRUE(p.waitFor([&] { return !box->popupOpen(); }, std::chrono::seconds(5)));
    p.settle(QStringLiteral("the options' exit"));
}

} // namespace

TEST(ProductRoad, PopupRoad)
{
    if (popupRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    popupRoadStarted = true;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.openGeneralSettings());
    QQuickItem *levelRow = p.named("logLevelRow");
    ASSERT_TRUE(levelRow);
    p.scrollIntoView(levelRow);
    p.settle(QStringLiteral("the scroll to the log level row"));

    ASSERT_NO_FATAL_FAILURE(checkOptions(p, levelRow, QStringLiteral("light")));
    p.setSystemDark(true);
    p.settle(QStringLiteral("the change to dark"));
    ASSERT_NO_FATAL_FAILURE(checkOptions(p, levelRow, QStringLiteral("dark")));
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change back to light"));
}
