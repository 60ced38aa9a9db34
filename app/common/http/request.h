#pragma once
// The app's downloads: profiles, scripts and icon sets. Every download carries
// the app's user agent, follows the process-wide proxy policy, sends URL
// credentials as a Basic authorization header and ends after 20 seconds.

#include "common/scheduling/clock.h"
#include "common/http/http_client.h"
#include "common/http/http_error.h"
#include "common/http/http_overrides.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// A text that is no address.
class UrlFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct DownloadTarget {
    QList<QPair<QByteArray, QByteArray>> headers; // "authorization" when the URL has user information
    QUrl url;                                     // the URL without its user information
};

// The extra headers and the address of a download. Throws UrlFormatError.
DownloadTarget downloadTarget(const QString &urlText);

namespace PackageInfoExtension {
// "VelnorVPN/v<version> zozed-oravu Platform/windows".
QString ua();
} // namespace PackageInfoExtension

// The user agent of the app's requests: the user's global user agent trimmed
// when set and not blank, else the app's own.
QString effectiveUserAgent(const std::optional<QString> &globalUa);

class Request {
public:
    static constexpr std::chrono::milliseconds downloadTimeout{20'000};

    explicit Request(Clock &clock = systemClock());
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // Set once by the entry point when the state container exists; until then
    // downloads go direct with the app's own user agent.
    void setStateReader(HttpStateReader reader);

    // The response with the body as bytes. Failures are logged
    // ("getFileResponseForUrl error <compact error>") and re-raised.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url);
    // The same, for a body read as UTF-8 text (HttpResponse::text()); failures
    // are logged as "getTextResponseForUrl error <compact error>".
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

private:
    QCoro::Task<HttpResponse> _download(QString url);
    QCoro::Task<HttpResponse> _downloadLogged(QString url, const char *caller);
    // A client per download: an aborted exchange (time limit, cancellation)
    // then also closes its connection, which a shared client would keep open.
    std::unique_ptr<QNetworkAccessManager> makeClient() const;

    Clock &_clock;
    std::shared_ptr<HttpStateReader> _reader;
};

// The process-wide download client, created on first use.
Request &request();
