// The app's colours on what rises over a page, in the product, for a user
// with a primary colour of their own: at the window's default size the
// rule form's bottom sheet shows a switch turned on in the app's primary,
// and the type options it opens come in the sheet's scheme; in the dark the
// sheet sits on the elevated form of the app's dark scheme, and over a
// pure-black page on the grey dark scheme. In the widened window the quick
// actions' side sheet does the same, and its barrier tells assistive
// technology what it is: the scrim's label, the hint of its tap (which
// closes the sheet) and where it lies, left of the panel, as the window's
// width changes. A theme change with the side sheet open fades its panel's
// colour.
#include "road_harness.h"
#include "road_script.h"
#include "road_theme.h"
#include "drawn_text.h"

#include "color/color_scheme.h"
#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/sheets/sheets.h"
#include "ui/surfaces/surface_item.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QAccessible>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

using road::tr;

namespace themeroad {

// The user's primary colour: far from the kit's default seed.
constexpr std::int64_t userPrimary = 0xFFFF5722;

using road::appScheme;
using road::changeTheme;
using road::setPureBlack;

int distance(const QColor &a, QRgb b) { return road::colourDistance(a, QColor::fromRgba(b)); }

std::string describe(const QColor &drawn, QRgb wanted)
{
    return (drawn.name() + " drawn, " + QColor::fromRgba(wanted).name() + " wanted").toStdString();
}

QRgb pageOf(const ColorScheme &scheme) { return SurfaceLevels::colorOf(SurfaceLevel::page, scheme); }

// A point of the sheet's own page, left of a row's card (in the margin of
// its section).
QPointF besideRow(const QQuickItem *row)
{
    const QPointF left = row->mapToScene(QPointF(0, row->height() / 2));
    return left - QPointF(6, 0);
}

// The switch's track left of its thumb (the thumb sits on the right while on).
QPointF trackOf(QQuickItem *row)
{
    QQuickItem *track = road::findItem(row, [](QQuickItem *item) { return item->objectName() == QStringLiteral("switchTrack"); });
    return track ? track->mapToScene(QPointF(10, track->height() / 2)) : QPointF();
}

// The rows of the popup that `box` opened, once they settled.
QList<PopupMenuRow *> openRows(road::Product &p, CommonPopupBox *box)
{
    p.click(box);
    if (!p.waitFor([&] { return box->popupOpen(); }, std::chrono::seconds(5)))
        return {};
    p.settle(QStringLiteral("the options' entrance"));
    CommonPopupRoute *route = box->route();
    return route ? route->findChildren<PopupMenuRow *>() : QList<PopupMenuRow *>();
}

// Every node of the window's accessibility tree for which `match` holds.
void collect(QAccessibleInterface *node, const std::function<bool(QAccessibleInterface *)> &match,
             QList<QAccessibleInterface *> &found)
{
    if (!node)
        return;
    if (match(node))
        found << node;
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), match, found);
}

QList<QAccessibleInterface *> nodesNamed(road::Product &p, const QString &name)
{
    QList<QAccessibleInterface *> found;
    collect(QAccessible::queryAccessibleInterface(&p.window()),
            [&](QAccessibleInterface *node) { return !node->state().invisible && node->text(QAccessible::Name) == name; },
            found);
    return found;
}

