// The account and store view models against the stand-in backend, with a
// recording host in place of the window and the clock stepped by hand.
#include "screens_fixture.h"

#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_remote_config_notifier.h"
#include "velnor/screens/checkout/checkout_page_model.h"
#include "velnor/screens/common/email_code_field_model.h"
#include "velnor/screens/login/login_form_model.h"
#include "velnor/screens/invite/invite_page_model.h"
#include "velnor/screens/login/route_selector_model.h"
#include "velnor/screens/orders/orders_page_model.h"
#include "velnor/screens/payment/pay_order.h"
#include "velnor/screens/plans/plans_page_model.h"
#include "velnor/screens/register/register_page_model.h"
#include "velnor/screens/reset_password/forget_password_page_model.h"

#include <QSignalSpy>

using testing_support::closedPort;
using testing_support::runTask;
using testing_support::ScreensTest;
using testing_support::spinFor;
using testing_support::spinUntil;
using namespace std::chrono_literals;

namespace {

// The tests use these paths in two ways: to count the requests that reached the backend and to
// tell the backend how to answer the next ones. A count of zero shows that a check failed before
// anything was sent.
constexpr const char *loginPath = "/api/v1/passport/auth/login";
constexpr const char *checkPath = "/api/v1/user/order/check";
constexpr const char *checkoutPath = "/api/v1/user/order/checkout";
constexpr const char *cancelPath = "/api/v1/user/order/cancel";
constexpr const char *sendCodePath = "/api/v1/passport/comm/sendEmailVerify";

using FlowScreens = ScreensTest;

// The send action is a coroutine that parks on a one-shot value, so the test decides when a send
// ends and how. No backend is started, since the environment needs nothing but the clock for the
// countdown.
TEST_F(FlowScreens, TheCodeButtonCountsDownOnlyAfterASentCode)
{
    VelnorScreenEnv env;
    env.clock = &_clock;
    std::shared_ptr<OneShot<bool>> reply;
    int sends = 0;
    auto field = std::make_unique<VelnorEmailCodeFieldModel>(env, [&]() -> QCoro::Task<bool> {
        ++sends;
        reply = OneShot<bool>::create();
        // The coroutine keeps its own share of the one-shot value, because the outer variable is
        // replaced at the next send. An outcome without a value is read as a refused send.
        auto waiting = reply;
        co_return (co_await waiting->wait()).value_or(false);
    });
    EXPECT_EQ(field->buttonText(), "Get code");

    field->send();
    EXPECT_TRUE(field->sending());
    EXPECT_FALSE(field->enabled());
    field->send();
    EXPECT_EQ(sends, 1) << "a second press while a send is awaited";
    // A refusal must free the button without starting the countdown, which is why the clock is
    // expected to hold no timer afterwards.
    reply->complete(false);
    ASSERT_TRUE(spinUntil([&] { return !field->sending(); }));
    EXPECT_TRUE(field->enabled()) << "a refused send frees the button at once";
    EXPECT_EQ(field->countdown(), 0);
    EXPECT_EQ(_clock.pendingTimers(), 0u);

    field->send();
    reply->complete(true);
    ASSERT_TRUE(spinUntil([&] { return !field->sending(); }));
    EXPECT_EQ(field->countdown(), 60);
    EXPECT_EQ(field->buttonText(), "Resend in 60s");
    EXPECT_FALSE(field->enabled());
    // The steps of 1, 58 and 1 seconds take the count from 60 to 59, to 1 and to 0. The button
    // stays disabled at 1 and comes back at 0, when the timer has to be gone as well.
    _clock.advance(1s);
    EXPECT_EQ(field->buttonText(), "Resend in 59s");
    _clock.advance(58s);
    EXPECT_EQ(field->countdown(), 1);
    EXPECT_FALSE(field->enabled());
    _clock.advance(1s);
    EXPECT_EQ(field->countdown(), 0);
    EXPECT_TRUE(field->enabled());
    EXPECT_EQ(field->buttonText(), "Get code");
    EXPECT_EQ(_clock.pendingTimers(), 0u);

    // A field that goes away mid-count leaves no timer behind.
    field->send();
    reply->complete(true);
    ASSERT_TRUE(spinUntil([&] { return field->countdown() == 60; }));
    // The timer must go with its model. If it stayed registered, the two-second step below would
    // run a tick for a field that no longer exists.
    field.reset();
    EXPECT_EQ(_clock.pendingTimers(), 0u);
    _clock.advance(2s);
}

// A local failure, a refused attempt and a successful sign-in follow each other on one form, so
// the request counts add up over the whole test.
TEST_F(FlowScreens, SignInChecksFirstSendsThePasswordAsTypedAndIgnoresASecondSubmission)
{
    start();
    VelnorLoginFormModel form(env());
    QSignalSpy succeeded(&form, &VelnorLoginFormModel::succeeded);
    // The success action runs while the form still shows its loading state.
    std::vector<bool> loadingAtSuccess;
    // The slot runs directly inside the emission, so it records the loading state of that very
    // moment. A read after the signal would find the state already cleared.
    QObject::connect(&form, &VelnorLoginFormModel::succeeded, [&] { loadingAtSuccess.push_back(form.loading()); });

    // The address is typed with blanks around it, while the request body checked further down must
    // equal the fixture's address.
    form.setEmail(QStringLiteral(" bo@example.com "));
    runTask(form.handleLogin());
    EXPECT_EQ(form.error(), "Enter your password");
    // The empty password is caught before the network is used, so this attempt adds nothing to the
    // request count.
    EXPECT_EQ(requestsTo(loginPath), 0u);

    form.setPassword(QStringLiteral("wrong"));
    runTask(form.handleLogin());
    EXPECT_EQ(form.error(), "Incorrect email or password");
    EXPECT_FALSE(form.loading());
    EXPECT_EQ(form.password(), "wrong") << "the typed texts stay";

    // The keyboard's submission while the button's sign-in runs.
    _backend->fault(loginPath, Json{{"delayMs", 300}, {"times", 1}});
    form.setPassword(QString::fromUtf8(password));
    form.submit();
    EXPECT_TRUE(form.loading());
    form.submit();
    // This call has to return without a request of its own, because the form is still loading. The
    // sign-in from the first submission is then awaited through its signal.
    runTask(form.handleLogin());
    ASSERT_TRUE(spinUntil([&] { return succeeded.count() == 1; }));
    EXPECT_EQ(requestsTo(loginPath), 2u) << "one refused attempt, one sign-in";
    const Json sent = parseJson(_backend->requestsTo(loginPath).back()["body"].get<std::string>());
    EXPECT_EQ(sent["email"], email);
    EXPECT_EQ(sent["password"], password);
    EXPECT_TRUE(form.error().isEmpty());
    EXPECT_FALSE(form.loading());
    // One entry means one success, and its value shows that loading was still on at that time. The
    // check just above shows it was off again afterwards.
    EXPECT_EQ(loadingAtSuccess, std::vector<bool>{true});
    ASSERT_TRUE(_container->read(velnorAuthProvider).requireValue());
    EXPECT_EQ(storedPreferences().dump().find("pass word"), std::string::npos) << "the password is never stored";
    // A duplicate success could arrive late, so the event loop gets some real time before the
    // signal is counted again.
    spinFor(50ms);
    EXPECT_EQ(succeeded.count(), 1);
}

TEST_F(FlowScreens, AutoSelectReportsASwitchOnlyWhenThereIsARoute)
{
    const std::string live = _backend->http().toStdString();
    const std::string dead = QStringLiteral("http://127.0.0.1:%1").arg(closedPort()).toStdString();
    struct Case {
        std::vector<std::string> candidates;
        const char *success;
        const char *error;
    };
    const std::vector<Case> cases{
        {{dead, live}, "Switched to the fastest route", nullptr},
        // Nobody answers: the first address is kept as the fallback.
        {{dead}, "Switched to the fastest route", nullptr},
        {{}, nullptr, "No server route available. Check your network and try again"},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.candidates.size());
        // The recording host is emptied for each case. Otherwise a message from the previous
        // candidates would satisfy or break the comparison.
        _host = {};
        start(item.candidates);
        QObject screen;
        runTask(VelnorRouteSelectorModel::autoSelectRoute(env(), &screen));
        // Exactly one of the two texts is set in each case. A null text demands an empty list, so
        // a success accompanied by an error fails as well.
        EXPECT_EQ(_host.successes, item.success ? std::vector<QString>{item.success} : std::vector<QString>{});
        EXPECT_EQ(_host.errors, item.error ? std::vector<QString>{item.error} : std::vector<QString>{});
    }

