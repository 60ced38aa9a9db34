/*
 * Answers HTTP requests out of one JSON document, _state, which is both the seed and the live
 * store, so what one route writes the next request sees. handle() sets control requests aside,
 * records the others, then asks fault(), document() and api() in that order and returns the first
 * answer it gets. The account and order lookups hand out pointers into _state, so changes made
 * through them last, but the pointers must not be kept once the containers holding their targets
 * grow or shrink. New accounts, orders and invite codes draw on the same _counter.
 */
#include "backend.h"

#include "config_cipher.h"

#include <QByteArray>
#include <QDateTime>
#include <QRandomGenerator>
#include <QUrl>

#include <chrono>

namespace stand_in {

namespace {

TestHttpResponse jsonResponse(int status, const Json &body)
{
    return TestHttpResponse::text(status, QByteArray::fromStdString(body.dump()))
        .withHeader("Content-Type", "application/json");
}

TestHttpResponse dataResponse(const Json &data)
{
    return jsonResponse(200, Json{{"data", data}});
}

TestHttpResponse messageResponse(int status, const std::string &message)
{
    return jsonResponse(status, Json{{"message", message}});
}

TestHttpResponse fieldError(const std::string &field, const std::string &message)
{
    // The text goes in twice, once at the top and once in a list under the field, e.g. {"message":
    // "m", "errors": {"email": ["m"]}}.
    return jsonResponse(422, Json{{"message", message}, {"errors", Json{{field, Json::array({message})}}}});
}

// Form-style decoding of a query, as the backend's framework reads it: "+" is a blank.
std::map<std::string, std::string> queryOf(const TestHttpRequest &request)
{
    std::map<std::string, std::string> items;
    for (const QByteArray &pair : request.query.toUtf8().split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Plus signs become blanks before the percent decoding, so an escaped plus survives:
        // "1+2%2B3" gives "1 2+3".
        auto decode = [](QByteArray text) {
            text.replace('+', ' ');
            return QByteArray::fromPercentEncoding(text).toStdString();
        };
        // Only the first "=" splits, so "a=b=c" gives "b=c" for "a". A pair without "=" gets an
        // empty value, and a repeated name keeps its last value.
        items[decode(pair.left(equals < 0 ? pair.size() : equals))] = equals < 0 ? "" : decode(pair.mid(equals + 1));
    }
    return items;
}

Json bodyOf(const TestHttpRequest &request)
{
    // A body that is empty, malformed or not an object becomes an empty object, so callers can
    // look up keys without checking the type first.
    try {
        Json body = Json::parse(request.body.toStdString());
        return body.is_object() ? body : Json::object();
    } catch (const std::exception &) {
        return Json::object();
    }
}

std::string textIn(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    // A string comes back without its quotes and any other value as its JSON text, so 123456 and
    // "123456" compare equal. A missing key gives an empty string, but a null gives "null".
    return found->is_string() ? found->get<std::string>() : found->dump();
}

Base64Form formOf(const std::string &name)
{
    if (name == "standard")
        return Base64Form::standard;
    if (name == "standardUnpadded")
        return Base64Form::standardUnpadded;
    if (name == "urlSafeUnpadded")
        return Base64Form::urlSafeUnpadded;
    // The default for any other name, a misspelt one included.
    return Base64Form::urlSafe;
}

std::string fromHex(const std::string &hex)
{
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

} // namespace

Backend::Backend(Json script) : _state(std::move(script))
{
    // Fills in only the keys the script left out, so the routes can iterate over these lists and
    // search these objects without testing for them. The split matters: the first group is walked
    // in order, the second is looked up by path, trade number or e-mail.
    for (const char *key : {"accounts", "plans", "coupons", "paymentMethods", "notices"})
        if (!_state.contains(key))
            _state[key] = Json::array();
    for (const char *key : {"orders", "faults", "documents", "emailCodes"})
        if (!_state.contains(key))
            _state[key] = Json::object();
    // By default, registering needs neither an e-mail code nor an invite code.
    if (!_state.contains("guestConfig"))
        _state["guestConfig"] = Json{{"is_email_verify", 0}, {"is_invite_force", 0}};
    // Append mode keeps the lines of an earlier run. Without "record" the stream stays closed and
    // recordLine() does nothing.
    if (_state.contains("record"))
        _record.open(_state["record"].get<std::string>(), std::ios::app | std::ios::binary);
}

std::int64_t Backend::now() const
{
    if (_state.contains("now"))
        return _state["now"].get<std::int64_t>();
    return QDateTime::currentSecsSinceEpoch();
}

std::string Backend::newCode(int digits)
{
    std::string code;
    // Digits are drawn one by one and kept as text, so leading zeros stay and the length is exact.
    for (int i = 0; i < digits; ++i)
        code += static_cast<char>('0' + QRandomGenerator::global()->bounded(10));
    return code;
}

void Backend::recordLine(const Json &line)
{
    if (!_record.is_open())
        return;
    // Indent -1 keeps the object on one line, and line breaks inside strings are escaped. Request
    // bodies may hold bytes that are not UTF-8; the replace handler substitutes them where the
    // default one would throw.
    _record << line.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    _record.flush();
}

void Backend::record(const TestHttpRequest &request, const std::string &origin)
{
    Json headers = Json::object();
    // Names are put in lower case so tests can look them up in one spelling. Headers whose names
    // then coincide leave only the last value.
    for (const auto &[name, value] : request.headers)
        headers[name.toLower().toStdString()] = value.toStdString();
    recordLine(Json{{"origin", origin},
                    {"method", request.method.toStdString()},
                    {"path", request.path.toStdString()},
                    {"query", request.query.toStdString()},
                    {"headers", headers},
                    {"body", request.body.toStdString()}});
}

TestHttpResponse Backend::handle(const TestHttpRequest &request, const std::string &origin)
{
    // Comes before the recording and the faults, so a test can still change the state when every
    // backend route is set to fail.
    if (request.path.startsWith(QLatin1String("/__stand_in/")))
        return control(request);
    record(request, origin);
    std::chrono::milliseconds delay{0};
    // Read before fault() runs, because fault() erases a rule on its last use and the delay would
    // be lost with it. It applies whichever step ends up answering.
    if (const auto found = _state["faults"].find(request.path.toStdString()); found != _state["faults"].end())
        delay = std::chrono::milliseconds(found->value("delayMs", 0));
    std::optional<TestHttpResponse> response = fault(request);
    if (!response)
        response = document(request);
    if (!response)
        response = api(request);
    // Added, not assigned, so the long delay of a "hang" rule is kept.
    response->delay += delay;
    return *response;
}

TestHttpResponse Backend::control(const TestHttpRequest &request)
{
    const Json body = bodyOf(request);
    try {
        if (request.path == QLatin1String("/__stand_in/state"))
            return jsonResponse(200, _state);
        if (request.path == QLatin1String("/__stand_in/set")) {
            // Object members missing along the pointer are created, so a test can add a fault or
            // document under a new key. Slashes inside a key must be written "~1":
            // "/faults/~1api~1x" names the rule for "/api/x".
            _state[Json::json_pointer(body.at("pointer").get<std::string>())] = body.at("value");
            return jsonResponse(200, Json{{"ok", true}});
        }
        if (request.path == QLatin1String("/__stand_in/remove")) {
            const Json::json_pointer pointer(body.at("pointer").get<std::string>());
            // Goes through the parent because a value can only be erased by its container. The
            // erase is by key, so the parent has to be an object; otherwise it throws and the
            // answer is 400.
            _state[pointer.parent_pointer()].erase(pointer.back());
            return jsonResponse(200, Json{{"ok", true}});
        }
    } catch (const std::exception &error) {
        return messageResponse(400, error.what());
    }
    return messageResponse(404, "unknown control");
}

std::optional<TestHttpResponse> Backend::fault(const TestHttpRequest &request)
{
    Json &faults = _state["faults"];
    const auto found = faults.find(request.path.toStdString());
    if (found == faults.end())
        return std::nullopt;
    // A copy, since the erase below would leave a reference dangling while the rest of the
    // function still reads the rule.
    const Json rule = *found;
    if (rule.contains("times")) {
        // This use is counted now: with "times" 2 the first request leaves 1 and the second erases
        // the rule, yet both get the fault. A rule without "times" stays until a test removes it.
        const int left = rule["times"].get<int>() - 1;
        if (left <= 0)
            faults.erase(found);
        else
            (*found)["times"] = left;
    }
    // The checks from here on run in a fixed order and the first that fits answers, so "hang" wins
    // over a "status" or "json" in the same rule.
    if (rule.value("hang", false)) {
        TestHttpResponse response = TestHttpResponse::text(200, {});
        // Far longer than a client would wait, so what it sees is its own timeout.
        response.delay = std::chrono::hours(24);
        return response;
    }
    if (rule.contains("stallAfterBytes")) {
        // The body is 1024 bytes long, so "stallAfterBytes" has to be smaller for part of it to be
        // held back.
        TestHttpResponse response = TestHttpResponse::text(rule.value("status", 200),
                                                           QByteArray(1024, 'x'));
        response.stallAfterBytes = rule["stallAfterBytes"].get<qsizetype>();
        return response;
    }
    if (rule.value("close", false)) {
        TestHttpResponse response;
        response.closeWithoutResponse = true;
        return response;
    }
    if (rule.contains("redirect")) {
        const std::string target = rule["redirect"].get<std::string>();
        // "other" keeps the request's own target and changes just the origin. main() strips the
        // trailing slash from the base addresses, so joining them to a target that starts with "/"
        // doesn't double it.
        const QString location = target == "other" ? origins["other"] + QString::fromUtf8(request.target)
                                                   : QString::fromStdString(target);
        return TestHttpResponse::redirect(rule.value("status", 302), location.toUtf8());
    }
    const int status = rule.value("status", 200);
    if (rule.contains("json"))
        return jsonResponse(status, rule["json"]);
    if (rule.contains("text"))
        return TestHttpResponse::text(status, QByteArray::fromStdString(rule["text"].get<std::string>()));
    if (rule.contains("message") || rule.contains("errors")) {
        // The same shape as fieldError() gives, but with either part optional and any status.
        Json body = Json::object();
        if (rule.contains("message"))
            body["message"] = rule["message"];
        if (rule.contains("errors"))
            body["errors"] = rule["errors"];
        return jsonResponse(status, body);
    }
    // A status without content gives an empty body. The check comes last because the content
    // branches above use "status" too.
    if (rule.value("noBody", false) || rule.contains("status"))
        return TestHttpResponse::text(status, {});
    return std::nullopt; // a delay alone
}

std::optional<TestHttpResponse> Backend::document(const TestHttpRequest &request)
{
    const Json &documents = _state["documents"];
    const auto found = documents.find(request.path.toStdString());
    // Other methods on a document's path fall through to api().
    if (found == documents.end() || request.method != "GET")
        return std::nullopt;
    const Json &rule = *found;
    // "json" wins over "text". Use "text" where the exact bytes matter, since "json" is written
    // anew in compact form.
    std::string text = rule.contains("json") ? rule["json"].dump() : rule.value("text", std::string());
    if (rule.value("encipher", false)) {
        // Needs "cipher" in the state with its key and both labels; at() throws if one is missing.
        const Json &cipher = _state.at("cipher");
        // A nonce given in the script, 32 hex digits for 16 bytes, makes the output the same each
        // time. Otherwise each request gets a new one and so a different text.
        const std::string nonce = rule.contains("nonce") ? fromHex(rule["nonce"].get<std::string>()) : randomBytes(16);
        text = encipher(base64Decode(cipher.at("key").get<std::string>()), cipher.at("encryptionLabel").get<std::string>(),
                        cipher.at("authenticationLabel").get<std::string>(), nonce, text,
                        formOf(rule.value("form", std::string("urlSafe"))));
    }
    // Put in front after the enciphering, so it stays readable ahead of the enciphered text.
    text = rule.value("leading", std::string()) + text;
    return TestHttpResponse::text(rule.value("status", 200), QByteArray::fromStdString(text));
}

Json *Backend::accountByAuthorization(const TestHttpRequest &request)
{
    const auto value = request.header("authorization");
    // Without this an empty header would match an account that has no "auth_data". The value is
    // compared whole, with no scheme word taken off.
    if (!value || value->isEmpty())
        return nullptr;
    for (Json &account : _state["accounts"])
        if (account.value("auth_data", std::string()) == value->toStdString())
            return &account;
    return nullptr;
}

Json *Backend::accountByEmail(const std::string &email)
{
    for (Json &account : _state["accounts"])
        if (account.value("email", std::string()) == email)
            return &account;
    return nullptr;
}

Json *Backend::accountBySubscriptionToken(const std::string &token)
{
    // An empty token must not match an account whose "subscribe" lacks one, as both would read as
    // empty strings.
    if (token.empty())
        return nullptr;
    for (Json &account : _state["accounts"])
        if (account.contains("subscribe") && account["subscribe"].value("token", std::string()) == token)
            return &account;
    return nullptr;
}

TestHttpResponse Backend::api(const TestHttpRequest &request)
{
    const std::string path = request.path.toStdString();
    const std::string method = request.method.toStdString();
    const auto query = queryOf(request);
    const Json body = bodyOf(request);
    // A missing parameter reads the same as an empty one.
    const auto queryValue = [&](const char *key) {
        const auto found = query.find(key);
        return found == query.end() ? std::string() : found->second;
    };

    // Guest routes.
    if (path == "/api/v1/guest/comm/config" && method == "GET")
        return dataResponse(_state["guestConfig"]);
    if (path == "/api/v1/passport/auth/login" && method == "POST") {
        Json *account = accountByEmail(textIn(body, "email"));
        // An unknown e-mail and a wrong password get the same answer.
        if (!account || account->value("password", std::string()) != textIn(body, "password"))
            return messageResponse(400, "Incorrect email or password");
        return dataResponse(Json{{"token", account->value("token", std::string())},
                                 {"is_admin", account->value("is_admin", 0)},
                                 {"auth_data", account->value("auth_data", std::string())}});
    }
    if (path == "/api/v1/passport/comm/sendEmailVerify" && method == "POST") {
        const std::string email = textIn(body, "email");
        const std::string code = newCode(6);
        // A newer code replaces the one before it for the same address.
        _state["emailCodes"][email] = code;
        // No mail is sent, so the record is where a test picks up the code.
        recordLine(Json{{"emailCode", Json{{"email", email}, {"code", code}}}});
        return dataResponse(true);
    }
    if (path == "/api/v1/passport/auth/register" && method == "POST") {
        const std::string email = textIn(body, "email");
        const Json &guest = _state["guestConfig"];
        if (accountByEmail(email))
            return fieldError("email", "This email is already registered");
        // "-" stands for an address that was sent no code, so that an empty "email_code" doesn't
        // match it.
        if (guest.value("is_email_verify", 0) == 1 &&
            (!body.contains("email_code") || _state["emailCodes"].value(email, std::string("-")) != textIn(body, "email_code")))
            return fieldError("email_code", "Incorrect email code");
        if (guest.value("is_invite_force", 0) == 1 && !body.contains("invite_code"))
            return fieldError("invite_code", "An invite code is required");
        // Raised before use, so the first number is 1. It goes into both tokens below to keep them
        // distinct whatever the random digits are.
        ++_counter;
        Json account{{"email", email},
                     {"password", textIn(body, "password")},
                     {"token", "token-" + std::to_string(_counter) + "-" + newCode(8)},
                     {"is_admin", 0},
                     {"auth_data", "auth-" + std::to_string(_counter) + "-" + newCode(12)},
                     {"user", Json{{"created_at", now()}}},
                     {"subscribe", Json{{"plan_id", nullptr}, {"token", "sub" + newCode(10)}, {"u", 0}, {"d", 0},
                                        {"transfer_enable", 0}, {"expired_at", nullptr}}}};
        if (body.contains("invite_code"))
            account["invitedBy"] = body["invite_code"];
        // Growing the array may move the accounts, so no pointer from the account lookups may be
        // used after this.
        _state["accounts"].push_back(account);
        return dataResponse(Json{{"token", account["token"]}, {"is_admin", 0}, {"auth_data", account["auth_data"]}});
    }
    if (path == "/api/v1/passport/auth/forget" && method == "POST") {
        const std::string email = textIn(body, "email");
        Json *account = accountByEmail(email);
        // An unknown address gets the same error as a wrong code.
        if (!account || _state["emailCodes"].value(email, std::string("-")) != textIn(body, "email_code"))
            return fieldError("email_code", "Incorrect email code");
        (*account)["password"] = textIn(body, "password");
        return dataResponse(true);
    }
    if (path == "/api/v1/client/app/getVersion" && method == "GET") {
        // This route and the subscription one identify the account by the token in the query, not
        // by the authorization header.
        if (!accountBySubscriptionToken(queryValue("token")))
            return messageResponse(403, "Invalid token");
        return dataResponse(_state.value("version", Json()));
    }
    if (path == "/api/v1/client/subscribe" && method == "GET") {
        Json *account = accountBySubscriptionToken(queryValue("token"));
        if (!account)
            return messageResponse(403, "Invalid token");
        const Json &subscribe = (*account)["subscribe"];
        const auto number = [&](const char *key) {
            const Json value = subscribe.value(key, Json(0));
            // Null counts as 0. A newly registered account has a null "expired_at", so its header
            // ends in "expire=0".
            return QByteArray::number(value.is_number() ? value.get<long long>() : 0LL);
        };
        const QByteArray userInfo = "upload=" + number("u") + "; download=" + number("d") +
                                    "; total=" + number("transfer_enable") + "; expire=" + number("expired_at");
        return TestHttpResponse::text(200, QByteArray::fromStdString(_state.value("subscription", std::string())))
            .withHeader("subscription-userinfo", userInfo)
            .withHeader("content-disposition", "attachment; filename*=UTF-8''Velnor%20Subscription");
    }

    // Routes of a signed-in user.
    if (path.rfind("/api/v1/user/", 0) != 0)
        return messageResponse(404, "Not found");
    // The routes below rely on this account. An unknown path under "/api/v1/user/" therefore
    // answers 403 without a valid sign-in and 404 with one.
    Json *account = accountByAuthorization(request);
    if (!account)
        return messageResponse(403, "未登录或登陆已过期");
    const std::string email = account->value("email", std::string());

    if (path == "/api/v1/user/info" && method == "GET") {
        // A copy, so the added "email" doesn't end up in the stored user.
        Json user = account->value("user", Json::object());
        user["email"] = email;
        return dataResponse(user);
    }
    if (path == "/api/v1/user/getSubscribe" && method == "GET")
        return dataResponse(account->value("subscribe", Json::object()));
    // Built by hand because "total" sits beside "data", where dataResponse() has no room for it.
    if (path == "/api/v1/user/notice/fetch" && method == "GET")
        return jsonResponse(200, Json{{"data", _state["notices"]}, {"total", _state["notices"].size()}});
    if (path == "/api/v1/user/plan/fetch" && method == "GET")
        return dataResponse(_state["plans"]);
    if (path == "/api/v1/user/order/getPaymentMethod" && method == "GET")
        return dataResponse(_state["paymentMethods"]);
    if (path == "/api/v1/user/order/fetch" && method == "GET") {
        Json orders = Json::array();
        for (const auto &[tradeNo, order] : _state["orders"].items())
            if (order.value("owner", std::string()) == email) {
                Json shown = order;
                shown.erase("owner");
                // Inserting at the front reverses the stored order. ordered_json keeps orders as
                // they were added, so the newest is listed first.
                orders.insert(orders.begin(), shown);
            }
        return dataResponse(orders);
    }
    if (path == "/api/v1/user/coupon/check" && method == "POST") {
        for (const Json &coupon : _state["coupons"]) {
            if (coupon.value("code", std::string()) != textIn(body, "code"))
                continue;
            if (coupon.contains("limit_plan_ids") && !coupon["limit_plan_ids"].contains(body.value("plan_id", Json())))
                return messageResponse(400, "This coupon does not apply to the plan");
            // The plan limit is taken out of the copy that is shown; the stored coupon keeps it.
            Json shown = coupon;
            shown.erase("limit_plan_ids");
            return dataResponse(shown);
        }
        return messageResponse(400, "Invalid coupon");
    }
    if (path == "/api/v1/user/order/save" && method == "POST") {
        const Json *plan = nullptr;
        // Ids are compared as JSON values, so the number 1 doesn't match the string "1".
        for (const Json &candidate : _state["plans"])
            if (candidate.value("id", Json()) == body.value("plan_id", Json()))
                plan = &candidate;
        const std::string period = textIn(body, "period");
        // The period is itself the name of the plan's price field. A missing or null price means
        // the plan isn't sold for that period.
        if (!plan || !plan->contains(period) || !(*plan)[period].is_number())
            return messageResponse(400, "This period is not available");
        std::int64_t total = (*plan)[period].get<std::int64_t>();
        if (body.contains("coupon_code")) {
            const Json *coupon = nullptr;
            for (const Json &candidate : _state["coupons"])
                if (candidate.value("code", std::string()) == textIn(body, "coupon_code"))
                    coupon = &candidate;
            if (!coupon)
                return messageResponse(400, "Invalid coupon");
            const std::int64_t value = coupon->value("value", 0LL);
            // Type 2 is a percentage, rounded down, and other types are an amount: 15 percent of
            // 1999 is 299, leaving 1700.
            const std::int64_t discount = coupon->value("type", 1) == 2 ? total * value / 100 : value;
            // An amount larger than the price gives 0, not a negative total, and checkout then
            // settles the order without payment.
            total = std::max<std::int64_t>(0, total - discount);
        }
        ++_counter;
        // The counter keeps orders of the same second apart, which matters when "now" is fixed:
        // 1700000000 and counter 3 give "T17000000003".
        const std::string tradeNo = "T" + std::to_string(now()) + std::to_string(_counter);
        // The plan is copied in, so later changes to "plans" leave the order as it was. Status 0
        // is unpaid; "owner" ties the order to the account and is removed when orders are listed.
        _state["orders"][tradeNo] = Json{{"id", _counter},       {"trade_no", tradeNo}, {"plan_id", (*plan)["id"]},
                                         {"period", period},     {"status", 0},         {"total_amount", total},
                                         {"created_at", now()}, {"plan", *plan},       {"owner", email}};
        return dataResponse(tradeNo);
    }
    // Another user's order looks the same as one that doesn't exist.
    const auto ownOrder = [&](const std::string &tradeNo) -> Json * {
        auto found = _state["orders"].find(tradeNo);
        if (found == _state["orders"].end() || found->value("owner", std::string()) != email)
            return nullptr;
        return &*found;
    };
    if (path == "/api/v1/user/order/checkout" && method == "POST") {
        Json *order = ownOrder(textIn(body, "trade_no"));
        if (!order)
            return messageResponse(400, "Order does not exist");
        // Nothing to pay: the order moves to status 1 at once and the body's "method" isn't looked
        // at.
        if ((*order)["total_amount"].get<std::int64_t>() == 0) {
            (*order)["status"] = 1;
            return jsonResponse(200, Json{{"type", -1}, {"data", true}});
        }
        // The order stays at status 0 here. A test plays the payment by setting the order's
        // "status" through the control route, and order/check then reports it.
        for (const Json &payment : _state["paymentMethods"])
            if (payment.value("id", Json()) == body.value("method", Json()))
                return jsonResponse(200, Json{{"type", payment.value("checkoutType", 1)},
                                              {"data", "https://pay.example.com/checkout/" + textIn(body, "trade_no")}});
        return messageResponse(400, "Payment method is not available");
    }
    if (path == "/api/v1/user/order/check" && method == "GET") {
        Json *order = ownOrder(queryValue("trade_no"));
        if (!order)
            return messageResponse(400, "Order does not exist");
        return dataResponse((*order)["status"]);
    }
    if (path == "/api/v1/user/order/cancel" && method == "POST") {
        Json *order = ownOrder(textIn(body, "trade_no"));
        // The null test has to come first. Only status 0 may move to 2, so a second cancel is
        // refused.
        if (!order || (*order)["status"] != 0)
            return messageResponse(400, "Only unpaid orders can be cancelled");
        (*order)["status"] = 2;
        return dataResponse(true);
    }
    if (path == "/api/v1/user/invite/fetch" && method == "GET")
        return dataResponse(account->value("invite", Json{{"codes", Json::array()}, {"stat", Json::array()}}));
    if (path == "/api/v1/user/invite/save" && method == "GET") {
        // Indexing adds a null "invite" if the account has none, which the next check turns into
        // the two empty lists that invite/fetch returns by default.
        Json &invite = (*account)["invite"];
        if (!invite.is_object())
            invite = Json{{"codes", Json::array()}, {"stat", Json::array()}};
        ++_counter;
        // This GET changes the state: each call adds one more code.
        invite["codes"].push_back(Json{{"id", _counter}, {"code", "INV" + newCode(6)}, {"pv", 0}, {"created_at", now()}});
        return dataResponse(true);
    }
    return messageResponse(404, "Not found");
}

} // namespace stand_in
