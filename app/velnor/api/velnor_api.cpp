/*
 * Turns calls to the server's API into typed results. An endpoint method builds its query or JSON
 * body, awaits _body() for the decoded reply and usually passes that to _unwrap(), which steps
 * into the "data" member and runs a reader on it. HTTP failures are translated by _mapError() and
 * unreadable replies become a malformed-data error, both with text in the user's language unless
 * the server sent its own. The active address and the sign-in value come from the shared config
 * when a request starts.
 */
#include "velnor/api/velnor_api.h"

#include "velnor/config/velnor_config.h"
#include "velnor/config/velnor_http_client.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/models/lenient_json.h"

#include <QUrl>

namespace {

QString noRouteText()
{
    return velnor::tr(QStringLiteral("暂无可用的服务器线路，请检查网络后重试"),
                      QStringLiteral("No server route available. Check your network and try again"));
}

QString malformedText()
{
    return velnor::tr(QStringLiteral("服务器返回数据格式异常"), QStringLiteral("The server returned malformed data"));
}

// Base address and path joined; runs of "/" in the path part become one.
QByteArray joinedUrl(const QString &base, const QString &path)
{
    QString url = base + path;
    const qsizetype schemeEnd = url.indexOf(QLatin1String("://"));
    const qsizetype pathStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    QString head = url.left(pathStart);
    QString rest = url.mid(pathStart);
    // One pass only halves a long run, turning "////" into "//", so it repeats until no pair is
    // left.
    while (rest.contains(QLatin1String("//")))
        rest.replace(QLatin1String("//"), QLatin1String("/"));
    return (head + rest).toUtf8();
}

Json decodeReply(const QByteArray &body)
{
    // An empty body reads as JSON null, so it is not a parse error and the reader decides what
    // null means.
    if (body.isEmpty())
        return nullptr;
    try {
        return VelnorJson::parseDocument(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const std::exception &) {
        // Not JSON: the text, which no record reader accepts.
        return QString::fromUtf8(body).toStdString();
    }
}

// For emails and codes, where surrounding blanks are noise. Passwords do not go through it,
// because blanks in them count.
std::string trimmedUtf8(const QString &text)
{
    return text.trimmed().toStdString();
}

} // namespace

VelnorApi::VelnorApi(VelnorConfig &config, Clock &clock) : _config(config)
{
    VelnorHttpClient::Options options;
    options.connectTimeout = connectTimeout;
    options.receiveTimeout = receiveTimeout;
    // The client token is copied into the headers once, here, so a later change in the settings
    // does not reach the requests of this object.
    options.defaultHeaders = {{"Accept", "application/json"},
                              {"X-Velnor-Client", config.settings().clientToken.toUtf8()}};
    // Keeps a redirect from taking the client token and the sign-in header to another origin.
    options.followCrossOriginRedirects = false;
    _client = std::make_unique<VelnorHttpClient>(std::move(options), clock);
}

VelnorApi::~VelnorApi() = default;

VelnorApi &velnorApi()
{
    // Never destroyed, like velnorConfig().
    static VelnorApi *api = new VelnorApi(velnorConfig());
    return *api;
}

// Reads the outcome of an action: true, 1 and 1.0 count as success. Everything else, including
// null, an object or the string "1", gives false without an error.
bool VelnorApi::_isTrue(const Json &data)
{
    if (data.is_boolean())
        return data.get<bool>();
    if (data.is_number_float())
        return data.get<double>() == 1.0;
    // is_number_integer() also holds for unsigned values, so signedness is checked inside this
    // branch.
    if (data.is_number_integer())
        return data.is_number_unsigned() ? data.get<std::uint64_t>() == 1 : data.get<std::int64_t>() == 1;
    return false;
}

// Finds the server's own explanation in an error reply. A non-empty "errors" object goes before
// "message": {"errors": {"email": ["Invalid", "Too long"]}, "message": "Failed"} gives "Invalid".
// A null or empty "message" counts as absent, which lets _mapError() choose a general text.
std::optional<QString> VelnorApi::_extractErrorMessage(const Json &data)
{
    if (!data.is_object())
        return std::nullopt;
    if (const Json *errors = findMember(data, "errors"); errors && errors->is_object() && !errors->empty()) {
        const Json *first = &errors->front();
        // A field's value may be a list of texts or a single text; for a list the first entry is
        // used.
        if (first->is_array() && !first->empty())
            first = &first->front();
        return QString::fromStdString(VelnorJson::textOf(*first));
    }
    if (const Json *message = findMember(data, "message"); message && !message->is_null()) {
        const QString text = QString::fromStdString(VelnorJson::textOf(*message));
        if (!text.isEmpty())
            return text;
    }
    return std::nullopt;
}

// Picks the most specific text available: the server's message, then the kind of failure, then the
// status code, then a general sentence. So a 422 reply with the message "Email taken" shows that
// text, while a 500 with an empty body and a kind not listed below shows "Request failed (500)".
// The exception is returned, not thrown, and the caller rethrows it.
std::exception_ptr VelnorApi::_mapError(const HttpRequestError &error)
{
    using Kind = HttpRequestError::Kind;
    const auto fail = [](const QString &message) { return std::make_exception_ptr(VelnorApiException(message)); };
    const auto &response = error.response();
    const std::optional<QString> extracted = response ? _extractErrorMessage(decodeReply(response->body)) : std::nullopt;
    // Checked before the plain message, so that a 403 keeps its own exception type even when the
    // server explains itself. Callers can then tell a lost session from other failures.
    if (response && response->statusCode == 403)
        return std::make_exception_ptr(VelnorAuthException(extracted.value_or(
            velnor::tr(QStringLiteral("登录已失效，请重新登录"), QStringLiteral("Session expired, please log in again")))));
    if (extracted)
        return fail(*extracted);
    switch (error.kind()) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        return fail(velnor::tr(QStringLiteral("连接服务器超时，请稍后重试"),
                               QStringLiteral("Server timed out, please try again later")));
    case Kind::connectionError:
        return fail(velnor::tr(QStringLiteral("无法连接服务器，请检查网络或切换线路"),
                               QStringLiteral("Cannot reach the server. Check your network or switch routes")));
    case Kind::badCertificate:
        return fail(velnor::tr(QStringLiteral("服务器证书校验失败"), QStringLiteral("Server certificate verification failed")));
    default:
        break;
    }
    if (response && response->statusCode > 0)
        return fail(velnor::tr(QStringLiteral("请求失败 (%1)"), QStringLiteral("Request failed (%1)"))
                        .replace(QLatin1String("%1"), QString::number(response->statusCode)));
    return fail(velnor::tr(QStringLiteral("网络请求失败，请稍后重试"),
                           QStringLiteral("Network request failed, please try again later")));
}