    // Rows: the active one marked; a tap makes another one active, cleaned.
    VelnorRouteSelectorModel selector(env());
    // The loop ended with the case that has no candidates, so this selector is built on an empty
    // configuration and has no rows.
    EXPECT_TRUE(selector.routes().isEmpty());
    start(std::vector<std::string>{live, dead});
    // The rows come from the remote configuration, so it is awaited before the model is built. The
    // two rows can then be asserted at once, without spinning.
    runTask(_container->future(velnorRemoteConfigProvider));
    VelnorRouteSelectorModel rows(env());
    QSignalSpy closed(&rows, &VelnorRouteSelectorModel::closeRequested);
    ASSERT_EQ(rows.routes().size(), 2);
    EXPECT_EQ(rows.routes()[0].toMap()["title"], "Route 1");
    EXPECT_EQ(rows.routes()[0].toMap()["address"], "127.0.0.1");
    EXPECT_TRUE(rows.routes()[0].toMap()["active"].toBool());
    // Row 1 is the dead address. A choice made by hand is taken although nothing answers there,
    // and it also asks for the selector to be closed.
    runTask(rows.runChoose(1));
    // Both rows show the same host without its port, so the full active address is what tells the
    // two routes apart.
    EXPECT_EQ(_config->activeApi(), QString::fromStdString(dead));
    EXPECT_TRUE(rows.routes()[1].toMap()["active"].toBool());
    EXPECT_EQ(closed.count(), 1);
}