// The route's area in screen coordinates, less `right` pixels on the right.
QRect routeLess(road::Product &p, const QQuickItem *route, int right)
{
    const QRectF scene = route->mapRectToScene(QRectF(0, 0, route->width() - right, route->height()));
    return QRect(p.window().mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

} // namespace themeroad

TEST(ProductRoad, ThemeRoad)
{
    using namespace themeroad;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    const AppLocalizations l10n = currentAppLocalizations();
    changeTheme([](ThemeProps &props) { props.primaryColor = userPrimary; });
    p.settle(QStringLiteral("the change to the user's primary"));
    const ColorScheme light = appScheme(Brightness::light);
    ASSERT_GT(distance(QColor::fromRgba(light.get(ColorRole::primary)),
                       ThemeScope::defaultScheme().get(ColorRole::primary)),
              60)
        << "the user's primary is not the kit's";

    // The added rules, from the account page.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("advancedSettingsRow"));
    p.settle(QStringLiteral("the account page"));
    if (!p.openAddedRules())
        return;
    const int rulesDepth = road::rootDepth();

    // A new rule: the form rises as a bottom sheet.
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.waitNamed("contentField"));
    p.settle(QStringLiteral("the rule form's rise"));
    auto *sheet = road::ancestorOf<SnapSheetRoute>(p.named("contentField"));
    ASSERT_TRUE(sheet) << "a bottom sheet";
    // The form's type row (the bars have action rows of that name too).
    QQuickItem *actionRow = road::findItem(sheet, [](QQuickItem *item) {
        return item->objectName() == QStringLiteral("actionRow") && item->property("form").isValid();
    });
    ASSERT_TRUE(actionRow);
    auto *types = qobject_cast<CommonPopupBox *>(
        road::findItem(actionRow, [](QQuickItem *item) { return item->objectName() == QStringLiteral("optionsBox"); }));
    ASSERT_TRUE(types);

    // Its type options open in the app's light scheme; IP-CIDR is picked.
    {
        const QList<PopupMenuRow *> rows = openRows(p, types);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(ThemeScope::schemeOf(rows.first()) == light) << "the options take the app's light scheme";
        EXPECT_EQ(road::faintTexts(p.window(), types->route()).join(", ").toStdString(), "") << "rows read on their card";
        PopupMenuRow *cidr = nullptr;
        for (PopupMenuRow *row : rows)
            if (row->label() == QStringLiteral("IP-CIDR"))
                cidr = row;
        ASSERT_TRUE(cidr);
        p.shot("theme_01_type_options_light");
        p.click(cidr);
        ASSERT_TRUE(p.waitFor([&] { return !types->popupOpen(); }));
    }
    ASSERT_TRUE(p.waitNamed("noResolveRow"));
    p.settle(QStringLiteral("the options' exit"));
    QQuickItem *noResolve = p.named("noResolveRow");
    p.click(road::findItem(noResolve, [](QQuickItem *item) { return item->objectName() == QStringLiteral("switch"); }));

    // Light: the switch that is on shows the app's primary; the sheet's page
    // is the app's page.
    {
        p.waitDrawn(trackOf(noResolve), QColor::fromRgba(light.get(ColorRole::primary)), 6,
                    QStringLiteral("the switch turned on in the light primary"));
        p.settle(QStringLiteral("the switch's turn"));
        const QColor track = p.drawnAt(trackOf(noResolve));
        EXPECT_LE(distance(track, light.get(ColorRole::primary)), 6)
            << describe(track, light.get(ColorRole::primary));
        const QColor page = p.drawnAt(besideRow(noResolve));
        EXPECT_LE(distance(page, pageOf(light)), 4) << describe(page, pageOf(light));
        p.shot("theme_02_rule_form_light");
    }

    // Dark: the sheet on the elevated form of the app's dark scheme, its
    // switch in the dark primary, its options in the sheet's scheme.
    p.setSystemDark(true);
    const ColorScheme dark = appScheme(Brightness::dark);
    {
        p.waitDrawn(trackOf(noResolve), QColor::fromRgba(dark.get(ColorRole::primary)), 6,
                    QStringLiteral("the switch in the dark primary"));
        p.settle(QStringLiteral("the change to dark"));
        const QColor track = p.drawnAt(trackOf(noResolve));
        EXPECT_LE(distance(track, dark.get(ColorRole::primary)), 6) << describe(track, dark.get(ColorRole::primary));
        const QRgb raised = pageOf(elevated(dark));
        const QColor page = p.drawnAt(besideRow(noResolve));
        EXPECT_LE(distance(page, raised), 4) << describe(page, raised);
        p.shot("theme_03_rule_form_dark");
        const QList<PopupMenuRow *> rows = openRows(p, types);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_TRUE(ThemeScope::schemeOf(rows.first()) == elevated(dark)) << "the options take the sheet's scheme";
        EXPECT_EQ(road::faintTexts(p.window(), types->route()).join(", ").toStdString(), "") << "rows read on their card";
        p.shot("theme_04_type_options_dark");
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        ASSERT_TRUE(p.waitFor([&] { return !types->popupOpen(); }));
        p.settle(QStringLiteral("the options' exit"));
    }

    // Pure black: the page below goes black, the sheet stays grey.
    setPureBlack(true);
    {
        const QRgb grey = pageOf(appScheme(Brightness::dark, false));
        // What changes is the page below: the sheet's own stays as it was.
        const QQuickItem *below = Navigator::root()->routes().value(rulesDepth - 1);
        ASSERT_TRUE(below);
        p.waitUntil(QStringLiteral("the page below in pure black"), [&] {
            return ThemeScope::schemeOf(below) == appScheme(Brightness::dark, true);
        });
        p.settle(QStringLiteral("the change to pure black"));
        const QColor page = p.drawnAt(besideRow(noResolve));
        EXPECT_LE(distance(page, grey), 4) << describe(page, grey);
        EXPECT_GT(page.lightness(), 10) << "not black";
        p.shot("theme_05_rule_form_pure_black");
    }

    // The form closed (its changes let go).
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    p.waitUntil(QStringLiteral("the form to close or ask"), [&] { return p.dialog() || !p.named("contentField"); });
    p.settle(QStringLiteral("the form's exit or the question's entrance"));
    if (QQuickItem *discard = p.dialog() ? p.dialogAction("confirmAction") : nullptr)
        p.click(discard);
    ASSERT_TRUE(p.backTo(rulesDepth));

    // The window widened: the quick actions slide in as a side sheet.
    p.window().resize(1100, 720);
    ASSERT_TRUE(p.waitFor([&] { return !globalState().container().read(isMobileViewProvider); }));
    p.settle(QStringLiteral("the widened layout"));
    p.click(p.barAction(l10n.quickActions()));
    ASSERT_TRUE(p.waitNamed("preset0"));
    p.settle(QStringLiteral("the side sheet's entrance"));
    QQuickItem *preset = p.named("preset0");
    auto *side = road::ancestorOf<SideSheetRoute>(preset);
    ASSERT_TRUE(side);
    {
        const QRgb grey = pageOf(appScheme(Brightness::dark, false));
        const QColor page = p.drawnAt(besideRow(preset));
        EXPECT_LE(distance(page, grey), 4) << "pure black: " << describe(page, grey);
        p.shot("theme_06_side_sheet_pure_black");
    }
    setPureBlack(false);
    {
        const QRgb raised = pageOf(elevated(dark));
        p.waitDrawn(besideRow(preset), QColor::fromRgba(raised), 4, QStringLiteral("the side sheet on the raised dark page"));
        p.settle(QStringLiteral("the change from pure black"));
        const QColor page = p.drawnAt(besideRow(preset));
        EXPECT_LE(distance(page, raised), 4) << "dark: " << describe(page, raised);
        p.shot("theme_07_side_sheet_dark");
    }
    // The desktop turns light with the sheet open: the panel's colour fades
    // into the light theme's, as a sheet's surface does.
    auto *panelSurface = side->findChild<Surface *>(QStringLiteral("sideSheetPanel"));
    ASSERT_TRUE(panelSurface);
    const int fadesBefore = panelSurface->colorFades();
    p.setSystemDark(false);
    EXPECT_TRUE(p.waitFor([&] { return panelSurface->colorFades() > fadesBefore; })) << "the panel did not fade";
    EXPECT_TRUE(p.waitFor([&] { return !panelSurface->colorFading(); }));
    EXPECT_EQ(panelSurface->drawnColor(), panelSurface->effectiveColor());
    {
        p.waitDrawn(besideRow(preset), QColor::fromRgba(pageOf(light)), 4, QStringLiteral("the side sheet on the light page"));
        p.settle(QStringLiteral("the change to light"));
        const QColor page = p.drawnAt(besideRow(preset));
        EXPECT_LE(distance(page, pageOf(light)), 4) << "light: " << describe(page, pageOf(light));
        p.shot("theme_08_side_sheet_light");
    }

    // To assistive technology: the panel is a dialog named by the toolkit's
    // label; the barrier left of it is the scrim, whose press closes the
    // sheet, described by the hint of that tap.
    const QString scrim = tr("纱罩", "Scrim");
    const QList<QAccessibleInterface *> dialogs = nodesNamed(p, tr("对话框", "Dialog"));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.first()->role(), QAccessible::Dialog);
    QList<QAccessibleInterface *> barriers = nodesNamed(p, scrim);
    ASSERT_EQ(barriers.size(), 1) << "the barrier is read";
    QAccessibleInterface *barrier = barriers.first();
    ASSERT_TRUE(barrier->actionInterface());
    EXPECT_TRUE(barrier->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_EQ(barrier->actionInterface()->localizedActionDescription(QAccessibleActionInterface::pressAction()),
              tr("关闭底部动作条", "Close Bottom Sheet"));
    const int panel = int(side->panel()->width());
    EXPECT_EQ(panel, 440) << "0.4 of the window";
    EXPECT_EQ(barrier->rect(), routeLess(p, side, panel)) << "the barrier less the panel";

    // Wider still: the panel grows, the barrier's part shrinks with it.
    p.window().resize(1300, 720);
    ASSERT_TRUE(p.waitFor([&] { return int(side->panel()->width()) == 520; }));
    p.settle(QStringLiteral("the wider panel"));
    barriers = nodesNamed(p, scrim);
    ASSERT_EQ(barriers.size(), 1);
    EXPECT_EQ(barriers.first()->rect(), routeLess(p, side, 520));
    p.shot("theme_09_side_sheet_wider");

    // Its press closes the sheet, as a tap on the scrim does.
    barriers.first()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(p.waitFor([&] { return !p.named("preset0"); }));
    p.settle(QStringLiteral("the side sheet's exit"));
    EXPECT_TRUE(nodesNamed(p, scrim).isEmpty()) << "the barrier left with its sheet";
}
