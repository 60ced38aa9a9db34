// The settings road through the product: a returning user with a plan opens
// "Advanced settings" from the account page and, by clicks alone, every
// settings page behind it: the advanced configuration with the network
// page, the DNS overrides, the added rules and their presets, and the
// general page with the port form, the user agents, the excluded Wi-Fi
// names and the hosts editor. Each page is checked by the title in its bar,
// first at the window's own size (the narrow layout, where rows open their
// pages through the container transform) and then at a wide size.
#include "road_harness.h"
#include "road_script.h"

#include "l10n/app_localizations.h"
#include "ui/navigation/navigator.h"

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bool settingsRoadStarted = false;

// The bar title `title` of a page that is shown inside the window.
QQuickItem *shownTitle(road::Product &p, const QString &title)
{
    const QRectF window(0, 0, p.window().width(), p.window().height());
    return road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        if (item->objectName() != QLatin1String("barTitle") || item->property("text").toString() != title)
            return false;
        const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return !place.isEmpty() && window.contains(place.center());
    });
}

int depth()
{
    Navigator *root = Navigator::root();
    return root ? root->depth() : 0;
}

// Clicks `row` and waits for the page titled `title`; screenshot `shot`.
void openPage(road::Product &p, QQuickItem *row, const QString &title, const QString &shot)
{
    ASSERT_TRUE(row) << "no row opens " << title.toStdString();
    p.click(row);
    ASSERT_TRUE(p.waitFor([&] { return shownTitle(p, title) != nullptr; }))
        << "the page " << title.toStdString() << " did not open";
    p.waitMs(700); // its entrance played
    p.shot(shot);
}

// Escape (the window's back key) until the page titled `title` is gone and
// the root navigator is back at `target` routes.
bool closePage(road::Product &p, const QString &title, int target)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (!shownTitle(p, title) && depth() <= target && !p.dialog()) {
            p.waitMs(700);
            return depth() == target;
        }
        QTest::keyClick(&p.window(), Qt::Key_Escape);
        p.waitMs(700);
    }
    return false;
}

// The settings pages behind the tools page, each opened and left again.
void walkSettings(road::Product &p, const QString &size)
{
    const AppLocalizations l10n = currentAppLocalizations();
    const int toolsDepth = depth();

    openPage(p, p.named("advancedItem"), l10n.advancedConfig(), size + "_41_advanced");
    if (testing::Test::HasFatalFailure())
        return;
    const int advancedDepth = depth();
    openPage(p, p.named("networkItem"), l10n.network(), size + "_42_network");
    if (testing::Test::HasFatalFailure())
        return;
    // The network page starts with its "System" section.
    EXPECT_TRUE(p.named("systemProxyRow"));
    ASSERT_TRUE(closePage(p, l10n.network(), advancedDepth));
    openPage(p, p.named("dnsItem"), QStringLiteral("DNS"), size + "_43_dns");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(closePage(p, QStringLiteral("DNS"), advancedDepth));
    openPage(p, p.named("addedRulesItem"), l10n.addedRules(), size + "_44_added_rules");
    if (testing::Test::HasFatalFailure())
        return;
    const int rulesDepth = depth();
    openPage(p, p.barAction(l10n.quickActions()), l10n.quickActions(), size + "_45_rule_presets");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(closePage(p, l10n.quickActions(), rulesDepth));
    ASSERT_TRUE(closePage(p, l10n.addedRules(), advancedDepth));
    ASSERT_TRUE(closePage(p, l10n.advancedConfig(), toolsDepth));

    openPage(p, p.named("generalItem"), l10n.general(), size + "_46_general");
    if (testing::Test::HasFatalFailure())
        return;
    const int generalDepth = depth();
    openPage(p, p.named("portRow"), l10n.port(), size + "_47_port_form");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(closePage(p, l10n.port(), generalDepth));
    openPage(p, p.named("userAgentRow"), l10n.userAgent(), size + "_48_user_agents");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(closePage(p, l10n.userAgent(), generalDepth));
    openPage(p, p.named("onDemandRow"), l10n.onDemand(), size + "_49_on_demand");
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(closePage(p, l10n.onDemand(), generalDepth));
    openPage(p, p.named("hostsRow"), QStringLiteral("Hosts"), size + "_50_hosts");
    if (testing::Test::HasFatalFailure())
        return;
    if (size == QLatin1String("narrow")) {
        // One host added through the map entry form; it is written when the editor closes.
        const int hostsDepth = depth();
        openPage(p, p.barAction(l10n.add()), l10n.add(), size + "_51_host_form");
        if (testing::Test::HasFatalFailure())
            return;
        p.type(p.named("keyField"), QStringLiteral("nas.lan"));
        p.type(p.named("valueField"), QStringLiteral("10.0.0.8"));
        p.shot(size + "_52_host_typed");
        p.click(p.barAction(l10n.confirm()));
        ASSERT_TRUE(p.waitFor([&] { return p.named("entryRow0") && !shownTitle(p, l10n.add()); }));
        EXPECT_EQ(depth(), hostsDepth);
        p.waitMs(700);
        p.shot(size + "_53_hosts_added");
    }
    ASSERT_TRUE(closePage(p, QStringLiteral("Hosts"), generalDepth));
    if (size == QLatin1String("narrow")) {
        QQuickItem *hosts = p.named("hostsRow");
        ASSERT_TRUE(hosts);
        EXPECT_TRUE(p.waitFor([&] { return hosts->property("subtitle").toString() == l10n.itemsCount(1); }))
            << hosts->property("subtitle").toString().toStdString();
    }
    ASSERT_TRUE(closePage(p, l10n.general(), toolsDepth));
}

} // namespace

TEST(ProductRoad, SettingsRoad)
{
    if (settingsRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    settingsRoadStarted = true;
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.signInBeforeStart(QString::fromUtf8(road::planEmail), "tok-kai", "auth-kai");
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    // The account page's "Advanced settings" opens the tools page.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("advancedSettingsRow"));
    p.waitMs(500);
    const QString toolsTitle = road::tr("高级设置", "Advanced settings");
    openPage(p, p.named("advancedSettingsRow"), toolsTitle, "narrow_40_tools");
    if (testing::Test::HasFatalFailure())
        return;

    // At the window's own size.
    EXPECT_EQ(p.window().size(), QSize(440, 600));
    walkSettings(p, "narrow");
    if (testing::Test::HasFatalFailure())
        return;

    // At a wide size, the same pages from the same tools page.
    p.window().resize(1100, 760);
    ASSERT_TRUE(p.waitFor([&] { return p.window().width() == 1100 && shownTitle(p, toolsTitle); }));
    p.waitMs(700);
    p.shot("wide_40_tools");
    walkSettings(p, "wide");
}