// The dialog polls every three seconds of the hand-stepped clock, while replies arrive in real
// time. Each step is therefore an advance that starts a check, followed by a spin until the reply
// has been handled.
TEST_F(FlowScreens, TheWaitDialogKeepsOneCheckOutAndClosesOnPaidOrCancelled)
{
    start();
    signIn();
    // The second argument is the status the backend reports. In these tests 0 keeps the dialog
    // waiting, 1, 3 and 4 end it as paid, and 2 ends it as cancelled.
    addOrder("T1", 0);

    // The payment data is a code and not a web address, so there is nothing to reopen and the
    // message does not mention an opened page.
    auto wait = std::make_unique<VelnorPaymentWaitModel>(env(), QStringLiteral("T1"), QStringLiteral("pay-code-1"));
    QSignalSpy closed(wait.get(), &VelnorPaymentWaitModel::closeRequested);
    EXPECT_FALSE(wait->canReopen());
    EXPECT_EQ(wait->message(), "Finish paying. Your plan activates automatically.");

    // The timer's check says nothing about an unpaid order; the button's does.
    _clock.advance(3s);
    // The backend counts a request before the model has seen the reply. Waiting for the count
    // alone could leave the check still running, and the manual check below would then be dropped.
    ASSERT_TRUE(spinUntil([&] { return requestsTo(checkPath) == 1 && !wait->checking(); }));
    runTask(wait->check(true));
    EXPECT_TRUE(_host.errors.size() == 1 && _host.errors[0].startsWith("Payment not received yet."));

    // A slow reply: the next tick and the button find a check outstanding.
    _backend->fault(checkPath, Json{{"delayMs", 400}, {"times", 1}});
    _clock.advance(3s);
    ASSERT_TRUE(wait->checking());
    // The button and the tick after it must both find the slow check outstanding and send nothing.
    // The total of 3 is the first tick, the first manual check and this delayed one.
    wait->paid();
    _clock.advance(3s);
    ASSERT_TRUE(spinUntil([&] { return !wait->checking(); }));
    EXPECT_EQ(requestsTo(checkPath), 3u);

    // A failed automatic check is silent; a failed manual one is shown.
    _backend->fault(checkPath, Json{{"status", 500}, {"message", "Server busy"}, {"times", 2}});
    _clock.advance(3s);
    ASSERT_TRUE(spinUntil([&] { return requestsTo(checkPath) == 4 && !wait->checking(); }));
    EXPECT_EQ(_host.errors.size(), 1u);
    runTask(wait->check(true));
    EXPECT_EQ(_host.errors.back(), "Server busy");

    // Credited counts as paid and takes back the early "not received yet";
    // the poll stops with the dialog.
    EXPECT_TRUE(_host.withdrawn.empty());
    _backend->set("/orders/T1/status", 4);
    _clock.advance(3s);
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    // Two errors have been shown by now, and just the first, the "not received yet" text, is taken
    // back. The "Server busy" message stays as it is.
    EXPECT_EQ(_host.withdrawn, std::vector<QString>{_host.errors.front()});
    // The result is asked for after the dialog has closed, so the outcome has to be kept for a
    // caller that awaits it late.
    EXPECT_TRUE(runTask(wait->result()));
    const size_t checks = requestsTo(checkPath);
    // Nine seconds would be three more ticks. The short real wait gives a stray request time to
    // reach the backend before the counts are compared.
    _clock.advance(9s);
    spinFor(100ms);
    EXPECT_EQ(requestsTo(checkPath), checks);

    // Cancelled: reported, and the dialog closes with false.
    addOrder("T2", 2);
    auto cancelled = std::make_unique<VelnorPaymentWaitModel>(env(), QStringLiteral("T2"),
                                                              QStringLiteral("https://pay.example.com/T2"));
    EXPECT_TRUE(cancelled->canReopen());
    cancelled->reopen();
    EXPECT_EQ(_host.opened, std::vector<QString>{"https://pay.example.com/T2"});
    _clock.advance(3s);
    EXPECT_FALSE(runTask(cancelled->result()));
    EXPECT_EQ(_host.errors.back(), "Order cancelled");

    // "Back" leaves the order as it is.
    addOrder("T3", 0);
    auto back = std::make_unique<VelnorPaymentWaitModel>(env(), QStringLiteral("T3"), QString());
    // Going back ends the wait with false but must not cancel anything, so the backend still holds
    // the order as unpaid and it can be paid later.
    back->back();
    EXPECT_FALSE(runTask(back->result()));
    EXPECT_EQ(_backend->state()["orders"]["T3"]["status"], 0);
}

