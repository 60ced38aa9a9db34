// The notices road through the product: nothing asks for the signed-in
// user's notices before somebody signs in; signed in on the welcome panel's
// form, the backend's notice shows on the map home (its action, then its
// dialog in plain text), asked for with the session; the referral link on the
// clipboard is built on the site address of the guest configuration, which
// nothing loaded before the page; logged out and signed in again, the map
// home reads the notices afresh. The power-button home, made by the home
// item's own page builder, is the welcome panel signed out and the branded
// page with the subscription card signed in.
#include "road_harness.h"
#include "road_script.h"

#include "providers/shell_services.h"
#include "ui/navigation/navigator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using road::tr;

namespace {

bool noticesRoadStarted = false;

constexpr const char *noticesPath = "/api/v1/user/notice/fetch";

// The power-button home as the home navigation item builds it, over the
// product's page (nothing in the product lays out the navigation items).
std::unique_ptr<QQuickItem> showHomeItemPage(road::Product &p)
{
    NavigationService *navigation = shellServices().navigation;
    if (!navigation)
        return nullptr;
    const std::vector<NavigationItem> items = navigation->getItems();
    if (items.empty() || items.front().label != PageLabel::home || !items.front().builder)
        return nullptr;
    std::unique_ptr<QQuickItem> page(items.front().builder());
    if (!page)
        return nullptr;
    page->setParentItem(p.content());
    page->setSize(p.content()->size());
    page->setZ(1000);
    return page;
}

bool shownIn(QQuickItem *root, const char *name)
{
    return road::findItem(root, [&](QQuickItem *item) { return item->objectName() == QLatin1String(name); }) != nullptr;
}

// The form keeps the address of the last sign-in.
void signIn(road::Product &p)
{
    QQuickItem *email = p.named("emailField");
    const auto *input = email ? email->property("input").value<QQuickItem *>() : nullptr;
    if (input && input->property("text").toString().isEmpty())
        p.type(email, QString::fromUtf8(road::planEmail));
    EXPECT_EQ(input ? input->property("text").toString() : QString(), QString::fromUtf8(road::planEmail));
    p.type(p.named("passwordField"), QString::fromUtf8(road::planPassword));
    p.click(p.named("loginButton"));
}

QString noticeTooltip(road::Product &p)
{
    const QQuickItem *action = p.named("mapHomeNotice");
    return action ? action->property("tooltip").toString() : QString();
}


} // namespace

