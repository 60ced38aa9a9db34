/*
 * Runs VelnorApi against a local backend process and checks both sides of each call: the value or
 * message the caller gets, and the request the backend recorded. The fixture gives each test its
 * own seeded backend, a config pointing at its plain HTTP origin and an API object built on that
 * config. Tests change the backend's state or set a fault for one path, then run the operation to
 * its end with runTask. Time limits are tested by advancing the fixture's clock instead of
 * waiting.
 */
#include "account_fixture.h"
#include "stand_in_backend.h"

#include "common/http/http_client.h"
#include "velnor/api/velnor_api.h"
#include "velnor/config/velnor_config.h"

#include "support/log_capture.h"

#include <QNetworkAccessManager>

using testing_support::AccountTest;
using testing_support::closedPort;
using testing_support::LogCapture;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;
using testing_support::StandInBackend;
using namespace std::chrono_literals;

namespace {

// These three repeat values from seededState() and must change together with it. The '+' and '/'
// in the subscription token make a missing percent-encoding visible: the encoded form is
// "sub%2Btoken%2F1".
const char *const alicePassword = "correct horse";
const char *const aliceAuth = "auth-alice-secret";
const char *const aliceSubscription = "sub+token/1";

// Tests assert on results derived from these numbers, so a change here moves expectations further
// down: u and d give the remaining traffic, the plan prices and the coupon give the order total. A
// plan's "content" is JSON held in a string, hence the escaped quotes.
Json seededState()
{
    return parseJson(R"({
      "now": 1800000000,
      "accounts": [{
        "email": "alice@example.com", "password": "correct horse", "token": "login-token-alice", "is_admin": 0,
        "auth_data": "auth-alice-secret",
        "user": {"created_at": 1700000000, "uuid": "u-1", "balance": 0, "plan_id": "1"},
        "subscribe": {"plan_id": 1, "token": "sub+token/1", "expired_at": 1900000000, "u": 100, "d": 200,
                      "transfer_enable": 1073741824, "subscribe_url": "", "email": "alice@example.com",
                      "plan": {"id": 1, "name": "Basic"}},
        "invite": {"codes": [{"id": 1, "code": "ALICE1", "pv": 3, "created_at": 1}], "stat": [2, 500, 100, 10, 400]}
      }],
      "plans": [
        {"id": 1, "name": "Basic", "transfer_enable": 100, "month_price": 1000, "year_price": 10000, "show": 1,
         "content": "[{\"feature\": \"Fast\"}, {\"feature\": \"Ads\", \"support\": false}]"},
        {"id": 2, "name": "Free pass", "onetime_price": 0}
      ],
      "coupons": [{"id": 1, "code": "SAVE15", "name": "15% off", "type": 2, "value": 15}],
      "paymentMethods": [{"id": 7, "name": "Card", "payment": "stripe", "icon": null, "handling_fee_percent": 1}],
      "notices": [{"id": 1, "title": "Hello", "content": "World", "created_at": 1, "img_url": null}],
      "version": {"windows_version": "9.9.9", "windows_download_url": "https://downloads.example/v.exe"},
      "guestConfig": {"is_email_verify": 1, "is_invite_force": 0, "email_whitelist_suffix": ["example.com"],
                      "app_url": "https://app.example", "tos_url": "https://tos.example"},
      "subscription": "proxies: []\n"
    })");
}

// The backend process is new for each test, so orders, accounts and faults from one test do not
// reach the next.
class BackendApi : public AccountTest {
protected:
    // The order matters: the base class is set up first, the backend must be running before its
    // address can be made active, and the API object refers to the finished config.
    void SetUp() override
    {
        AccountTest::SetUp();
        _backend = std::make_unique<StandInBackend>(seededState());
        _config = std::make_unique<VelnorConfig>(testSettings(), _clock);
        runTask(_config->init());
        runTask(_config->setActiveApi(_backend->http()));
        _api = std::make_unique<VelnorApi>(*_config, _clock);
    }
    void TearDown() override
    {
        // The API object was built on *_config, so it goes first. The backend stays up until the
        // fixture itself is destroyed.
        _api.reset();
        _config.reset();
        AccountTest::TearDown();
    }