// Each case runs a payment up to the wait dialog, looks at what the host was asked to do, then
// marks the order paid so that the coroutine can finish.
TEST_F(FlowScreens, PaymentDataIsOpenedOnlyAsAWebAddressAndCopiedOtherwise)
{
    start();
    signIn();
    PaymentMethod card;
    card.id = 5;
    struct Case {
        Json reply;
        bool opened;
        bool copied;
    };
    // The address decides, not the type: a script address of type 1 is copied just like the code
    // of type 0. Empty data is neither opened nor copied, yet the wait dialog is still shown.
    const std::vector<Case> cases{
        {Json{{"type", 1}, {"data", "https://pay.example.com/checkout/T1"}}, true, false},
        {Json{{"type", 0}, {"data", "httpcode:pay-123"}}, false, true},
        {Json{{"type", 1}, {"data", "javascript:alert(1)"}}, false, true},
        {Json{{"type", 1}, {"data", ""}}, false, false},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.reply.dump());
        _host = {};
        addOrder("T1", 0);
        // The given reply replaces the backend's own checkout answer, while the order itself is
        // real and can be polled by the dialog.
        _backend->fault(checkoutPath, Json{{"status", 200}, {"json", item.reply}, {"times", 1}});
        QObject screen;
        bool paid = false;
        bool done = false;
        // The payment does not end until the dialog does, so running it to completion here would
        // block the test. The coroutine reaches its locals through the lambda's captures, so the
        // lambda and the flags must outlive it.
        auto body = [&]() -> QCoro::Task<void> {
            auto paying = velnor::payOrder(env(), &screen, card, QStringLiteral("T1"));
            paid = co_await std::move(paying);
            done = true;
        };
        auto running = body();
        // The dialog comes after the opening or copying, so once it exists the host's records for
        // that step are complete.
        ASSERT_TRUE(spinUntil([&] { return _host.wait != nullptr; }));
        EXPECT_EQ(!_host.opened.empty(), item.opened);
        EXPECT_EQ(!_host.copied.empty(), item.copied);
        if (item.copied && !_host.copied.empty()) {
            EXPECT_EQ(_host.copied[0], QString::fromStdString(item.reply["data"].get<std::string>()));
            EXPECT_EQ(_host.successes, std::vector<QString>{"Payment details copied to clipboard"});
        }
        EXPECT_EQ(_host.wait->canReopen(), item.opened);
        _backend->set("/orders/T1/status", 1);
        _clock.advance(3s);
        // The flag is set after the payment's result was stored, which makes it safe to read the
        // result from here on.
        ASSERT_TRUE(spinUntil([&] { return done; }));
        EXPECT_TRUE(paid);
        EXPECT_EQ(_host.successes.back(), "Payment received, your plan is active");
    }

    // Nothing left to pay: no browser, no clipboard, no dialog.
    _host = {};
    // Type -1 means the order needs no payment. The call succeeds straight away, so it can be run
    // to its end without stepping the clock.
    _backend->fault(checkoutPath, Json{{"status", 200}, {"json", Json{{"type", -1}, {"data", true}}}, {"times", 1}});
    QObject screen;
    EXPECT_TRUE(runTask(velnor::payOrder(env(), &screen, card, QStringLiteral("T1"))));
    EXPECT_EQ(_host.waitsShown, 0);
    EXPECT_TRUE(_host.opened.empty() && _host.copied.empty());

    // A refused checkout is shown and nothing else happens.
    _host = {};
    // The earlier fault is used up, so this refusal is the backend's own answer to an order it
    // does not know.
    EXPECT_FALSE(runTask(velnor::payOrder(env(), &screen, card, QStringLiteral("T-unknown"))));
    EXPECT_EQ(_host.errors, std::vector<QString>{"Order does not exist"});
    EXPECT_EQ(_host.waitsShown, 0);
}

