// Downloads through the app's download client against loopback stand-in servers.

#include "common/http/request.h"
#include "core/network_failure.h"
#include "l10n/app_localizations.h"

#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

HttpRequestError downloadError(Request &request, const QString &url)
{
    try {
        runTask(request.getFileResponseForUrl(url));
    } catch (const HttpRequestError &error) {
        return error;
    }
    throw std::runtime_error("the download did not fail");
}

HttpStateReader readerOf(HttpPolicyState state)
{
    return [state] { return state; };
}

HttpRequestError exchangeError(QNetworkAccessManager &client, const HttpExchange &exchange)
{
    try {
        runTask(sendHttpRequest(client, exchange));
    } catch (const HttpRequestError &error) {
        return error;
    }
    throw std::runtime_error("the exchange did not fail");
}

// Installs process-wide overrides over `state` for the life of the object.
struct ScopedOverrides {
    explicit ScopedOverrides(HttpPolicyState state)
    {
        QuillexHttpOverrides::install(std::make_shared<QuillexHttpOverrides>(readerOf(state)));
    }
    ~ScopedOverrides() { QuillexHttpOverrides::install(nullptr); }
};

// A reply that fails at once with `code` and the network layer's kind of
// text: English, with the request's whole URL in it.
class FailedReply : public QNetworkReply {
public:
    FailedReply(const QNetworkRequest &request, NetworkError code, QObject *parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        open(QIODevice::ReadOnly);
        setError(code, QStringLiteral("Error transferring %1 - server replied: Nope").arg(request.url().toString()));
        QMetaObject::invokeMethod(this, [this, code] {
            setFinished(true);
            Q_EMIT errorOccurred(code);
            Q_EMIT finished();
        }, Qt::QueuedConnection);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class FailingNetwork : public QNetworkAccessManager {
public:
    QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError;

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new FailedReply(request, code, this);
    }
};

} // namespace

TEST(Download, SendsUserAgentAndUrlCredentialsAsBasicHeader)
{
    TestHttpServer server;
    server.route("/sub", TestHttpResponse::text(200, "proxies: []").withHeader("subscription-userinfo", "upload=1"));
    Request request;
    QUrl url = server.url("/sub?token=abc");
    url.setUserInfo(QStringLiteral("al%20ice:p%3Ass"), QUrl::TolerantMode);

    const HttpResponse response = runTask(request.getFileResponseForUrl(url.toString(QUrl::FullyEncoded)));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "proxies: []");
    EXPECT_EQ(response.header("Subscription-Userinfo"), QByteArray("upload=1"));
    ASSERT_EQ(server.requests().size(), 1u);
    const auto &sent = server.requests()[0];
    EXPECT_EQ(sent.target, "/sub?token=abc");
    EXPECT_EQ(sent.header("authorization"), "Basic " + QByteArray("al ice:p:ss").toBase64());
    EXPECT_EQ(sent.header("user-agent"), PackageInfoExtension::ua().toUtf8());
}

