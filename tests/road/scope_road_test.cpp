// Everything the product draws follows the theme where it stands, while it
// shows. From the home at the window's default size: a text size set while
// the account page shows sizes the store button to its label, and the
// orders' pay button too, and the settings sections lay out their headers
// and notes at that size. With the general settings page, its log-level
// options, the test-URL dialog, and the rule form's sheet with its type
// options open in turn, each switch of light and dark, of pure black and of
// the theme colour has redrawn them by the end of the switch's cross-fade:
// their surfaces in the new scheme's colours, the primary colour where it
// shows, and every text readable on what it lies on. In the widened window
// the rule form is a form sheet whose footer Cancel lies on the sheet's
// colours in light, dark and pure black.
#include "drawn_text.h"
#include "road_harness.h"
#include "road_script.h"
#include "road_theme.h"

#include "color/color_scheme.h"
#include "l10n/app_localizations.h"
#include "models/theme_props.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/state/container.h"
#include "ui/controls/button_style.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/sheets/sheets.h"
#include "ui/text/text_style.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using road::tr;

namespace scoperoad {

constexpr std::int64_t userPrimary = 0xFFFF5722;

// The theme as one switch leaves it.
struct Look {
    const char *name;
    bool dark;
    bool pureBlack;
    bool userColour;
};

// Light, then each switch in turn: dark, pure black, the theme colour (in
// pure black), and back to light with the default colour.
const Look looks[] = {{"light", false, false, false},
                      {"dark", true, false, false},
                      {"pure black", true, true, false},
                      {"user colour", true, true, true},
                      {"light again", false, false, false}};

// The theme colour the road found.
std::optional<std::int64_t> startColour;

void apply(road::Product &p, const Look &look)
{
    road::changeTheme([&](ThemeProps &props) {
        props.pureBlack = look.pureBlack;
        props.primaryColor = look.userColour ? std::optional<std::int64_t>(userPrimary) : startColour;
    });
    p.setSystemDark(look.dark);
}

// The scheme the app shows now.
ColorScheme shown(const Look &look) { return road::appScheme(look.dark ? Brightness::dark : Brightness::light); }

// The scheme raised layers (sheets, popups from them) show now.
ColorScheme raised(const Look &look)
{
    if (!look.dark)
        return shown(look);
    return elevatedSchemeFor(road::appScheme(Brightness::dark, false), look.pureBlack);
}

QColor level(SurfaceLevel l, const ColorScheme &scheme) { return QColor::fromRgba(SurfaceLevels::colorOf(l, scheme)); }
QColor role(ColorRole r, const ColorScheme &scheme) { return QColor::fromRgba(scheme.get(r)); }

// "what: #drawn drawn, #wanted wanted" when the two differ by more than a
// few steps; empty when they match.
QString mismatch(const char *what, const QColor &drawn, const QColor &wanted, int tolerance = 6)
{
    if (road::colourDistance(drawn, wanted) <= tolerance)
        return {};
    return QStringLiteral("%1: %2 drawn, %3 wanted").arg(QString::fromUtf8(what), drawn.name(), wanted.name());
}

// A point of the page's own colour, left of a row's card.
QPointF besideRow(const QQuickItem *row) { return row->mapToScene(QPointF(-6, row->height() / 2)); }
// A point of a row's card, between its edge and its title.
QPointF onRowCard(const QQuickItem *row) { return row->mapToScene(QPointF(7, row->height() / 2)); }

// A point of a kit button's own fill, clear of its label: the middle of
// the round end on its left.
QPointF onPill(const QQuickItem *button)
{
    const double left = button->property("leftInset").toDouble();
    const double top = button->property("topInset").toDouble();
    const double h = button->height() - top - button->property("bottomInset").toDouble();
    return button->mapToScene(QPointF(left + h / 2, top + h / 2));
}

QQuickItem *named(QQuickItem *root, const char *name)
{
    return road::findItem(root, [name](QQuickItem *item) { return item->objectName() == QLatin1String(name); });
}

// Every look in turn, each checked once the switch's cross-fade has ended;
// the road goes back to the first look at the end.
void throughLooks(road::Product &p, const QString &shotName,
                  const std::function<QStringList(const Look &, const road::DrawnFrame &)> &check)
{
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        auto *app = ThemeScope::of(p.named(QStringLiteral("rootNavigator")));
        ASSERT_TRUE(app);
        // Nothing of an earlier change still fading.
        ASSERT_TRUE(road::themeSettled(p, -1));
        const ColorScheme before = app->scheme();
        const int captures = road::themeCaptures(p);
        apply(p, look);
        // The app has the new theme (the desktop's switch reaches it in
        // its own time), and the cross-fade that change began has ended.
        ASSERT_TRUE(p.waitFor([&] { return app->scheme() == shown(look); })) << "the app took the theme";
        if (!(before == app->scheme())) {
            ASSERT_TRUE(road::themeSettled(p, captures)) << "the cross-fade ended";
        }
        // The frame right at the end of the fade: what follows the theme has
        // redrawn by then.
        const road::DrawnFrame frame(p.window());
        EXPECT_EQ(check(look, frame).join(QStringLiteral("; ")).toStdString(), "");
        p.shot(shotName + QLatin1Char('_') + QString::fromLatin1(look.name).replace(QLatin1Char(' '), QLatin1Char('_')));
    }
}

