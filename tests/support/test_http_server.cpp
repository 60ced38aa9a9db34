/*
 * Answers HTTP requests on loopback sockets with scripted responses, driven by the Qt event loop.
 * Each accepted socket gets a Connection that gathers bytes until one whole request is there; the
 * request is recorded, matched to a handler by its decoded path and answered once. The answer is
 * turned into a list of timed parts, which sendParts() works through one by one, directly or by
 * timer. Nothing is accepted or sent while the event loop is not running, so a test must keep it
 * turning while it waits.
 */
#include "support/test_http_server.h"

#include "support/support.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <stdexcept>

namespace testing_support {

std::optional<QByteArray> TestHttpRequest::header(QByteArrayView name) const
{
    // The first match wins when a header is repeated.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

TestHttpResponse TestHttpResponse::text(int status, QByteArray body)
{
    TestHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return response;
}

TestHttpResponse TestHttpResponse::redirect(int status, QByteArray location)
{
    TestHttpResponse response;
    response.status = status;
    response.headers.append({"Location", std::move(location)});
    return response;
}

// Called on a temporary, so a chain of withHeader() calls moves one response along. The const
// overload works on a copy and leaves a named response unchanged. Headers are appended, so a
// repeated name is sent twice.
TestHttpResponse TestHttpResponse::withHeader(QByteArray name, QByteArray value) &&
{
    headers.append({std::move(name), std::move(value)});
    return std::move(*this);
}

TestHttpResponse TestHttpResponse::withHeader(QByteArray name, QByteArray value) const &
{
    TestHttpResponse copy = *this;
    return std::move(copy).withHeader(std::move(name), std::move(value));
}

namespace {

QByteArray deflateWith(const QByteArray &bytes, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound() gives the worst-case size, so a single deflate() call with Z_FINISH can
    // complete the stream; any other result is an error.
    QByteArray output(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(output.data());
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(static_cast<qsizetype>(stream.total_out));
    // Freed before the result is checked, so the throw does not leak the stream's state.
    deflateEnd(&stream);
    if (result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return output;
}

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    // Keeps the status line complete for codes not listed here.
    default: return "Status";
    }
}

} // namespace

QByteArray gzip(const QByteArray &bytes)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own:
    // 16 + 15 = 31.
    return deflateWith(bytes, 16 + MAX_WBITS);
}

QByteArray zlib(const QByteArray &bytes)
{
    return deflateWith(bytes, MAX_WBITS);
}

// State of one accepted socket. `socket` becomes null once it has disconnected, which tells parts
// still to be sent that they have no receiver. The timers belong to the connection, so clearing
// them cancels its pending parts.
struct TestHttpServer::Connection {
    QTcpSocket *socket = nullptr;
    QByteArray buffer;
    bool answered = false;
    bool closingByServer = false;
    std::vector<std::unique_ptr<QTimer>> timers;
};

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    _server = new QTcpServer(this);
    listen();
}

TestHttpServer::TestHttpServer(const QSslCertificate &certificate, const QSslKey &key, QObject *parent) : QObject(parent)
{
    auto *server = new QSslServer(this);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    // The server does not ask the client for a certificate.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    _server = server;
    _tls = true;
    listen();
}

TestHttpServer::~TestHttpServer()
{
    // Timers go first so that no part is sent any more. The signals are cut before abort(),
    // because the disconnected handler would erase from _connections while this loop walks over
    // it.
    for (auto &connection : _connections) {
        connection->timers.clear();
        if (connection->socket) {
            connection->socket->disconnect();
            connection->socket->abort();
        }
    }
}

void TestHttpServer::listen()
{
    _fallback = [](const TestHttpRequest &) { return TestHttpResponse::text(404, "not found"); };
    QObject::connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = _server->nextPendingConnection())
            onNewConnection(socket);
    });
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("TestHttpServer: cannot listen: " + _server->errorString().toStdString());
}

quint16 TestHttpServer::port() const
{
    return _server->serverPort();
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(pathAndQuery));
}

void TestHttpServer::route(const QString &path, TestHttpResponse response)
{
    // The handler keeps the response and returns a copy for each request, since respond() rewrites
    // the one it gets.
    _routes[path] = [response = std::move(response)](const TestHttpRequest &) { return response; };
}

void TestHttpServer::route(const QString &path, Handler handler)
{
    _routes[path] = std::move(handler);
}

void TestHttpServer::setFallback(Handler handler)
{
    _fallback = std::move(handler);
}

void TestHttpServer::onNewConnection(QTcpSocket *socket)
{
    ++_accepted;
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    socket->setParent(this);
    _connections.push_back(connection);
    // The slots hold a weak pointer, so they do not keep a connection alive after it leaves
    // _connections.
    std::weak_ptr<Connection> weak = connection;
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, weak] {
        if (auto connection = weak.lock())
            onReadable(connection);
    });
    QObject::connect(socket, &QTcpSocket::disconnected, this, [this, weak] {
        if (auto connection = weak.lock()) {
            // The server sets closingByServer before it closes, so only closes it did not begin
            // are counted.
            if (!connection->closingByServer)
                ++_closedByClient;
            connection->timers.clear();
            // The socket is still emitting this signal, so it must not be deleted on the spot.
            connection->socket->deleteLater();
            connection->socket = nullptr;
            std::erase(_connections, connection);
        }
    });
    // Bytes that came in before readyRead was connected would otherwise wait for a signal that may
    // not come again.
    if (socket->bytesAvailable() > 0)
        onReadable(connection);
}