// No browser could be started for the payment page: the wait dialog says so
// and offers the address to copy; a later "Reopen" that reaches a browser
// brings the usual text back.
TEST_F(FlowScreens, APaymentPageNoBrowserTookIsOfferedToCopy)
{
    start();
    signIn();
    PaymentMethod card;
    card.id = 5;
    addOrder("T1", 0);
    const std::string address = "https://pay.example.com/checkout/T1";
    _backend->fault(checkoutPath, Json{{"status", 200}, {"json", Json{{"type", 1}, {"data", address}}}, {"times", 1}});
    // The host reports three outcomes: true for a started browser, false for none, and no value
    // when nothing is known. The last one is used further down.
    _host.browserOutcome = false;
    QObject screen;
    bool done = false;
    auto body = [&]() -> QCoro::Task<void> {
        auto paying = velnor::payOrder(env(), &screen, card, QStringLiteral("T1"));
        co_await std::move(paying);
        done = true;
    };
    auto running = body();
    ASSERT_TRUE(spinUntil([&] { return _host.wait != nullptr; }));
    // The reference is good while the payment waits for the dialog. Its last use is the step back
    // at the end, which lets the payment finish.
    VelnorPaymentWaitModel &wait = *_host.wait;
    EXPECT_TRUE(wait.browserFailed());
    EXPECT_TRUE(wait.message().startsWith("No browser could be started")) << wait.message().toStdString();
    EXPECT_EQ(wait.copyText(), "Copy address");

    wait.copyAddress();
    // Copying and its confirmation are awaited separately, since both arrive through the event
    // loop after the call has returned.
    ASSERT_TRUE(spinUntil([&] { return !_host.copied.empty(); }));
    EXPECT_EQ(_host.copied, std::vector<QString>{QString::fromStdString(address)});
    ASSERT_TRUE(spinUntil([&] { return !_host.successes.empty(); }));
    EXPECT_EQ(_host.successes.back(), "Address copied");

    _host.browserOutcome = true;
    wait.reopen();
    ASSERT_TRUE(spinUntil([&] { return !wait.browserFailed(); }));
    EXPECT_EQ(wait.message(), "Finish paying on the page that opened. Your plan activates automatically.");
    // Declined this time: nothing is known about the browser, the text stays.
    _host.browserOutcome = std::nullopt;
    // Without a known outcome the earlier state must stay. The browser started last time, so the
    // failure flag is expected to remain false.
    wait.reopen();
    spinFor(50ms);
    EXPECT_FALSE(wait.browserFailed());

    // The payment has to finish before the test ends, because its coroutine still refers to local
    // variables of this function.
    wait.back();
    ASSERT_TRUE(spinUntil([&] { return done; }));
}

