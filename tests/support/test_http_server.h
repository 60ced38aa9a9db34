#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 for tests (stand-in for
// subscription servers, the account backend, IP services ...).
//
//   TestHttpServer server;                                   // listens on 127.0.0.1, a free port
//   server.route("/sub", TestHttpResponse::text(200, "proxies: []")
//                            .withHeader("subscription-userinfo", "upload=1"));
//   server.route("/slow", [](const TestHttpRequest &r) { return TestHttpResponse::text(200, r.path); });
//   QUrl url = server.url("/sub?token=x");
//   ... server.requests() holds what arrived, in order.
//
// Each response can wait before answering (`delay`), send its body in parts
// with pauses (`chunks`), stop sending after part of the body and keep the
// connection open (`stallAfterBytes`), or close without answering
// (`closeWithoutResponse`). gzip() and zlib() compress a body. Every
// connection is closed after its response. TLS: pass a certificate and key.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace testing_support {

struct TestHttpRequest {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QString path;       // decoded path
    QString query;      // without "?"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the header `name` (any case), or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

struct TestHttpResponse {
    int status = 200;
    QByteArray reason;  // empty: the usual reason phrase
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Wait before sending anything.
    std::chrono::milliseconds delay{0};
    // When not empty, the body goes out in these parts, each after its pause
    // (the Content-Length still announces the whole body).
    std::vector<std::pair<std::chrono::milliseconds, QByteArray>> chunks;
    // Send the head and this many bytes of the body, then nothing more; the
    // connection stays open until the client closes it.
    std::optional<qsizetype> stallAfterBytes;
    // Close the connection without sending anything.
    bool closeWithoutResponse = false;
    // Leave out Content-Length (the body then ends when the connection closes).
    bool omitContentLength = false;

    static TestHttpResponse text(int status, QByteArray body);
    static TestHttpResponse redirect(int status, QByteArray location);
    TestHttpResponse withHeader(QByteArray name, QByteArray value) &&;
    TestHttpResponse withHeader(QByteArray name, QByteArray value) const &;
};

// gzip (RFC 1952) and zlib (RFC 1950) forms of the bytes.
QByteArray gzip(const QByteArray &bytes);
QByteArray zlib(const QByteArray &bytes);

class TestHttpServer : public QObject {

public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &request)>;

    // Plain HTTP on 127.0.0.1.
    explicit TestHttpServer(QObject *parent = nullptr);
    // HTTPS on 127.0.0.1 with this certificate and key.
    TestHttpServer(const QSslCertificate &certificate, const QSslKey &key, QObject *parent = nullptr);
    ~TestHttpServer() override;

    quint16 port() const;
    // "http(s)://127.0.0.1:<port>" followed by `pathAndQuery`.
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    QString urlText(const QString &pathAndQuery = QStringLiteral("/")) const { return url(pathAndQuery).toString(); }

    // Answers requests whose decoded path is `path`. A later route for the same path replaces it.
    void route(const QString &path, TestHttpResponse response);
    void route(const QString &path, Handler handler);
    // Requests without a route (default: 404 "not found").
    void setFallback(Handler handler);

    // Every complete request received so far, in order of arrival.
    const std::vector<TestHttpRequest> &requests() const { return _requests; }
    // Connections accepted, and those the client closed before the server did.
    int connectionsAccepted() const { return _accepted; }
    int connectionsClosedByClient() const { return _closedByClient; }

private:
    struct Connection;
    void listen();
    void onNewConnection(QTcpSocket *socket);
    void onReadable(const std::shared_ptr<Connection> &connection);
    void respond(const std::shared_ptr<Connection> &connection, const TestHttpRequest &request);
    void sendParts(const std::shared_ptr<Connection> &connection, TestHttpResponse response, size_t index);

    QTcpServer *_server = nullptr;
    bool _tls = false;
    std::map<QString, Handler> _routes;
    Handler _fallback;
    std::vector<TestHttpRequest> _requests;
    std::vector<std::shared_ptr<Connection>> _connections;
    int _accepted = 0;
    int _closedByClient = 0;
};

// The checked-in self-signed certificate for 127.0.0.1 and its key (tests/data/http).
QSslCertificate testServerCertificate();
QSslKey testServerKey();

} // namespace testing_support
