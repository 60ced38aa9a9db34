// Dialogs and sheets on the new user's road, by keyboard where the road is
// about keys: a sheet scrolled under its header (the registration sheet and
// the TUN section's "Add override entry") shows nothing of its rows there;
// the list editor's entry dialog, the hosts' entry form and the test URL's
// input dialog are opened with Return, typed into at once and confirmed
// with Return: the value changes once, one dialog was open, and
// nothing behind it took a key. The batch dialog's disabled Confirm wears
// the disabled colours.
#include "road_harness.h"
#include "road_script.h"

#include "l10n/app_localizations.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "color/color_scheme.h"
#include "ui/controls/kit_button.h"
#include "ui/navigation/navigator.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace dialogsroad {

QRectF placeOf(const QQuickItem *item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

bool within(const QQuickItem *item, const QQuickItem *ancestor)
{
    return item && ancestor && (item == ancestor || ancestor->isAncestorOf(item));
}

QQuickItem *inside(QQuickItem *root, const QString &name)
{
    return root ? road::findItem(root, [&](QQuickItem *item) { return item->objectName() == name; }) : nullptr;
}

using road::rootDepth;

// Tab until the focus lies inside what `target` finds; null after 40 presses.
QQuickItem *tabInto(road::Product &p, const std::function<QQuickItem *()> &target)
{
    for (int press = 0; press < 40; ++press) {
        QQuickItem *goal = target();
        if (goal && within(p.window().activeFocusItem(), goal))
            return goal;
        p.key(Qt::Key_Tab);
    }
    return nullptr;
}

void typeKeys(road::Product &p, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&p.window(), c.toLatin1());
}

// The routes pushed on the root navigator while it lives, and the most
// modal ones (dialogs, sheets, popups) that were open at once.
class RouteWatch {
public:
    RouteWatch()
    {
        Navigator *root = Navigator::root();
        _depth = root->depth();
        _connection = QObject::connect(root, &Navigator::depthChanged, [this, root] {
            if (root->depth() > _depth)
                ++pushed;
            _depth = root->depth();
            int modal = 0;
            for (QQuickItem *item : root->routes())
                if (auto *route = qobject_cast<Route *>(item); route && route->holdsKeyboard())
                    ++modal;
            mostModal = std::max(mostModal, modal);
        });
    }
    ~RouteWatch() { QObject::disconnect(_connection); }
    RouteWatch(const RouteWatch &) = delete;
    RouteWatch &operator=(const RouteWatch &) = delete;

    int pushed = 0;
    int mostModal = 0;

private:
    int _depth = 0;
    QMetaObject::Connection _connection;
};

// The top route holds the keyboard: the focus lies inside it.
bool focusInTopRoute(road::Product &p)
{
    QQuickItem *focus = p.window().activeFocusItem();
    Navigator *root = Navigator::root();
    return focus && root && within(focus, root->top());
}

QStringList rowTitles(road::Product &p)
{
    QStringList titles;
    for (int i = 0;; ++i) {
        QQuickItem *row = p.named(QStringLiteral("entryRow%1").arg(i));
        if (!row)
            return titles;
        titles << row->property("title").toString();
    }
}

