/*
 * Looks up response headers, builds the texts of request errors and cuts addresses down for logs.
 * An error's what() text is put together once by describe(), at construction, with its address
 * passed through redactedUrl(); compactText() gives the shorter form without address or message.
 */
#include "common/http/http_error.h"

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    // The first copy wins when a header is listed twice; singleHeader() refuses that case instead.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

namespace {

bool hasCommaOutsideQuotes(QByteArrayView value)
{
    // Inside quotes a backslash skips the next character, so an escaped quote does not end the
    // text. The value "a,b" in one pair of quotes gives false; "a", "b" gives true at the comma
    // between them.
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == ',')
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> HttpResponse::singleHeader(QByteArrayView name) const
{
    std::optional<QByteArray> found;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found || hasCommaOutsideQuotes(value))
            throw HttpHeaderError("The response carries the header \"" + name.toByteArray().toLower().toStdString() +
                                  "\" more than once");
        found = value;
    }
    return found;
}

namespace {

std::string describe(HttpRequestError::Kind kind, const QUrl &url, const std::optional<HttpResponse> &response,
                     const std::optional<HttpErrorCause> &cause, const QString &message)
{
    std::string text = "HttpRequestError(";
    text += HttpRequestError::kindName(kind);
    if (response && response->statusCode > 0)
        text += ", HTTP " + std::to_string(response->statusCode);
    text += ")";
    // The message outranks the cause's text, and just one of them is used. Both go in as they are,
    // so neither may hold an unredacted address.
    if (!message.isEmpty())
        text += ": " + message.toStdString();
    else if (cause && !cause->message.isEmpty())
        text += ": " + cause->message.toStdString();
    const QString where = redactedUrl(url);
    if (!where.isEmpty())
        text += " [" + where.toStdString() + "]";
    return text;
}

} // namespace

// The base class is initialised first, so describe() reads the arguments before the members move
// them away.
HttpRequestError::HttpRequestError(Kind kind, QUrl requestUrl, std::optional<HttpResponse> response,
                                   std::optional<HttpErrorCause> cause, QString message)
    : std::runtime_error(describe(kind, requestUrl, response, cause, message)), _kind(kind),
      _requestUrl(std::move(requestUrl)), _response(std::move(response)), _cause(std::move(cause)),
      _message(std::move(message))
{
}

std::string HttpRequestError::compactText() const
{
    std::string text = "HttpRequestError(";
    text += kindName(_kind);
    if (_response && _response->statusCode > 0)
        text += ", HTTP " + std::to_string(_response->statusCode);
    text += ")";
    return text;
}

const char *HttpRequestError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::connectionTimeout: return "connectionTimeout";
    case Kind::sendTimeout: return "sendTimeout";
    case Kind::receiveTimeout: return "receiveTimeout";
    case Kind::responseTransformTimeout: return "responseTransformTimeout";
    case Kind::badCertificate: return "badCertificate";
    case Kind::badResponse: return "badResponse";
    case Kind::cancelled: return "cancelled";
    case Kind::connectionError: return "connectionError";
    case Kind::unknown: return "unknown";
    }
    // Reached for a value outside the enum; the switch has no default, so compilers can warn about
    // a kind without a name.
    return "unknown";
}

QString redactedUrl(const QUrl &url)
{
    if (url.isEmpty())
        return {};
    // After the scheme, user:pw@host:81/p?t=1#x becomes host:81/p.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}
