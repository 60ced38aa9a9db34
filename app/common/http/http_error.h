#pragma once
// The error of a request made through the app's HTTP clients, and the
// response that such a request gives.

#include "common/print.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <string>

// A response as the app's HTTP clients hand it out: status, headers (looked
// up without regard to case) and the body.
struct HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the header `name` (any case), or none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // The value of a header that a server sends at most once and whose value
    // is no list (a comma stands only inside a quoted text), or none when
    // absent. Throws HttpHeaderError when it came more than once. The network
    // layer hands such a header out as one value, the copies joined by ", ",
    // so a comma outside quotes counts as a second copy as well.
    std::optional<QByteArray> singleHeader(QByteArrayView name) const;
    // The body decoded as UTF-8.
    QString text() const { return QString::fromUtf8(body); }
};

// A response header that could not be read as the caller needs it.
class HttpHeaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lower-level failure behind an HTTP request error.
struct HttpErrorCause {
    enum class Family {
        tls,          // TLS handshake or certificate failure
        timeout,      // a time-out of the transport
        socket,       // a socket failure (host lookup, refused, reset, ...)
        httpProtocol, // the HTTP client's protocol errors (redirects included)
        other,
    };
    Family family = Family::other;
    // The transport's own text. A failed name lookup reads "Failed host lookup: '<host>'".
    QString message;
};

class HttpRequestError : public std::runtime_error, public CompactErrorText {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        responseTransformTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        unknown,
    };

    HttpRequestError(Kind kind, QUrl requestUrl, std::optional<HttpResponse> response = std::nullopt,
                     std::optional<HttpErrorCause> cause = std::nullopt, QString message = {});

    Kind kind() const noexcept { return _kind; }
    // The URL of the request; never log it unredacted (see redactedUrl).
    const QUrl &requestUrl() const noexcept { return _requestUrl; }
    const std::optional<HttpResponse> &response() const noexcept { return _response; }
    const std::optional<HttpErrorCause> &cause() const noexcept { return _cause; }
    const QString &message() const noexcept { return _message; }

    // "HttpRequestError(<kind>)" or "HttpRequestError(<kind>, HTTP <status>)".
    std::string compactText() const override;

    static const char *kindName(Kind kind);

private:
    Kind _kind;
    QUrl _requestUrl;
    std::optional<HttpResponse> _response;
    std::optional<HttpErrorCause> _cause;
    QString _message;
};

// The URL as it may appear in a log line or an error text: scheme, host, port
// and path, without user information, query or fragment (subscription URLs
// carry their tokens there).
QString redactedUrl(const QUrl &url);