TEST(Download, UsesTheGlobalUserAgentWhileAStateReaderIsSet)
{
    TestHttpServer server;
    server.route("/", TestHttpResponse::text(200, "ok"));
    Request request;
    HttpPolicyState state;
    state.globalUa = QStringLiteral("  zozed-oravu/v2.4.2  ");
    request.setStateReader(readerOf(state));
    runTask(request.getTextResponseForUrl(server.urlText()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("user-agent"), QByteArray("zozed-oravu/v2.4.2"));
    EXPECT_FALSE(server.requests()[0].header("authorization"));
}

TEST(Download, StalledBodyEndsAsReceiveTimeoutAndClosesTheConnection)
{
    TestHttpServer server;
    TestHttpResponse stalled = TestHttpResponse::text(200, QByteArray(1000, 'x'));
    stalled.stallAfterBytes = 10;
    server.route("/stall", stalled);
    ManualClock clock;
    Request request(clock);
    LogCapture log;

    bool finished = false;
    std::exception_ptr failure;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto download = request.getFileResponseForUrl(server.urlText("/stall?token=secret"));
            co_await std::move(download);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == 1; }));
    spinFor(50ms);
    clock.advance(19'999ms);
    spinFor(20ms);
    EXPECT_FALSE(finished);
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const HttpRequestError &error) {
        EXPECT_EQ(error.kind(), HttpRequestError::Kind::receiveTimeout);
        EXPECT_EQ(compactError(error), "HttpRequestError(receiveTimeout)");
        EXPECT_THAT(error.what(), testing::Not(HasSubstr("secret")));
    }
    EXPECT_TRUE(spinUntil([&] { return server.connectionsClosedByClient() == 1; }));
    EXPECT_EQ(log.linesContaining("getFileResponseForUrl error HttpRequestError(receiveTimeout)").size(), 1u);
    for (const auto &line : log.lines())
        EXPECT_THAT(line, testing::Not(HasSubstr("secret")));
}

TEST(Download, StatusOutsideSuccessFailsAsBadResponseWithTheResponse)
{
    TestHttpServer server;
    server.route("/gone", TestHttpResponse::text(404, "missing"));
    Request request;
    LogCapture log;
    const HttpRequestError error = downloadError(request, server.urlText("/gone"));
    EXPECT_EQ(error.kind(), HttpRequestError::Kind::badResponse);
    ASSERT_TRUE(error.response());
    EXPECT_EQ(error.response()->statusCode, 404);
    EXPECT_EQ(error.response()->body, "missing");
    EXPECT_EQ(compactError(error), "HttpRequestError(badResponse, HTTP 404)");
    EXPECT_EQ(log.linesContaining("getFileResponseForUrl error HttpRequestError(badResponse, HTTP 404)").size(), 1u);
}

TEST(Download, RedirectsKeepCredentialsOnlyWithinOneOrigin)
{
    TestHttpServer other;
    other.route("/final", TestHttpResponse::text(200, "there"));
    TestHttpServer server;
    server.route("/same", TestHttpResponse::redirect(302, "/moved"));
    server.route("/moved", TestHttpResponse::text(200, "here"));
    server.route("/away", TestHttpResponse::redirect(301, other.url("/final").toEncoded()));
    Request request;
    QUrl same = server.url("/same");
    same.setUserInfo(QStringLiteral("u:p"));
    QUrl away = server.url("/away");
    away.setUserInfo(QStringLiteral("u:p"));

    EXPECT_EQ(runTask(request.getFileResponseForUrl(same.toString())).body, "here");
    EXPECT_EQ(runTask(request.getFileResponseForUrl(away.toString())).body, "there");

    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(server.requests()[1].header("authorization")); // /moved, same origin
    ASSERT_EQ(other.requests().size(), 1u);
    EXPECT_FALSE(other.requests()[0].header("authorization"));
    EXPECT_TRUE(other.requests()[0].header("user-agent"));
}

TEST(Download, HttpsRedirectToHttpIsRefused)
{
    TestHttpServer plain;
    plain.route("/", TestHttpResponse::text(200, "plain"));
    TestHttpServer secure(testServerCertificate(), testServerKey());
    secure.route("/down", TestHttpResponse::redirect(302, plain.url("/").toEncoded()));
    HttpPolicyState state;
    state.checkCertificate = false;
    ScopedOverrides overrides(state);
    Request request;
    request.setStateReader(readerOf(state));
    const HttpRequestError error = downloadError(request, secure.urlText("/down"));
    EXPECT_EQ(error.kind(), HttpRequestError::Kind::connectionError);
    ASSERT_TRUE(error.cause());
    EXPECT_EQ(error.cause()->family, HttpErrorCause::Family::httpProtocol);
    EXPECT_TRUE(plain.requests().empty());
}

