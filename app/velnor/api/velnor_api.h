#pragma once
// The app's only client of the account and store backend: a JSON API under
// the active address of VelnorConfig, every path under "/api/v1/".
//
// Every request carries "Accept: application/json" and the client header;
// requests to the active address (relative paths) also carry the sign-in
// value as "Authorization" when somebody is signed in. With no active address
// a request is refused before anything is sent. Redirects to another origin
// are not followed (the request may carry a password). Replies are unwrapped
// from their {"data": ...} envelope and read into the account records; every
// failure reaches the caller as a VelnorApiException (VelnorAuthException for
// HTTP 403) with a message in the user's language.
//
// One instance serves the app (velnorApi()); tests make their own over their
// own VelnorConfig and clock.

#include "common/scheduling/clock.h"
#include "common/http/http_error.h"
#include "common/json/json.h"
#include "velnor/api/velnor_api_exception.h"
#include "velnor/models/account_records.h"
#include "velnor/models/auth_data.h"
#include "velnor/models/store_records.h"

#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class VelnorConfig;
class VelnorHttpClient;

class VelnorApi {
public:
    static constexpr std::chrono::seconds connectTimeout{10};
    static constexpr std::chrono::seconds receiveTimeout{15};

    explicit VelnorApi(VelnorConfig &config, Clock &clock = systemClock());
    ~VelnorApi();
    VelnorApi(const VelnorApi &) = delete;
    VelnorApi &operator=(const VelnorApi &) = delete;

    QCoro::Task<UserInfo> getUserInfo();
    QCoro::Task<SubscribeInfo> getSubscribe();
    QCoro::Task<std::vector<NoticeItem>> getNotices();
    QCoro::Task<AuthData> login(QString email, QString password);
    // ("register" is a keyword of the language.)
    QCoro::Task<AuthData> registerAccount(QString email, QString emailCode, QString inviteCode, QString password);
    QCoro::Task<bool> sendEmailVerify(QString email);
    QCoro::Task<bool> forgetPassword(QString email, QString emailCode, QString password);
    QCoro::Task<std::vector<OrderItem>> getOrders();
    // Gives the trade number. A coupon code is sent (trimmed) when it is given and not empty.
    QCoro::Task<QString> saveOrder(std::int64_t planId, QString period, std::optional<QString> couponCode = std::nullopt);
    QCoro::Task<CheckoutResult> checkoutOrder(QString tradeNo, std::int64_t methodId);
    // The order's status.
    QCoro::Task<std::int64_t> checkOrder(QString tradeNo);
    QCoro::Task<bool> cancelOrder(QString tradeNo);
    QCoro::Task<std::vector<PaymentMethod>> getPaymentMethods();
    QCoro::Task<CouponInfo> checkCoupon(QString code, std::int64_t planId);
    QCoro::Task<std::vector<PlanItem>> getPlans();
    QCoro::Task<GuestConfig> getGuestConfig();
    QCoro::Task<std::optional<AppVersionInfo>> getAppVersion(QString token);
    QCoro::Task<InviteData> getInvites();
    QCoro::Task<bool> saveInvite();

    // The user's message for a failed request: the server's message, or a
    // text for the kind of failure; a VelnorAuthException for HTTP 403.
    static std::exception_ptr _mapError(const HttpRequestError &error);
    // The first of the reply's "errors" (first field, first entry) or its
    // "message"; none when the data carries neither.
    static std::optional<QString> _extractErrorMessage(const Json &data);
    // True for the boolean true and the number 1.
    static bool _isTrue(const Json &data);

private:
    using Query = QList<QPair<QString, QString>>;

    // Sends one request (the interceptor: base address, "Authorization") and
    // gives the decoded reply; failures become VelnorApiException.
    QCoro::Task<Json> _body(QByteArray method, QString path, Query query = {}, std::optional<Json> body = std::nullopt);
    // The reply's "data" when it is an object with that key, else the reply,
    // given to `reader`; reading errors become "malformed data".
    template <typename Reader>
    static auto _unwrap(const Json &reply, Reader reader) -> decltype(reader(reply));
    template <typename T>
    static std::vector<T> _list(const Json &data, T (*reader)(const Json &));

    VelnorConfig &_config;
    std::unique_ptr<VelnorHttpClient> _client;
};

// The app's one VelnorApi, over velnorConfig().
VelnorApi &velnorApi();
