// Where the focus stays, by keys alone. Escape on the signed-out home puts
// the window away, minimised where no tray icon could bring a hidden one
// back. On the map home, Connect shows its ring standing out from the page
// and from the pill; Space on it hands the focus to Disconnect, and back,
// each ringed, and Tab goes on from there. The account page, opened by keys
// from the home, rings its first control after one Tab, in light and dark.
// Escape back from a full page gives the focus back, ringed, to the row that
// opened it: the account page, every page the advanced settings reach, and
// one from each page nested below them (rows that open into their page by
// the container transform among them). In the list editor, the
// entry dialog opened by Space takes the first keys typed, and once it has
// closed, and once a check box has been toggled by Space, the focus is on
// the same row of the list made anew, ringed, and Tab goes on from there.
#include "road_harness.h"
#include "road_script.h"

#include "l10n/app_localizations.h"
#include "plugins/tray/tray.h"
#include "ui/controls/kit_button.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace focusroad {

bool inside(const QQuickItem *item, const QQuickItem *ancestor)
{
    return item && ancestor && (item == ancestor || ancestor->isAncestorOf(item));
}

QQuickItem *focused(road::Product &p) { return p.window().activeFocusItem(); }

std::string focusName(road::Product &p)
{
    const QQuickItem *item = focused(p);
    if (!item)
        return "nothing";
    std::string name = item->metaObject()->className();
    for (const QQuickItem *at = item; at; at = at->parentItem())
        if (!at->objectName().isEmpty())
            return name + " in " + at->objectName().toStdString();
    return name;
}

// The kit button of the control named `name` (the control itself when it is one).
KitButton *buttonOf(road::Product &p, const QString &name)
{
    QQuickItem *control = p.named(name);
    if (auto *button = qobject_cast<KitButton *>(control))
        return button;
    return control ? control->findChild<KitButton *>() : nullptr;
}

// The focus lies inside `where`, on a kit button that shows its ring all
// round, drawn as it is now.
bool ringedIn(road::Product &p, const QQuickItem *where)
{
    auto *button = qobject_cast<KitButton *>(focused(p));
    return button && inside(button, where) && button->visualFocus() && road::ringGaps(p.window(), button).isEmpty();
}

// Waits until the focus is ringed inside what `where` finds and the ring,
// as drawn, stands out from what lies around it (colours may still be
// settling).
void expectRinged(road::Product &p, const std::function<QQuickItem *()> &where, const std::string &place,
                  const char *what)
{
    SCOPED_TRACE(what);
    const auto button = [&] { return qobject_cast<KitButton *>(focused(p)); };
    const auto faint = [&] {
        return button() ? road::ringFaintSides(p.window(), button()).join(", ").toStdString() : std::string("no button");
    };
    ASSERT_TRUE(p.waitFor([&] { return ringedIn(p, where()); }, std::chrono::seconds(10)))
        << "the focus is on " << focusName(p) << ", not ringed on " << place << " (shown: "
        << (button() && button()->visualFocus()) << ", gaps: "
        << (button() ? road::ringGaps(p.window(), button()).join(", ").toStdString() : std::string()) << ")";
    p.waitFor([&] { return ringedIn(p, where()) && faint().empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(faint(), "");
}

void expectRingedOn(road::Product &p, const QString &name, const char *what)
{
    expectRinged(p, [&] { return p.named(name); }, name.toStdString(), what);
}

// The product's colours have switched to dark (or light).
void switchDark(road::Product &p, bool dark)
{
    p.setSystemDark(dark);
    ASSERT_TRUE(p.waitFor([&] { return ThemeScope::schemeOf(Navigator::root()).isDark() == dark; }));
}

// Tab until the focus lies inside what `target` finds; false after `limit` presses.
bool tabInto(road::Product &p, const std::function<QQuickItem *()> &target, int limit = 40)
{
    for (int press = 0; press < limit; ++press) {
        if (inside(focused(p), target()))
            return true;
        p.key(Qt::Key_Tab);
    }
    return inside(focused(p), target());
}

QRectF placeOf(const QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// Every route of the root has come to rest: the top one, and one still
// leaving (whose exit moves the page below it).
bool settled()
{
    Navigator *root = Navigator::root();
    if (!root)
        return false;
    for (QQuickItem *item : root->routes())
        if (auto *route = qobject_cast<Route *>(item); route && route->isAnimating())
            return false;
    for (QQuickItem *item : root->childItems())
        if (auto *route = qobject_cast<Route *>(item); route && route->isAnimating())
            return false;
    return true;
}

// Space on the focused row opens a page whose bar reads `title` (any new
// title when `title` is empty).
void openBySpace(road::Product &p, const QString &title)
{
    const int before = road::rootDepth();
    QQuickItem *oldBar = p.named(QStringLiteral("barTitle"));
    const QString oldTitle = oldBar ? oldBar->property("text").toString() : QString();
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *bar = p.named(QStringLiteral("barTitle"));
        const QString now = bar ? bar->property("text").toString() : QString();
        return road::rootDepth() > before && bar && (title.isEmpty() ? !now.isEmpty() && now != oldTitle : now == title)
               && settled();
    })) << "Space did not open " << (title.isEmpty() ? std::string("a page") : title.toStdString());
}