    // Logging in alone does not sign the config in; saveAuthData() stores the result that later
    // requests are authorized with. The blanks around the address are deliberate:
    // AccountOperations checks that they are gone from the sent body.
    void signIn()
    {
        const AuthData data = runTask(_api->login(QStringLiteral(" alice@example.com "), QString::fromUtf8(alicePassword)));
        runTask(_config->saveAuthData(data, QStringLiteral("alice@example.com")));
    }

    // The message of the operation's failure; fails the test when it succeeds.
    template <typename T>
    static QString failure(QCoro::Task<T> task, bool *auth = nullptr)
    {
        // The two handlers give the same message and differ in the flag, which tells a lost
        // session from another API failure. When the task succeeds, *auth keeps the caller's value
        // and the test goes on, marked as failed, with a null string.
        try {
            runTask(std::move(task));
        } catch (const VelnorAuthException &error) {
            if (auth)
                *auth = true;
            return error.message();
        } catch (const VelnorApiException &error) {
            if (auth)
                *auth = false;
            return error.message();
        }
        ADD_FAILURE() << "the operation succeeded";
        return {};
    }

    // Gives null when nothing reached the path, so back() is not called on an empty vector and the
    // caller's comparison fails instead.
    Json lastRequestTo(const std::string &path) const
    {
        const auto requests = _backend->requestsTo(path);
        return requests.empty() ? Json() : requests.back();
    }

    std::unique_ptr<StandInBackend> _backend;
    std::unique_ptr<VelnorConfig> _config;
    std::unique_ptr<VelnorApi> _api;
};

// Walks through the calls of a signed-in account, comparing the parsed reply with the seed and,
// where encoding or defaults matter, the recorded request.
TEST_F(BackendApi, AccountOperations)
{
    signIn();
    // Compared as raw text, so field order counts too. The address has lost its blanks, while the
    // password keeps its inner one.
    EXPECT_EQ(lastRequestTo("/api/v1/passport/auth/login")["body"], R"({"email":"alice@example.com","password":"correct horse"})");

    const UserInfo user = runTask(_api->getUserInfo());
    EXPECT_EQ(user.email, "alice@example.com");
    EXPECT_EQ(user.createdAt, 1700000000);

    const SubscribeInfo subscription = runTask(_api->getSubscribe());
    EXPECT_EQ(subscription.planId, 1);
    EXPECT_EQ(subscription.token, aliceSubscription);
    // The total less upload and download: 1073741824 - (100 + 200).
    EXPECT_EQ(subscription.remainingTraffic(), 1073741824 - 300);
    ASSERT_TRUE(subscription.plan);
    EXPECT_EQ(subscription.plan->name, "Basic");
    // The address built from the token reaches the subscription with the token intact.
    EXPECT_EQ(subscription.subscribeUrl,
              _backend->http(QStringLiteral("/api/v1/client/subscribe?token=sub%2Btoken%2F1")).toStdString());
    QNetworkAccessManager manager;
    HttpExchange exchange;
    // fromEncoded() takes the text as already encoded, so "%2B" stays as it is. A bare '+' in a
    // query may be read as a blank, and the token would no longer match.
    exchange.url = QUrl::fromEncoded(QByteArray::fromStdString(subscription.subscribeUrl));
    const HttpResponse download = runTask(sendHttpRequest(manager, std::move(exchange)));
    EXPECT_EQ(download.header("subscription-userinfo"), QByteArray("upload=100; download=200; total=1073741824; expire=1900000000"));

    const auto notices = runTask(_api->getNotices());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, "Hello");
    // The call names no page, so this pins the default paging.
    EXPECT_EQ(lastRequestTo("/api/v1/user/notice/fetch")["query"], "current=1&pageSize=50");

    const GuestConfig guest = runTask(_api->getGuestConfig());
    EXPECT_TRUE(guest.isEmailVerify);
    EXPECT_EQ(guest.appUrl, "https://app.example");

    // The raw token goes in and must come out encoded in the query, as in the subscription
    // address.
    const auto offer = runTask(_api->getAppVersion(QString::fromUtf8(aliceSubscription)));
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->windowsVersion, "9.9.9");
    EXPECT_EQ(lastRequestTo("/api/v1/client/app/getVersion")["query"], "token=sub%2Btoken%2F1");
    // The pointer names the whole object, so the download address is replaced along with the
    // version. The reply then yields no offer, which is a normal result and not an exception.
    _backend->set("/version", Json{{"windows_version", ""}});
    EXPECT_FALSE(runTask(_api->getAppVersion(QString::fromUtf8(aliceSubscription))));

    const InviteData invites = runTask(_api->getInvites());
    EXPECT_EQ(invites.codes.size(), 1u);
    // 400 is the last of the five seeded "stat" numbers and occurs once among them, so reading
    // another position fails here.
    EXPECT_EQ(invites.availableCommission(), 400);
    EXPECT_TRUE(runTask(_api->saveInvite()));
    EXPECT_EQ(runTask(_api->getInvites()).codes.size(), 2u);
}