TEST(ProductRoad, NoticesRoad)
{
    if (noticesRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    noticesRoadStarted = true;
    Json backend = road::backendScript();
    backend["guestConfig"]["app_url"] = "https://www.velnor.example/";
    backend["notices"] = Json::array({Json{{"title", "Maintenance tonight"},
                                           {"content", "<p>Routes restart at <b>02:00</b>.</p><p>Thanks &amp; sorry!</p>"}}});
    backend["accounts"][0]["invite"] = Json{
        {"codes", Json::array({Json{{"code", "KAI7"}, {"pv", 3}, {"created_at", 1741305600}}})},
        {"stat", Json::array({2, 5000, 300, 20, 1200})}};
    road::Product p(backend, road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::none))
        return;

    // Signed out: no notices are asked for; the home item's page is the welcome panel.
    ASSERT_TRUE(p.waitNamed("loginButton"));
    p.settle(QStringLiteral("the welcome panel"));
    EXPECT_TRUE(p.backend().requestsTo(noticesPath).empty());
    {
        std::unique_ptr<QQuickItem> home = showHomeItemPage(p);
        ASSERT_TRUE(home);
        ASSERT_TRUE(p.waitFor([&] { return shownIn(home.get(), "welcomeHeader"); }));
        EXPECT_FALSE(shownIn(home.get(), "homeViewPage"));
        p.shot("50_home_view_signed_out");
    }

    // Signed in: the notice's action on the map home, its title as the tooltip.
    signIn(p);
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    ASSERT_TRUE(p.waitFor([&] { return noticeTooltip(p) == "Maintenance tonight"; })) << noticeTooltip(p).toStdString();
    const std::vector<Json> asked = p.backend().requestsTo(noticesPath);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["headers"].value("authorization", std::string()), "auth-kai") << asked[0].dump();
    p.shot("51_map_home_notice");

    // The pointer brought onto the action shows its tooltip, drawn in its
    // own colour over the map (sampled in its padding left of the text).
    QQuickItem *noticeAction = p.named("mapHomeNotice");
    ASSERT_TRUE(noticeAction);
    auto *tooltip = noticeAction->findChild<QQuickItem *>(QStringLiteral("roundActionTooltip"));
    ASSERT_TRUE(tooltip);
    const QPoint centre = noticeAction->mapToScene(QPointF(noticeAction->width() / 2, noticeAction->height() / 2)).toPoint();
    QTest::mouseMove(&p.window(), centre + QPoint(0, 80));
    ASSERT_TRUE(p.waitFor([&] { return !tooltip->isVisible(); }, std::chrono::seconds(5)));
    p.settle(QStringLiteral("the map without the tooltip"));
    const QPointF sample = tooltip->mapToScene(QPointF(3, tooltip->height() / 2));
    const QColor map = p.drawnAt(sample);
    QTest::mouseMove(&p.window(), centre);
    ASSERT_TRUE(p.waitFor([&] { return tooltip->isVisible(); }, std::chrono::seconds(5)))
        << "the tooltip shows under a resting pointer";
    const QColor tipColour = road::laidOver(tooltip->property("color").value<QColor>(), map);
    p.waitDrawn(sample, tipColour, 11, QStringLiteral("the tooltip drawn over the map"));
    EXPECT_TRUE(road::nearColour(p.drawnAt(sample), tipColour)) << p.drawnAt(sample).name().toStdString();
    p.shot("51b_map_home_notice_tooltip");

    // Its dialog, opened by a click on the action: the title and the content
    // as plain text. The dialog's scrim covers the action, whose tooltip
    // goes although the pointer still rests on the action.
    p.click(noticeAction);
    QQuickItem *confirm = p.dialogAction("confirmAction");
    ASSERT_TRUE(confirm);
    EXPECT_EQ(p.dialog()->property("title").toString(), "Maintenance tonight");
    EXPECT_TRUE(p.withText("Routes restart at 02:00.\nThanks & sorry!"));
    EXPECT_TRUE(p.waitFor([&] { return !tooltip->isVisible(); }, std::chrono::seconds(5)))
        << "the tooltip stays under the dialog";
    // Where the tooltip stood, the scrim over the map alone.
    const QColor scrim = Navigator::root()->top()->property("barrierColor").value<QColor>();
    ASSERT_TRUE(scrim.isValid());
    p.waitDrawn(sample, road::laidOver(scrim, map), 11, QStringLiteral("the scrim over the map where the tooltip stood"));
    const QColor seen = p.drawnAt(sample);
    EXPECT_TRUE(road::nearColour(seen, road::laidOver(scrim, map))) << seen.name().toStdString() << " where the scrim over the map is "
                                                    << road::laidOver(scrim, map).name().toStdString();
    p.shot("52_notice_dialog");
    p.click(confirm);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));

    // The power-button home signed in: the brand title, the notice and the subscription card.
    {
        std::unique_ptr<QQuickItem> home = showHomeItemPage(p);
        ASSERT_TRUE(home);
        ASSERT_TRUE(p.waitFor([&] { return shownIn(home.get(), "homeViewSubscription"); }, std::chrono::seconds(30)));
        EXPECT_TRUE(shownIn(home.get(), "brandTitle"));
        EXPECT_FALSE(shownIn(home.get(), "welcomeHeader"));
        p.shot("53_home_view_signed_in");
        p.scrollIntoView(road::findItem(home.get(), [](QQuickItem *item) { return item->objectName() == "homeViewSubscription"; }));
        p.shot("53b_home_view_card");
    }

    // The referral link: the site address of the guest configuration, which the page loads itself.
    EXPECT_TRUE(p.backend().requestsTo("/api/v1/guest/comm/config").empty());
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("subscriptionCard"));
    p.click(p.withText(tr("邀请奖励", "Referrals")));
    ASSERT_TRUE(p.waitNamed("inviteCode0"));
    ASSERT_TRUE(p.waitFor([&] { return !p.backend().requestsTo("/api/v1/guest/comm/config").empty(); }));
    p.settle(QStringLiteral("the referrals page"));
    p.click(p.named("inviteCode0"));
    ASSERT_TRUE(p.waitFor([&] { return QGuiApplication::clipboard()->text().contains("KAI7"); }))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "https://www.velnor.example/#/register?code=KAI7");
    p.shot("54_referral_copied");

    // Logged out and signed in again: the map home reads the notices afresh.
    ASSERT_TRUE(p.backTo(2));
    p.click(p.named("logoutButton"));
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitNamed("loginButton"));
    ASSERT_TRUE(p.backTo(1));
    p.backend().set("/notices", Json::array({Json{{"title", "New routes in Osaka"}, {"content", "Try them."}}}));
    signIn(p);
    ASSERT_TRUE(p.waitFor([&] { return noticeTooltip(p) == "New routes in Osaka"; })) << noticeTooltip(p).toStdString();
    EXPECT_EQ(p.backend().requestsTo(noticesPath).size(), 2u);
    p.shot("55_map_home_new_notice");
}
