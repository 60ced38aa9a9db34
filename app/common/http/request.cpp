/*
 * Runs the app's downloads: an address text becomes a URL plus headers, goes out through a client
 * made for that one download, and comes back as a response or a logged exception. The public
 * getters pass through _downloadLogged to _download. The state reader sits behind a shared pointer
 * that the clients' proxy factories hold too. The Request and its clock must outlive a running
 * download.
 */
#include "common/http/request.h"

#include "common/app_info.h"
#include "common/print.h"
#include "common/text/string_ext.h"

#include <QNetworkAccessManager>

DownloadTarget downloadTarget(const QString &urlText)
{
    std::optional<QUrl> url = StringExtension::webUri(urlText);
    if (!url) {
        QUrl general(urlText, QUrl::StrictMode);
        if (!general.isValid() || general.scheme().isEmpty())
            throw UrlFormatError("Invalid URL: " + redactedUrl(QUrl(urlText)).toStdString());
        url = general;
    }
    DownloadTarget target;
    const QString userInfo = url->userInfo(QUrl::FullyEncoded);
    if (userInfo.isEmpty()) {
        target.url = *url;
        return target;
    }
    // Splitting comes before decoding, so an escaped "%3A" is not taken for the separator.
    // "ann:p%40ss" ends as "ann:p@ss" before the Base64 step.
    QStringList pieces = userInfo.split(QLatin1Char(':'));
    for (QString &piece : pieces) {
        const QByteArray encoded = piece.toUtf8();
        const QByteArray decoded = QByteArray::fromPercentEncoding(encoded);
        // A piece whose escapes do not decode to UTF-8 stays as it was.
        const QString text = QString::fromUtf8(decoded);
        // The round trip detects bad UTF-8: "%FF" decodes to a byte that fromUtf8 replaces, so the
        // texts differ and "%FF" is kept.
        if (text.toUtf8() == decoded)
            piece = text;
    }
    target.headers.append({"authorization", "Basic " + pieces.join(QLatin1Char(':')).toUtf8().toBase64()});
    target.url = url->adjusted(QUrl::RemoveUserInfo);
    return target;
}

QString PackageInfoExtension::ua()
{
    return QStringLiteral("VelnorVPN/v%1 zozed-oravu Platform/windows").arg(QString::fromUtf8(AppInfo::version));
}

QString effectiveUserAgent(const std::optional<QString> &globalUa)
{
    if (globalUa && !globalUa->trimmed().isEmpty())
        return globalUa->trimmed();
    return PackageInfoExtension::ua().trimmed();
}

Request::Request(Clock &clock) : _clock(clock), _reader(std::make_shared<HttpStateReader>()) {}

Request::~Request() = default;

// Assigns through the shared pointer, so clients made earlier use the new reader as well.
void Request::setStateReader(HttpStateReader reader)
{
    *_reader = std::move(reader);
}

std::unique_ptr<QNetworkAccessManager> Request::makeClient() const
{
    auto client = createHttpClient(CertificateRule::followSetting);
    // Replaces the factory that createHttpClient may have set: proxies follow this object's
    // reader, while certificate failures still follow the installed overrides.
    client->setProxyFactory(new FunctionProxyFactory([reader = _reader](const QUrl &url) {
        // Needed because findProxyForReader would turn to the environment's proxy for an empty
        // reader.
        if (!*reader)
            return QNetworkProxy(QNetworkProxy::NoProxy);
        return QuillexHttpOverrides::findProxyForReader(*reader, url).toNetworkProxy();
    }));
    return client;
}

QCoro::Task<HttpResponse> Request::_download(QString url)
{
    // A UrlFormatError thrown here is stored in the task and surfaces at the caller's co_await, so
    // _downloadLogged logs it too.
    const DownloadTarget target = downloadTarget(url);
    HttpExchange exchange;
    exchange.url = target.url;
    exchange.headers = target.headers;
    const std::optional<QString> globalUa = *_reader ? (*_reader)().globalUa : std::nullopt;
    exchange.headers.append({"user-agent", effectiveUserAgent(globalUa).toUtf8()});
    exchange.timeout = downloadTimeout;
    exchange.clock = &_clock;
    exchange.cancelToken = std::make_shared<HttpCancelToken>();
    // Kept in the coroutine frame, so the client lives until the response has arrived.
    const auto client = makeClient();
    auto send = sendHttpRequest(*client, std::move(exchange));
    HttpResponse response = co_await std::move(send);
    co_return response;
}

// The caller text is held as a bare pointer across the suspension, so pass a string literal. The
// co_await stays inside the try so that the download's exception is caught; the bare throw keeps
// its type.
QCoro::Task<HttpResponse> Request::_downloadLogged(QString url, const char *caller)
{
    try {
        auto download = _download(std::move(url));
        HttpResponse response = co_await std::move(download);
        co_return response;
    } catch (const std::exception &error) {
        CommonPrint::log(std::string(caller) + " error " + compactError(error));
        throw;
    }
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url)
{
    return _downloadLogged(std::move(url), "getFileResponseForUrl");
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url)
{
    return _downloadLogged(std::move(url), "getTextResponseForUrl");
}

Request &request()
{
    // Never destroyed: its client must not outlive the application object's teardown.
    static Request *instance = new Request;
    return *instance;
}
