// A new user's account road through the product: the welcome panel, "Sign
// up" with the e-mail code the stand-in sent, the plans, the checkout with a
// coupon and a fee, the order placed and its payment page handed to the
// browser, "I've paid" pressed too early, paid at the stand-in, the wait
// dialog closed with a success notice that takes the place of "not received
// yet", the managed profile in SQLite, the orders (one continued, one
// cancelled), a referral link on the clipboard, "Advanced settings" and the
// log-out that removes the profile. Then, for a returning user whose backend
// is down, the session error and the route selector.
#include "road_harness.h"
#include "road_script.h"

#include "common/files/app_path.h"
#include "manager/status/status_manager_host.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/navigator.h"
#include "ui/sheets/sheets.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

using road::tr;

namespace {

bool productStarted = false;

// The product starts once per process.
bool claimProcess()
{
    if (productStarted)
        return false;
    productStarted = true;
    return true;
}

QString databasePath() { return testing_support::runTask(appPath().databasePath()); }

// The cards that assistive technology reads as buttons although they take
// no press: every node of the window's tree read as a button whose item is
// the button of a card marked inert.
QStringList inertCardsReadAsButtons(QQuickWindow &window)
{
    QStringList found;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *node, int depth) {
        if (!node || depth > 64)
            return;
        if (node->role() == QAccessible::Button) {
            // The card whose own button it is (the nearest item with `inert`).
            QQuickItem *card = qobject_cast<QQuickItem *>(node->object());
            while (card && card->metaObject()->indexOfProperty("inert") < 0)
                card = card->parentItem();
            if (card && card->property("inert").toBool() && card->property("button").value<QObject *>() == node->object())
                found << QStringLiteral("%1 (\"%2\")").arg(card->objectName(), node->text(QAccessible::Name));
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&window), 0);
    return found;
}

// The trade number of the account's newest order at the stand-in.
std::string newestOrder(testing_support::StandInBackend &backend, const std::string &email)
{
    std::string newest;
    std::int64_t newestId = -1;
    const Json state = backend.state();
    for (const auto &[tradeNo, order] : state["orders"].items())
        if (order.value("owner", std::string()) == email && order.value("id", std::int64_t(0)) > newestId) {
            newestId = order.value("id", std::int64_t(0));
            newest = tradeNo;
        }
    return newest;
}

// A pull on the shown page reloads `path` (answered late) while the item
// named `kept` stays on screen; the refresh ring shows under the bar until
// the new list is there, and the page's loading view never takes its place.
void expectReloadKeepsList(road::Product &p, const char *path, const char *kept, const char *state)
{
    p.backend().fault(path, Json{{"delayMs", 2500}, {"times", 1}});
    const size_t asked = p.backend().requestsTo(path).size();
    p.pullDown(p.named("pageList"));
    ASSERT_TRUE(p.waitFor([&] { return p.backend().requestsTo(path).size() > asked; })) << path;
    p.waitUntil(QStringLiteral("the refresh ring"), [&] { return p.named("pageRefreshRing") != nullptr; });
    EXPECT_TRUE(p.named("pageRefreshRing")) << path;
    EXPECT_TRUE(p.named(QString::fromLatin1(kept))) << path << ": the list gave way while it reloads";
    EXPECT_FALSE(p.named(QString::fromLatin1(state))) << path;
    ASSERT_TRUE(p.waitFor([&] { return !p.named("pageRefreshRing"); })) << path;
    EXPECT_TRUE(p.named(QString::fromLatin1(kept))) << path;
}

} // namespace

