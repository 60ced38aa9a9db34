// The connect and receive limits of one exchange, on a hand-stepped clock, and
// the rule that keeps requests from following a redirect to another origin.

#include "common/http/http_client.h"

#include "support/support.h"
#include "support/test_http_server.h"

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Runs an exchange in the background; `outcome` is "ok" or the error's kind.
struct Pending {
    std::optional<std::string> outcome;
    std::optional<HttpResponse> response;
    QCoro::Task<void> task;
};

std::unique_ptr<Pending> start(QNetworkAccessManager &client, HttpExchange exchange)
{
    auto pending = std::make_unique<Pending>();
    auto run = [](QNetworkAccessManager &client, HttpExchange exchange, Pending *pending) -> QCoro::Task<void> {
        try {
            pending->response = co_await sendHttpRequest(client, std::move(exchange));
            pending->outcome = "ok";
        } catch (const HttpRequestError &error) {
            pending->response = error.response();
            pending->outcome = HttpRequestError::kindName(error.kind());
        }
    };
    pending->task = run(client, std::move(exchange), pending.get());
    return pending;
}

TEST(ExchangeLimits, ReceiveLimitCountsFromTheLastProgress)
{
    TestHttpServer server;
    // The head comes 300 ms after the request, then the body stalls.
    TestHttpResponse stalled = TestHttpResponse::text(200, QByteArray(100, 'x'));
    stalled.delay = 300ms;
    stalled.stallAfterBytes = 10;
    server.route("/stall", stalled);
    ManualClock clock;
    QNetworkAccessManager client;
    HttpExchange exchange;
    exchange.url = server.url("/stall");
    exchange.clock = &clock;
    exchange.connectTimeout = 1000ms;
    exchange.receiveTimeout = 1000ms;
    auto pending = start(client, exchange);
    ASSERT_TRUE(spinUntil([&] { return !server.requests().empty(); }));
    clock.advance(600ms); // before the head arrives
    spinFor(600ms);       // the head and the first bytes arrive: the limit starts again
    clock.advance(900ms);
    spinFor(50ms);
    EXPECT_FALSE(pending->outcome);
    clock.advance(100ms);
    ASSERT_TRUE(spinUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, "receiveTimeout");
}

TEST(ExchangeLimits, ConnectLimitCoversTheTlsHandshake)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] { held.push_back(silent.nextPendingConnection()); });
    ManualClock clock;
    QNetworkAccessManager client;
    HttpExchange exchange;
    exchange.url = QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()));
    exchange.clock = &clock;
    exchange.connectTimeout = 2000ms;
    exchange.receiveTimeout = 500ms;
    auto pending = start(client, exchange);
    ASSERT_TRUE(spinUntil([&] { return !held.empty(); }));
    clock.advance(1999ms);
    spinFor(50ms);
    EXPECT_FALSE(pending->outcome);
    clock.advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, "connectionTimeout");
}

TEST(ExchangeLimits, CrossOriginRedirectsCanBeRefused)
{
    TestHttpServer first;
    TestHttpServer second;
    second.route("/target", TestHttpResponse::text(200, "moved"));
    first.route("/same", TestHttpResponse::redirect(307, first.url("/target").toEncoded()));
    first.route("/target", TestHttpResponse::text(200, "same origin"));
    first.route("/away", TestHttpResponse::redirect(307, second.url("/target").toEncoded()));
    QNetworkAccessManager client;
    HttpExchange exchange;
    exchange.method = "POST";
    exchange.body = "password=secret";
    exchange.followCrossOriginRedirects = false;

    exchange.url = first.url("/same");
    EXPECT_EQ(runTask(sendHttpRequest(client, exchange)).body, "same origin");
    EXPECT_EQ(first.requests().back().body, "password=secret");

    exchange.url = first.url("/away");
    auto pending = start(client, exchange);
    ASSERT_TRUE(spinUntil([&] { return pending->outcome.has_value(); }));
    EXPECT_EQ(*pending->outcome, "badResponse");
    ASSERT_TRUE(pending->response);
    EXPECT_EQ(pending->response->statusCode, 307);
    EXPECT_TRUE(second.requests().empty());

    exchange.followCrossOriginRedirects = true;
    EXPECT_EQ(runTask(sendHttpRequest(client, exchange)).body, "moved");
}

} // namespace