// Takes one new account through its life: code by e-mail, a refused and an accepted registration,
// a password reset, and logins with the new and the old password.
TEST_F(BackendApi, RegistrationAndPasswordReset)
{
    EXPECT_TRUE(runTask(_api->sendEmailVerify(QStringLiteral(" bob@example.com "))));
    // The code is read from the backend's record, which stands for the user's mailbox.
    const auto code = _backend->emailCode("bob@example.com");
    ASSERT_TRUE(code);

    // The refused attempt must not use up the real code, because the next call registers with it.
    EXPECT_EQ(failure(_api->registerAccount(QStringLiteral("bob@example.com"), QStringLiteral("000000x"), QString(),
                                            QStringLiteral("pw"))),
              QStringLiteral("Incorrect email code"));
    // Blanks are treated differently by field: the one before the code is dropped, those around
    // the password are part of it and are sent. The empty third argument adds no field to the
    // body.
    const AuthData data = runTask(_api->registerAccount(QStringLiteral("bob@example.com"),
                                                        QStringLiteral(" ") + QString::fromStdString(*code),
                                                        QString(), QStringLiteral(" pw ")));
    EXPECT_FALSE(data.authData.empty());
    EXPECT_EQ(parseJson(lastRequestTo("/api/v1/passport/auth/register")["body"].get<std::string>()),
              Json({{"email", "bob@example.com"}, {"password", " pw "}, {"email_code", *code}}));

    // The reset asks for a second code; emailCode() returns the latest, so the one used for
    // registration is not picked up again.
    EXPECT_TRUE(runTask(_api->sendEmailVerify(QStringLiteral("bob@example.com"))));
    EXPECT_TRUE(runTask(_api->forgetPassword(QStringLiteral("bob@example.com"),
                                             QString::fromStdString(*_backend->emailCode("bob@example.com")),
                                             QStringLiteral("new password"))));
    // The reset changes the password but not the account's auth data, so this login returns the
    // same value as the registration did.
    EXPECT_EQ(runTask(_api->login(QStringLiteral("bob@example.com"), QStringLiteral("new password"))).authData, data.authData);
    EXPECT_EQ(failure(_api->login(QStringLiteral("bob@example.com"), QStringLiteral(" pw "))),
              QStringLiteral("Incorrect email or password"));
}

