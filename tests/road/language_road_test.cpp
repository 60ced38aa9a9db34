// The live language switch as a signed-in user meets it: home, the account
// page, its "Advanced settings" (the tools page), the other language chosen
// there; the tools page, the account page underneath, a question asked there
// and the home all read in the new language at once, and the page titles keep
// their size.
#include "road_harness.h"
#include "road_script.h"

#include <QFont>
#include <QFontInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

// The text in the language the road switches to (the other one).
QString switched(const char *zh, const char *en) { return QString::fromUtf8(road::chinese() ? en : zh); }

// The visible page bar title of the top page.
QQuickItem *barTitle(road::Product &p) { return p.named(QStringLiteral("barTitle")); }

// The drawn pixel size of the title's font, however the font states its size.
double titleSize(road::Product &p)
{
    const QQuickItem *title = barTitle(p);
    return title ? QFontInfo(title->property("font").value<QFont>()).pixelSize() : 0.0;
}

QString titleText(road::Product &p)
{
    const QQuickItem *title = barTitle(p);
    return title ? title->property("text").toString() : QString();
}

} // namespace

TEST(ProductRoad, LanguageRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::planAccount))
        return;

    // Home, the account page, its advanced settings: the tools page.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("subscriptionCard"));
    p.settle(QStringLiteral("the account page"));
    const double accountTitle = titleSize(p);
    ASSERT_GT(accountTitle, 0.0);
    p.click(p.named("advancedSettingsRow"));
    ASSERT_TRUE(p.waitNamed("localeItem"));
    p.settle(QStringLiteral("the tools page"));
    const double toolsTitle = titleSize(p);
    ASSERT_GT(toolsTitle, 0.0);

    // The other language, picked from the language row.
    p.click(p.named("localeItem"));
    const QString other = road::chinese() ? QStringLiteral("英语") : QStringLiteral("Simplified Chinese");
    ASSERT_TRUE(p.waitText(other));
    p.settle(QStringLiteral("the language options"));
    p.click(p.withText(other));
    ASSERT_TRUE(p.waitFor([&] { return p.withText(switched("语言", "Language")); }));
    p.shot("40_language_tools");
    EXPECT_EQ(titleSize(p), toolsTitle);

    // The account page underneath, already in the new language.
    ASSERT_TRUE(p.backTo(2));
    EXPECT_TRUE(p.withText(switched("我的订单", "My orders")));
    EXPECT_TRUE(p.withText(switched("退出登录", "Log out")));
    // The subscription card made before the switch.
    EXPECT_TRUE(p.withText(switched("当前订阅", "Current plan")));
    EXPECT_TRUE(p.withText(switched("  剩余流量", "  remaining")));
    EXPECT_EQ(titleText(p), switched("我的账号", "My account")) << titleText(p).toStdString();
    EXPECT_EQ(titleSize(p), accountTitle);
    p.shot("41_language_account");

    // A question asked over it.
    p.click(p.named("logoutButton"));
    QQuickItem *cancel = p.dialogAction("cancelAction");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->property("text").toString(), switched("取消", "Cancel"));
    p.shot("42_language_dialog");
    p.click(cancel);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));

    // Home.
    ASSERT_TRUE(p.backTo(1));
    p.shot("43_language_home");
    EXPECT_TRUE(p.withText(switched("未连接", "Not connected")));
}
