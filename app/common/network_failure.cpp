/*
 * Sorts errors of two origins into one NetworkRequestFailure. networkFailureOf rethrows the error
 * to learn its type: an HttpRequestError is classified by its kind and, where that says too
 * little, by its cause. Other errors go to the installed core error reader, and the fields it
 * extracts are classified by code, status and reason. An error that neither path recognises gives
 * no value, which differs from a recognised failure of kind unknown.
 */
#include "common/network_failure.h"

#include "common/http_error.h"

namespace {

using Kind = NetworkRequestFailure::Kind;

std::optional<NetworkRequestFailure> failureOfCause(const std::optional<HttpErrorCause> &cause)
{
    if (!cause)
        return std::nullopt;
    switch (cause->family) {
    case HttpErrorCause::Family::tls: return NetworkRequestFailure{Kind::tls};
    case HttpErrorCause::Family::timeout: return NetworkRequestFailure{Kind::timeout};
    case HttpErrorCause::Family::socket:
        // Name lookup failures share the socket family, so the message's beginning, compared
        // case-sensitively, tells them apart.
        if (cause->message.startsWith(QLatin1String("Failed host lookup")))
            return NetworkRequestFailure{Kind::hostLookup};
        return NetworkRequestFailure{Kind::connection};
    case HttpErrorCause::Family::httpProtocol: return NetworkRequestFailure{Kind::connection};
    case HttpErrorCause::Family::other: return std::nullopt;
    }
    return std::nullopt;
}

NetworkRequestFailure failureOfHttpError(const HttpRequestError &error)
{
    using HttpKind = HttpRequestError::Kind;
    switch (error.kind()) {
    case HttpKind::connectionTimeout:
    case HttpKind::sendTimeout:
    case HttpKind::receiveTimeout:
    case HttpKind::responseTransformTimeout:
        return {Kind::timeout};
    case HttpKind::badCertificate:
        return {Kind::tls};
    case HttpKind::cancelled:
        return {Kind::cancelled};
    case HttpKind::badResponse:
        // Without a response, or with a status of 0, there is no status to report and the failure
        // is unknown.
        if (error.response() && error.response()->statusCode > 0)
            return {Kind::httpStatus, error.response()->statusCode};
        return {Kind::unknown};
    case HttpKind::connectionError:
    case HttpKind::unknown:
        break;
    }
    // Only connectionError and unknown get here. A cause that can be classified wins over the
    // kind: a connectionError caused by a tls error is reported as tls.
    if (auto failure = failureOfCause(error.cause()))
        return *failure;
    QString detail = error.message().trimmed();
    // The cause's text stands in only when the error's own message is blank.
    if (detail.isEmpty() && error.cause())
        detail = error.cause()->message;
    return {error.kind() == HttpKind::connectionError ? Kind::connection : Kind::unknown, 0, detail};
}

Kind kindOfReason(const std::optional<std::string> &reason)
{
    // An absent reason equals none of these texts, so it ends as unknown like an unfamiliar one.
    if (reason == "timeout")
        return Kind::timeout;
    if (reason == "dns")
        return Kind::hostLookup;
    if (reason == "tls")
        return Kind::tls;
    if (reason == "connection")
        return Kind::connection;
    return Kind::unknown;
}

std::optional<int> leadingStatus(const std::string &message)
{
    // Without a space, find gives npos and the whole message is the word. "404 Not Found" gives
    // "404".
    const std::string word = message.substr(0, message.find(' '));
    // At most nine digits, so the largest value, 999999999, fits a 32-bit int and the sum below
    // cannot overflow.
    if (word.empty() || word.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

CoreCallErrorReader &coreCallErrorReader()
{
    static CoreCallErrorReader reader;
    return reader;
}

std::optional<NetworkRequestFailure> networkFailureOfCoreError(const CoreCallErrorFields &error)
{
    std::optional<std::string> reason;
    std::optional<int> status;
    if (error.details && error.details->is_object()) {
        if (const auto found = error.details->find("reason"); found != error.details->end() && found->is_string())
            reason = found->get<std::string>();
        // The range is checked before narrowing to int. A statusCode of 1000 is ignored, and the
        // first word of the message is tried instead.
        if (const auto found = error.details->find("statusCode");
            found != error.details->end() && found->is_number_integer() && found->get<int64_t>() >= 0 &&
            found->get<int64_t>() <= 999)
            status = static_cast<int>(found->get<int64_t>());
    }
    if (!status)
        status = leadingStatus(error.message);
    // Must come before the next test, which takes the same code when no status was found.
    if (error.code == "request_bad_response" && status)
        return NetworkRequestFailure{Kind::httpStatus, *status};
    if (error.code == "request_bad_response" || error.code == "request_error")
        return NetworkRequestFailure{kindOfReason(reason), 0, QString::fromStdString(error.message)};
    return std::nullopt;
}

std::optional<NetworkRequestFailure> networkFailureOf(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &httpError) {
        return failureOfHttpError(httpError);
    } catch (...) {
    }
    // An empty std::function tests false; calling it would throw std::bad_function_call.
    if (const CoreCallErrorReader &reader = coreCallErrorReader())
        if (auto fields = reader(error))
            return networkFailureOfCoreError(*fields);
    return std::nullopt;
}