// Follows orders from plan and coupon to payment. Amounts build on each other: 1000 for the month,
// less 15% (150), leaves 850, on which the handling fee is then worked out.
TEST_F(BackendApi, StoreOperations)
{
    signIn();
    const auto plans = runTask(_api->getPlans());
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].lowestPrice(), 1000);
    ASSERT_TRUE(plans[0].features());
    EXPECT_FALSE((*plans[0].features())[1].support);
    // A price of 0 is a real price, not a missing one; treating it as absent would lose the free
    // plan's lowest price.
    EXPECT_EQ(plans[1].lowestPrice(), 0);

    const CouponInfo coupon = runTask(_api->checkCoupon(QStringLiteral(" SAVE15 "), 1));
    EXPECT_EQ(coupon.discountOf(1000), 150);
    EXPECT_EQ(failure(_api->checkCoupon(QStringLiteral("NOPE"), 1)), QStringLiteral("Invalid coupon"));

    const auto methods = runTask(_api->getPaymentMethods());
    ASSERT_EQ(methods.size(), 1u);
    // 1% of 850 is 8.5, which has to come out as the whole amount 9.
    EXPECT_EQ(methods[0].handlingFee(850), 9);

    const QString tradeNo = runTask(_api->saveOrder(1, QStringLiteral("month_price"), QStringLiteral("SAVE15")));
    EXPECT_FALSE(tradeNo.isEmpty());
    const auto orders = runTask(_api->getOrders());
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].tradeNo, tradeNo.toStdString());
    EXPECT_EQ(orders[0].totalAmount, 850);
    EXPECT_EQ(orders[0].statusText(), QStringLiteral("Unpaid"));
    ASSERT_TRUE(orders[0].plan);

    const CheckoutResult checkout = runTask(_api->checkoutOrder(tradeNo, 7));
    EXPECT_EQ(checkout.type, 1);
    EXPECT_EQ(checkout.data, "https://pay.example.com/checkout/" + tradeNo.toStdString());
    EXPECT_EQ(runTask(_api->checkOrder(tradeNo)), 0);
    // Sets the order's status directly in the backend, in place of a payment. Orders are keyed by
    // trade number there.
    _backend->set("/orders/" + tradeNo.toStdString() + "/status", 3);
    EXPECT_EQ(runTask(_api->checkOrder(tradeNo)), 3);

    // A free order is settled without a payment page: the type is -1 instead of 1, although a
    // payment method is passed.
    const QString free = runTask(_api->saveOrder(2, QStringLiteral("onetime_price")));
    EXPECT_EQ(runTask(_api->checkoutOrder(free, 7)).type, -1);
    // Cancelling changes the status to 2 and keeps the order, so the list below holds three: the
    // discounted, the free and the cancelled one.
    const QString unpaid = runTask(_api->saveOrder(1, QStringLiteral("year_price")));
    EXPECT_TRUE(runTask(_api->cancelOrder(unpaid)));
    EXPECT_EQ(runTask(_api->checkOrder(unpaid)), 2);
    EXPECT_EQ(runTask(_api->getOrders()).size(), 3u);

    // A code of blanks is sent as empty text.
    (void)failure(_api->saveOrder(1, QStringLiteral("month_price"), QStringLiteral("   ")));
    // The failure's text is dropped above because the point is the body that was sent. It is
    // parsed before comparing, so field order does not matter.
    EXPECT_EQ(parseJson(lastRequestTo("/api/v1/user/order/save")["body"].get<std::string>()),
              Json({{"plan_id", 1}, {"period", "month_price"}, {"coupon_code", ""}}));
}

