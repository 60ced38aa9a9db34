/*
 * Runs one HTTP exchange as a coroutine that loops over hops: each hop sends a request, waits for
 * its reply, then returns, fails or prepares the next address. Signal handlers, timers and the
 * cancel token do not raise errors themselves; they set a flag in the shared HttpExchangeRun and
 * abort the reply, which wakes the coroutine to turn the flag into an HttpRequestError. The
 * callbacks hold the run weakly, so they do nothing once the exchange is gone. Network errors
 * without an HTTP status go through transferError, which maps Qt's codes to the app's kinds and
 * fixed texts.
 */
#include "common/http/http_client.h"

#include "common/http/http_overrides.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>

#include <qcoro/qcoronetworkreply.h>

#include <optional>

void HttpCancelToken::cancel()
{
    if (_cancelled)
        return;
    _cancelled = true;
    // Moved out before the call: aborting the reply can resume the coroutine, whose clean-up
    // empties _onCancel, and that would destroy the function while it still runs.
    if (auto onCancel = std::exchange(_onCancel, {}))
        onCancel();
}

QList<QNetworkProxy> FunctionProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    return {_finder ? _finder(query.url()) : QNetworkProxy(QNetworkProxy::NoProxy)};
}

// What the callbacks of one running exchange share with its coroutine.
class HttpExchangeRun {
public:
    // Set only while a hop's reply is in progress; null otherwise, which makes abort() do nothing
    // between hops.
    QNetworkReply *reply = nullptr;
    QByteArray received;
    qint64 maxBodyBytes = 0;
    bool timedOut = false;
    bool cancelled = false;
    bool tooLarge = false;
    bool certificateFailed = false;
    // The connect or receive limit of the current hop, once it has run out.
    std::optional<HttpRequestError::Kind> hopLimitHit;
    Clock *clock = nullptr;
    std::chrono::milliseconds receiveLimit{0};
    std::unique_ptr<ClockTimer> connectTimer;
    std::unique_ptr<ClockTimer> receiveTimer;

    void abort()
    {
        if (reply)
            reply->abort();
    }

    static std::unique_ptr<ClockTimer> limitTimer(const std::shared_ptr<HttpExchangeRun> &run,
                                                  std::chrono::milliseconds limit, HttpRequestError::Kind kind)
    {
        // The run owns this timer, so a strong pointer in the callback could keep both alive. The
        // kind is stored before the abort, which may resume the coroutine that reads it.
        return run->clock->singleShot(limit, [weak = std::weak_ptr(run), kind] {
            if (auto run = weak.lock()) {
                run->hopLimitHit = kind;
                run->abort();
            }
        });
    }
    // Something arrived or the request went out: reaching the server is done,
    // and the receive limit starts again.
    static void progressed(const std::shared_ptr<HttpExchangeRun> &run)
    {
        run->connectTimer.reset();
        // Replacing the timer starts the full pause again: with a limit of 10 s and data at 0, 8
        // and 16 s the exchange runs on, and it fails at 26 s if nothing more comes.
        if (run->receiveLimit.count() > 0)
            run->receiveTimer = limitTimer(run, run->receiveLimit, HttpRequestError::Kind::receiveTimeout);
    }
    void stopHopTimers()
    {
        connectTimer.reset();
        receiveTimer.reset();
    }
    static void listen(const std::shared_ptr<HttpExchangeRun> &run, HttpCancelToken &token)
    {
        // The token has room for one callback, so it serves one exchange at a time; a second
        // listen() would replace the first.
        token._onCancel = [weak = std::weak_ptr(run)] {
            if (auto run = weak.lock()) {
                run->cancelled = true;
                run->abort();
            }
        };
    }
    static void stopListening(HttpCancelToken &token) { token._onCancel = {}; }
};

namespace {

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        // Disconnected first, so that the abort's signals reach no handler of the ended hop.
        // deleteLater() rather than delete, because the coroutine may be running from inside one
        // of the reply's own signals.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // Makes an address without a port equal to one that spells out the default, so https on a host
    // and https on the same host with :443 are one origin.
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QLatin1String("https") ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}