TEST(ProductRoad, AccountRoad)
{
    if (!claimProcess())
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    const std::string email = "new.user@example.com";
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    // A fresh home: the window opens at 440 by 600 on the welcome panel.
    EXPECT_EQ(p.window().size(), QSize(440, 600));
    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    p.shot("01_welcome");

    // "Sign up": the registration sheet; the e-mail code comes from the stand-in's record.
    p.click(p.named("secondaryButton"));
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    QQuickItem *sheet = Route::of(p.named("registerEmail"));
    ASSERT_TRUE(sheet);
    auto inSheet = [&](const QString &label) {
        return road::findItem(sheet, [&](QQuickItem *item) {
            return item->property("label").toString() == label && item->property("input").isValid();
        });
    };
    p.type(p.named("registerEmail"), QString::fromStdString(email));
    p.click(p.named("sendCodeButton"));
    ASSERT_TRUE(p.waitFor([&] { return p.backend().emailCode(email).has_value(); }));
    p.type(inSheet(tr("邮箱验证码", "Email code")), QString::fromStdString(*p.backend().emailCode(email)));
    p.type(inSheet(tr("密码", "Password")), QStringLiteral("secret pass 9"));
    p.type(inSheet(tr("确定密码", "Confirm password")), QStringLiteral("secret pass 9"));
    p.shot("02_register");
    p.click(road::findItem(sheet, [&](QQuickItem *item) { return item->property("text").toString() == tr("创建", "Create"); }));

    // Signed in without a plan: the sheet closes on the map home with its actions.
    ASSERT_TRUE(p.waitFor([&] { return p.named("mapHomeScreen") && !p.named("registerEmail"); }));
    EXPECT_EQ(p.backend().requestsTo("/api/v1/passport/auth/register").size(), 1u);
    p.shot("03_signed_in");

    // The plans, then the checkout with a coupon and the method's fee.
    p.click(p.named("mapHomePlans"));
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *next = p.named("nextButton");
        return next && next->isEnabled() && p.named("planCard0");
    }));
    p.shot("04_plans");
    p.click(p.named("nextButton"));
    ASSERT_TRUE(p.waitNamed("methodTile0"));
    // A screen reader hears the method with its fee.
    QAccessibleInterface *method = QAccessible::queryAccessibleInterface(p.named("methodTile0"));
    ASSERT_TRUE(method);
    EXPECT_EQ(method->text(QAccessible::Description), tr("手续费 5%", "Fee 5%"));
    // The coupon field is labelled "Enter coupon code" (the label stays while
    // a code is typed), asks for the ordinary keyboard and keeps to one line:
    // a long code runs along it.
    QQuickItem *coupon = p.field(tr("输入优惠券码", "Enter coupon code"));
    ASSERT_TRUE(coupon);
    EXPECT_EQ(coupon, p.named("couponField"));
    EXPECT_EQ(coupon->property("input").value<QQuickItem *>()->property("inputMethodHints").toInt(), int(Qt::ImhNone));
    const qreal oneLine = coupon->height();
    p.type(coupon, QStringLiteral("A-VERY-LONG-COUPON-CODE-THAT-RUNS-WELL-PAST-THE-END-OF-THE-FIELD-2026"));
    p.settle(QStringLiteral("the field laid out with the long code"));
    EXPECT_EQ(coupon->height(), oneLine);
    QQuickItem *label = p.withText(tr("输入优惠券码", "Enter coupon code"));
    EXPECT_TRUE(label && label->isVisible()) << "the label stays over a typed code";
    p.retype(coupon, QStringLiteral("SAVE10"));
    p.click(p.named("applyCouponButton"));
    // ¥30.00 less 10 % is ¥27.00; the fee of 5 % on that is ¥1.35.
    ASSERT_TRUE(p.waitFor([&] {
        QQuickItem *toPay = p.named("toPayText");
        return toPay && toPay->property("text").toString() == QStringLiteral("¥28.35");
    })) << (p.named("toPayText") ? p.named("toPayText")->property("text").toString().toStdString() : "no total");
    p.shot("05_checkout");
    p.setSystemDark(true);
    p.shot("05b_checkout_dark");
    p.setSystemDark(false);
    p.settle(QStringLiteral("the change back to light"));

    // "Place order": the payment page goes to the browser after "Go".
    p.click(p.named("placeOrderButton"));
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() && p.dialog()->findChild<QQuickItem *>("confirmAction"); }));
    p.shot("06_external_link");
    const std::string tradeNo = newestOrder(p.backend(), email);
    ASSERT_FALSE(tradeNo.empty());
    p.click(p.dialog()->findChild<QQuickItem *>("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] { return !p.opened().isEmpty(); }));
    EXPECT_EQ(p.opened().first().toString(), QString::fromStdString("https://pay.example.com/checkout/" + tradeNo));

    // The wait dialog follows the closing question and stays.
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() && p.dialog()->findChild<QQuickItem *>("waitMessage"); }));
    p.settle(QStringLiteral("the wait dialog's entrance"));
    ASSERT_TRUE(p.dialog() && p.dialog()->findChild<QQuickItem *>("waitMessage"));
    p.shot("07_payment_wait");

    // "I've paid" before the money came in: the order is not paid yet.
    const QString notReceived = tr("您还未支付，如已支付请等待，系统将会在5分钟内自动处理。",
                                   "Payment not received yet. If you've paid, it will be processed within 5 minutes.");
    const QString paidNotice = tr("支付成功，套餐已开通", "Payment received, your plan is active");
    // A press while the timer's check is out is dropped: pressed again then.
    for (int press = 0; press < 3 && !p.withText(notReceived); ++press) {
        p.click(p.dialog()->findChild<QQuickItem *>("paidAction"));
        p.waitFor([&] { return p.withText(notReceived) != nullptr; }, std::chrono::seconds(4));
    }
    ASSERT_TRUE(p.withText(notReceived));
    // The notice keeps clear of the dialog's whole card: its title, the
    // spinner and the text (and of the window's edges).
    p.settle(QStringLiteral("the notice's entrance"));
    {
        const QQuickItem *card = p.noticeCard(notReceived);
        ASSERT_TRUE(card);
        const QRectF notice = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF dialog = p.dialogCard();
        ASSERT_FALSE(dialog.isEmpty());
        EXPECT_FALSE(notice.intersects(dialog)) << "the notice covers the dialog";
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(p.window().size())).contains(notice));
        p.shot("07b_not_received");
    }
    // From here on, the two notices never show together.
    StatusManagerHost *status = StatusManagerHost::of(p.dialog());
    ASSERT_TRUE(status);
    bool contradicted = false;
    QObject watch;
    QObject::connect(&status->state(), &StatusManagerState::entriesChanged, &watch, [&] {
        bool pending = false, paid = false;
        for (const StatusMessageEntry &entry : status->state().entries()) {
            pending |= entry.visible && entry.message.text == notReceived.toStdString();
            paid |= entry.visible && entry.message.text == paidNotice.toStdString();
        }
        contradicted |= pending && paid;
    });

    // Paid at the stand-in: the plan is active there; the dialog closes with a notice.
    p.backend().set("/orders/" + testing_support::StandInBackend::pointerKey(tradeNo) + "/status", 3);
    Json subscribe = p.backend().state()["accounts"][1]["subscribe"];
    subscribe["plan_id"] = 1;
    subscribe["transfer_enable"] = 107374182400LL;
    subscribe["expired_at"] = 4102444800LL;
    subscribe["plan"] = Json{{"id", 1}, {"name", "Pro"}};
    p.backend().set("/accounts/1/subscribe", subscribe);
    // The dialog asks every 3 s; on a loaded machine each round takes longer.
    ASSERT_TRUE(p.waitFor([&] { return p.withText(paidNotice); }, std::chrono::seconds(90)));
    EXPECT_FALSE(p.dialog() && p.dialog()->findChild<QQuickItem *>("waitMessage"));
    EXPECT_FALSE(contradicted) << "\"not received yet\" stayed beside the paid notice";
    p.settle(QStringLiteral("the notices' motion"));
    EXPECT_FALSE(p.withText(notReceived));
    p.shot("08_paid");
    ASSERT_TRUE(p.waitFor([&] { return testing_support::profileLabels(databasePath()).contains("Velnor VPN"); },
                          std::chrono::seconds(30)))
        << testing_support::profileLabels(databasePath()).join(", ").toStdString();

    // Two unpaid orders wait at the stand-in.
    for (const char *unpaid : {"U1", "U2"})
        p.backend().set(std::string("/orders/") + unpaid,
                        road::unpaidOrder(unpaid[1] == '1' ? 101 : 102, unpaid, email));

    // The account page, then the orders.
    ASSERT_TRUE(p.backTo(1));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitNamed("subscriptionCard"));
    p.shot("09_account");
    // Its cards that take no press (the subscription, the menu) are no buttons.
    EXPECT_EQ(inertCardsReadAsButtons(p.window()).join(QStringLiteral(", ")).toStdString(), "");
    p.click(p.withText(tr("我的订单", "My orders")));
    ASSERT_TRUE(p.waitNamed("payOrderButton"));
    p.shot("10_orders");
    // The paid order is listed among them.
    EXPECT_GE(p.backend().requestsTo("/api/v1/user/order/fetch").size(), 1u);

    // One unpaid order continued: its payment page goes to the browser again.
    p.click(p.named("payOrderButton"));
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] { return p.opened().size() == 2; }));
    EXPECT_TRUE(p.opened().last().toString().startsWith("https://pay.example.com/checkout/U"));
    QQuickItem *back = p.dialogAction("backAction");
    p.shot("10b_continued_wait");
    p.click(back);
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    p.settle(QStringLiteral("the dialog's exit"));

    // The other cancelled, after its question.
    ASSERT_TRUE(p.waitNamed("cancelOrderButton"));
    p.click(p.named("cancelOrderButton"));
    p.click(p.dialogAction("confirmAction"));
    ASSERT_TRUE(p.waitFor([&] {
        const Json orders = p.backend().state()["orders"];
        return orders["U1"]["status"] == 2 || orders["U2"]["status"] == 2;
    }));
    p.shot("11_orders_after");
    // A pull reloads the orders while their cards stay, with the ring under
    // the bar until the new list is there.
    expectReloadKeepsList(p, "/api/v1/user/order/fetch", "statusBadge", "ordersState");

    // A referral link, read back from the clipboard.
    ASSERT_TRUE(p.backTo(2));
    p.click(p.withText(tr("邀请奖励", "Referrals")));
    ASSERT_TRUE(p.waitFor([&] { return p.barAction(tr("生成邀请码", "Create invite code")) != nullptr; }));
    p.click(p.barAction(tr("生成邀请码", "Create invite code")));
    ASSERT_TRUE(p.waitNamed("inviteCode0"));
    p.shot("12_referrals");
    expectReloadKeepsList(p, "/api/v1/user/invite/fetch", "inviteCode0", "inviteState");
    p.click(p.named("inviteCode0"));
    ASSERT_TRUE(p.waitFor([&] { return QGuiApplication::clipboard()->text().contains("INV"); }))
        << QGuiApplication::clipboard()->text().toStdString();
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.startsWith(p.backend().http())) << link.toStdString();

    // "Advanced settings" opens the settings tools page.
    ASSERT_TRUE(p.backTo(2));
    p.click(p.named("advancedSettingsRow"));
    ASSERT_TRUE(p.waitNamed("localeItem"));
    p.shot("13_advanced_settings");

    // In a wide window it opens as "My orders" and "Referrals" open theirs, in
    // a side sheet, and the settings pages still open from it.
    ASSERT_TRUE(p.backTo(2));
    const QSize narrow = p.window().size();
    p.window().resize(1100, 760);
    ASSERT_TRUE(p.waitFor([&] { return p.window().width() == 1100; }));
    p.settle(QStringLiteral("the widened layout"));
    // By keys this time: Tab to the row, Space opens it.
    ASSERT_TRUE(p.tabTo([&] { return p.named("advancedSettingsRow"); }));
    p.key(Qt::Key_Space);
    ASSERT_TRUE(p.waitNamed("localeItem"));
    EXPECT_TRUE(road::ancestorOf<SideSheetRoute>(p.named("localeItem")));
    p.shot("13b_advanced_settings_wide");
    p.click(p.named("generalItem"));
    ASSERT_TRUE(p.waitNamed("minimizeOnExitRow"));
    p.shot("13c_general_wide");
    ASSERT_TRUE(p.backTo(2));
    p.window().resize(narrow);
    ASSERT_TRUE(p.waitFor([&] { return p.window().size() == narrow; }));

    // Log out: after its question the profile is gone and the welcome panel is back.
    ASSERT_TRUE(p.backTo(2));
    p.click(p.named("logoutButton"));
    QQuickItem *confirmLogout = p.dialogAction("confirmAction");
    p.shot("14_logout_question");
    p.click(confirmLogout);
    ASSERT_TRUE(p.waitFor([&] { return !testing_support::profileLabels(databasePath()).contains("Velnor VPN"); }));
    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    p.shot("15_signed_out");
}