// Sends one request and returns the decoded reply, still in its envelope. The parameters are taken
// by value because the coroutine can suspend, and references to the caller's temporaries would
// then dangle.
QCoro::Task<Json> VelnorApi::_body(QByteArray method, QString path, Query query, std::optional<Json> body)
{
    VelnorHttpClient::Headers headers;
    QByteArray url;
    // A path beginning with "http" is taken as a complete address and used unchanged, without
    // joining or sign-in header.
    if (!path.startsWith(QLatin1String("http"))) {
        // Requests to the active address; only these carry the sign-in value.
        const QString base = _config.activeApi();
        if (base.isEmpty())
            throw VelnorApiException(noRouteText());
        url = joinedUrl(base, path);
        // Read before the wait, so a request keeps the sign-in value it started with even if the
        // login changes meanwhile.
        if (_config.isLoggedIn())
            headers.append(qMakePair(QByteArray("Authorization"), QByteArray::fromStdString(_config.authData()->authData)));
    } else {
        url = path.toUtf8();
    }
    // Builds "?current=1&pageSize=50" from two pairs. Names and values are percent-encoded, so an
    // "&" or "=" inside a value cannot split it. The path must not contain a query of its own,
    // since the first pair always starts with "?".
    for (qsizetype i = 0; i < query.size(); ++i)
        url += (i == 0 ? "?" : "&") + QUrl::toPercentEncoding(query[i].first) + '=' +
               QUrl::toPercentEncoding(query[i].second);
    QByteArray payload;
    if (body) {
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        payload = QByteArray::fromStdString(dumpJson(*body));
    }
    HttpResponse response;
    try {
        // The address is already percent-encoded, and fromEncoded() reads it as such.
        auto request = _client->send(std::move(method), QUrl::fromEncoded(url), std::move(headers), std::move(payload));
        response = co_await std::move(request);
    } catch (const HttpRequestError &error) {
        // Only HttpRequestError is translated; other exceptions reach the caller as they are.
        std::rethrow_exception(_mapError(error));
    }
    co_return decodeReply(response.body);
}