// The tested call answers whether a new order may be placed: true when nothing is unpaid or the
// old order was cancelled, false when the user dismissed the question or went to the old order.
TEST_F(FlowScreens, AnUnpaidOrderIsSettledBeforeANewOne)
{
    start();
    signIn();
    PlanItem plan;
    plan.id = 1;
    plan.name = "Pro";
    plan.monthPrice = 1000;
    VelnorCheckoutPageModel checkout(env(), plan);

    EXPECT_TRUE(runTask(checkout.settlePendingOrder())) << "no unpaid order";
    EXPECT_TRUE(_host.questions.empty());

    addOrder("T1", 0);
    // One answer is used up per question, in this order: dismissed, confirmed, declined. Declining
    // is the "Cancel order" button, so false is the answer that cancels.
    _host.answers = {std::nullopt, true, false};
    EXPECT_FALSE(runTask(checkout.settlePendingOrder())) << "dismissed";
    EXPECT_EQ(requestsTo(cancelPath), 0u);
    ASSERT_EQ(_host.questions.size(), 1u);
    EXPECT_EQ(_host.questions[0].confirmText, "Continue");
    EXPECT_EQ(_host.questions[0].cancelText, "Cancel order");

    EXPECT_FALSE(runTask(checkout.settlePendingOrder())) << "continued on the orders page";
    EXPECT_EQ(_host.ordersPagesOpened, 1);
    EXPECT_EQ(requestsTo(cancelPath), 0u);

    EXPECT_TRUE(runTask(checkout.settlePendingOrder())) << "cancelled";
    EXPECT_EQ(_backend->state()["orders"]["T1"]["status"], 2);
    EXPECT_EQ(_host.successes.back(), "The unpaid order was cancelled. Please continue");
}

// Once the unpaid order is cancelled the new one is placed, also when the
// checkout was closed while the cancel was under way; it is not paid then,
// and nothing is said.
TEST_F(FlowScreens, TheNewOrderIsPlacedAfterTheCancelAlsoWhenTheCheckoutClosedMeanwhile)
{
    start();
    signIn();
    addOrder("T1", 0);
    PlanItem plan;
    plan.id = 1;
    plan.name = "Pro";
    plan.monthPrice = 1000;
    auto checkout = std::make_unique<VelnorCheckoutPageModel>(env(), plan);
    // The payment methods are loaded first, so that the missing checkout request at the end cannot
    // be explained by a page that had no method to pay with.
    ASSERT_TRUE(spinUntil([&] { return checkout->methodsStatus() == "data"; }));
    _host.answers = {false}; // "Cancel order"
    _backend->fault(cancelPath, Json{{"delayMs", 300}, {"times", 1}});
    checkout->submit();
    // The request is counted when it arrives, while its reply is held back for 300 ms. The page is
    // destroyed inside that gap.
    ASSERT_TRUE(spinUntil([&] { return requestsTo(cancelPath) == 1u; }));
    checkout.reset();

    // The saved order shows that the work after the cancel carries on without the page model, so
    // that part must not touch the model's members.
    ASSERT_TRUE(spinUntil([&] { return requestsTo("/api/v1/user/order/save") == 1u; }));
    EXPECT_EQ(_backend->state()["orders"]["T1"]["status"], 2);
    spinFor(50ms);
    EXPECT_EQ(requestsTo(checkoutPath), 0u) << "not paid from a closed page";
    EXPECT_TRUE(_host.successes.empty());
    EXPECT_TRUE(_host.errors.empty());
}