TEST(ProductRoad, OfflineRoad)
{
    if (!claimProcess())
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    road::Product p(road::backendScript(), road::coreScript());
    // A returning user: signed in before, two routes held, and the backend now down.
    const QStringList routes{p.backend().http(), p.backend().other()};
    p.pointAccountAt(routes);
    p.signInBeforeStart(QString::fromUtf8(road::planEmail), "tok-kai", "auth-kai");
    p.stopBackend();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    // The account page shows the session error with its ways out.
    ASSERT_TRUE(p.waitNamed("mapHomeAccount"));
    p.click(p.named("mapHomeAccount"));
    ASSERT_TRUE(p.waitText(tr("切换服务器线路", "Switch server route")));
    const QQuickItem *banner = p.named("errorBannerText");
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->property("text").toString().startsWith(tr("无法获取账户信息：", "Could not load account: ")))
        << banner->property("text").toString().toStdString();
    p.shot("20_session_error");

    // "Switch server route" lists the held candidates.
    p.click(p.withText(tr("切换服务器线路", "Switch server route")));
    ASSERT_TRUE(p.waitNamed("routeRow1"));
    for (int i = 0; i < routes.size(); ++i) {
        QQuickItem *row = p.named("routeRow" + QString::number(i));
        ASSERT_TRUE(row);
        // A screen reader hears the route's host and which route is in use
        // (the stored one, kept while no route answers).
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text(QAccessible::Name), tr("线路 %1", "Route %1").arg(i + 1));
        EXPECT_EQ(read->text(QAccessible::Description), QUrl(routes[i]).host());
        EXPECT_EQ(bool(read->state().selected), i == 0) << "route " << i + 1;
    }
    p.shot("21_route_selector");
}
