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
//
// By keys alone (PopupKeysRoad): the stack mode's options on the network
// page and the rule type's options in the rule form's sheet, each opened by
// Space, in light, dark, pure black and an orange theme colour. The menu
// opens with no row chosen; each Down moves the focus to the next row, and
// the frame shows it there (the ring's band stands out from the card) and
// on no other row; Up, Tab and Shift+Tab move it too; Enter picks the
// focused row and nothing else (the form stays open), Escape closes the
// menu and the focus is back on the control that opened it.
#include "drawn_text.h"
#include "road_harness.h"
#include "road_script.h"
#include "road_theme.h"

#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/state/container.h"
#include "ui/icons/glyph.h"
#include "ui/motion/frame_clock.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/surfaces/blur_layer.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/theme_scope.h"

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

namespace popupkeys {

bool started = false;

constexpr std::int64_t orange = 0xFFFF5722;

struct Look {
    const char *name;
    bool dark;
    bool pureBlack;
    bool orange;
};
const Look looks[] = {{"light", false, false, false},
                      {"dark", true, false, false},
                      {"pure_black", true, true, false},
                      {"orange", false, false, true}};

std::optional<std::int64_t> startColour;

void apply(road::Product &p, const Look &look)
{
    auto *app = ThemeScope::of(p.named(QStringLiteral("rootNavigator")));
    ASSERT_TRUE(app);
    ASSERT_TRUE(road::themeSettled(p, -1));
    const ColorScheme before = app->scheme();
    const int captures = road::themeCaptures(p);
    road::changeTheme([&](ThemeProps &props) {
        props.pureBlack = look.pureBlack;
        props.primaryColor = look.orange ? std::optional<std::int64_t>(orange) : startColour;
    });
    p.setSystemDark(look.dark);
    const ColorScheme wanted = road::appScheme(look.dark ? Brightness::dark : Brightness::light);
    ASSERT_TRUE(p.waitFor([&] { return app->scheme() == wanted; })) << "the app took the theme";
    if (!(before == app->scheme())) {
        ASSERT_TRUE(road::themeSettled(p, captures)) << "the cross-fade ended";
    }
    p.settle(QStringLiteral("the new theme"));
}

bool inside(const QQuickItem *item, const QQuickItem *ancestor)
{
    return item && ancestor && (item == ancestor || ancestor->isAncestorOf(item));
}

QQuickItem *focused(road::Product &p) { return p.window().activeFocusItem(); }

// The focused item and its named ancestors, for a failure's message.
std::string focusName(road::Product &p)
{
    QStringList names;
    for (const QQuickItem *at = focused(p); at && names.size() < 6; at = at->parentItem())
        names << QString::fromLatin1(at->metaObject()->className()) + QLatin1Char(' ') + at->objectName();
    return names.isEmpty() ? std::string("nothing") : names.join(QStringLiteral(" < ")).toStdString();
}

// Tab until the focus lies inside what `target` finds.
bool tabInto(road::Product &p, const std::function<QQuickItem *()> &target, int limit = 60)
{
    for (int press = 0; press < limit; ++press) {
        if (inside(focused(p), target()))
            return true;
        p.key(Qt::Key_Tab);
    }
    return inside(focused(p), target());
}

// Space on the focused row opens a page whose bar reads `title`.
void openBySpace(road::Product &p, const QString &title)
{
    const int before = road::rootDepth();
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *bar = p.named(QStringLiteral("barTitle"));
        return road::rootDepth() > before && bar && bar->property("text").toString() == title;
    })) << "Space did not open " << title.toStdString();
    p.settle(QStringLiteral("the page's entrance"));
}

CommonPopupBox *boxOf(QQuickItem *row)
{
    return row ? qobject_cast<CommonPopupBox *>(road::findItem(row, [](QQuickItem *item) {
        return item->objectName() == QStringLiteral("optionsBox");
    }))
               : nullptr;
}

QString valueOf(QQuickItem *row)
{
    QQuickItem *value =
        road::findItem(row, [](QQuickItem *item) { return item->objectName() == QStringLiteral("optionsValue"); });
    return value ? value->property("text").toString() : QString();
}