TEST_F(FlowScreens, ABackendThatAnswersFalseHasNotDoneIt)
{
    start();
    signIn();
    // The HTTP status is 200 and just the data says false, so a caller that looks at the status
    // alone would report success. The reply is good for one request and is installed anew for each
    // action.
    const Json refused{{"status", 200}, {"json", Json{{"data", false}}}, {"times", 1}};

    // "Get code": the failure said, no countdown.
    VelnorForgetPasswordPageModel reset(env());
    reset.setEmail(QString::fromUtf8(email));
    _backend->fault(sendCodePath, refused);
    runTask(reset.emailCodeField()->runSend());
    EXPECT_EQ(reset.emailCodeField()->countdown(), 0);
    EXPECT_TRUE(reset.emailCodeField()->enabled());
    EXPECT_EQ(_host.errors, std::vector<QString>{"The verification code could not be sent. Try again later"});
    EXPECT_TRUE(_host.successes.empty());

    // A password reset that the backend refuses leaves the page open with the reason.
    _host = {};
    QSignalSpy resetClosed(&reset, &VelnorForgetPasswordPageModel::closeRequested);
    _backend->fault("/api/v1/passport/auth/forget", refused);
    // The code and both passwords pass the local checks, so the refusal comes from the backend and
    // not from the form.
    reset.setEmailCode(QStringLiteral("123456"));
    reset.setPassword(QStringLiteral("new password"));
    reset.setConfirmation(QStringLiteral("new password"));
    runTask(reset.handleReset());
    EXPECT_EQ(resetClosed.count(), 0);
    EXPECT_EQ(reset.error(), "The password could not be reset. Try again");
    EXPECT_TRUE(_host.successes.empty());

    // The checkout's unpaid order not cancelled: no second order, the button free again.
    _host = {};
    addOrder("T1", 0);
    PlanItem plan;
    plan.id = 1;
    plan.name = "Pro";
    plan.monthPrice = 1000;
    VelnorCheckoutPageModel checkout(env(), plan);
    ASSERT_TRUE(spinUntil([&] { return checkout.methodsStatus() == "data"; }));
    _host.answers = {false}; // "Cancel order"
    _backend->fault(cancelPath, refused);
    runTask(checkout.runSubmit());
    // One cancel request and no save request show that the flow stopped at the refusal and did not
    // go on to a second order.
    EXPECT_EQ(requestsTo(cancelPath), 1u);
    EXPECT_EQ(requestsTo("/api/v1/user/order/save"), 0u);
    EXPECT_EQ(_host.errors, std::vector<QString>{"The order could not be cancelled. Try again"});
    EXPECT_TRUE(_host.successes.empty());
    EXPECT_FALSE(checkout.submitting());
    EXPECT_EQ(_backend->state()["orders"]["T1"]["status"], 0);

    // The same order's card on the orders page.
    _host = {};
    VelnorOrderCardModel card(env(), runTask(_api->getOrders()).front());
    // On the order card the question is whether to cancel, so true confirms it. The checkout's
    // question works the other way round, where false cancels.
    _host.answers = {true};
    _backend->fault(cancelPath, refused);
    runTask(card.runCancel());
    EXPECT_EQ(_host.errors, std::vector<QString>{"The order could not be cancelled. Try again"});
    EXPECT_TRUE(_host.successes.empty());
    EXPECT_FALSE(card.busy());

    // A new invite code that was not made: the list is not reloaded.
    _host = {};
    VelnorInvitePageModel invite(env());
    ASSERT_TRUE(spinUntil([&] { return invite.status() == "data"; }));
    // The page has already loaded its list, so the count is taken now and compared later. An
    // unchanged number means no reload followed the failure.
    const size_t fetches = requestsTo("/api/v1/user/invite/fetch");
    _backend->fault("/api/v1/user/invite/save", refused);
    runTask(invite.runGenerate());
    EXPECT_EQ(_host.errors, std::vector<QString>{"The invite code could not be created. Try again"});
    EXPECT_TRUE(_host.successes.empty());
    spinFor(50ms);
    EXPECT_EQ(requestsTo("/api/v1/user/invite/fetch"), fetches);
}

// This is the one test that walks the whole path: plan list, checkout, order, payment page,
// polling and the closed checkout.
TEST_F(FlowScreens, FromPlansToAPaidOrder)
{
    start();
    signIn();
    VelnorPlansPageModel plans(env());
    ASSERT_TRUE(spinUntil([&] { return plans.status() == "data"; }));
    ASSERT_TRUE(plans.canContinue());
    // The caller takes ownership of the checkout model, so the raw pointer goes straight into a
    // smart pointer.
    std::unique_ptr<VelnorCheckoutPageModel> checkout(plans.makeCheckout());
    ASSERT_TRUE(checkout);
    QSignalSpy closed(checkout.get(), &VelnorCheckoutPageModel::closeRequested);
    ASSERT_TRUE(spinUntil([&] { return checkout->methodsStatus() == "data"; }));
    EXPECT_EQ(checkout->toPayText(), "¥10.00");
    EXPECT_TRUE(checkout->methods()[0].toMap()["selected"].toBool());

    checkout->submit();
    ASSERT_TRUE(checkout->submitting());
    // The second press comes while the first is still submitting and must not place another order.
    checkout->submit();
    ASSERT_TRUE(spinUntil([&] { return _host.wait != nullptr; }));
    EXPECT_EQ(requestsTo("/api/v1/user/order/save"), 1u) << "one order for two presses";
    ASSERT_EQ(_host.opened.size(), 1u);
    EXPECT_TRUE(_host.opened[0].startsWith("https://pay.example.com/checkout/T"));
    // The backend chooses the order number, so the test reads it from the last part of the opened
    // address and uses it to mark that order paid.
    const std::string tradeNo = _host.opened[0].section(QLatin1Char('/'), -1).toStdString();
    _backend->set("/orders/" + tradeNo + "/status", 3);
    _clock.advance(3s);
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }));
    EXPECT_FALSE(checkout->submitting());
    EXPECT_EQ(_host.successes.back(), "Payment received, your plan is active");
}