// Faults replace the reply of one path, which shows how much variation the parser accepts. The
// first half must parse, the second half must end in the same malformed-data message. Order "T"
// need not exist, since the fault answers for it.
TEST_F(BackendApi, ReplyShapes)
{
    signIn();
    const std::string info = "/api/v1/user/info";
    // The object comes without the "data" wrapper and is accepted as it is; the plan list further
    // down does the same with a bare array.
    _backend->fault(info, Json{{"json", Json{{"email", "bare@example.com"}}}});
    EXPECT_EQ(runTask(_api->getUserInfo()).email, "bare@example.com");
    // Null stands for an empty list here, whereas getUserInfo() below rejects null because it
    // needs an object.
    _backend->fault("/api/v1/user/plan/fetch", Json{{"json", Json{{"data", nullptr}}}});
    EXPECT_TRUE(runTask(_api->getPlans()).empty());
    _backend->fault("/api/v1/user/plan/fetch", Json{{"json", Json::array({Json{{"id", 4}}})}});
    EXPECT_EQ(runTask(_api->getPlans())[0].id, 4);
    // A fractional status is cut, not rounded: 2.9 gives 2.
    _backend->fault("/api/v1/user/order/check", Json{{"json", Json{{"data", 2.9}}}});
    EXPECT_EQ(runTask(_api->checkOrder(QStringLiteral("T"))), 2);
    // Without a "type" in the reply, checkout falls back to 1.
    _backend->fault("/api/v1/user/order/checkout", Json{{"json", Json{{"data", "x"}}}});
    EXPECT_EQ(runTask(_api->checkoutOrder(QStringLiteral("T"), 1)).type, 1);

    const QString malformed = QStringLiteral("The server returned malformed data");
    // One bad element, the 3, rejects the whole list; the valid plan before it is not returned
    // alone.
    _backend->fault("/api/v1/user/plan/fetch", Json{{"json", Json{{"data", Json::array({Json{{"id", 4}}, 3})}}}});
    EXPECT_EQ(failure(_api->getPlans()), malformed);
    _backend->fault(info, Json{{"text", "not json"}});
    EXPECT_EQ(failure(_api->getUserInfo()), malformed);
    _backend->fault(info, Json{{"json", Json{{"data", nullptr}}}});
    EXPECT_EQ(failure(_api->getUserInfo()), malformed);
    _backend->fault(info, Json{{"json", Json{{"data", Json{{"email", 5}}}}}});
    EXPECT_EQ(failure(_api->getUserInfo()), malformed);
    // Text is not converted: "3" in quotes is malformed, though a number would do.
    _backend->fault("/api/v1/user/order/check", Json{{"json", Json{{"data", "3"}}}});
    EXPECT_EQ(failure(_api->checkOrder(QStringLiteral("T"))), malformed);
    _backend->fault("/api/v1/user/order/checkout", Json{{"json", Json::array()}});
    EXPECT_EQ(failure(_api->checkoutOrder(QStringLiteral("T"), 1)), malformed);
}

// Maps each kind of failing reply to the message shown and to whether it counts as a lost session.
TEST_F(BackendApi, ErrorTable)
{
    signIn();
    struct Case {
        Json fault;
        QString message;
        bool auth;
    };
    // The rows fix an order of choice. A 403 is the auth case, with the server's message if there
    // is one. For a 422 the first entry under "errors" beats "message", whether it is a list or
    // plain text, and empty "errors" fall back to "message". Without usable text the status number
    // is shown. A closed connection has no status and gets the network message, and a redirect to
    // the other origin is reported as a failure, not followed.
    const std::vector<Case> cases = {
        {Json{{"status", 403}, {"message", "Account banned"}}, QStringLiteral("Account banned"), true},
        {Json{{"status", 403}, {"noBody", true}}, QStringLiteral("Session expired, please log in again"), true},
        {Json{{"status", 403}, {"text", "<html>Forbidden</html>"}}, QStringLiteral("Session expired, please log in again"), true},
        {Json{{"status", 422}, {"message", "Invalid"}, {"errors", Json{{"email", {"First problem", "Second"}}, {"x", {"y"}}}}},
         QStringLiteral("First problem"), false},
        {Json{{"status", 422}, {"errors", Json{{"email", "Only problem"}}}}, QStringLiteral("Only problem"), false},
        {Json{{"status", 422}, {"errors", Json::object()}, {"message", "Fallback message"}}, QStringLiteral("Fallback message"), false},
        {Json{{"status", 500}, {"message", ""}}, QStringLiteral("Request failed (500)"), false},
        {Json{{"status", 500}, {"message", "Server exploded"}}, QStringLiteral("Server exploded"), false},
        {Json{{"status", 502}, {"text", "<html>Bad gateway</html>"}}, QStringLiteral("Request failed (502)"), false},
        {Json{{"close", true}}, QStringLiteral("Cannot reach the server. Check your network or switch routes"), false},
        {Json{{"redirect", "other"}, {"status", 307}}, QStringLiteral("Request failed (307)"), false},
        {Json{{"redirect", "other"}, {"status", 302}}, QStringLiteral("Request failed (302)"), false},
    };
    for (const Case &c : cases) {
        _backend->fault("/api/v1/user/info", c.fault);
        bool auth = false;
        const QString message = failure(_api->getUserInfo(), &auth);
        // The fault is printed on a mismatch, since the line number is the same for every row.
        EXPECT_EQ(message, c.message) << dumpJson(c.fault);
        EXPECT_EQ(auth, c.auth) << dumpJson(c.fault);
        // Messages are shown to users, so neither the server's address nor a scheme may appear in
        // them.
        EXPECT_FALSE(message.contains(QLatin1String("127.0.0.1")) || message.contains(QLatin1String("http")));
    }
    // No redirect took a request to the other origin.
    for (const Json &request : _backend->requests())
        EXPECT_EQ(request["origin"], "http");

    // With no body the client has to supply the text itself, so these two show that its own
    // messages follow the locale.
    setCurrentLocaleName(QStringLiteral("zh_CN"));
    _backend->fault("/api/v1/user/info", Json{{"status", 500}, {"noBody", true}});
    EXPECT_EQ(failure(_api->getUserInfo()), QStringLiteral("请求失败 (500)"));
    _backend->fault("/api/v1/user/info", Json{{"status", 403}, {"noBody", true}});
    EXPECT_EQ(failure(_api->getUserInfo()), QStringLiteral("登录已失效，请重新登录"));
}