void removeHeader(QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    headers.removeIf([&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

HttpRequestError protocolError(const QUrl &url, const QString &text)
{
    return HttpRequestError(HttpRequestError::Kind::connectionError, url, std::nullopt,
                            HttpErrorCause{HttpErrorCause::Family::httpProtocol, text});
}

HttpRequestError transportError(const QUrl &url, QNetworkReply &reply, const HttpExchangeRun &run)
{
    return transferError(reply.error(), url, run.certificateFailed);
}

} // namespace

QCoro::Task<HttpResponse> sendHttpRequest(QNetworkAccessManager &client, HttpExchange exchange)
{
    using Kind = HttpRequestError::Kind;
    // Nothing goes out before the core's root certificates are trusted.
    auto trusting = QuillexHttpOverrides::coreRootsTrusted();
    co_await std::move(trusting);
    const QUrl originalUrl = exchange.url;
    auto run = std::make_shared<HttpExchangeRun>();
    run->maxBodyBytes = exchange.maxBodyBytes;
    auto token = exchange.cancelToken ? exchange.cancelToken : std::make_shared<HttpCancelToken>();
    // A cancel during the wait above found no callback to run, so this flag is the only trace of
    // it.
    if (token->isCancelled())
        throw HttpRequestError(Kind::cancelled, originalUrl);
    HttpExchangeRun::listen(run, *token);
    // Detaches the token on return, on a throw and when the coroutine is destroyed while
    // suspended.
    struct StopListening {
        HttpCancelToken &token;
        ~StopListening() { HttpExchangeRun::stopListening(token); }
    } stopListening{*token};

    Clock &clock = exchange.clock ? *exchange.clock : systemClock();
    run->clock = &clock;
    run->receiveLimit = exchange.receiveTimeout;
    std::unique_ptr<ClockTimer> deadline;
    if (exchange.timeout.count() > 0)
        deadline = clock.singleShot(exchange.timeout, [weak = std::weak_ptr(run)] {
            if (auto run = weak.lock()) {
                run->timedOut = true;
                run->abort();
            }
        });

    QUrl url = exchange.url;
    QByteArray method = exchange.method;
    QByteArray body = exchange.body;
    auto headers = exchange.headers;
    for (int hop = 0;; ++hop) {
        // A limit that ran out while no reply was in progress aborted nothing; it is caught here
        // before another request goes out.
        if (run->timedOut)
            throw HttpRequestError(Kind::receiveTimeout, originalUrl);
        QNetworkRequest request(url);
        // Qt must hand redirects back rather than follow them, or the hop limit, the origin check
        // and the header removal below would be passed over.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
        for (const auto &[name, value] : headers)
            request.setRawHeader(name, value);

        run->received.clear();
        // Owns this hop's reply until the end of the loop body, so raw stays valid for the checks
        // below and a throw releases it. A GET with a body goes out as a custom request.
        ReplyPtr reply(method == "GET" && body.isEmpty() ? client.get(request)
                       : body.isEmpty()                  ? client.sendCustomRequest(request, method)
                                                         : client.sendCustomRequest(request, method, body));
        run->reply = reply.get();
        QNetworkReply *raw = reply.get();
        run->hopLimitHit.reset();
        if (exchange.connectTimeout.count() > 0)
            run->connectTimer = HttpExchangeRun::limitTimer(run, exchange.connectTimeout,
                                                            Kind::connectionTimeout);
        const auto progressed = [weak = std::weak_ptr(run)] {
            if (auto run = weak.lock())
                HttpExchangeRun::progressed(run);
        };
        QObject::connect(raw, &QNetworkReply::requestSent, raw, progressed);
        QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, progressed);
        QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, weak = std::weak_ptr(run)] {
            auto run = weak.lock();
            if (!run || run->tooLarge)
                return;
            HttpExchangeRun::progressed(run);
            // Asks for one byte more than the cap leaves, which tells a full body from an
            // oversized one. With a cap of 10 and 8 received it reads up to 3: 2 bytes arriving
            // make 10 and pass, 3 make 11 and fail.
            run->received += raw->read(std::max<qint64>(0, run->maxBodyBytes + 1 - run->received.size()));
            if (run->received.size() > run->maxBodyBytes || raw->bytesAvailable() > 0) {
                // Set before the abort, which may resume the coroutine at once; it also makes
                // later readyRead signals return early.
                run->tooLarge = true;
                raw->abort();
            }
        });
        QObject::connect(raw, &QNetworkReply::sslErrors, raw, [weak = std::weak_ptr(run)](const QList<QSslError> &errors) {
            // The handler accepts none of the errors, so the handshake fails afterwards; the flag
            // lets transferError tell a refused certificate from other TLS failures, for which Qt
            // gives the same code.
            if (auto run = weak.lock())
                run->certificateFailed = !errors.isEmpty();
        });
        if (!raw->isFinished())
            co_await raw;
        // From here a late cancel or deadline must not abort a finished reply, and the hop's
        // timers must not run on into the next one.
        run->reply = nullptr;
        run->stopHopTimers();
        // Picks up bytes that no readyRead handler took, under the same cap. The amount asked for
        // is at least 1, because received is within the cap while tooLarge is unset.
        if (!run->tooLarge && raw->bytesAvailable() > 0) {
            run->received += raw->read(run->maxBodyBytes + 1 - run->received.size());
            run->tooLarge = run->received.size() > run->maxBodyBytes || raw->bytesAvailable() > 0;
        }

        // The flags come before the status and Qt's error, since an aborted reply may already
        // carry a 200. When several are set the first test wins, so the deadline outranks a
        // cancel. These errors name the address first asked for, the later ones that of the
        // current hop.
        if (run->timedOut)
            throw HttpRequestError(Kind::receiveTimeout, originalUrl);
        if (run->cancelled)
            throw HttpRequestError(Kind::cancelled, originalUrl);
        if (run->hopLimitHit)
            throw HttpRequestError(*run->hopLimitHit, originalUrl, std::nullopt,
                                   HttpErrorCause{HttpErrorCause::Family::timeout,
                                                  *run->hopLimitHit == Kind::connectionTimeout
                                                      ? QStringLiteral("Connecting timed out")
                                                      : QStringLiteral("Receiving timed out")});
        if (run->tooLarge)
            throw HttpRequestError(Kind::unknown, originalUrl, std::nullopt, std::nullopt,
                                   QStringLiteral("The response body exceeds the limit of %1 MiB")
                                       .arg(run->maxBodyBytes / mebibyte));

        const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Qt reports answers such as 404 as errors too, so its code is used only when there is no
        // status; toInt() gives 0 for a missing one.
        if (status <= 0) {
            if (raw->error() != QNetworkReply::NoError)
                throw transportError(url, *raw, *run);
            throw HttpRequestError(Kind::unknown, url, std::nullopt, std::nullopt,
                                   QStringLiteral("No HTTP status in the response"));
        }
        HttpResponse response{status, raw->rawHeaderPairs(), std::move(run->received)};
        run->received = {};
        if (status >= 200 && status <= 299)
            co_return response;

        const auto location = response.header("location");
        if (!isRedirect(status) || !location)
            throw HttpRequestError(Kind::badResponse, url, std::move(response));
        // hop equals the redirects already followed: hops 0 to 9 may lead on, and a redirect
        // answer at hop 10, the eleventh request, fails.
        if (hop >= maxHttpRedirects)
            throw protocolError(url, QStringLiteral("Too many redirects"));
        const QUrl next = url.resolved(QUrl::fromEncoded(*location));
        // Tested before the scheme rules, so a caller that refuses other origins gets the redirect
        // response itself, even when the target is http or unsupported.
        if (!exchange.followCrossOriginRedirects && !sameOrigin(url, next))
            throw HttpRequestError(Kind::badResponse, url, std::move(response));
        const QString scheme = next.scheme().toLower();
        if (!next.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            throw protocolError(url, QStringLiteral("Redirect to an unsupported address refused"));
        if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme == QLatin1String("http"))
            throw protocolError(url, QStringLiteral("Redirect from https to http refused"));
        // A change from http to https on the same host is another origin too, since the scheme
        // differs, so credentials are dropped there as well. They stay gone if a later hop leads
        // back.
        if (!sameOrigin(url, next)) {
            removeHeader(headers, "authorization");
            removeHeader(headers, "proxy-authorization");
            removeHeader(headers, "cookie");
        }
        // A 303 turns any method into GET, a 301 or 302 does so for POST alone, and the rest
        // repeat method and body: PUT stays PUT after 302, POST stays POST after 307. Content-type
        // goes with the body it described.
        if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
            removeHeader(headers, "content-type");
        }
        // User information in the target is dropped, so a Location header cannot supply a login
        // for the next hop.
        url = next.adjusted(QUrl::RemoveUserInfo);
    }
}