void TestHttpServer::onReadable(const std::shared_ptr<Connection> &connection)
{
    // Input is read even after the answer, but then ignored: one request per connection.
    connection->buffer += connection->socket->readAll();
    if (connection->answered)
        return;
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    TestHttpRequest request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    // value() gives an empty array where a part is missing.
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The body may still be on its way; the next read parses the head again from the start. With
    // the head ending at 100 and a Content-Length of 20, 100 + 4 + 20 = 124 bytes are needed.
    // Without that header the body is taken as empty.
    if (connection->buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = connection->buffer.mid(headEnd + 4, contentLength);
    // The target has no host, so one is put in front to let QUrl split it: "/a%20b?x=1" gives the
    // path "/a b" and the query "x=1".
    const QUrl target = QUrl::fromEncoded(QByteArray("http://127.0.0.1") + request.target);
    request.path = target.path();
    request.query = target.query(QUrl::FullyEncoded);
    connection->answered = true;
    // Recorded before the handler runs, so a handler already finds its own request in requests().
    _requests.push_back(request);
    respond(connection, request);
}

void TestHttpServer::respond(const std::shared_ptr<Connection> &connection, const TestHttpRequest &request)
{
    const auto route = _routes.find(request.path);
    TestHttpResponse response = route != _routes.end() ? route->second(request) : _fallback(request);
    if (response.closeWithoutResponse && response.delay.count() == 0) {
        connection->closingByServer = true;
        connection->socket->disconnectFromHost();
        return;
    }
    // Part 0 is the head (after `delay`); the body follows as one part or in chunks.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    QByteArray body = response.body;
    // Chunks replace `body`: "ab" and "cde" announce a length of 5 whatever `body` held.
    if (!response.chunks.empty()) {
        body.clear();
        for (const auto &chunk : response.chunks)
            body += chunk.second;
    }
    if (!response.omitContentLength)
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";

    std::vector<std::pair<std::chrono::milliseconds, QByteArray>> parts;
    // The order of the cases sets their priority: closing wins over stalling, and stalling wins
    // over chunks, whose pauses are then dropped. A body of 100 bytes stalled after 10 still
    // announces 100, so the client waits for the other 90.
    if (response.closeWithoutResponse) {
        // The empty part only carries the delay; sendParts() closes the connection instead of
        // writing it.
        parts.push_back({response.delay, {}});
    } else if (response.stallAfterBytes) {
        parts.push_back({response.delay, head + body.left(*response.stallAfterBytes)});
    } else {
        parts.push_back({response.delay, head});
        if (response.chunks.empty())
            parts.push_back({std::chrono::milliseconds(0), body});
        else
            for (const auto &chunk : response.chunks)
                parts.push_back(chunk);
    }
    // From here on `chunks` holds the head as well, so index 0 is the head and each pause counts
    // from the part before.
    response.chunks = std::move(parts);
    sendParts(connection, std::move(response), 0);
}

void TestHttpServer::sendParts(const std::shared_ptr<Connection> &connection, TestHttpResponse response, size_t index)
{
    if (!connection->socket)
        return;
    if (index >= response.chunks.size()) {
        if (response.stallAfterBytes)
            return; // keep the connection open until the client gives up
        connection->closingByServer = true;
        // Data already written is still sent before the socket closes.
        connection->socket->disconnectFromHost();
        return;
    }
    // Mutable because the response is moved on to the next step. That empties the lambda's copy,
    // so it may run only once; the timer below is single-shot.
    auto send = [this, connection, response, index]() mutable {
        if (!connection->socket)
            return;
        if (response.closeWithoutResponse) {
            connection->closingByServer = true;
            connection->socket->disconnectFromHost();
            return;
        }
        connection->socket->write(response.chunks[index].second);
        sendParts(connection, std::move(response), index + 1);
    };
    const auto pause = response.chunks[index].first;
    // Parts without a pause go out in the same call, so a plain response is written without
    // returning to the event loop.
    if (pause.count() == 0) {
        send();
        return;
    }
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, this, send);
    timer->start(pause);
    // Kept with the connection, so a disconnect or the server's end stops the part.
    connection->timers.push_back(std::move(timer));
}

QSslCertificate testServerCertificate()
{
    QFile file(dataPath(QStringLiteral("http/server.crt")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing tests/data/http/server.crt");
    return QSslCertificate(file.readAll(), QSsl::Pem);
}

QSslKey testServerKey()
{
    QFile file(dataPath(QStringLiteral("http/server.key")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing tests/data/http/server.key");
    // The key's algorithm has to be named when reading it; the file must hold an RSA key in PEM
    // form.
    return QSslKey(file.readAll(), QSsl::Rsa, QSsl::Pem);
}

} // namespace testing_support