TEST(Download, CertificateCheckSettingDecidesForDownloadsOnly)
{
    TestHttpServer secure(testServerCertificate(), testServerKey());
    secure.route("/", TestHttpResponse::text(200, "secret config"));
    HttpPolicyState state;
    state.checkCertificate = false;

    {
        LogCapture log;
        ScopedOverrides overrides(state);
        Request request;
        request.setStateReader(readerOf(state));
        EXPECT_EQ(runTask(request.getFileResponseForUrl(secure.urlText())).body, "secret config");
        const auto lines = log.linesContaining("untrusted certificate for 127.0.0.1:" + std::to_string(secure.port()));
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines[0], testing::EndsWith("check: false"));
        EXPECT_THAT(lines[0], HasSubstr("issued by Velnor Test Server"));
    }
    {
        LogCapture log;
        state.checkCertificate = true;
        ScopedOverrides overrides(state);
        Request request;
        request.setStateReader(readerOf(state));
        EXPECT_EQ(downloadError(request, secure.urlText()).kind(), HttpRequestError::Kind::badCertificate);
        EXPECT_FALSE(log.linesContaining("check: true").empty());
    }
    {
        // A strict client refuses the certificate whatever the setting says.
        state.checkCertificate = false;
        ScopedOverrides overrides(state);
        auto client = createHttpClient(CertificateRule::strict);
        HttpExchange exchange;
        exchange.url = secure.url();
        EXPECT_EQ(exchangeError(*client, exchange).kind(), HttpRequestError::Kind::badCertificate);
    }
}

