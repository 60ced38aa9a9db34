/*
 * Decides for each request which proxy a Qt network client uses, and whether a certificate that
 * failed verification is accepted. A client built here asks findProxyForReader about a URL; that
 * reads the policy state afresh and falls back on the proxy environment variables while the proxy
 * is off or suspended. TLS errors go to a rule that either follows the user's setting or refuses.
 * Two mutex-guarded values are shared by the process: the installed overrides and the future of
 * the latest reading of the core's root certificates. The free createHttpClient applies this
 * policy only after install has been called.
 */
#include "common/http/http_overrides.h"

#include "common/files/app_path.h"
#include "common/http/http_client.h"
#include "common/print.h"
#include "common/scheduling/run_on_worker.h"

#include <QFile>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>
#include <qcoro/qcorofuture.h>

#include <mutex>

std::optional<ProxyCredentials> proxyCredentialsOf(const ProxyAuthentication &authentication)
{
    if (!authentication.enable || authentication.username.isEmpty())
        return std::nullopt;
    return ProxyCredentials{authentication.username, authentication.password};
}

QNetworkProxy ProxyDecision::toNetworkProxy() const
{
    // An explicit NoProxy is needed because a default-constructed QNetworkProxy means the
    // application's default proxy, which could route a direct request elsewhere.
    if (isDirect())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QNetworkProxy proxy(type, host, port);
    if (credentials) {
        proxy.setUser(credentials->user);
        proxy.setPassword(credentials->password);
    }
    return proxy;
}

QString ProxyDecision::text() const
{
    if (isDirect())
        return QStringLiteral("DIRECT");
    QString text = type == QNetworkProxy::Socks5Proxy ? QStringLiteral("SOCKS5 ") : QStringLiteral("PROXY ");
    // The stars show only that a password is set. User "ann" with a password gives "PROXY
    // ann:***@localhost:7890", and without one "PROXY ann:@localhost:7890".
    if (credentials)
        text += credentials->user + QLatin1Char(':') + (credentials->password.isEmpty() ? QString() : QStringLiteral("***")) +
                QLatin1Char('@');
    return text + host + QLatin1Char(':') + QString::number(port);
}

bool ProxyDecision::operator==(const ProxyDecision &other) const
{
    const auto sameCredentials = [](const auto &a, const auto &b) {
        // Presence is compared first, so once a holds a value b does too and both may be
        // dereferenced.
        return a.has_value() == b.has_value() && (!a || (a->user == b->user && a->password == b->password));
    };
    return type == other.type && host == other.host && port == other.port &&
           sameCredentials(credentials, other.credentials);
}

EnvironmentLookup processEnvironment()
{
    return [](const char *name) -> std::optional<QString> {
        // A variable set to nothing gives an empty text here, not none; firstSet is what treats
        // blank values as unset.
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qEnvironmentVariable(name);
    };
}