// The sheet around `content` is scrolled with the wheel until `row` lies
// partly under the sheet's bar. Then nothing of the body is drawn there:
// `row` is clipped at the bar's lower edge, and the bar looks the same
// before and after a turn that moves the body under it.
void scrollUnderHeader(road::Product &p, QQuickItem *content, QQuickItem *row, const QString &shot)
{
    ASSERT_TRUE(content && row);
    QQuickItem *sheet = Route::of(content);
    ASSERT_TRUE(sheet);
    QQuickItem *bar = inside(sheet, QStringLiteral("barLayer"));
    ASSERT_TRUE(bar);
    const auto under = [&] { return placeOf(row).top() < placeOf(bar).bottom() - 8; };
    // The window once the bar has come to rest (a scroll or a fade that is
    // still running on a loaded machine would show in either grab).
    const auto settled = [&] {
        p.settle(QStringLiteral("the scroll of the sheet's body"));
        return p.window().grabWindow();
    };
    bool compared = false;
    for (int turn = 0; turn < 24 && !compared; ++turn) {
        const QRectF barBefore = placeOf(bar);
        const double rowBefore = placeOf(row).top();
        const QImage before = settled();
        p.wheel(QPointF(placeOf(sheet).center().x(), p.window().height() * 0.75), -120);
        const QImage after = settled();
        const QRectF barAfter = placeOf(bar);
        // The sheet stood still and its body moved under the bar.
        if (barAfter != barBefore || placeOf(row).top() == rowBefore || !under())
            continue;
        const qreal ratio = after.devicePixelRatio();
        const QRect area((barAfter.topLeft() * ratio).toPoint(), (barAfter.size() * ratio).toSize());
        EXPECT_TRUE(before.copy(area) == after.copy(area)) << "the body shows through the sheet's bar";
        compared = true;
    }
    ASSERT_TRUE(compared) << "the body never moved under the sheet's bar";
    // A clip above the row ends at the bar.
    double drawnFrom = -1e9;
    for (const QQuickItem *clip = row->parentItem(); clip; clip = clip->parentItem())
        if (clip->clip())
            drawnFrom = std::max(drawnFrom, placeOf(clip).top());
    EXPECT_GE(drawnFrom, placeOf(bar).bottom() - 0.5) << "the body is drawn under the sheet's bar";
    p.shot(shot);
}

// The override page's add sheet opened with `opener`, scrolled until its
// first candidate passes under the sheet's bar.
void scrollAddSheet(road::Product &p, QQuickItem *opener, const char *shot)
{
    ASSERT_TRUE(opener) << "no opener for " << shot;
    p.click(opener);
    const auto isCandidate = [](QQuickItem *item) { return item->objectName().startsWith(QLatin1String("selectionItem_")); };
    ASSERT_TRUE(p.waitFor([&] { return road::findItem(p.window().contentItem(), isCandidate) != nullptr; }));
    p.settle(QStringLiteral("the add sheet's rise"));
    // The first candidate of the list: the one drawn highest.
    QQuickItem *first = road::findItem(p.window().contentItem(), isCandidate);
    for (QQuickItem *other = first; other;) {
        other = road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
            return isCandidate(item) && placeOf(item).top() < placeOf(first).top();
        });
        if (other)
            first = other;
    }
    scrollUnderHeader(p, first, first, QString::fromLatin1(shot));
}

} // namespace dialogsroad