// A 307 asks the client to repeat the request with its method and body, so following it to another
// origin would hand over the password.
TEST_F(BackendApi, ALoginIsNotResentToAnotherOrigin)
{
    _backend->fault("/api/v1/passport/auth/login", Json{{"redirect", "other"}, {"status", 307}});
    EXPECT_EQ(failure(_api->login(QStringLiteral("alice@example.com"), QString::fromUtf8(alicePassword))),
              QStringLiteral("Request failed (307)"));
    // The record covers the other origin as well, so a count of one shows that nothing was sent
    // there. The call that set the fault is not counted.
    EXPECT_EQ(_backend->requests().size(), 1u);
    // A redirect within the origin is followed, body and all.
    _backend->fault("/api/v1/passport/auth/login",
                    Json{{"redirect", _backend->http(QStringLiteral("/api/v1/passport/auth/login")).toStdString()},
                         {"status", 307}, {"times", 1}});
    // The redirect points back at the same path, and "times" limits the fault to one use: the
    // first request gets the 307, the repeated one reaches the real login. It succeeds only if
    // address and password were sent again.
    EXPECT_EQ(runTask(_api->login(QStringLiteral("alice@example.com"), QString::fromUtf8(alicePassword))).authData, aliceAuth);
}

// Failures below the level of a reply: no address, a refused connection and a certificate that
// does not verify. Each has its own message.
TEST_F(BackendApi, TransportFailures)
{
    // No address: refused before anything is sent.
    runTask(_config->setActiveApi(QString()));
    EXPECT_EQ(failure(_api->login(QStringLiteral("alice@example.com"), QString::fromUtf8(alicePassword))),
              QStringLiteral("No server route available. Check your network and try again"));
    EXPECT_EQ(failure(_api->getPlans()), QStringLiteral("No server route available. Check your network and try again"));
    EXPECT_TRUE(_backend->requests().empty());

    runTask(_config->setActiveApi(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())));
    EXPECT_EQ(failure(_api->getGuestConfig()), QStringLiteral("Cannot reach the server. Check your network or switch routes"));

    runTask(_config->setActiveApi(_backend->https()));
    // Under the strict policy the backend's certificate fails verification, so no reply is read.
    // The policy is switched off again below.
    installPolicy(true);
    EXPECT_EQ(failure(_api->getGuestConfig()), QStringLiteral("Server certificate verification failed"));
    // The user's setting lets a TLS-inspecting proxy's certificate through.
    installPolicy(false);
    // A second API object is built after the policy change, so nothing _api may hold from the
    // strict attempt takes part. It shares the config and therefore still uses the HTTPS address.
    VelnorApi relaxed(*_config, _clock);
    EXPECT_TRUE(runTask(relaxed.getGuestConfig()).isEmailVerify);
}