namespace {

// The names come in order of precedence. A blank value does not end the search, so "http_proxy"
// set to spaces lets "HTTP_PROXY" decide.
std::optional<QString> firstSet(const EnvironmentLookup &environment, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (auto value = environment(name); value && !value->trimmed().isEmpty())
            return value->trimmed();
    return std::nullopt;
}

// Reduces each comma-separated entry to a bare lower-case name and matches at label boundaries.
// Both "*.lan" and ".lan" become "lan", which matches "lan" and "nas.lan" but not "wlan".
bool excludedByNoProxy(const QString &host, const QString &noProxy)
{
    const QString target = host.toLower();
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        // QUrl::host gives an IPv6 host without brackets, so the entry must lose them before the
        // comparison.
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (entry.startsWith(QLatin1String("*.")))
            entry = entry.mid(2);
        else if (entry.startsWith(QLatin1Char('.')))
            entry = entry.mid(1);
        // An entry of blanks, "." or "*." leaves nothing to compare; without the skip it would
        // match a URL that has no host.
        if (entry.isEmpty())
            continue;
        if (target == entry || target.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

ProxyDecision parseProxy(const QString &value)
{
    // Without the added scheme, QUrl would read the host in "proxy.lan:3128" as the scheme.
    const QUrl url = QUrl(value.contains(QLatin1String("://")) ? value : QStringLiteral("http://") + value);
    if (!url.isValid() || url.host().isEmpty())
        return ProxyDecision::direct();
    ProxyDecision decision;
    const QString scheme = url.scheme().toLower();
    // "socks", "socks5" and "socks5h" alike give SOCKS5; other schemes, https included, give an
    // HTTP proxy.
    decision.type = scheme.startsWith(QLatin1String("socks")) ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    decision.host = url.host();
    decision.port = static_cast<quint16>(url.port(1080));
    // A password without a user name is dropped. Percent escapes are decoded because QNetworkProxy
    // takes plain values: "p%40ss" becomes "p@ss".
    if (!url.userName().isEmpty())
        decision.credentials = ProxyCredentials{url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded)};
    return decision;
}

std::mutex &overridesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Touch the returned pointer only while holding overridesMutex, as install and current do.
std::shared_ptr<QuillexHttpOverrides> &installedOverrides()
{
    static std::shared_ptr<QuillexHttpOverrides> overrides;
    return overrides;
}

// Certificate failures of every reply of `client`: accepted when `allow` says so.
void watchCertificateFailures(QNetworkAccessManager &client, std::function<bool(const QSslCertificate &, const QString &, int)> allow)
{
    // The client is both sender and context, so the connection ends with it. The handler must run
    // directly within the signal, because ignoreSslErrors has to be called before the slot
    // returns.
    QObject::connect(&client, &QNetworkAccessManager::sslErrors, &client,
                     [allow = std::move(allow)](QNetworkReply *reply, const QList<QSslError> &errors) {
                         QSslCertificate certificate = reply->sslConfiguration().peerCertificate();
                         // When the configuration holds no peer certificate, the first error
                         // supplies the one whose issuer is logged.
                         if (certificate.isNull() && !errors.isEmpty())
                             certificate = errors.first().certificate();
                         const QUrl url = reply->url();
                         const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
                         // Covers just the errors reported here. When allow returns false nothing
                         // is called, and Qt ends the request with a handshake error.
                         if (allow(certificate, url.host(), port))
                             reply->ignoreSslErrors(errors);
                     });
}

QString issuerText(const QSslCertificate &certificate)
{
    const QString issuer = certificate.issuerDisplayName();
    return issuer.isEmpty() ? QStringLiteral("unknown issuer") : issuer;
}

} // namespace

// The exclusion list is tested before the proxy variables, so an excluded host goes direct even
// when one is set. Schemes other than http and https also go direct, without consulting
// "all_proxy".
ProxyDecision environmentProxyFor(const QUrl &url, const EnvironmentLookup &environment)
{
    if (auto noProxy = firstSet(environment, {"no_proxy", "NO_PROXY"}); noProxy && excludedByNoProxy(url.host(), *noProxy))
        return ProxyDecision::direct();
    const QString scheme = url.scheme().toLower();
    std::optional<QString> proxy;
    if (scheme == QLatin1String("http"))
        proxy = firstSet(environment, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    else if (scheme == QLatin1String("https"))
        proxy = firstSet(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    return proxy ? parseProxy(*proxy) : ProxyDecision::direct();
}

QuillexHttpOverrides::QuillexHttpOverrides(HttpStateReader reader, EnvironmentLookup environment)
    : _reader(std::move(reader)), _environment(std::move(environment))
{
}

ProxyDecision QuillexHttpOverrides::findProxyForReader(const HttpStateReader &reader, const QUrl &url,
                                                       const EnvironmentLookup &environment)
{
    if (url.host() == QLatin1String("127.0.0.1"))
        return ProxyDecision::direct();
    // An empty reader gives the default state, whose isStart is false, so the choice passes to the
    // environment; an empty lookup in turn means direct.
    const HttpPolicyState state = reader ? reader() : HttpPolicyState{};
    if (!state.isStart || state.suspend)
        return environment ? environmentProxyFor(url, environment) : ProxyDecision::direct();
    ProxyDecision decision;
    decision.type = QNetworkProxy::HttpProxy;
    decision.host = QStringLiteral("localhost");
    decision.port = static_cast<quint16>(state.mixedPort);
    decision.credentials = proxyCredentialsOf(state.authentication);
    return decision;
}

ProxyDecision QuillexHttpOverrides::findProxyFor(const QUrl &url) const
{
    return findProxyForReader(_reader, url, _environment);
}

bool QuillexHttpOverrides::allowBadCertificateForReader(const HttpStateReader &reader, const QSslCertificate &certificate,
                                                        const QString &host, int port)
{
    // Without a reader the check counts as on. The setting is read at each failure, so a change
    // also reaches clients that already exist.
    const bool check = reader ? reader().checkCertificate : true;
    CommonPrint::log(QStringLiteral("untrusted certificate for %1:%2 issued by %3, check: %4")
                         .arg(host, QString::number(port), issuerText(certificate),
                              check ? QStringLiteral("true") : QStringLiteral("false")));
    return !check;
}

bool QuillexHttpOverrides::allowBadCertificate(const QSslCertificate &certificate, const QString &host, int port) const
{
    return allowBadCertificateForReader(_reader, certificate, host, port);
}

std::unique_ptr<QNetworkAccessManager> QuillexHttpOverrides::createHttpClient(CertificateRule rule) const
{
    auto client = std::make_unique<QNetworkAccessManager>();
    // The client takes ownership of the factory. The lambda holds copies of the reader and the
    // lookup instead of this, so the client may outlive the overrides.
    client->setProxyFactory(new FunctionProxyFactory(
        [reader = _reader, environment = _environment](const QUrl &url) {
            return findProxyForReader(reader, url, environment).toNetworkProxy();
        }));
    if (rule == CertificateRule::followSetting) {
        watchCertificateFailures(*client, [reader = _reader](const QSslCertificate &certificate, const QString &host, int port) {
            return allowBadCertificateForReader(reader, certificate, host, port);
        });
    } else {
        watchCertificateFailures(*client, [](const QSslCertificate &certificate, const QString &host, int port) {
            CommonPrint::log(QStringLiteral("untrusted certificate for %1:%2 issued by %3, check: enforced")
                                 .arg(host, QString::number(port), issuerText(certificate)));
            return false;
        });
    }
    return client;
}

void QuillexHttpOverrides::trustCoreRoots(const QString &bundlePath)
{
    try {
        QFile file(bundlePath);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("Cannot open '" + bundlePath.toStdString() + "': " + file.errorString().toStdString());
        const QByteArray pem = file.readAll();
        // A blank bundle returns without a log line, whereas text that holds no certificate is
        // reported as an error.
        if (pem.trimmed().isEmpty())
            return;
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
        if (certificates.isEmpty())
            throw std::runtime_error("No certificates in '" + bundlePath.toStdString() + "'");
        // Extends a copy of the default configuration and puts it back, so earlier roots stay. Two
        // such sequences at once could lose one bundle's certificates, so background readings must
        // not overlap.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    } catch (const std::exception &error) {
        CommonPrint::log("trustCoreRoots error " + compactError(error));
    }
}

namespace {

std::mutex &coreRootsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The background reading of the core's roots, while one may be running.
QFuture<void> &coreRootsReading()
{
    // A default-constructed QFuture counts as finished, so waiting before the first reading
    // returns at once.
    static QFuture<void> reading;
    return reading;
}

} // namespace

void QuillexHttpOverrides::trustCoreRootsInBackground(const QString &bundlePath)
{
    // Held until the new future is stored, so two callers cannot both start a reading. The caller
    // blocks while an earlier one runs; trustCoreRoots does not take this mutex, so that reading
    // can finish.
    const std::lock_guard lock(coreRootsMutex());
    // One reading at a time: a second bundle is added after the first.
    coreRootsReading().waitForFinished();
    coreRootsReading() = startOnWorker([bundlePath] { trustCoreRoots(bundlePath); });
}

QCoro::Task<void> QuillexHttpOverrides::coreRootsTrusted()
{
    // The copy shares its state with the stored future, so the lock can end before the suspension;
    // a std::mutex must not stay held across one. Waiting for the latest reading is enough, as it
    // began after the earlier ones ended.
    QFuture<void> reading;
    {
        const std::lock_guard lock(coreRootsMutex());
        reading = coreRootsReading();
    }
    if (!reading.isFinished())
        co_await reading;
}

QString QuillexHttpOverrides::defaultCoreRootsPath()
{
    // The app's assets lie beside the program under "data/app/", as the tray
    // icons do.
    return AppPath::executableDirPath() +
           QStringLiteral("/data/app/core/Clash.Meta/component/ca/ca-certificates.crt");
}

void QuillexHttpOverrides::install(std::shared_ptr<QuillexHttpOverrides> overrides)
{
    const std::lock_guard lock(overridesMutex());
    installedOverrides() = std::move(overrides);
}

std::shared_ptr<QuillexHttpOverrides> QuillexHttpOverrides::current()
{
    // The pointer is copied under the lock, so the caller's object stays alive even if install
    // replaces it.
    const std::lock_guard lock(overridesMutex());
    return installedOverrides();
}

std::unique_ptr<QNetworkAccessManager> createHttpClient(CertificateRule rule)
{
    if (auto overrides = QuillexHttpOverrides::current())
        return overrides->createHttpClient(rule);
    // With nothing installed, rule has no effect: no handler listens for certificate failures, so
    // Qt's own refusal stands.
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    return client;
}