TEST(Download, CoreRootsReadInTheBackgroundAreTrustedBeforeTheFirstExchange)
{
    TestHttpServer secure(testServerCertificate(), testServerKey());
    secure.route("/", TestHttpResponse::text(200, "trusted"));
    // The process-wide TLS configuration comes back for the tests after this one.
    struct RestoreTls {
        QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        ~RestoreTls()
        {
            runTask(QuillexHttpOverrides::coreRootsTrusted());
            QSslConfiguration::setDefaultConfiguration(saved);
        }
    } restore;

    // The server's root many times over, so that the reading is still under
    // way when the exchange starts.
    QTemporaryDir folder;
    const QString bundle = folder.filePath(QStringLiteral("ca-certificates.crt"));
    QFile root(dataPath(QStringLiteral("http/server.crt")));
    QFile out(bundle);
    ASSERT_TRUE(root.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    const QByteArray pem = root.readAll();
    for (int i = 0; i < 400; ++i)
        out.write(pem);
    out.close();

    QuillexHttpOverrides::trustCoreRootsInBackground(bundle);
    auto client = createHttpClient(CertificateRule::strict);
    HttpExchange exchange;
    exchange.url = secure.url();
    EXPECT_EQ(runTask(sendHttpRequest(*client, exchange)).body, "trusted");
}

TEST(Download, BodyOverTheCapFailsAndDoesNotGrowPastIt)
{
    TestHttpServer server;
    server.route("/big", TestHttpResponse::text(200, QByteArray(300'000, 'y')));
    server.route("/small", TestHttpResponse::text(200, QByteArray(1000, 'y')));
    auto client = createHttpClient();
    HttpExchange exchange;
    exchange.maxBodyBytes = 1000;
    exchange.url = server.url("/small");
    EXPECT_EQ(runTask(sendHttpRequest(*client, exchange)).body.size(), 1000);
    exchange.url = server.url("/big");
    const HttpRequestError error = exchangeError(*client, exchange);
    EXPECT_EQ(error.kind(), HttpRequestError::Kind::unknown);
    EXPECT_THAT(error.message().toStdString(), HasSubstr("exceeds the limit"));
}

TEST(Download, CancelAndTransportFailuresHaveTheirKinds)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::text(200, "late");
    slow.delay = 5s;
    server.route("/slow", slow);
    TestHttpResponse hangUp;
    hangUp.closeWithoutResponse = true;
    server.route("/hangup", hangUp);
    auto client = createHttpClient();

    HttpExchange exchange;
    exchange.url = server.url("/slow");
    exchange.cancelToken = std::make_shared<HttpCancelToken>();
    QTimer::singleShot(50ms, [token = exchange.cancelToken] { token->cancel(); });
    EXPECT_EQ(exchangeError(*client, exchange).kind(), HttpRequestError::Kind::cancelled);

    exchange.cancelToken = nullptr;
    exchange.url = server.url("/hangup");
    const HttpRequestError hungUp = exchangeError(*client, exchange);
    EXPECT_EQ(hungUp.kind(), HttpRequestError::Kind::connectionError);
    ASSERT_TRUE(hungUp.cause());
    EXPECT_EQ(hungUp.cause()->family, HttpErrorCause::Family::socket);

    exchange.url = QUrl(QStringLiteral("http://no-such-host.invalid/"));
    const HttpRequestError lookup = exchangeError(*client, exchange);
    EXPECT_EQ(lookup.kind(), HttpRequestError::Kind::connectionError);
    ASSERT_TRUE(lookup.cause());
    EXPECT_TRUE(lookup.cause()->message.startsWith(QLatin1String("Failed host lookup")));
}

TEST(Download, GoesThroughTheMixedPortWhileTheProxyRuns)
{
    TestHttpServer proxy;
    proxy.setFallback([](const TestHttpRequest &) { return TestHttpResponse::text(200, "via proxy"); });
    Request request;
    HttpPolicyState state;
    state.isStart = true;
    state.mixedPort = proxy.port();
    request.setStateReader(readerOf(state));
    EXPECT_EQ(runTask(request.getFileResponseForUrl(QStringLiteral("http://subscription.example/sub"))).body,
              "via proxy");
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, "http://subscription.example/sub");
}

TEST(Download, UnparsableUrlFailsBeforeAnyRequest)
{
    Request request;
    LogCapture log;
    EXPECT_THROW(runTask(request.getFileResponseForUrl(QStringLiteral("http://[broken"))), UrlFormatError);
    EXPECT_EQ(log.linesContaining("getFileResponseForUrl error Invalid URL").size(), 1u);
}

TEST(Download, TransferFailuresReachTheUserInOurOwnWords)
{
    const AppLocalizations l10n = AppLocalizations::load(LocaleValue(QStringLiteral("en")));
    FailingNetwork network;
    HttpExchange exchange;
    exchange.url = QUrl(QStringLiteral("https://user:secret@sub.example/path?token=abc"));
    struct Case {
        QNetworkReply::NetworkError code;
        HttpRequestError::Kind kind;
        const char *shown;
    };
    const Case cases[] = {
        {QNetworkReply::ContentAccessDenied, HttpRequestError::Kind::unknown,
         "Network request failed: The server refused access to the content"},
        {QNetworkReply::UnknownContentError, HttpRequestError::Kind::unknown,
         "Network request failed: The server could not handle the request"},
        {QNetworkReply::ProtocolFailure, HttpRequestError::Kind::connectionError,
         "Couldn't connect to the server. Check your network connection or proxy settings"},
        {QNetworkReply::TimeoutError, HttpRequestError::Kind::connectionTimeout,
         "The request timed out. Check your network or proxy, then try again"},
        {QNetworkReply::ServiceUnavailableError, HttpRequestError::Kind::unknown,
         "Network request failed: The service is unavailable"},
    };
    for (const Case &c : cases) {
        network.code = c.code;
        const HttpRequestError error = exchangeError(network, exchange);
        EXPECT_EQ(error.kind(), c.kind) << c.code;
        ASSERT_TRUE(error.cause()) << c.code;
        EXPECT_FALSE(error.cause()->message.contains(QLatin1String("server replied"))) << c.code;
        EXPECT_EQ(networkErrorMessage(std::make_exception_ptr(error), l10n), QString::fromUtf8(c.shown)) << c.code;
    }
}
