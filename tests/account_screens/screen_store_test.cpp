// The store and account view models against the stand-in backend: the
// checkout's coupon and free orders, the order cards, the referrals and the
// account page's ways out.
#include "screens_fixture.h"

#include "l10n/messages_all.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/account/account_page_model.h"
#include "velnor/screens/checkout/checkout_page_model.h"
#include "velnor/screens/invite/invite_page_model.h"
#include "velnor/screens/orders/orders_page_model.h"
#include "velnor/screens/plans/plans_page_model.h"

#include <QSignalSpy>

#include <functional>

using testing_support::runTask;
using testing_support::ScreensTest;
using testing_support::spinFor;
using testing_support::spinUntil;
using namespace std::chrono_literals;

namespace {

using StoreScreens = ScreensTest;

// The month price is the only price set, so a checkout of this plan starts on that period without
// a selection: 1000 is shown as ¥10.00.
PlanItem proPlan()
{
    PlanItem plan;
    plan.id = 1;
    plan.name = "Pro";
    plan.monthPrice = 1000;
    return plan;
}

// The Pro plan with a one-time price and a traffic reset.
PlanItem resettablePlan()
{
    // The id stays 1, and that is what the tests compare with the subscription's plan_id to decide
    // whether the traffic reset is offered.
    PlanItem plan = proPlan();
    plan.onetimePrice = 5000;
    plan.resetPrice = 300;
    return plan;
}

// The labels of the checkout's periods, in order.
QStringList periodLabels(const VelnorCheckoutPageModel &checkout)
{
    // The rows are read anew at each call, so a later call sees a changed language or an added
    // period.
    QStringList read;
    for (const QVariant &row : checkout.periods())
        read << row.toMap()["label"].toString();
    return read;
}

// One checkout passes through every step, so each step begins with the coupon text and the host
// records the one before it left behind.
TEST_F(StoreScreens, ACouponHoldsUntilTheTextChangesAndAFreeOrderNeedsNoMethod)
{
    // Type 1 takes off a fixed amount: 1000 - 200 leaves 800, shown as ¥8.00. Type 2 takes off a
    // percentage, so 100 leaves nothing to pay; read as a fixed amount it would leave ¥9.00.
    _backend->set("/coupons", Json::array({Json{{"code", "FREE"}, {"name", "All of it"}, {"type", 2}, {"value", 100}},
                                           Json{{"code", "OFF2"}, {"name", "Two off"}, {"type", 1}, {"value", 200}}}));
    _backend->set("/paymentMethods", Json::array());
    start();
    signIn();
    VelnorCheckoutPageModel checkout(env(), proPlan());
    QSignalSpy closed(&checkout, &VelnorCheckoutPageModel::closeRequested);
    // An empty list also ends in "data", so waiting for it proves that the list below is a loaded
    // answer and not a load still running.
    ASSERT_TRUE(spinUntil([&] { return checkout.methodsStatus() == "data"; }));
    EXPECT_TRUE(checkout.methods().isEmpty());

    // No method for an amount to pay.
    runTask(checkout.runSubmit());
    // The whole list is compared, so a second toast would fail too. The submit has to stop before
    // an order is saved, or an unpaid order would be left on the account.
    EXPECT_EQ(_host.errors, std::vector<QString>{"Choose a payment method"});
    EXPECT_EQ(requestsTo("/api/v1/user/order/save"), 0u);

    // The spaces around the code must not matter: the check still finds OFF2.
    checkout.setCouponText(QStringLiteral(" OFF2 "));
    runTask(checkout.runCheckCoupon());
    EXPECT_EQ(checkout.discountText(), "-¥2.00");
    EXPECT_EQ(checkout.toPayText(), "¥8.00");
    EXPECT_EQ(checkout.couponHelp(), "Applied \"Two off\", ¥2.00 off");
    // No check runs after this change. The new text alone drops the coupon and puts the price back
    // from ¥8.00 to ¥10.00.
    checkout.setCouponText(QStringLiteral(" OFF2 x"));
    EXPECT_FALSE(checkout.coupon());
    EXPECT_EQ(checkout.toPayText(), "¥10.00");

    checkout.setCouponText(QStringLiteral("NOPE"));
    runTask(checkout.runCheckCoupon());
    // Only the last toast is read, because the missing payment method has already put one in the
    // list.
    EXPECT_EQ(_host.errors.back(), "Invalid coupon");
    EXPECT_FALSE(checkout.coupon());

    // A full discount: ordered with the placeholder method and paid at once.
    checkout.setCouponText(QStringLiteral("FREE"));
    // The method list is still empty. The submit that was refused above now goes through only
    // because 1000 less 100 percent is 0.
    runTask(checkout.runCheckCoupon());
    EXPECT_EQ(checkout.toPayText(), "¥0.00");
    runTask(checkout.runSubmit());
    EXPECT_EQ(closed.count(), 1);
    // This has to be an assertion that stops the test, since the next line takes the first
    // request. The body is recorded as text and needs its own parse.
    ASSERT_EQ(requestsTo("/api/v1/user/order/save"), 1u);
    const Json saved = parseJson(_backend->requestsTo("/api/v1/user/order/save")[0]["body"].get<std::string>());
    EXPECT_EQ(saved["coupon_code"], "FREE") << "the coupon's own code";
    const Json checkedOut =
        parseJson(_backend->requestsTo("/api/v1/user/order/checkout")[0]["body"].get<std::string>());
    EXPECT_EQ(checkedOut["method"], 0);
    // With nothing to pay, the page closes without the payment wait being opened even once.
    EXPECT_EQ(_host.waitsShown, 0);
}

TEST_F(StoreScreens, ACouponCheckAnsweredAfterTheTextChangedIsDropped)
{
    // OFF2 is the only coupon the backend knows, so a check of OTHER further down is sure to be
    // refused.
    _backend->set("/coupons", Json::array({Json{{"code", "OFF2"}, {"name", "Two off"}, {"type", 1}, {"value", 200}}}));
    start();
    signIn();
    VelnorCheckoutPageModel checkout(env(), proPlan());
    ASSERT_TRUE(spinUntil([&] { return checkout.methodsStatus() == "data"; }));

    // A valid coupon answered late, after the text changed: not applied.
    _backend->fault("/api/v1/user/coupon/check", Json{{"delayMs", 300}, {"times", 1}});
    checkout.setCouponText(QStringLiteral("OFF2"));
    // The check is started without being run to its end. With the answer held back for 300 ms, the
    // text can change while the request is still out.
    checkout.checkCoupon();
    ASSERT_TRUE(checkout.checking());
    checkout.setCouponText(QStringLiteral("OTHER"));
    ASSERT_TRUE(spinUntil([&] { return !checkout.checking(); }));
    // One request means that typing OTHER did not start a check by itself.
    EXPECT_EQ(requestsTo("/api/v1/user/coupon/check"), 1u);
    EXPECT_FALSE(checkout.coupon());
    EXPECT_EQ(checkout.toPayText(), "¥10.00");

    // A refusal answered late is not shown for the new text either.
    _backend->fault("/api/v1/user/coupon/check", Json{{"delayMs", 300}, {"times", 1}});
    // The field holds OTHER now, so this answer is a refusal. The earlier delay was good for one
    // request only, which is why it is set again.
    checkout.checkCoupon();
    checkout.setCouponText(QStringLiteral("OFF2"));
    ASSERT_TRUE(spinUntil([&] { return !checkout.checking(); }));
    // Nothing before this point shows an error either, so the list must be empty as a whole.
    EXPECT_TRUE(_host.errors.empty());

    // The order carries no coupon the field does not show.
    checkout.submit();
    // The submit stays open until the payment wait ends, so it is started and then watched through
    // the host. The fixture's single method lets it get this far without a choice.
    ASSERT_TRUE(spinUntil([&] { return _host.wait != nullptr; }));
    ASSERT_EQ(requestsTo("/api/v1/user/order/save"), 1u);
    const Json saved = parseJson(_backend->requestsTo("/api/v1/user/order/save")[0]["body"].get<std::string>());
    // OFF2 is in the field, but its check was never accepted. The key has to be absent, not merely
    // empty.
    EXPECT_FALSE(saved.contains("coupon_code"));
    // Going back ends the wait with a result, which lets the submit finish while the checkout and
    // the host still exist.
    _host.wait->back();
    ASSERT_TRUE(spinUntil([&] { return !checkout.submitting(); }));
}

TEST_F(StoreScreens, OrderCardsPayWithTheOnlyMethodOrAPickedOneAndCancelAfterAsking)
{
    start();
    signIn();
    // Both orders are in place before the page is built, so its first load already has them.
    // Status 0 is the one that can still be paid.
    addOrder("T1", 0);
    addOrder("T2", 3);
    VelnorOrdersPageModel page(env());
    ASSERT_TRUE(spinUntil([&] { return page.status() == "data"; }));
    ASSERT_EQ(page.cards().size(), 2);
    // The two orders share the same creation time, so the test relies on no order between them and
    // picks the card by its state. If neither were unpaid, the assertion below would stop the
    // test.
    auto *unpaid = qobject_cast<VelnorOrderCardModel *>(page.cards()[0]->property("unpaid").toBool()
                                                            ? page.cards()[0]
                                                            : page.cards()[1]);
    ASSERT_TRUE(unpaid && unpaid->unpaid());
    EXPECT_EQ(unpaid->title(), "Order #9");
    // 1000 is shown as ¥10.00. The creation time is midnight UTC on 2025-03-07, which the
    // environment's zone of eight hours ahead turns into 08:00.
    EXPECT_EQ(unpaid->summary(), "Monthly  ·  ¥10.00");
    EXPECT_EQ(unpaid->detail(), "2025-03-07 08:00  ·  T1");

    // One method: no choice dialog.
    QPointer<VelnorOrderCardModel> card(unpaid);
    // The card is held through a QPointer because the page may replace its cards while the payment
    // runs; the wait below accepts a card that is gone as well as one that is idle.
    card->pay();
    ASSERT_TRUE(spinUntil([&] { return _host.wait != nullptr; }));
    EXPECT_TRUE(_host.offeredMethods.empty());
    EXPECT_TRUE(card->busy());
    _host.wait->back();
    ASSERT_TRUE(spinUntil([&] { return !card || !card->busy(); }));

    // Two methods and the choice dismissed: nothing happens.
    _backend->set("/paymentMethods", Json::array({Json{{"id", 5}, {"name", "Card"}, {"payment", "card"}},
                                                  Json{{"id", 6}, {"name", "Wallet"}, {"payment", "wallet"}}}));
    // The payment above worked from a list with one method. Without this, the next one could still
    // use that list and never offer a choice.
    _container->invalidate(velnorPaymentMethodsProvider);
    // The earlier payment may already have asked for a checkout, so the test compares with this
    // count and not with zero.
    const size_t checkouts = requestsTo("/api/v1/user/order/checkout");
    ASSERT_TRUE(card);
    // The host's pickedMethod is unset, which stands for a dismissed choice. No wait opens, so the
    // payment can be run to its end here.
    runTask(card->runPay());
    EXPECT_EQ(_host.offeredMethods.size(), 2u);
    EXPECT_EQ(requestsTo("/api/v1/user/order/checkout"), checkouts);
    EXPECT_FALSE(card->busy());

    // Cancelling asks first.
    _host.answers = {false, true};
    // The first call takes the false from the queue and must send nothing; the second takes the
    // true and cancels T1.
    runTask(card->runCancel());
    EXPECT_EQ(requestsTo("/api/v1/user/order/cancel"), 0u);
    runTask(card->runCancel());
    EXPECT_EQ(_host.successes.back(), "Order cancelled");
    EXPECT_EQ(_backend->state()["orders"]["T1"]["status"], 2);
    // The size is checked before the cards are indexed, because the list reloads after the
    // cancellation. T1 has to stay listed, only no longer as unpaid.
    ASSERT_TRUE(spinUntil([&] { return page.cards().size() == 2 && !page.cards()[0]->property("unpaid").toBool() &&
                                       !page.cards()[1]->property("unpaid").toBool(); }));
}

TEST_F(StoreScreens, InviteLinksFollowTheSiteAddressAndANewCodeReloadsTheList)
{
    // The spaces and the final slash are deliberate: the link expected below has neither the
    // spaces nor a doubled slash.
    _backend->set("/guestConfig", Json{{"app_url", " https://site.example.com/ "}});
    _backend->set("/accounts/0/invite", Json{{"codes", Json::array({Json{{"code", "C1"}, {"pv", 3}, {"created_at", 1741305600}}})},
                                             {"stat", Json::array({2, 5000, 300, 20})}});
    start();
    signIn();
    // The delay set next applies to one request. Had something loaded the configuration already,
    // the page would not have to wait for it and the fallback could not be seen.
    EXPECT_FALSE(_container->exists(velnorGuestConfigProvider));
    // Before the page's own load of the guest configuration answers: the backend address.
    _backend->fault("/api/v1/guest/comm/config", Json{{"delayMs", 300}, {"times", 1}});
    VelnorInvitePageModel page(env());
    EXPECT_EQ(page.linkOf(QStringLiteral("C1")), _backend->http(QStringLiteral("/#/register?code=C1")));
    // The list and the guest configuration answer separately, so each has its own wait.
    ASSERT_TRUE(spinUntil([&] { return page.status() == "data"; }));
    ASSERT_TRUE(spinUntil([&] { return page.linkOf(QStringLiteral("C1")).startsWith("https://site"); }));
    EXPECT_EQ(page.availableText(), "¥0.00") << "a missing figure is 0";
    // The backend's fourth number, 20, is the page's second figure: the page has its own order and
    // does not follow the array's.
    EXPECT_EQ(page.stats()[1].toMap()["value"], "20%");
    EXPECT_EQ(page.codes()[0].toMap()["detail"], "3 visits  ·  2025-03-07");
    // The argument is a position in codes(), so 0 copies the link of C1.
    runTask(page.runCopyLink(0));
    EXPECT_EQ(_host.copied, std::vector<QString>{"https://site.example.com/#/register?code=C1"});
    EXPECT_EQ(_host.successes.back(), "Invite link copied");

    runTask(page.runGenerate());
    EXPECT_EQ(_host.successes.back(), "New invite code created");
    // The success toast does not prove that the list is new, so the second code is waited for.
    ASSERT_TRUE(spinUntil([&] { return page.codes().size() == 2; }));
}

// A reload (a pull, or a list that reloads after an action) keeps the last
// list on the page: "data" stays, with `refreshing` set until the new list is
// there; only a first load shows the loading view.
TEST_F(StoreScreens, AReloadKeepsTheOrdersAndTheReferralsOnThePage)
{
    start();
    signIn();
    addOrder("T1", 0);
    VelnorOrdersPageModel orders(env());
    VelnorInvitePageModel invite(env());
    // Both first loads must be over; otherwise the retries below would count as first loads and
    // show the loading view.
    ASSERT_TRUE(spinUntil([&] { return orders.status() == "data" && invite.status() == "data"; }));
    EXPECT_FALSE(orders.refreshing());
    EXPECT_FALSE(invite.refreshing());

    // The getters are functions so that each check reads the live model again, before, during and
    // after the reload.
    struct Page {
        const char *path;
        std::function<void()> reload;
        std::function<QString()> status;
        std::function<bool()> refreshing;
        std::function<bool()> shown; // the last list is still there
    };
    const std::vector<Page> pages{
        {"/api/v1/user/order/fetch", [&] { orders.retry(); }, [&] { return orders.status(); },
         [&] { return orders.refreshing(); }, [&] { return orders.cards().size() == 1; }},
        {"/api/v1/user/invite/fetch", [&] { invite.retry(); }, [&] { return invite.status(); },
         [&] { return invite.refreshing(); }, [&] { return invite.stats().size() == 4; }},
    };
    for (const Page &page : pages) {
        SCOPED_TRACE(page.path);
        // The delay keeps the reload open long enough for its middle state to be read.
        _backend->fault(page.path, Json{{"delayMs", 300}, {"times", 1}});
        // The first load has already asked this path. Only a count above this one proves that the
        // reload is under way, and the checks that follow would pass wrongly or too early without
        // it.
        const size_t asked = requestsTo(page.path);
        page.reload();
        ASSERT_TRUE(spinUntil([&] { return requestsTo(page.path) > asked; }));
        EXPECT_EQ(page.status(), "data") << "the list gave way to the loading view";
        EXPECT_TRUE(page.refreshing());
        EXPECT_TRUE(page.shown());
        ASSERT_TRUE(spinUntil([&] { return !page.refreshing(); }));
        EXPECT_EQ(page.status(), "data");
        EXPECT_TRUE(page.shown());
    }

    // A reload that fails shows the banner; its retry, with nothing kept to
    // show, is a plain load again.
    _backend->fault("/api/v1/user/order/fetch", Json{{"status", 500}, {"times", 1}});
    // One answer with status 500 is enough: the page must leave "data" for "error", and
    // `refreshing` must not stay set after the failure.
    orders.retry();
    ASSERT_TRUE(spinUntil([&] { return orders.status() == "error"; }));
    EXPECT_FALSE(orders.refreshing());
}

// The checkout's period labels follow a switch of the language while the
// page is open, the traffic reset's too.
TEST_F(StoreScreens, TheCheckoutPeriodLabelsFollowTheLanguage)
{
    // The locale is set first so that the expected English labels do not depend on the machine or
    // on an earlier test.
    setCurrentLocaleName(QStringLiteral("en_US"));
    // Plan 1 is the plan being bought, and holding it is what makes the traffic reset available.
    _backend->set("/accounts/0/subscribe/plan_id", 1);
    start();
    signIn();
    // The subscription is loaded before the checkout is built, so the reset is among the periods
    // from the start.
    runTask(_container->future(velnorSubscribeProvider));
    VelnorCheckoutPageModel checkout(env(), resettablePlan());
    const auto labels = [&] { return periodLabels(checkout); };
    EXPECT_EQ(labels(), (QStringList{"Monthly", "One-time", "Traffic reset"}));
    // The spy is made just before the switch, so it counts nothing earlier. No event loop runs
    // before the check, so the signal has to come during the switch itself.
    QSignalSpy changed(&checkout, &VelnorCheckoutPageModel::changed);
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(labels(), (QStringList{"月付", "一次性", "流量重置包"}));
}

// A subscription of the plan that arrives after the checkout opened (the
// page opened while another plan was held) adds the traffic reset at the
// end, once, and the chosen period stays chosen.
TEST_F(StoreScreens, TheTrafficResetFollowsASubscriptionThatArrivesAfterTheCheckoutOpened)
{
    setCurrentLocaleName(QStringLiteral("en_US"));
    // Plan 2 is not the plan being bought, so the checkout opens without the traffic reset.
    _backend->set("/accounts/0/subscribe/plan_id", 2);
    start();
    signIn();
    runTask(_container->future(velnorSubscribeProvider));
    VelnorCheckoutPageModel checkout(env(), resettablePlan());
    const auto labels = [&] { return periodLabels(checkout); };
    EXPECT_EQ(labels(), (QStringList{"Monthly", "One-time"}));
    // Position 1 is the one-time price. The choice is kept as a position, so a period inserted
    // ahead of it would silently change what is bought.
    checkout.selectPeriod(1);

    _backend->set("/accounts/0/subscribe/plan_id", 1);
    // Changing the backend is not enough: the loaded subscription has to be dropped before the
    // provider asks again.
    _container->invalidate(velnorSubscribeProvider);
    runTask(_container->future(velnorSubscribeProvider));
    // The checkout may take in the new subscription a little after the future is done, so the
    // third label is waited for.
    ASSERT_TRUE(spinUntil([&] { return labels().size() == 3; })) << labels().join(", ").toStdString();
    EXPECT_EQ(labels(), (QStringList{"Monthly", "One-time", "Traffic reset"}));
    EXPECT_EQ(checkout.selectedPeriod(), std::optional<std::size_t>(1));
    // Asked again, the same subscription adds nothing more.
    _container->invalidate(velnorSubscribeProvider);
    runTask(_container->future(velnorSubscribeProvider));
    EXPECT_EQ(labels(), (QStringList{"Monthly", "One-time", "Traffic reset"}));
}

TEST_F(StoreScreens, TheAccountPageFollowsTheSignInAndLogsOutOnlyAfterAsking)
{
    start();
    VelnorAccountPageModel page(env());
    QSignalSpy popped(&page, &VelnorAccountPageModel::popToFirstRequested);
    ASSERT_TRUE(spinUntil([&] { return page.view() == "welcome"; }));
    // The store is built while nobody is signed in and has to say so at once, without a wait.
    VelnorPlansPageModel store(env());
    EXPECT_EQ(store.status(), "welcome");

    signIn();
    // The sign-in and the subscription arrive separately, and the card read below needs both.
    ASSERT_TRUE(spinUntil([&] { return page.view() == "signedIn" && page.subscriptionStatus() != "loading"; }));
    EXPECT_EQ(page.email(), "bo@example.com");
    EXPECT_EQ(page.avatarLetter(), "B");
    EXPECT_EQ(page.joinedText(), "Joined 2025-03-07");
    ASSERT_NE(page.subscriptionCard(), nullptr);
    // The fixture's account has a null plan_id, so the card offers to buy a plan.
    EXPECT_EQ(page.subscriptionCard()->storeButtonText(), "Buy a plan");

    // The first question is dismissed without an answer, which must count as a refusal; only the
    // explicit true signs out.
    _host.answers = {std::nullopt, true};
    runTask(page.runLogout());
    EXPECT_TRUE(_config->isLoggedIn()) << "dismissed";
    runTask(page.runLogout());
    EXPECT_FALSE(_config->isLoggedIn());
    // One signal after two runs shows that the dismissed question did not send the user away from
    // the page.
    EXPECT_EQ(popped.count(), 1);
    ASSERT_TRUE(spinUntil([&] { return page.view() == "welcome"; }));
}

} // namespace
