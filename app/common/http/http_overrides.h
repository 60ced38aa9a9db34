#pragma once
// The process-wide HTTP policy: which proxy each request takes, and whether a
// server certificate that failed verification may still be accepted.

#include <QNetworkProxy>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The proxy authentication of the network settings.
struct ProxyAuthentication {
    bool enable = false;
    QString username;
    QString password;
};

// What the policy reads of the app's state at the moment of each decision.
struct HttpPolicyState {
    bool isStart = false;  // the proxy is switched on
    bool suspend = false;  // the current Wi-Fi network is one the user excluded
    int mixedPort = 7890;  // the core's mixed port
    ProxyAuthentication authentication;
    bool checkCertificate = true;
    std::optional<QString> globalUa; // the user's global user agent, when set
};

// Reads the current state; the entry point builds it over the state container.
using HttpStateReader = std::function<HttpPolicyState()>;

// The user name and password of the proxy authentication when it is enabled
// and the user name is not empty.
struct ProxyCredentials {
    QString user;
    QString password;
};
std::optional<ProxyCredentials> proxyCredentialsOf(const ProxyAuthentication &authentication);

// A proxy decision: direct, or a proxy with its host, port and credentials.
// The credentials travel to the network stack as QNetworkProxy's user and
// password, never inside a text.
struct ProxyDecision {
    QNetworkProxy::ProxyType type = QNetworkProxy::NoProxy;
    QString host;
    quint16 port = 0;
    std::optional<ProxyCredentials> credentials;

    static ProxyDecision direct() { return {}; }
    bool isDirect() const { return type == QNetworkProxy::NoProxy; }
    QNetworkProxy toNetworkProxy() const;
    // "DIRECT", or "PROXY " + ["<user>:<password masked>@"] + "<host>:<port>".
    QString text() const;
    bool operator==(const ProxyDecision &other) const;
};

// Reads one environment variable; none when unset.
using EnvironmentLookup = std::function<std::optional<QString>(const char *name)>;
EnvironmentLookup processEnvironment();

// The environment's proxy for the URL: "no_proxy"/"NO_PROXY" hosts (a name
// matches itself and its sub-domains, "*" matches all) go direct; otherwise
// "http_proxy"/"HTTP_PROXY" for http, "https_proxy"/"HTTPS_PROXY" for https,
// then "all_proxy"/"ALL_PROXY"; a proxy without a port uses 1080; socks5
// URLs give a SOCKS proxy. Direct when nothing applies.
ProxyDecision environmentProxyFor(const QUrl &url, const EnvironmentLookup &environment);

// Whether a client honours the user's certificate-check setting. The app's
// clients do (downloads, the account backend and the remote configuration), so
// that a user behind a TLS-inspecting proxy can turn the check off; strict
// clients refuse every certificate that failed verification.
enum class CertificateRule { strict, followSetting };

class QuillexHttpOverrides {
public:
    explicit QuillexHttpOverrides(HttpStateReader reader, EnvironmentLookup environment = processEnvironment());

    // "127.0.0.1" goes direct; while the proxy runs and the app is not
    // suspended, the core's mixed port on localhost with the proxy
    // authentication's credentials; otherwise the environment decides.
    static ProxyDecision findProxyForReader(const HttpStateReader &reader, const QUrl &url,
                                            const EnvironmentLookup &environment = processEnvironment());
    ProxyDecision findProxyFor(const QUrl &url) const;

    // Logs "untrusted certificate for <host>:<port> issued by <issuer>, check: <setting>"
    // and accepts exactly when the certificate check is off.
    static bool allowBadCertificateForReader(const HttpStateReader &reader, const QSslCertificate &certificate,
                                             const QString &host, int port);
    bool allowBadCertificate(const QSslCertificate &certificate, const QString &host, int port) const;

    // A client whose proxy finder is findProxyFor and whose certificate
    // failures follow `rule`.
    std::unique_ptr<QNetworkAccessManager> createHttpClient(CertificateRule rule) const;

    // Adds the certificates of the core's PEM bundle to the default TLS
    // configuration; failures are logged ("trustCoreRoots error ...").
    static void trustCoreRoots(const QString &bundlePath = defaultCoreRootsPath());
    // trustCoreRoots on a worker (reading the bundle takes tens of
    // milliseconds). Every exchange started from then on waits for it
    // (coreRootsTrusted), so no request goes out before the roots are trusted.
    static void trustCoreRootsInBackground(const QString &bundlePath = defaultCoreRootsPath());
    // Done once the background reading, if any, has ended.
    static QCoro::Task<void> coreRootsTrusted();
    static QString defaultCoreRootsPath();

    // The process-wide overrides: installed once, kept for the life of the process.
    static void install(std::shared_ptr<QuillexHttpOverrides> overrides);
    static std::shared_ptr<QuillexHttpOverrides> current();

    const HttpStateReader &reader() const { return _reader; }

private:
    HttpStateReader _reader;
    EnvironmentLookup _environment;
};

// A client through the installed overrides, or a plain client (direct,
// certificate failures refused) when none are installed.
std::unique_ptr<QNetworkAccessManager> createHttpClient(CertificateRule rule = CertificateRule::strict);