// What the frame shows of the keyboard's place among the rows: the rows
// whose focus is drawn, each seen by its ring's band (the strip just inside
// the row's left edge, left of its label) standing out from the card beside
// the rows at 3:1 at least; "row 2 faint 1.4:1 #... on #..." for a focused
// row that does not stand out so, "row 9 out of view" for one the menu's
// scroll view does not show whole.
QStringList drawnFocus(road::Product &p, CommonPopupMenu *menu, int focusedIndex)
{
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    // Only the rows the menu's scroll view shows.
    const QQuickItem *view = menu->flickableOf(0);
    const QRectF shown = view->mapRectToScene(QRectF(0, 0, view->width(), view->height())).adjusted(-1, -1, 1, 1);
    const road::DrawnFrame frame(p.window());
    QStringList seen;
    for (PopupMenuRow *row : rows) {
        if (!shown.contains(row->mapRectToScene(QRectF(0, 0, row->width(), row->height())))) {
            if (row->index() == focusedIndex)
                seen << QStringLiteral("row %1 out of view").arg(row->index());
            continue;
        }
        const double mid = row->height() / 2;
        // The card's own colour in its padding, left of the row.
        const QColor card = frame.commonIn(QRectF(row->mapToScene(QPointF(-6, mid - 2)), QSizeF(3, 4)));
        const QColor band = frame.inkIn(QRectF(row->mapToScene(QPointF(0, mid - 3)), QSizeF(3, 6)), card);
        const double contrast = road::contrastRatio(band, card);
        if (row->index() == focusedIndex) {
            if (contrast < 3)
                seen << QStringLiteral("row %1 faint %2:1 %3 on %4")
                            .arg(row->index())
                            .arg(contrast, 0, 'f', 1)
                            .arg(band.name(), card.name());
            else
                seen << QStringLiteral("row %1").arg(row->index());
        } else if (contrast >= 1.5) {
            seen << QStringLiteral("row %1").arg(row->index());
        }
    }
    return seen;
}

// The row of the menu's top level that holds the focus (-1: its header;
// -2: none).
int focusedRow(CommonPopupMenu *menu)
{
    for (PopupMenuRow *row : menu->rowsOf(menu->levelCount() - 1))
        if (row->hasActiveFocus())
            return row->index();
    return -2;
}

QString expectedFocus(int row) { return row < 0 ? QString() : QStringLiteral("row %1").arg(row); }

// The options of `row`, opened by Space on its value button, which holds the
// focus; the open menu (null after a recorded failure).
CommonPopupMenu *openBySpace(road::Product &p, QQuickItem *row)
{
    CommonPopupBox *box = boxOf(row);
    EXPECT_TRUE(box);
    if (!box)
        return nullptr;
    EXPECT_TRUE(inside(focused(p), box)) << "the value button holds the focus";
    p.key(Qt::Key_Space);
    if (!p.waitUntil(QStringLiteral("the options open"), [&] {
            return box->popupOpen() && box->route() && !box->route()->isAnimating();
        }))
        return nullptr;
    CommonPopupRoute *route = box->route();
    CommonPopupMenu *menu = route ? menuOf(p, route) : nullptr;
    EXPECT_TRUE(menu) << "the options' menu, in " << (route ? route->metaObject()->className() : "no route")
                      << " holding " << (route && route->content() ? route->content()->metaObject()->className() : "nothing")
                      << (menu ? "" : (QStringLiteral(" with rows ") + QString::number(route && qobject_cast<CommonPopupMenu *>(route->content()) ? qobject_cast<CommonPopupMenu *>(route->content())->rowsOf(0).size() : -1)).toStdString());
    p.settle(QStringLiteral("the options' entrance"));
    return menu;
}