// Checks each limit from both sides: one millisecond short of it the call must still be waiting,
// and the last millisecond must end it.
TEST_F(BackendApi, TimeLimitsRunOnTheClock)
{
    _backend->fault("/api/v1/guest/comm/config", Json{{"hang", true}});
    // Three outcomes are told apart: no value while the call waits, a null string if it succeeded,
    // the error's text if it failed.
    std::optional<QString> message;
    // The coroutine uses the lambda's captures after it first suspends, so `body` must outlive
    // both `waiting` and `connecting`.
    auto body = [&]() -> QCoro::Task<void> {
        try {
            co_await _api->getGuestConfig();
            message = QString();
        } catch (const VelnorApiException &error) {
            message = error.message();
        }
    };
    auto waiting = body();
    // The clock may move only once the request is known to be out; otherwise the time could pass
    // before the limit starts to count.
    ASSERT_TRUE(spinUntil([&] { return !_backend->requests().empty(); }));
    spinFor(50ms);
    // 14999 ms and then 1 ms make 15 seconds in total, the limit for a reply. The short spins run
    // the event loop in real time, so a limit that fires early would show.
    _clock.advance(14999ms);
    spinFor(50ms);
    EXPECT_FALSE(message);
    _clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, QStringLiteral("Server timed out, please try again later"));

    // A server that never completes the TLS handshake: the connect limit.
    runTask(_config->setActiveApi(QStringLiteral("https://127.0.0.1:%1").arg(_backend->silentPort())));
    message.reset();
    auto connecting = body();
    // No request can be recorded before the handshake is done, so there is nothing to wait for and
    // a fixed spin gives the connection time to start.
    spinFor(100ms);
    // 9999 ms plus 1 ms is 10 seconds, less than the 15 for a reply, so it must be the connect
    // limit that ends this call.
    _clock.advance(9999ms);
    spinFor(50ms);
    EXPECT_FALSE(message);
    _clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, QStringLiteral("Server timed out, please try again later"));
}

// Follows the authorization header through three states: before sign-in, signed in, and with
// incomplete sign-in data.
TEST_F(BackendApi, Headers)
{
    runTask(_api->getGuestConfig());
    Json headers = lastRequestTo("/api/v1/guest/comm/config")["headers"];
    EXPECT_EQ(headers["accept"], "application/json");
    EXPECT_EQ(headers["x-velnor-client"], testSettings().clientToken.toStdString());
    EXPECT_FALSE(headers.contains("authorization"));

    signIn();
    headers = lastRequestTo("/api/v1/passport/auth/login")["headers"];
    EXPECT_EQ(headers["content-type"], "application/json");
    // The login request is made before any auth data is saved, so it must go out without the
    // header.
    EXPECT_FALSE(headers.contains("authorization"));
    runTask(_api->getUserInfo());
    // The auth data is sent as the bare value, with no scheme word in front.
    EXPECT_EQ(lastRequestTo("/api/v1/user/info")["headers"]["authorization"], aliceAuth);

    // Sign-in data without its value counts as signed out.
    AuthData empty;
    // Only the token is filled in; authData, the value the header is made from, stays empty.
    empty.token = "t";
    runTask(_config->saveAuthData(empty, QString()));
    EXPECT_EQ(failure(_api->getUserInfo()), QStringLiteral("未登录或登陆已过期"));
    // The previous request to this path did carry the header, so this passes only if a new request
    // was sent without it.
    EXPECT_FALSE(lastRequestTo("/api/v1/user/info")["headers"].contains("authorization"));
}

TEST_F(BackendApi, NothingSecretIsLogged)
{
    // Capturing starts before the sign-in, so the login request and its reply are covered too.
    LogCapture log;
    signIn();
    runTask(_api->getSubscribe());
    runTask(_api->getAppVersion(QString::fromUtf8(aliceSubscription)));
    runTask(_api->sendEmailVerify(QStringLiteral("alice@example.com")));
    // Adds a failing call, because error paths often log more than successful ones.
    _backend->fault("/api/v1/user/info", Json{{"status", 403}, {"noBody", true}});
    (void)failure(_api->getUserInfo());
    const std::string code = _backend->emailCode("alice@example.com").value_or("none");
    // Looks for each secret in each captured line. The token is searched in its encoded form too,
    // since that is how it appears in request addresses and a search for the raw text would miss
    // it.
    for (const std::string &line : log.lines())
        for (const std::string &secret : {std::string(alicePassword), std::string(aliceAuth), std::string("login-token-alice"),
                                          std::string(aliceSubscription), std::string("sub%2Btoken"), code})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

} // namespace