// Runs the reader on the "data" member, or on the whole reply when there is none: {"data": true}
// hands true to _isTrue(). The template is defined in this .cpp, so it can be instantiated only
// from here.
template <typename Reader>
auto VelnorApi::_unwrap(const Json &reply, Reader reader) -> decltype(reader(reply))
{
    const Json *data = &reply;
    if (const Json *inner = findMember(reply, "data"))
        data = inner;
    try {
        return reader(*data);
    } catch (const VelnorApiException &) {
        // A reader's own VelnorApiException passes unchanged; other standard exceptions, such as a
        // wrong JSON type, become the malformed-data message.
        throw;
    } catch (const std::exception &) {
        throw VelnorApiException(malformedText());
    }
}

// Reads an array element by element, keeping the server's order. Anything that is not an array,
// null included, gives an empty list instead of an error. An exception from a single element is
// not caught here, so it fails the whole list.
template <typename T>
std::vector<T> VelnorApi::_list(const Json &data, T (*reader)(const Json &))
{
    std::vector<T> items;
    if (!data.is_array())
        return items;
    for (const Json &element : data)
        items.push_back(reader(VelnorJson::requireObject(element)));
    return items;
}

QCoro::Task<UserInfo> VelnorApi::getUserInfo()
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/info"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &UserInfo::fromJson);
}

QCoro::Task<SubscribeInfo> VelnorApi::getSubscribe()
{
    // Taken before the wait, so the result is read against the address the request went to, even
    // if the route is switched before the reply arrives.
    const std::string base = _config.activeApi().toStdString();
    auto request = _body("GET", QStringLiteral("/api/v1/user/getSubscribe"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [&](const Json &data) { return SubscribeInfo::fromJson(data, base); });
}

QCoro::Task<std::vector<NoticeItem>> VelnorApi::getNotices()
{
    // Asks for page 1 with a size of 50 and never for a further page.
    auto request = _body("GET", QStringLiteral("/api/v1/user/notice/fetch"),
                                      {{QStringLiteral("current"), QStringLiteral("1")},
                                       {QStringLiteral("pageSize"), QStringLiteral("50")}});
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) { return _list(data, &NoticeItem::fromJson); });
}