// The row named `row` opens its page by Space; the user Tabs once into the
// page and goes back by Escape: the row holds the focus again, ringed.
void backOnRow(road::Product &p, const QString &row, const QString &title = {})
{
    SCOPED_TRACE(row.toStdString());
    ASSERT_TRUE(tabInto(p, [&] { return p.named(row); })) << "Tab never reached " << row.toStdString();
    const int depth = road::rootDepth();
    openBySpace(p, title);
    if (testing::Test::HasFatalFailure())
        return;
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(p.waitFor([&] { return inside(focused(p), Navigator::root()->top()); }))
        << "Tab on the new page went to " << focusName(p);
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return road::rootDepth() == depth && settled(); }));
    expectRingedOn(p, row, "back on the row by Escape");
}

} // namespace focusroad

TEST(ProductRoad, FocusRoad)
{
    using namespace focusroad;
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::none))
        return;
    ASSERT_TRUE(p.waitNamed("loginButton"));
    QQuickWindow &window = p.window();

    // Escape on the signed-out home puts the window away. The test's
    // display has no tray, so no icon could bring a hidden window back:
    // it is minimised and stays in reach.
    ASSERT_TRUE(p.waitFor([&] { return settled(); }));
    EXPECT_FALSE(tray().isShown());
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return !window.isVisible() || window.windowStates().testFlag(Qt::WindowMinimized); }))
        << "Escape left the window as it was";
    EXPECT_TRUE(window.isVisible()) << "hidden with nothing to bring it back";
    EXPECT_TRUE(window.windowStates().testFlag(Qt::WindowMinimized));
    // Back from the taskbar.
    window.showNormal();
    window.requestActivate();
    ASSERT_TRUE(p.waitFor([&] { return window.isVisible() && window.isExposed(); }));

    // Signed in by keys.
    QQuickItem *email = p.named("emailField")->property("input").value<QQuickItem *>();
    ASSERT_TRUE(tabInto(p, [&] { return email; }));
    for (const QChar c : QString::fromUtf8(road::planEmail))
        QTest::keyClick(&window, c.toLatin1());
    p.key(Qt::Key_Tab);
    for (const QChar c : QString::fromUtf8(road::planPassword))
        QTest::keyClick(&window, c.toLatin1());
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitNamed("connectBarConnect"));
    ASSERT_TRUE(p.waitFor([&] { return settled(); }));

    // Connect's ring stands off the pill: it stands out from the page
    // around it and from the pill beside it.
    ASSERT_TRUE(tabInto(p, [&] { return buttonOf(p, "connectBarConnect"); }));
    expectRingedOn(p, "connectBarConnect", "connect, light");
    EXPECT_EQ(road::ringFaintBeside(window, buttonOf(p, "connectBarConnect")).join(", ").toStdString(), "")
        << "the ring against the pill";
    p.shot("focus_01_connect_ring");
    switchDark(p, true);
    expectRingedOn(p, "connectBarConnect", "connect, dark");
    p.shot("focus_01_connect_ring_dark");
    switchDark(p, false);
    expectRingedOn(p, "connectBarConnect", "connect, light again");

    // Space on Connect: the focus goes on to Disconnect, which takes its
    // place, ringed; Tab goes on to the first control, Shift+Tab back.
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.named("connectBarDisconnect") != nullptr; }, std::chrono::seconds(30)));
    expectRingedOn(p, "connectBarDisconnect", "disconnect after Space on connect");
    p.shot("focus_02_disconnect_focused");
    p.key(Qt::Key_Tab);
    expectRingedOn(p, "mapHomePlans", "Tab after the swap");
    p.key(Qt::Key_Backtab, Qt::ShiftModifier);
    expectRingedOn(p, "connectBarDisconnect", "Shift+Tab back");
    // And back to Connect.
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.named("connectBarConnect") != nullptr; }, std::chrono::seconds(30)));
    expectRingedOn(p, "connectBarConnect", "connect after Space on disconnect");

    // The account page by keys from the home: after one Tab its first
    // control shows its ring, in light and in dark. Escape gives the focus
    // back to the home's account button.
    ASSERT_TRUE(tabInto(p, [&] { return buttonOf(p, "mapHomeAccount"); }));
    const int homeDepth = road::rootDepth();
    openBySpace(p, road::tr("我的账号", "My account"));
    const auto topPage = [] { return Navigator::root()->top(); };
    p.key(Qt::Key_Tab);
    expectRinged(p, topPage, "the account page", "the account page after one Tab");
    p.shot("focus_03_account_first_stop");
    switchDark(p, true);
    expectRinged(p, topPage, "the account page", "the account page after one Tab, dark");
    p.shot("focus_03_account_first_stop_dark");
    switchDark(p, false);
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return road::rootDepth() == homeDepth && settled(); }));
    expectRingedOn(p, "mapHomeAccount", "back from the account page");
    openBySpace(p, road::tr("我的账号", "My account"));

    // Escape back from a full page: the focus is back on the row that
    // opened it, ringed, and Tab goes on to the next stop below it.
    ASSERT_TRUE(tabInto(p, [&] { return p.named("advancedSettingsRow"); }));
    const int accountDepth = road::rootDepth();
    const AppLocalizations &l10n = currentAppLocalizations();
    openBySpace(p, road::tr("高级设置", "Advanced settings"));
    // The user goes through the page before going back.
    ASSERT_TRUE(tabInto(p, [&] { return p.named("advancedItem"); }));
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return road::rootDepth() == accountDepth && settled(); }));
    expectRingedOn(p, "advancedSettingsRow", "back from the page by Escape");
    p.shot("focus_04_back_on_row");
    const QRectF row = placeOf(p.named("advancedSettingsRow"));
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(p.waitFor([&] { return focused(p) && !inside(focused(p), p.named("advancedSettingsRow")); }));
    EXPECT_GE(placeOf(focused(p)).top(), row.bottom() - 1) << "Tab went to " << focusName(p);
    EXPECT_TRUE(inside(focused(p), Navigator::root()->top())) << "Tab stays on the page";

    // Every page the advanced settings reach, and one of each page nested
    // below them, gives the focus back to its row.
    ASSERT_TRUE(tabInto(p, [&] { return p.named("advancedSettingsRow"); }));
    openBySpace(p, road::tr("高级设置", "Advanced settings"));
    backOnRow(p, "advancedItem", l10n.advancedConfig());
    backOnRow(p, "generalItem");
    ASSERT_TRUE(tabInto(p, [&] { return p.named("generalItem"); }));
    openBySpace(p, {});
    backOnRow(p, "userAgentRow");
    switchDark(p, true);
    expectRingedOn(p, "userAgentRow", "back on the row, dark");
    p.shot("focus_05_back_on_general_row_dark");
    switchDark(p, false);
    p.key(Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return road::rootDepth() == accountDepth + 1 && settled(); }));
    expectRingedOn(p, "generalItem", "back from the general page");
    ASSERT_TRUE(tabInto(p, [&] { return p.named("advancedItem"); }));
    openBySpace(p, l10n.advancedConfig());
    backOnRow(p, "networkItem", l10n.network());
    backOnRow(p, "dnsItem");
    backOnRow(p, "addedRulesItem", l10n.addedRules());
    ASSERT_TRUE(tabInto(p, [&] { return p.named("networkItem"); }));
    openBySpace(p, l10n.network());
    backOnRow(p, "bypassDomainRow", l10n.bypassDomain());
    p.shot("focus_06_back_on_bypass_row");

    // The bypass list's editor, by keys.
    ASSERT_TRUE(tabInto(p, [&] { return p.named("bypassDomainRow"); }));
    openBySpace(p, l10n.bypassDomain());
    ASSERT_TRUE(p.named("entryRow2")) << "the list has three entries or more";

    // The entry dialog by Space: the first keys typed go into its field.
    ASSERT_TRUE(tabInto(p, [&] { return p.named("entryRow1"); }));
    ASSERT_FALSE(inside(focused(p), p.named("selectBox")));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() && p.named("valueField"); }));
    QQuickItem *input = p.named("valueField")->property("input").value<QQuickItem *>();
    EXPECT_TRUE(input->hasActiveFocus()) << "the dialog opens with its field focused, not " << focusName(p);
    QTest::keyClick(&window, Qt::Key_A, Qt::ControlModifier);
    for (const QChar c : QStringLiteral("focus.example"))
        QTest::keyClick(&window, c.toLatin1());
    EXPECT_EQ(p.named("valueField")->property("text").toString(), QStringLiteral("focus.example"));
    p.shot("focus_07_entry_typed");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    ASSERT_TRUE(p.waitFor([&] { return p.named("entryRow1")->property("title").toString() == "focus.example"; }));
    // Closed: the focus is on the same row, made anew with the new entry.
    expectRingedOn(p, "entryRow1", "back from the entry dialog");
    EXPECT_FALSE(inside(focused(p), p.named("selectBox")));
    p.shot("focus_08_back_on_entry");
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(p.waitFor([&] { return inside(focused(p), p.named("entryRow1")) && focused(p)->parentItem()
                                       && inside(focused(p), road::findItem(p.named("entryRow1"), [](QQuickItem *item) {
                                              return item->objectName() == QLatin1String("selectBox");
                                          })); }))
        << "Tab from the row goes to its check box, not " << focusName(p);

    // The check box by Space: the row is selected, the rows are made anew,
    // and the focus stays on that check box; Tab goes on to the next row.
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitFor([&] { return p.named("entryRow1")->property("selected").toBool(); }));
    const auto checkOf = [&](const char *row) {
        return road::findItem(p.named(QString::fromLatin1(row)),
                              [](QQuickItem *item) { return item->objectName() == QLatin1String("selectBox"); });
    };
    ASSERT_TRUE(p.waitFor([&] {
        auto *button = qobject_cast<KitButton *>(focused(p));
        return button && inside(button, checkOf("entryRow1")) && button->visualFocus()
               && road::ringGaps(window, button).isEmpty();
    })) << "after Space on the check box the focus is on " << focusName(p);
    p.shot("focus_09_check_box_kept");
    p.key(Qt::Key_Tab);
    ASSERT_TRUE(p.waitFor([&] { return inside(focused(p), p.named("entryRow2")); }))
        << "Tab from the check box goes to the next row, not " << focusName(p);
    EXPECT_TRUE(FocusMovedByKey::instance()->moved());
}