// One menu by keys in one look: opened by Space with no row chosen, each
// Down moving a drawn focus to the next row, Up back, Tab and Shift+Tab;
// then Enter picks the focused row (`pick`), which the row shows after.
void walkMenu(road::Product &p, QQuickItem *row, const Look &look, int pick, const QString &shot)
{
    SCOPED_TRACE(look.name);
    CommonPopupBox *box = boxOf(row);
    ASSERT_TRUE(box);
    CommonPopupMenu *menu = openBySpace(p, row);
    ASSERT_TRUE(menu);
    const QList<PopupMenuRow *> rows = menu->rowsOf(0);
    ASSERT_GE(rows.size(), 3);
    ASSERT_LT(pick, rows.size());
    EXPECT_EQ(focusedRow(menu), -2) << "no row is chosen when the menu opens";
    EXPECT_TRUE(inside(focused(p), menu)) << "the menu holds the keys, not " << focusName(p);
    EXPECT_EQ(drawnFocus(p, menu, -2).join(", ").toStdString(), "");
    // Down through the rows, each drawn where the focus is (the ones below
    // the fold scroll into view).
    for (int i = 0; i < rows.size(); ++i) {
        p.key(Qt::Key_Down);
        p.settle(QStringLiteral("the scroll to the focused row"));
        ASSERT_EQ(focusedRow(menu), i) << "Down " << i + 1;
        EXPECT_EQ(drawnFocus(p, menu, i).join(", ").toStdString(), expectedFocus(i).toStdString())
            << "after Down " << i + 1;
        if (i == 1)
            p.shot(shot + QStringLiteral("_") + QString::fromLatin1(look.name));
    }
    // Down on the last row stays there; Up goes back one.
    const int last = int(rows.size()) - 1;
    p.key(Qt::Key_Down);
    EXPECT_EQ(focusedRow(menu), last);
    p.key(Qt::Key_Up);
    p.settle(QStringLiteral("the scroll to the focused row"));
    EXPECT_EQ(focusedRow(menu), last - 1);
    EXPECT_EQ(drawnFocus(p, menu, last - 1).join(", ").toStdString(), expectedFocus(last - 1).toStdString());
    // Tab goes on round the rows, Shift+Tab back.
    p.key(Qt::Key_Tab);
    EXPECT_EQ(focusedRow(menu), last);
    p.key(Qt::Key_Tab);
    p.settle(QStringLiteral("the scroll to the focused row"));
    EXPECT_EQ(focusedRow(menu), 0) << "Tab from the last row comes round to the first";
    EXPECT_EQ(drawnFocus(p, menu, 0).join(", ").toStdString(), expectedFocus(0).toStdString());
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedRow(menu), last);
    // Up to the row to pick, then Enter.
    while (focusedRow(menu) > pick)
        p.key(Qt::Key_Up);
    while (focusedRow(menu) < pick && focusedRow(menu) >= 0)
        p.key(Qt::Key_Down);
    ASSERT_EQ(focusedRow(menu), pick);
    p.settle(QStringLiteral("the scroll to the focused row"));
    EXPECT_EQ(drawnFocus(p, menu, pick).join(", ").toStdString(), expectedFocus(pick).toStdString());
    const QString label = rows[pick]->label();
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.waitUntil(QStringLiteral("the options closed"), [&] { return !box->popupOpen(); }));
    EXPECT_TRUE(p.waitFor([&] { return valueOf(row) == label; }, std::chrono::seconds(5)))
        << valueOf(row).toStdString() << " after Enter on " << label.toStdString();
    p.settle(QStringLiteral("the pick shown"));
    EXPECT_TRUE(inside(focused(p), box)) << "the focus is back on the value button";
}

} // namespace popupkeys