// The result is only returned, not stored in the config. Until a caller does that, _body() does
// not send the new sign-in value.
QCoro::Task<AuthData> VelnorApi::login(QString email, QString password)
{
    Json body = Json::object();
    body["email"] = trimmedUtf8(email);
    body["password"] = password.toStdString();
    auto request = _body("POST", QStringLiteral("/api/v1/passport/auth/login"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &AuthData::fromJson);
}

QCoro::Task<AuthData> VelnorApi::registerAccount(QString email, QString emailCode, QString inviteCode, QString password)
{
    Json body = Json::object();
    body["email"] = trimmedUtf8(email);
    body["password"] = password.toStdString();
    // An empty code leaves its key out altogether, so the server sees no code instead of an empty
    // one.
    if (!emailCode.isEmpty())
        body["email_code"] = trimmedUtf8(emailCode);
    if (!inviteCode.isEmpty())
        body["invite_code"] = trimmedUtf8(inviteCode);
    auto request = _body("POST", QStringLiteral("/api/v1/passport/auth/register"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &AuthData::fromJson);
}

QCoro::Task<bool> VelnorApi::sendEmailVerify(QString email)
{
    Json body = Json::object();
    body["email"] = trimmedUtf8(email);
    auto request = _body("POST", QStringLiteral("/api/v1/passport/comm/sendEmailVerify"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    // False means that the server answered with something other than true or 1; a failed request
    // throws instead.
    co_return _unwrap(reply, &_isTrue);
}

QCoro::Task<bool> VelnorApi::forgetPassword(QString email, QString emailCode, QString password)
{
    Json body = Json::object();
    body["email"] = trimmedUtf8(email);
    // Unlike in registerAccount(), the code is required here, so its key is sent even when empty.
    body["email_code"] = trimmedUtf8(emailCode);
    body["password"] = password.toStdString();
    auto request = _body("POST", QStringLiteral("/api/v1/passport/auth/forget"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &_isTrue);
}

QCoro::Task<std::vector<OrderItem>> VelnorApi::getOrders()
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/order/fetch"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) { return _list(data, &OrderItem::fromJson); });
}

QCoro::Task<QString> VelnorApi::saveOrder(std::int64_t planId, QString period, std::optional<QString> couponCode)
{
    Json body = Json::object();
    body["plan_id"] = planId;
    body["period"] = period.toStdString();
    // A missing coupon and an empty one are treated alike: neither adds the key.
    if (couponCode && !couponCode->isEmpty())
        body["coupon_code"] = trimmedUtf8(*couponCode);
    auto request = _body("POST", QStringLiteral("/api/v1/user/order/save"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) { return QString::fromStdString(VelnorJson::textOf(data)); });
}

QCoro::Task<CheckoutResult> VelnorApi::checkoutOrder(QString tradeNo, std::int64_t methodId)
{
    Json body = Json::object();
    body["trade_no"] = tradeNo.toStdString();
    body["method"] = methodId;
    auto request = _body("POST", QStringLiteral("/api/v1/user/order/checkout"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    try {
        // Reads the whole reply instead of going through _unwrap(), so that the reader also sees
        // the members next to "data". That is why the malformed-data handling is repeated here.
        co_return CheckoutResult::fromJson(reply);
    } catch (const std::exception &) {
        throw VelnorApiException(malformedText());
    }
}

QCoro::Task<std::int64_t> VelnorApi::checkOrder(QString tradeNo)
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/order/check"), {{QStringLiteral("trade_no"), tradeNo}});
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) {
        // Only a real number is accepted as the order's state. A string such as "3" or a null
        // raises the malformed-data error, so it cannot be mistaken for a state.
        if (!data.is_number())
            throw VelnorApiException(malformedText());
        return VelnorJson::_int(&data);
    });
}

QCoro::Task<bool> VelnorApi::cancelOrder(QString tradeNo)
{
    Json body = Json::object();
    body["trade_no"] = tradeNo.toStdString();
    auto request = _body("POST", QStringLiteral("/api/v1/user/order/cancel"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &_isTrue);
}

QCoro::Task<std::vector<PaymentMethod>> VelnorApi::getPaymentMethods()
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/order/getPaymentMethod"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) { return _list(data, &PaymentMethod::fromJson); });
}

QCoro::Task<CouponInfo> VelnorApi::checkCoupon(QString code, std::int64_t planId)
{
    Json body = Json::object();
    body["code"] = trimmedUtf8(code);
    body["plan_id"] = planId;
    auto request = _body("POST", QStringLiteral("/api/v1/user/coupon/check"), {}, std::move(body));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &CouponInfo::fromJson);
}

QCoro::Task<std::vector<PlanItem>> VelnorApi::getPlans()
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/plan/fetch"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, [](const Json &data) { return _list(data, &PlanItem::fromJson); });
}

QCoro::Task<GuestConfig> VelnorApi::getGuestConfig()
{
    // A guest path, but _body() still adds the sign-in header when a user is logged in.
    auto request = _body("GET", QStringLiteral("/api/v1/guest/comm/config"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &GuestConfig::fromJson);
}

QCoro::Task<std::optional<AppVersionInfo>> VelnorApi::getAppVersion(QString token)
{
    // The token travels in the query, percent-encoded by _body(), and is separate from the sign-in
    // header.
    auto request = _body("GET", QStringLiteral("/api/v1/client/app/getVersion"), {{QStringLiteral("token"), token}});
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &AppVersionInfo::fromJson);
}

QCoro::Task<InviteData> VelnorApi::getInvites()
{
    auto request = _body("GET", QStringLiteral("/api/v1/user/invite/fetch"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &InviteData::fromJson);
}

QCoro::Task<bool> VelnorApi::saveInvite()
{
    // Sent as a GET although it asks the server to save something, so calling it again is a new
    // save request and not a harmless re-read.
    auto request = _body("GET", QStringLiteral("/api/v1/user/invite/save"));
    const Json reply = co_await std::move(request);
    co_return _unwrap(reply, &_isTrue);
}