// The options box of a row, opened and settled; its route.
CommonPopupRoute *openOptions(road::Product &p, QQuickItem *row)
{
    auto *box = qobject_cast<CommonPopupBox *>(named(row, "optionsBox"));
    if (!box)
        return nullptr;
    p.click(box);
    if (!p.waitFor([&] { return box->popupOpen() && box->route() && !box->route()->isAnimating(); }))
        return nullptr;
    // The pointer off the menu, so no row shows its hover.
    QTest::mouseMove(&p.window(), QPoint(2, int(p.window().height()) - 2));
    return box->route();
}

// The popup's card and texts in the scheme it stands in.
QStringList popupLooks(CommonPopupRoute *route, const ColorScheme &scheme, const road::DrawnFrame &frame,
                       QQuickWindow &window)
{
    QStringList problems = road::faintTexts(window, route);
    if (QQuickItem *card = named(route, "menuLevel0")) {
        const QColor wanted = level(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
        problems << mismatch("menu card", frame.at(card->mapToScene(QPointF(card->width() / 2, 3))), wanted);
    } else {
        problems << QStringLiteral("no menu card");
    }
    problems.removeAll(QString());
    return problems;
}

// Where a VelnorPrimaryButton's label does not fit it: its label as drawn
// must lie inside the pill, in the theme's button font.
QString labelRoom(QQuickItem *button)
{
    const QString text = button->property("text").toString();
    QQuickItem *label = road::findItem(button, [&](QQuickItem *item) {
        return item->inherits("QQuickText") && item->property("text").toString() == text;
    });
    if (!label)
        return QStringLiteral("no label");
    const QRectF pill = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    const QRectF drawn = label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
    const ThemeScope *theme = ThemeScope::of(label);
    const int wantedPixels = theme ? theme->slotFont(AppTextStyle::body, true).pixelSize() : -1;
    QStringList problems;
    if (drawn.left() < pill.left() || drawn.right() > pill.right() + 0.5)
        problems << QStringLiteral("label %1 wide at %2 in a %3 wide button")
                        .arg(drawn.width())
                        .arg(drawn.left() - pill.left())
                        .arg(pill.width());
    if (label->property("font").value<QFont>().pixelSize() != wantedPixels)
        problems << QStringLiteral("label at %1 px, the theme's %2 px")
                        .arg(label->property("font").value<QFont>().pixelSize())
                        .arg(wantedPixels);
    return problems.join(QStringLiteral(", "));
}

void setTextScale(double scale)
{
    road::changeTheme([scale](ThemeProps &props) { props.textScale = TextScale{scale != 1.0, scale}; });
}

// The paddings the settings sections' headers and notes have at `scale`:
// at most the kit's (16, 24, 16, 8) and (16, 8, 16, 0), less with a small
// text; a header loses half of what its row (a section button) is taller
// than one caption line.
double headerTop(double scale)
{
    const double k = std::min((scale - 1) * 0.5 + 1, 1.0);
    const double line = AppTextStyle::of(TextTheme{}, AppTextStyle::footnote).lineHeight(scale);
    return std::max(24 * k - (TonalButtonSizes::side(TonalButtonSize::section) - line) / 2, 0.0);
}

double footerTop(double scale) { return 8 * std::min((scale - 1) * 0.5 + 1, 1.0); }

// Every section header and note of the page against the paddings of `scale`.
QStringList sectionPaddings(QQuickItem *page, double scale)
{
    QStringList problems;
    int headers = 0;
    road::findItem(page, [&](QQuickItem *item) {
        const QVariantMap metrics = item->property("metrics").toMap();
        if (metrics.isEmpty())
            return false;
        const bool header = metrics.contains(QStringLiteral("rowHeight"));
        const double wanted = header ? headerTop(scale) : footerTop(scale);
        headers += header ? 1 : 0;
        if (std::abs(metrics.value(QStringLiteral("top")).toDouble() - wanted) > 0.01)
            problems << QStringLiteral("%1 top %2, %3 wanted")
                            .arg(header ? QStringLiteral("header") : QStringLiteral("note"))
                            .arg(metrics.value(QStringLiteral("top")).toDouble())
                            .arg(wanted);
        return false;
    });
    if (headers == 0)
        problems << QStringLiteral("no section header");
    return problems;
}

} // namespace scoperoad