TEST(ProductRoad, PopupKeysRoad)
{
    namespace pk = popupkeys;
    if (pk::started)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    pk::started = true;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    pk::startColour = globalState().container().read(themeSettingProvider).primaryColor;
    const AppLocalizations &l10n = currentAppLocalizations();

    // To the network page by keys.
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.named("mapHomeAccount"); }));
    ASSERT_NO_FATAL_FAILURE(pk::openBySpace(p, road::tr("我的账号", "My account")));
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.named("advancedSettingsRow"); }));
    ASSERT_NO_FATAL_FAILURE(pk::openBySpace(p, road::tr("高级设置", "Advanced settings")));
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.named("advancedItem"); }));
    ASSERT_NO_FATAL_FAILURE(pk::openBySpace(p, l10n.advancedConfig()));
    const int configDepth = road::rootDepth();
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.named("networkItem"); }));
    ASSERT_NO_FATAL_FAILURE(pk::openBySpace(p, l10n.network()));

    // The stack mode's options, a menu of the page.
    QQuickItem *stackRow = p.named("stackRow");
    ASSERT_TRUE(stackRow);
    ASSERT_TRUE(pk::tabInto(p, [&] { return pk::boxOf(stackRow); }));
    // Escape closes the menu, and the focus is back on the value button.
    {
        CommonPopupBox *stackBox = pk::boxOf(stackRow);
        ASSERT_TRUE(stackBox);
        const QString before = pk::valueOf(stackRow);
        ASSERT_FALSE(before.isEmpty());
        CommonPopupMenu *menu = pk::openBySpace(p, stackRow);
        ASSERT_TRUE(menu);
        p.key(Qt::Key_Down);
        p.key(Qt::Key_Escape);
        ASSERT_TRUE(p.waitUntil(QStringLiteral("the options closed"), [&] { return !stackBox->popupOpen(); }));
        p.settle(QStringLiteral("the options' exit"));
        EXPECT_TRUE(pk::inside(pk::focused(p), stackBox)) << "Escape gives the focus back to the value button";
        EXPECT_EQ(pk::valueOf(stackRow), before) << "Escape picks nothing";
        // Enter before any row is chosen picks nothing either.
        menu = pk::openBySpace(p, stackRow);
        ASSERT_TRUE(menu);
        p.key(Qt::Key_Return);
        EXPECT_TRUE(stackBox->popupOpen()) << "Enter with no row chosen keeps the menu";
        p.key(Qt::Key_Escape);
        ASSERT_TRUE(p.waitUntil(QStringLiteral("the options closed"), [&] { return !stackBox->popupOpen(); }));
        EXPECT_EQ(pk::valueOf(stackRow), before);
        p.settle(QStringLiteral("the options' exit"));
    }
    int pick = 0;
    for (const pk::Look &look : pk::looks) {
        ASSERT_NO_FATAL_FAILURE(pk::apply(p, look));
        ASSERT_NO_FATAL_FAILURE(pk::walkMenu(p, stackRow, look, pick, QStringLiteral("pk01_stack_menu")));
        pick = (pick + 1) % 3;
    }
    ASSERT_NO_FATAL_FAILURE(pk::apply(p, pk::looks[0]));

    // The rule form's sheet, opened by keys, and its rule type's options.
    ASSERT_TRUE(p.backTo(configDepth));
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.named("addedRulesItem"); }));
    ASSERT_NO_FATAL_FAILURE(pk::openBySpace(p, l10n.addedRules()));
    ASSERT_TRUE(pk::tabInto(p, [&] { return p.barAction(l10n.add()); }));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitNamed("contentField"));
    p.settle(QStringLiteral("the sheet's entrance"));
    QQuickItem *sheet = Navigator::root()->top();
    QQuickItem *actionRow = road::findItem(sheet, [](QQuickItem *item) {
        return item->objectName() == QStringLiteral("actionRow") && item->property("form").isValid();
    });
    ASSERT_TRUE(actionRow);
    ASSERT_TRUE(pk::tabInto(p, [&] { return pk::boxOf(actionRow); }));
    const int sheetDepth = road::rootDepth();
    pick = 1;
    for (const pk::Look &look : pk::looks) {
        ASSERT_NO_FATAL_FAILURE(pk::apply(p, look));
        ASSERT_NO_FATAL_FAILURE(pk::walkMenu(p, actionRow, look, pick, QStringLiteral("pk02_rule_type_menu")));
        // Enter picked the row and did nothing else: the form is still open.
        EXPECT_EQ(road::rootDepth(), sheetDepth) << "the sheet stays";
        EXPECT_TRUE(p.named("contentField"));
        pick += 2;
    }
    ASSERT_NO_FATAL_FAILURE(pk::apply(p, pk::looks[0]));
}