HttpRequestError transferError(QNetworkReply::NetworkError code, const QUrl &url, bool certificateFailed)
{
    using Kind = HttpRequestError::Kind;
    using Family = HttpErrorCause::Family;
    auto fail = [&url](Kind kind, Family family, const char *text) {
        return HttpRequestError(kind, url, std::nullopt, HttpErrorCause{family, QString::fromLatin1(text)});
    };
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return HttpRequestError(Kind::connectionError, url, std::nullopt,
                                HttpErrorCause{Family::socket, QStringLiteral("Failed host lookup: '%1'").arg(url.host())});
    case QNetworkReply::TimeoutError:
        return fail(Kind::connectionTimeout, Family::timeout, "The connection timed out");
    case QNetworkReply::SslHandshakeFailedError:
        if (certificateFailed)
            return fail(Kind::badCertificate, Family::tls, "The server's certificate was refused");
        return fail(Kind::connectionError, Family::tls, "The TLS handshake failed");
    case QNetworkReply::ConnectionRefusedError:
        return fail(Kind::connectionError, Family::socket, "The server refused the connection");
    case QNetworkReply::RemoteHostClosedError:
        return fail(Kind::connectionError, Family::socket, "The server closed the connection");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return fail(Kind::connectionError, Family::socket, "The network is not available");
    case QNetworkReply::ProxyConnectionRefusedError:
        return fail(Kind::connectionError, Family::socket, "The proxy refused the connection");
    case QNetworkReply::ProxyConnectionClosedError:
        return fail(Kind::connectionError, Family::socket, "The proxy closed the connection");
    case QNetworkReply::ProxyNotFoundError:
        return fail(Kind::connectionError, Family::socket, "The proxy was not found");
    case QNetworkReply::ProxyTimeoutError:
        return fail(Kind::connectionError, Family::socket, "The proxy did not answer in time");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return fail(Kind::connectionError, Family::socket, "The proxy asks for credentials");
    case QNetworkReply::UnknownProxyError:
        return fail(Kind::connectionError, Family::socket, "The proxy failed");
    case QNetworkReply::ProtocolUnknownError:
        return fail(Kind::connectionError, Family::httpProtocol, "The address's protocol is not supported");
    case QNetworkReply::ProtocolInvalidOperationError:
        return fail(Kind::connectionError, Family::httpProtocol, "The request is not valid for this protocol");
    case QNetworkReply::ProtocolFailure:
        return fail(Kind::connectionError, Family::httpProtocol, "The server's reply broke the HTTP protocol");
    case QNetworkReply::TooManyRedirectsError:
        return fail(Kind::connectionError, Family::httpProtocol, "Too many redirects");
    case QNetworkReply::InsecureRedirectError:
        return fail(Kind::connectionError, Family::httpProtocol, "Redirect from https to http refused");
    case QNetworkReply::UnknownServerError:
        return fail(Kind::connectionError, Family::httpProtocol, "The server failed the request");
    // Codes such as this one stand for HTTP statuses. sendHttpRequest reports a reply that has a
    // status by that status, so it gets here with them only when there was none.
    case QNetworkReply::ContentAccessDenied:
        return fail(Kind::unknown, Family::other, "The server refused access to the content");
    case QNetworkReply::ContentOperationNotPermittedError:
        return fail(Kind::unknown, Family::other, "The server does not permit this operation");
    case QNetworkReply::ContentNotFoundError:
        return fail(Kind::unknown, Family::other, "The content was not found");
    case QNetworkReply::AuthenticationRequiredError:
        return fail(Kind::unknown, Family::other, "The server asks for credentials");
    case QNetworkReply::ContentReSendError:
        return fail(Kind::unknown, Family::other, "The request could not be sent again");
    case QNetworkReply::ContentConflictError:
        return fail(Kind::unknown, Family::other, "The request conflicts with the content on the server");
    case QNetworkReply::ContentGoneError:
        return fail(Kind::unknown, Family::other, "The content is gone from the server");
    case QNetworkReply::InternalServerError:
        return fail(Kind::unknown, Family::other, "The server ran into a problem");
    case QNetworkReply::OperationNotImplementedError:
        return fail(Kind::unknown, Family::other, "The server does not support this operation");
    case QNetworkReply::ServiceUnavailableError:
        return fail(Kind::unknown, Family::other, "The service is unavailable");
    // abort() gives this code. sendHttpRequest tests its own flags first, so a time-out, a cancel
    // or an oversized body does not end up here.
    case QNetworkReply::OperationCanceledError:
        return fail(Kind::unknown, Family::other, "The transfer was stopped");
    case QNetworkReply::UnknownContentError:
        return fail(Kind::unknown, Family::other, "The server could not handle the request");
    default:
        break;
    }
    return HttpRequestError(Kind::unknown, url, std::nullopt,
                            HttpErrorCause{Family::other, QStringLiteral("The transfer failed (network error %1)").arg(int(code))});
}
