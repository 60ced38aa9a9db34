#pragma once
// One HTTP exchange through a client of the app: redirects followed by hand
// (no https to http, credentials dropped when the origin changes), a limit on
// the whole exchange, a cap on the body, a cancellation handle, and every
// failure as an HttpRequestError.

#include "common/scheduling/clock.h"
#include "common/http/http_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

inline constexpr qint64 mebibyte = 1024 * 1024;
// The most a response body may hold (after any content-encoding is undone).
inline constexpr qint64 maxResponseBodyBytes = 64 * mebibyte;
// Redirects followed within one exchange.
inline constexpr int maxHttpRedirects = 10;

// Cancels one exchange. Cancelling before the exchange starts makes it fail at once.
class HttpCancelToken {
public:
    void cancel();
    bool isCancelled() const noexcept { return _cancelled; }

private:
    friend class HttpExchangeRun;
    bool _cancelled = false;
    std::function<void()> _onCancel;
};

struct HttpExchange {
    QByteArray method = "GET";
    QUrl url;
    // Extra request headers, e.g. {"authorization", "Basic ..."}, {"user-agent", ...}.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Limit on the whole exchange, redirects and body included; none when zero.
    std::chrono::milliseconds timeout{0};
    // Limit on reaching the server, per hop: from the start of the hop until
    // the request has gone out (connection and TLS handshake included). Fails
    // with connectionTimeout; none when zero.
    std::chrono::milliseconds connectTimeout{0};
    // Limit on waiting for the response once the request has gone out, and on
    // every pause between parts of it. Fails with receiveTimeout; none when zero.
    std::chrono::milliseconds receiveTimeout{0};
    // Whether a redirect to another origin (scheme, host or port) is followed.
    // When not, the redirect ends the exchange as a badResponse failure that
    // carries the redirect response, and nothing is sent to the other origin.
    bool followCrossOriginRedirects = true;
    Clock *clock = nullptr; // systemClock() when null
    qint64 maxBodyBytes = maxResponseBodyBytes;
    std::shared_ptr<HttpCancelToken> cancelToken;
};

// Sends the exchange through `client` and gives the final response when its
// status is 200 to 299. Any other status fails with kind badResponse carrying
// the response; the whole-exchange limit fails with receiveTimeout, the
// connect and receive limits with their kinds; a cancellation with
// cancelled; a body over the cap with unknown ("... exceeds ..."); transport
// failures with the kinds and causes of HttpRequestError.
QCoro::Task<HttpResponse> sendHttpRequest(QNetworkAccessManager &client, HttpExchange exchange);

// The error of a transfer that the network layer ended with `code`, in our
// own words: the layer's error strings are never handed on, since the
// cause's text may reach the user as the detail of a failed request.
// `certificateFailed`: the server's certificate failed its checks.
HttpRequestError transferError(QNetworkReply::NetworkError code, const QUrl &url, bool certificateFailed = false);

// A proxy factory that asks a function for each request's URL.
class FunctionProxyFactory : public QNetworkProxyFactory {
public:
    using Finder = std::function<QNetworkProxy(const QUrl &url)>;
    explicit FunctionProxyFactory(Finder finder) : _finder(std::move(finder)) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;

private:
    Finder _finder;
};