TEST_F(FlowScreens, RegisteringWithAnEmailCode)
{
    // The guest configuration is set before the start, so the page's first load already finds the
    // code requirement, the domain list and the unusable terms address.
    _backend->set("/guestConfig", Json{{"is_email_verify", 1}, {"email_whitelist_suffix", Json::array({"example.org"})},
                                       {"tos_url", "javascript:alert(1)"}});
    start();
    VelnorRegisterPageModel page(env());
    QSignalSpy closed(&page, &VelnorRegisterPageModel::closeRequested);
    // The code requirement turns true when the configuration has arrived. Waiting for it also
    // makes sure that the domain list applies to the sends below.
    ASSERT_TRUE(spinUntil([&] { return page.needsEmailCode(); }));
    EXPECT_TRUE(page.termsAddress().isEmpty()) << "not a web address: no link";

    // This domain is not on the list, so the send must fail locally with no request and no
    // countdown.
    page.setEmail(QStringLiteral("new@example.com"));
    runTask(page.emailCodeField()->runSend());
    EXPECT_EQ(page.error(), "Only these email domains are allowed: example.org");
    EXPECT_EQ(requestsTo(sendCodePath), 0u);
    EXPECT_EQ(page.emailCodeField()->countdown(), 0);

    page.setEmail(QStringLiteral(" new@example.org "));
    runTask(page.emailCodeField()->runSend());
    EXPECT_TRUE(page.error().isEmpty());
    EXPECT_EQ(page.emailCodeField()->countdown(), 60);
    EXPECT_EQ(_host.successes.back(), "A verification code was sent to your email");
    // The backend filed the code under the address without blanks, which shows that the typed
    // blanks were removed before sending.
    const std::optional<std::string> code = _backend->emailCode("new@example.org");
    ASSERT_TRUE(code);

    page.setPassword(QStringLiteral("12345678"));
    page.setConfirmation(QStringLiteral("12345678"));
    runTask(page.handleRegister());
    EXPECT_EQ(page.error(), "Enter the email verification code");
    page.setEmailCode(QString::fromStdString(*code));
    page.create();
    // The second press falls into the running registration, and a single request is expected for
    // both.
    page.create();
    ASSERT_TRUE(spinUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(closed.at(0).at(0).toBool());
    EXPECT_EQ(requestsTo("/api/v1/passport/auth/register"), 1u);
    // Registering also signs the user in, so the container must hold the new account without a
    // separate login.
    const auto user = _container->read(velnorAuthProvider).requireValue();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->email, "new@example.org");
}

TEST_F(FlowScreens, AResetLeavesTheUserSignedOut)
{
    start();
    VelnorForgetPasswordPageModel page(env());
    QSignalSpy closed(&page, &VelnorForgetPasswordPageModel::closeRequested);
    page.setEmail(QString::fromUtf8(email));
    runTask(page.emailCodeField()->runSend());
    ASSERT_EQ(page.emailCodeField()->countdown(), 60);
    // If no code had been issued, the empty text would make the reset fail and the page would stay
    // open, which the signal count below would catch.
    page.setEmailCode(QString::fromStdString(_backend->emailCode(email).value_or("")));
    page.setPassword(QStringLiteral("new password"));
    page.setConfirmation(QStringLiteral("new password"));
    runTask(page.handleReset());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(_host.successes.back(), "Password reset. Log in with your new password");
    // Resetting the password does not sign anyone in. The user is sent back to log in with the new
    // one.
    EXPECT_FALSE(_config->isLoggedIn());
}

} // namespace
