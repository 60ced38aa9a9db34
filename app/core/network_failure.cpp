/*
 * Sorts errors into network failure kinds and turns them into the user's text. networkErrorMessage
 * asks networkFailureOf, which rethrows the stored exception to learn its type and passes it on to
 * the HTTP branch or the core branch. The HTTP branch judges by the error's kind first and then by
 * its cause; the core branch judges by code, status and reason. An empty optional means "not a
 * network failure" throughout, so callers can go on to other explanations.
 */
#include "core/network_failure.h"

#include "common/http/http_error.h"
#include "core/core_method_exception.h"
#include "l10n/error_texts.h"

namespace {

using Kind = NetworkRequestFailure::Kind;

// Gives none both for a missing cause and for the family `other`, which leaves the decision to the
// error's own kind and message.
std::optional<NetworkRequestFailure> failureOfCause(const std::optional<HttpErrorCause> &cause)
{
    if (!cause)
        return std::nullopt;
    switch (cause->family) {
    case HttpErrorCause::Family::tls: return NetworkRequestFailure{Kind::tls};
    case HttpErrorCause::Family::timeout: return NetworkRequestFailure{Kind::timeout};
    // Socket errors share one family, so a failed name lookup is told apart only by the start of
    // its message; a change to that wording would turn it into a plain connection failure.
    case HttpErrorCause::Family::socket:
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
        // A response with status 404 gives httpStatus with 404; a missing response or a status of
        // 0 gives unknown without a detail.
        if (error.response() && error.response()->statusCode > 0)
            return {Kind::httpStatus, error.response()->statusCode};
        return {Kind::unknown};
    case HttpKind::connectionError:
    case HttpKind::unknown:
        break;
    }
    // The cause outranks the general kind: a connectionError caused by TLS is reported as tls, not
    // as connection.
    if (auto failure = failureOfCause(error.cause()))
        return *failure;
    QString detail = error.message().trimmed();
    // A message of nothing but whitespace is empty after trimming, so the cause's text stands in
    // for it.
    if (detail.isEmpty() && error.cause())
        detail = error.cause()->message;
    return {error.kind() == HttpKind::connectionError ? Kind::connection : Kind::unknown, 0, detail};
}

// A missing reason equals none of these words and so ends as unknown, like an unfamiliar one.
Kind kindOfReason(const std::optional<std::string> &reason)
{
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
    // "404", read as 4, 40, 404.
    const std::string word = message.substr(0, message.find(' '));
    // Nine digits give at most 999999999, which fits a 32-bit int; a tenth could overflow the sum
    // below. The word is empty when the message is empty or begins with a space.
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

std::optional<NetworkRequestFailure> networkFailureOfCoreError(const CoreMethodException &error)
{
    std::optional<std::string> reason;
    std::optional<int> status;
    const auto &details = error.details();
    if (details && details->is_object()) {
        if (const auto found = details->find("reason"); found != details->end() && found->is_string())
            reason = found->get<std::string>();
        // The range is checked on the 64-bit value, before the cast to int could cut it. A status
        // outside 0 to 999 counts as absent, so the message is tried next.
        if (const auto found = details->find("statusCode");
            found != details->end() && found->is_number_integer() && found->get<int64_t>() >= 0 &&
            found->get<int64_t>() <= 999)
            status = static_cast<int>(found->get<int64_t>());
    }
    if (!status)
        status = leadingStatus(error.message());
    if (error.code() == "request_bad_response" && status)
        return NetworkRequestFailure{Kind::httpStatus, *status};
    // A request_error never becomes httpStatus, even when a status was found above; only its
    // reason picks the kind.
    if (error.code() == "request_bad_response" || error.code() == "request_error")
        return NetworkRequestFailure{kindOfReason(reason), 0, QString::fromStdString(error.message())};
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
    } catch (const CoreMethodException &coreError) {
        // The core branch can itself give none, for a code that is not about requests.
        return networkFailureOfCoreError(coreError);
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<QString> networkErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    const auto failure = networkFailureOf(error);
    if (!failure)
        return std::nullopt;
    using TextKind = NetworkFailure::Kind;
    TextKind kind = TextKind::other;
    switch (failure->kind) {
    case Kind::timeout: kind = TextKind::timeout; break;
    case Kind::hostLookup: kind = TextKind::hostLookup; break;
    case Kind::connection: kind = TextKind::connection; break;
    case Kind::tls: kind = TextKind::tls; break;
    case Kind::httpStatus: kind = TextKind::httpStatus; break;
    case Kind::cancelled: kind = TextKind::cancelled; break;
    case Kind::unknown: kind = TextKind::other; break;
    }
    // The two structs order their fields differently: here the detail comes before the status.
    return networkFailureText(NetworkFailure{kind, failure->detail, failure->status}, l10n);
}