TEST(ProductRoad, ScopeRoad)
{
    using namespace scoperoad;
    road::Product p(road::backendScript(), road::coreScript());
    // An unpaid order waits at the stand-in.
    p.backend().set("/orders/U1", road::unpaidOrder(101, "U1", road::planEmail));
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;
    const AppLocalizations l10n = currentAppLocalizations();
    startColour = globalState().container().read(themeSettingProvider).primaryColor;

    // A larger text while the account page shows: the store button takes
    // its label as drawn at that size.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("storeButton"));
    QQuickItem *store = p.named("storeButton");
    ASSERT_TRUE(p.waitFor([&] { return labelRoom(store).isEmpty(); })) << labelRoom(store).toStdString();
    setTextScale(1.3);
    EXPECT_TRUE(p.waitFor([&] { return labelRoom(store).isEmpty(); }, std::chrono::seconds(5)))
        << labelRoom(store).toStdString();
    p.shot("scope_01_store_button_larger_text");

    // The orders: the pay button as well.
    p.click(p.withText(tr("我的订单", "My orders")));
    ASSERT_TRUE(p.waitNamed("payOrderButton"));
    QQuickItem *pay = p.named("payOrderButton");
    ASSERT_TRUE(p.waitFor([&] { return labelRoom(pay).isEmpty(); })) << labelRoom(pay).toStdString();
    p.shot("scope_02_pay_button_larger_text");
    setTextScale(1.0);
    EXPECT_TRUE(p.waitFor([&] { return labelRoom(pay).isEmpty(); }, std::chrono::seconds(5)))
        << labelRoom(pay).toStdString();
    ASSERT_TRUE(p.backTo(2));

    // The general settings: its sections at the text size of the moment.
    ASSERT_TRUE(p.openGeneralSettings());
    QQuickItem *page = road::ancestorOf<Route>(p.named("minimizeOnExitRow"));
    ASSERT_TRUE(page);
    for (double scale : {0.85, 1.3, 1.0}) {
        SCOPED_TRACE(scale);
        setTextScale(scale);
        EXPECT_TRUE(p.waitFor([&] { return sectionPaddings(page, scale).isEmpty(); }, std::chrono::seconds(5)))
            << sectionPaddings(page, scale).join(QStringLiteral("; ")).toStdString();
    }
    p.shot("scope_03_general_sections");

    // The page through the switches: its page and cards in the new scheme,
    // a switch that is on in the primary colour, its texts readable.
    QQuickItem *row = p.named("minimizeOnExitRow");
    QQuickItem *toggle = road::findItem(page, [&](QQuickItem *item) {
        QQuickItem *control = item->parentItem() ? item->parentItem()->parentItem() : nullptr;
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return item->objectName() == QStringLiteral("switchTrack") && control && control->property("value").toBool() &&
               QRectF(0, 80, p.window().width(), p.window().height() - 80).contains(box);
    });
    throughLooks(p, QStringLiteral("scope_04_general"), [&](const Look &look, const road::DrawnFrame &frame) {
        const ColorScheme scheme = shown(look);
        QStringList problems = road::faintTexts(p.window(), page, 4.5, road::onFixedColourAction);
        problems << mismatch("page", frame.at(besideRow(row)), level(SurfaceLevel::page, scheme))
                 << mismatch("row card", frame.at(onRowCard(row)), level(SurfaceLevel::card, scheme));
        // A switch that is on takes the primary colour through its own
        // short colour animation, which begins with the theme's change.
        if (toggle && !p.waitFor([&] {
                return mismatch("", road::DrawnFrame(p.window()).at(toggle->mapToScene(QPointF(10, toggle->height() / 2))),
                                role(ColorRole::primary, scheme))
                    .isEmpty();
            }, std::chrono::seconds(3)))
            problems << QStringLiteral("switch on: not in the primary colour");
        problems.removeAll(QString());
        return problems;
    });

    // Its log level's options, open through the switches.
    {
        CommonPopupRoute *route = openOptions(p, p.named("logLevelRow"));
        ASSERT_TRUE(route) << "the options opened";
        throughLooks(p, QStringLiteral("scope_05_page_options"), [&](const Look &look, const road::DrawnFrame &frame) {
            return popupLooks(route, shown(look), frame, p.window());
        });
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        ASSERT_TRUE(p.waitFor([&] { return !p.named("menuLevel0"); }));
    }

    // The test-URL dialog through the switches: its card, its primary
    // action, the scrim over the page, its texts.
    {
        p.click(p.named("testUrlRow"));
        QQuickItem *confirm = p.dialogAction("submitAction");
        ASSERT_TRUE(confirm) << "the dialog came";
        QQuickItem *dialog = p.dialog();
        ASSERT_TRUE(dialog);
        QTest::mouseMove(&p.window(), QPoint(2, int(p.window().height()) - 2));
        throughLooks(p, QStringLiteral("scope_06_dialog"), [&](const Look &look, const road::DrawnFrame &frame) {
            const ColorScheme scheme = shown(look);
            QStringList problems = road::faintTexts(p.window(), dialog, 4.5, road::onFixedColourAction);
            const QColor card = level(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme);
            problems << mismatch("dialog card", frame.at(dialog->mapToScene(QPointF(dialog->width() / 2, 8))), card)
                     << mismatch("confirm", frame.at(onPill(confirm)), role(ColorRole::primary, scheme));
            const QColor scrim = QColor::fromRgba(ColorSchemeExtension::alertScrim(scheme));
            const QPointF margin(6, dialog->mapToScene(QPointF(0, dialog->height() / 2)).y());
            problems << mismatch("scrim over the page", frame.at(margin),
                                 road::laidOver(scrim, level(SurfaceLevel::page, scheme)));
            problems.removeAll(QString());
            return problems;
        });
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    }

    // The rule form's bottom sheet, and its type options over it.
    ASSERT_TRUE(p.backTo(2));
    if (!p.openAddedRules())
        return;
    const int rulesDepth = road::rootDepth();
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.waitNamed("contentField"));
    auto *sheet = road::ancestorOf<SnapSheetRoute>(p.named("contentField"));
    ASSERT_TRUE(sheet) << "a bottom sheet";
    ASSERT_TRUE(p.waitFor([&] { return !sheet->isAnimating(); }));
    QQuickItem *actionRow = road::findItem(sheet, [](QQuickItem *item) {
        return item->objectName() == QStringLiteral("actionRow") && item->property("form").isValid();
    });
    ASSERT_TRUE(actionRow);
    {
        CommonPopupRoute *route = openOptions(p, actionRow);
        ASSERT_TRUE(route) << "the type options opened";
        throughLooks(p, QStringLiteral("scope_07_sheet_options"), [&](const Look &look, const road::DrawnFrame &frame) {
            QStringList problems = popupLooks(route, raised(look), frame, p.window());
            problems << mismatch("sheet page", frame.at(besideRow(actionRow)), level(SurfaceLevel::page, raised(look)));
            problems.removeAll(QString());
            return problems;
        });
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        ASSERT_TRUE(p.waitFor([&] { return !p.named("menuLevel0"); }));
    }
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() || road::rootDepth() == rulesDepth; }));
    if (p.dialog())
        p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.backTo(rulesDepth));

    // The widened window: the form is a form sheet; its footer Cancel lies
    // on the level above the sheet's, in the sheet's scheme.
    p.window().resize(1100, 720);
    ASSERT_TRUE(p.waitFor([&] { return !globalState().container().read(isMobileViewProvider); }));
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.waitNamed("contentField"));
    auto *form = road::ancestorOf<FormSheetRoute>(p.named("contentField"));
    ASSERT_TRUE(form) << "a form sheet";
    ASSERT_TRUE(p.waitFor([&] { return !form->isAnimating(); }));
    QQuickItem *cancel = road::findItem(form, [](QQuickItem *item) {
        return item->property("fillColor").isValid() && item->property("primary").isValid() &&
               !item->property("primary").toBool();
    });
    ASSERT_TRUE(cancel) << "the footer's Cancel";
    QTest::mouseMove(&p.window(), QPoint(2, int(p.window().height()) - 2));
    throughLooks(p, QStringLiteral("scope_08_form_sheet"), [&](const Look &look, const road::DrawnFrame &frame) {
        const QColor pill = level(SurfaceScope::raisedLevelOf(cancel), raised(look));
        QStringList problems = road::faintTexts(p.window(), form, 4.5, road::onFixedColourAction);
        problems << mismatch("Cancel", frame.at(onPill(cancel)), pill);
        problems.removeAll(QString());
        return problems;
    });
}