TEST(ProductRoad, DialogsRoad)
{
    using namespace dialogsroad;
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;
    const AppLocalizations l10n = currentAppLocalizations();

    // The registration sheet scrolled: its fields pass below its bar, never under it.
    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    p.click(p.named("secondaryButton"));
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    p.settle(QStringLiteral("the registration sheet's rise"));
    scrollUnderHeader(p, p.named("registerEmail"), p.named("registerEmail"), "dialogs_10_register_scrolled");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(p.backTo(1));

    // Signed in, the advanced settings from the account page.
    p.type(p.named("emailField"), QString::fromUtf8(road::planEmail));
    p.type(p.named("passwordField"), QString::fromUtf8(road::planPassword));
    p.click(p.named("loginButton"));
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.settle(QStringLiteral("the home"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("advancedSettingsRow"));
    p.settle(QStringLiteral("the account page"));
    p.openByClick(p.named("advancedSettingsRow"), road::tr("高级设置", "Advanced settings"));
    if (testing::Test::HasFatalFailure())
        return;
    const int toolsDepth = rootDepth();
    p.openByClick(p.named("advancedItem"), l10n.advancedConfig());
    {
        // The DNS page's "Add override entry", scrolled the same way.
        const int advancedDepth = rootDepth();
        p.openByClick(p.named("dnsItem"), QStringLiteral("DNS"));
        if (testing::Test::HasFatalFailure())
            return;
        scrollAddSheet(p, inside(p.named("dnsEmptyStatus"), QStringLiteral("actionEntrance")),
                       "dialogs_11_dns_override_add_scrolled");
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(p.backTo(advancedDepth));
    }
    p.openByClick(p.named("networkItem"), l10n.network());
    if (testing::Test::HasFatalFailure())
        return;
    const int networkDepth = rootDepth();

    // "Add override entry" of the TUN section, scrolled: its rows pass below its bar.
    scrollAddSheet(p, p.named("tunAddButton"), "dialogs_11_override_add_scrolled");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(p.backTo(networkDepth));

    // The bypass list's editor: an entry opened, entered and changed by keys alone.
    p.openByClick(p.named("bypassDomainRow"), l10n.bypassDomain());
    if (testing::Test::HasFatalFailure())
        return;
    const int editorDepth = rootDepth();
    const QStringList before = rowTitles(p);
    ASSERT_GE(before.size(), 2);
    ASSERT_TRUE(tabInto(p, [&] { return p.named("entryRow1"); })) << "Tab reaches the second entry";
    {
        RouteWatch watch;
        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.dialogAction("confirmAction")) << "Return opens the entry";
        QQuickItem *field = p.named("valueField");
        ASSERT_TRUE(field);
        auto *input = field->property("input").value<QQuickItem *>();
        const QPointer<QQuickItem> shown = Route::of(field);
        EXPECT_TRUE(focusInTopRoute(p)) << "the dialog holds the keyboard";
        ASSERT_TRUE(input->hasActiveFocus()) << "the field takes the first keys";
        QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(p, QStringLiteral("keyboard.example"));
        EXPECT_EQ(field->property("text").toString(), QStringLiteral("keyboard.example"));
        p.shot("dialogs_12_list_entry_typed");
        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
        // While it leaves (if it still does), it keeps no key.
        EXPECT_FALSE(shown && within(p.window().activeFocusItem(), shown)) << "the leaving dialog keeps no key";
        p.settle(QStringLiteral("the dialog's exit"));
        EXPECT_EQ(watch.pushed, 1) << "one dialog";
        EXPECT_EQ(watch.mostModal, 1);
        EXPECT_EQ(rootDepth(), editorDepth);
        QStringList expected = before;
        expected[1] = QStringLiteral("keyboard.example");
        EXPECT_EQ(rowTitles(p), expected);
    }

    // The batch dialog: Confirm disabled in the disabled colours (the
    // raised surface, faded text), light and dark.
    p.click(p.barAction(l10n.add()));
    ASSERT_TRUE(p.dialogAction("confirmAction"));
    p.click(p.named("batchToggle"));
    ASSERT_TRUE(p.waitNamed("batchEdit"));
    for (const bool dark : {false, true}) {
        p.setSystemDark(dark);
        p.settle(QStringLiteral("the change of brightness"));
        QQuickItem *confirm = p.dialogAction("confirmAction");
        ASSERT_TRUE(confirm);
        EXPECT_FALSE(confirm->isEnabled());
        const ColorScheme &scheme = ThemeScope::schemeOf(confirm);
        const QColor fill = confirm->property("background").value<QColor>();
        EXPECT_NE(fill.rgb(), QColor::fromRgba(scheme.get(ColorRole::primary)).rgb()) << "not on the primary colour";
        EXPECT_LT(confirm->property("foreground").value<QColor>().alphaF(), 0.5) << "faded text";
        p.shot(dark ? "dialogs_14_batch_disabled_dark" : "dialogs_13_batch_disabled_light");
    }
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change back to light"));
    ASSERT_TRUE(p.backTo(toolsDepth));

    // The general page's test URL: its input dialog by keys alone.
    p.openByClick(p.named("generalItem"), l10n.general());
    if (testing::Test::HasFatalFailure())
        return;
    const int generalDepth = rootDepth();
    {
        state::ProviderContainer &container = globalState().container();
        int writes = 0;
        const auto watchUrl = container.listen(
            appSettingProvider, [](const auto &setting) { return setting.testUrl; },
            [&](const auto *, const auto &) { ++writes; });
        QQuickItem *row = tabInto(p, [&] { return p.named("testUrlRow"); });
        ASSERT_TRUE(row) << "Tab reaches the test URL";
        RouteWatch watch;
        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.dialogAction("submitAction")) << "Return opens the input dialog";
        QQuickItem *field = p.dialog()->findChild<QQuickItem *>(QStringLiteral("field"));
        ASSERT_TRUE(field);
        auto *input = field->property("input").value<QQuickItem *>();
        EXPECT_TRUE(focusInTopRoute(p)) << "the dialog holds the keyboard";
        ASSERT_TRUE(input->hasActiveFocus()) << "the field takes the first keys";
        QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(p, QStringLiteral("http://keys.example/204"));
        p.shot("dialogs_15_test_url_typed");

        // The dialog lies on its own surface level (card in a light scheme):
        // Cancel sits on the level above it, in the body text at weight 500;
        // Submit, the primary action, is bold.
        auto *cancel = qobject_cast<KitButton *>(p.dialogAction("cancelAction"));
        auto *submit = qobject_cast<KitButton *>(p.dialogAction("submitAction"));
        ASSERT_TRUE(cancel && submit);
        const ColorScheme &scheme = ThemeScope::schemeOf(cancel);
        ASSERT_FALSE(scheme.isDark());
        EXPECT_EQ(SurfaceScope::levelOf(cancel), SurfaceLevel::card);
        EXPECT_EQ(cancel->background(), QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::block, scheme)));
        EXPECT_EQ(cancel->contentItem()->property("font").value<QFont>().weight(), QFont::Medium);
        EXPECT_GT(submit->contentItem()->property("font").value<QFont>().weight(), QFont::Medium);
        // Pressed, a light scheme's action keeps 0.4 of its fill's alpha,
        // and no overlay lies over it; let go away from it, nothing fires.
        const QPointF onCancel = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2));
        const QPointF offCancel = cancel->mapToScene(QPointF(cancel->width() / 2, -30));
        QTest::mousePress(&p.window(), Qt::LeftButton, Qt::NoModifier, onCancel.toPoint());
        p.waitUntil(QStringLiteral("Cancel's pressed look"), [&] { return std::abs(cancel->background().alphaF() - 0.4) <= 0.01; });
        EXPECT_NEAR(cancel->background().alphaF(), 0.4, 0.01);
        EXPECT_EQ(cancel->overlay().alpha(), 0);
        QTest::mouseMove(&p.window(), offCancel.toPoint());
        QTest::mouseRelease(&p.window(), Qt::LeftButton, Qt::NoModifier, offCancel.toPoint());
        p.settle(QStringLiteral("the press let go"));
        ASSERT_TRUE(p.dialog()) << "a press let go off the action fires nothing";
        // By keys (the press left the focus on Cancel): the focus ring
        // stands off Submit and lies inside Cancel; the focused action wears
        // its own text colour at 0.1 over its fill.
        QTest::keyClick(&p.window(), Qt::Key_Tab);
        ASSERT_TRUE(p.waitFor([&] { return submit->hasActiveFocus(); })) << "Tab reaches Submit";
        p.settle(QStringLiteral("Submit's focus ring"));
        EXPECT_EQ(submit->resolved().focusRing, FocusRing::standingOff);
        EXPECT_TRUE(road::ringGaps(p.window(), submit).isEmpty()) << road::ringGaps(p.window(), submit).join(", ").toStdString();
        QTest::keyClick(&p.window(), Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(p.waitFor([&] { return cancel->hasActiveFocus(); })) << "Shift+Tab goes back to Cancel";
        p.settle(QStringLiteral("Cancel's focus ring"));
        EXPECT_EQ(cancel->resolved().focusRing, FocusRing::inside);
        EXPECT_TRUE(road::ringGaps(p.window(), cancel).isEmpty()) << road::ringGaps(p.window(), cancel).join(", ").toStdString();
        QColor ink = QColor::fromRgba(scheme.get(ColorRole::onSurface));
        ink.setAlphaF(0.1);
        EXPECT_EQ(cancel->overlay(), ink);
        p.shot("dialogs_15b_test_url_cancel_focused");
        QTest::keyClick(&p.window(), Qt::Key_Tab);
        ASSERT_TRUE(p.waitFor([&] { return submit->hasActiveFocus(); }));

        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
        p.settle(QStringLiteral("the dialog's exit"));
        EXPECT_EQ(watch.pushed, 1) << "one dialog";
        EXPECT_EQ(watch.mostModal, 1);
        EXPECT_EQ(rootDepth(), generalDepth);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(container.read(appSettingProvider).testUrl, "http://keys.example/204");
        EXPECT_TRUE(within(p.window().activeFocusItem(), row)) << "the focus is back on the row";
    }

    // The hosts: an entry added, then opened and changed, by keys alone.
    p.openByClick(p.named("hostsRow"), QStringLiteral("Hosts"));
    if (testing::Test::HasFatalFailure())
        return;
    const int hostsDepth = rootDepth();
    const auto enterForm = [&](const std::function<QQuickItem *()> &opener, const QString &key, const QString &value) {
        ASSERT_TRUE(tabInto(p, opener)) << "Tab reaches the opener of the form";
        RouteWatch watch;
        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.waitFor([&] { return p.named("keyField") && p.named("valueField"); })) << "Return opens the form";
        p.settle(QStringLiteral("the form's entrance"));
        const QPointer<QQuickItem> shown = Route::of(p.named("keyField"));
        auto *keyInput = p.named("keyField")->property("input").value<QQuickItem *>();
        auto *valueInput = p.named("valueField")->property("input").value<QQuickItem *>();
        EXPECT_TRUE(keyInput->hasActiveFocus()) << "the key field takes the focus";
        if (!key.isEmpty()) {
            QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
            typeKeys(p, key);
        }
        QTest::keyClick(&p.window(), Qt::Key_Tab);
        ASSERT_TRUE(p.waitFor([&] { return valueInput->hasActiveFocus(); }, std::chrono::seconds(5)))
            << "Tab moves to the value";
        QTest::keyClick(&p.window(), Qt::Key_A, Qt::ControlModifier);
        typeKeys(p, value);
        p.shot(key.isEmpty() ? "dialogs_17_host_edit_typed" : "dialogs_16_host_add_typed");
        QTest::keyClick(&p.window(), Qt::Key_Return);
        ASSERT_TRUE(p.waitFor([&] { return rootDepth() == hostsDepth; })) << "Return confirms the form";
        EXPECT_FALSE(shown && within(p.window().activeFocusItem(), shown)) << "the leaving form keeps no key";
        ASSERT_TRUE(p.waitFor([&] { return !p.named("keyField"); }));
        p.settle(QStringLiteral("the form's exit"));
        EXPECT_EQ(watch.pushed, 1) << "one form";
        EXPECT_EQ(watch.mostModal, 1);
        EXPECT_EQ(rootDepth(), hostsDepth);
    };
    enterForm([&] { return p.barAction(l10n.add()); }, QStringLiteral("nas.lan"), QStringLiteral("10.0.0.8"));
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(rowTitles(p).size(), 1);
    EXPECT_NE(rowTitles(p).first().indexOf(QStringLiteral("nas.lan")), -1) << rowTitles(p).first().toStdString();
    enterForm([&] { return p.named("entryRow0"); }, QString(), QStringLiteral("10.0.0.18"));
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(rowTitles(p).size(), 1);
    EXPECT_NE(p.named("entryRow0")->property("subtitle").toString().indexOf(QStringLiteral("10.0.0.18")), -1)
        << p.named("entryRow0")->property("subtitle").toString().toStdString();
    ASSERT_TRUE(p.backTo(generalDepth));
    const OrderedMap<std::string, std::string> hosts = globalState().container().read(patchClashConfigProvider).hosts;
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts.begin()->second, "10.0.0.18");
}
