/*
 * Speaks HTTP/1.1 to the helper with a fresh connection for each request. Calls of start() and
 * stop() pass through post(), while readiness() uses sendHelperRequest() directly; a
 * HelperExchange then carries the request, settles a one-shot result and deletes itself. Failed
 * exchanges surface as HelperHttpError, which start() and stop() translate into HelperException
 * and readiness() turns into notReady. Sockets and timers need a running Qt event loop. The
 * client's one changing state is the cached manifest digest.
 */
#include "core/desktop/helper_client.h"

#include "common/print.h"
#include "common/scheduling/completion.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// The form that createCoreSessionId() produces: 32 digits of four bits each, 128 bits together.
const QRegularExpression &sessionIdPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern;
}

// A SHA-256 digest has 256 bits, hence 64 digits. Upper case is not accepted.
const QRegularExpression &digestPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern;
}

// One request on its own connection; settles `result` once.
class HelperExchange : public QObject {
public:
    // Create it with new and without a parent: it deletes itself in finish(), the one way out for
    // a reply, a timeout, a socket error and a cancellation.
    HelperExchange(std::shared_ptr<OneShot<HelperHttpReply>> result, bool acceptAnyStatus)
        : _result(std::move(result)), _acceptAnyStatus(acceptAnyStatus)
    {
        // Without this an application-wide proxy would also apply to the loopback connection.
        _socket.setProxy(QNetworkProxy::NoProxy);
        _timer.setSingleShot(true);
        // One timer serves both phases, and _connected tells which of them ran out.
        connect(&_timer, &QTimer::timeout, this, [this] {
            fail(_connected ? QStringLiteral("helper did not answer in time")
                            : QStringLiteral("helper did not accept the connection in time"));
        });
        connect(&_socket, &QTcpSocket::connected, this, [this] {
            _connected = true;
            // Restarting replaces the connect limit with the receive limit. Arriving data doesn't
            // renew it, so it bounds the whole reply.
            _timer.start(_receiveLimit);
            _socket.write(_request);
        });
        connect(&_socket, &QTcpSocket::readyRead, this, [this] {
            _buffer += _socket.readAll();
            parse(false);
        });
        connect(&_socket, &QTcpSocket::disconnected, this, [this] {
            // Fetches bytes that arrived together with the close, so that the last parse sees the
            // full reply.
            if (_socket.isOpen())
                _buffer += _socket.readAll();
            parse(true);
        });
        connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The request asks for the connection to be closed, so a close by the helper is the
            // normal end of a reply. The parser decides whether the reply is complete.
            if (error == QAbstractSocket::RemoteHostClosedError) {
                if (_socket.isOpen())
                    _buffer += _socket.readAll();
                parse(true);
                return;
            }
            fail(QStringLiteral("helper connection failed: ") + _socket.errorString());
        });
    }

    void run(uint16_t port, QByteArray request, std::chrono::milliseconds connectLimit,
             std::chrono::milliseconds receiveLimit)
    {
        // Kept until the connected handler writes it.
        _request = std::move(request);
        _receiveLimit = receiveLimit;
        _timer.start(connectLimit);
        _socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    }

    void fail(const QString &reason) { finish(std::make_exception_ptr(HelperHttpError(reason.toStdString()))); }

private:
    // Starts again from the beginning of the buffer at each call. While the reply is incomplete it
    // returns without a result, unless the connection has ended, which makes the gap an error.
    void parse(bool ended)
    {
        if (_result->isCompleted())
            return;
        const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            if (ended)
                fail(QStringLiteral("helper closed the connection without a reply"));
            return;
        }
        HelperHttpReply reply;
        const QList<QByteArray> lines = _buffer.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        // "HTTP/1.1 200 OK" gives 200. For a missing part value() returns an empty array, so a
        // short line fails the conversion instead of reading out of range.
        reply.status = statusLine.value(1).toInt(&ok);
        if (!ok || !statusLine.value(0).startsWith("HTTP/1.")) {
            fail(QStringLiteral("helper sent an invalid reply"));
            return;
        }
        // Stays empty without a Content-Length header, which is different from a length of 0: the
        // latter completes the reply at once.
        std::optional<qsizetype> length;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Lower case here is what lets header() compare names exactly.
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            reply.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        const QByteArray body = _buffer.mid(headEnd + 4);
        // With a length of 120 and 80 body bytes so far, it waits for more, or fails if the
        // connection has ended.
        if (length && body.size() < *length) {
            if (ended)
                fail(QStringLiteral("helper closed the connection inside its reply"));
            return;
        }
        // Without a length only the end of the connection marks the end of the body.
        if (!length && !ended)
            return;
        // Bytes beyond the announced length are dropped.
        reply.body = length ? body.left(*length) : body;
        if (!_acceptAnyStatus && (reply.status < 200 || reply.status > 299)) {
            // The text is built before the reply is moved into the error.
            const std::string text = "helper answered HTTP " + std::to_string(reply.status);
            finish(std::make_exception_ptr(HelperHttpError(text, std::move(reply))));
            return;
        }
        finish(std::move(reply));
    }

    // Settles the result and tears the exchange down. Later calls return at the guard, for
    // instance a cancellation that arrives between settling and deletion.
    void finish(std::variant<HelperHttpReply, std::exception_ptr> outcome)
    {
        if (_result->isCompleted())
            return;
        _timer.stop();
        // Must precede abort(), which can emit disconnected and would lead back into parse().
        _socket.disconnect(this);
        _socket.abort();
        // Settling the result may resume the waiting coroutine, so this local copy keeps it alive
        // and no member is touched afterwards. The deletion is deferred because this often runs
        // inside a signal of the member socket or timer.
        auto result = _result;
        deleteLater();
        if (auto *reply = std::get_if<HelperHttpReply>(&outcome))
            result->complete(std::move(*reply));
        else
            result->fail(std::get<std::exception_ptr>(outcome));
    }

    std::shared_ptr<OneShot<HelperHttpReply>> _result;
    bool _acceptAnyStatus;
    QTcpSocket _socket;
    QTimer _timer;
    QByteArray _request;
    QByteArray _buffer;
    std::chrono::milliseconds _receiveLimit {0};
    bool _connected = false;
};

// A JSON object from a text or object body; nothing otherwise.
std::optional<Json> mapFrom(const QByteArray &body)
{
    // With exceptions switched off, malformed text gives a discarded value instead of a throw.
    Json value = Json::parse(body.toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Keeps a body that is no JSON object as a plain JSON string, so that the exception still carries
// what was received.
Json bodyDetails(const QByteArray &body)
{
    if (auto map = mapFrom(body))
        return *map;
    return Json(body.toStdString());
}

// A failed request as a HelperException of `operation`.
HelperException mapHttpFailure(const HelperHttpError &error, const QString &operation)
{
    // Prefers the helper's own words: a reply such as {"code":"a","message":"b"} becomes an
    // exception with code a and message b. If either is missing or not a string, or there was no
    // reply, the code is transportError.
    if (error.reply()) {
        if (auto map = mapFrom(error.reply()->body)) {
            const auto code = map->find("code");
            const auto message = map->find("message");
            if (code != map->end() && code->is_string() && message != map->end() && message->is_string()) {
                std::optional<Json> details;
                if (auto found = map->find("details"); found != map->end())
                    details = *found;
                return HelperException(QString::fromStdString(code->get<std::string>()),
                                       QString::fromStdString(message->get<std::string>()), details);
            }
        }
    }
    return HelperException(QStringLiteral("transportError"), QStringLiteral("Helper %1 request failed").arg(operation),
                           Json(error.what()));
}

// The reply of an accepted status as a JSON object, or a HelperException.
Json responseMap(const HelperHttpReply &reply, const QString &operation)
{
    // Stricter than the exchange, which passes 200 to 299: a 204 arrives here and is refused as
    // unexpectedStatus.
    if (reply.status != 200)
        throw HelperException(QStringLiteral("unexpectedStatus"),
                              QStringLiteral("Helper %1 returned HTTP %2").arg(operation).arg(reply.status),
                              bodyDetails(reply.body));
    auto map = mapFrom(reply.body);
    if (!map)
        throw HelperException(QStringLiteral("invalidResponse"),
                              QStringLiteral("Helper returned an invalid %1 response").arg(operation),
                              Json(reply.body.toStdString()));
    return *map;
}

// Called before a request is built, so a malformed identifier is never sent.
void validateSessionId(const QString &sessionId)
{
    if (!sessionIdPattern().match(sessionId).hasMatch())
        throw HelperException(QStringLiteral("invalidSessionId"),
                              QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
}

QString normalisedWindowsPath(const QString &path)
{
    QString text = path;
    // Done first, because cleanPath() treats backslashes as separators only on Windows.
    // "C:\App\.\Bin\..\Helper.exe" ends up as "c:/app/helper.exe".
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString cleaned = QDir::cleanPath(text);
    QString folded;
    folded.reserve(cleaned.size());
    // Only ASCII letters are folded, so É and é stay different.
    for (QChar c : cleaned)
        folded.append(c.unicode() < 128 ? c.toLower() : c);
    return folded;
}

} // namespace

QString toString(HelperReadiness readiness)
{
    return QString::fromStdString(enumText(readiness));
}

// The base is built before the members, so its text reads the arguments before they are moved
// away.
HelperException::HelperException(QString code, QString message, std::optional<Json> details)
    : std::runtime_error(("HelperException(" + code + ", " + message + ", "
                          // Leniently: a reply's body may hold bytes that are not UTF-8.
                          + (details ? QString::fromStdString(dumpJson(*details)) : QStringLiteral("null")) + ")")
                             .toStdString()),
      _code(std::move(code)), _message(std::move(message)), _details(std::move(details))
{
}

// Matches exactly, so the name must be given in lower case. Of repeated headers the first one
// counts.
std::optional<QByteArray> HelperHttpReply::header(const QByteArray &lowerName) const
{
    for (const auto &entry : headers) {
        if (entry.first == lowerName)
            return entry.second;
    }
    return std::nullopt;
}

std::optional<QString> CoreManifest::readCoreSha256(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Broken JSON is reported as a missing digest, not as an exception.
    const Json value = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    const auto digest = value.find("coreSha256");
    if (digest == value.end() || !digest->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(digest->get<std::string>());
    if (!digestPattern().match(text).hasMatch())
        return std::nullopt;
    return text;
}

bool isSameWindowsPath(const QString &path, const QString &expected)
{
    return normalisedWindowsPath(path) == normalisedWindowsPath(expected);
}

// The parameters are taken by value because the coroutine may still be suspended when the caller's
// own objects are gone.
QCoro::Task<HelperHttpReply> sendHelperRequest(uint16_t port, QByteArray method, QByteArray target,
                                               std::optional<QByteArray> jsonBody,
                                               std::chrono::milliseconds connectLimit,
                                               std::chrono::milliseconds receiveLimit, bool acceptAnyStatus,
                                               std::shared_ptr<std::function<void(QString)>> cancel)
{
    // Asking for a close gives a reply without a length a definite end.
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (jsonBody) {
        // The length counts bytes, not characters, as the body is already encoded.
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(jsonBody->size())
                   + "\r\n\r\n" + *jsonBody;
    } else {
        request += "\r\n";
    }
    auto result = OneShot<HelperHttpReply>::create();
    auto *exchange = new HelperExchange(result, acceptAnyStatus);
    if (cancel) {
        // The pointer clears itself when the exchange is deleted, so calling cancel after the end
        // does nothing.
        QPointer<HelperExchange> weak(exchange);
        *cancel = [weak](QString reason) {
            if (weak)
                weak->fail(reason);
        };
    }
    exchange->run(port, std::move(request), connectLimit, receiveLimit);
    co_return co_await result->get();
}

// ---------------------------------------------------------------------------

HelperClient::HelperClient(Providers providers, HelperTimeouts timeouts)
    : _providers(std::move(providers)), _timeouts(timeouts)
{
}

// Asks for the port at each call, so a helper that comes back on another port is followed.
std::optional<QString> HelperClient::baseUrl() const
{
    const auto port = _providers.port();
    if (!port)
        return std::nullopt;
    return QStringLiteral("http://127.0.0.1:%1").arg(*port);
}

std::optional<QString> HelperClient::coreSha256Once()
{
    // Only a digest that was found is kept. While the manifest is missing or invalid, the next
    // call asks again; once found, a changed manifest is not noticed.
    if (!_coreSha256)
        _coreSha256 = _providers.coreSha256();
    return _coreSha256;
}

QCoro::Task<HelperHttpReply> HelperClient::post(QByteArray path, Json body, std::chrono::milliseconds limit)
{
    const auto port = _providers.port();
    // This error has no reply, so start() and stop() report it as transportError.
    if (!port)
        throw HelperHttpError("helper port is not published");
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    // The given limit covers the reply alone; connecting has its own limit before it.
    auto request = sendHelperRequest(*port, "POST", path, bytes, _timeouts.connect, limit, false);
    co_return co_await std::move(request);
}

// Ready requires a digest, a published port, status 200, the expected protocol and the expected
// executable path. Each failed check ends the call with a reason in the log, if logging is on.
QCoro::Task<HelperReadiness> HelperClient::readiness(std::optional<std::chrono::milliseconds> limit, bool logFailure)
{
    const auto log = [logFailure](const QString &text) {
        if (logFailure)
            CommonPrint::log(text);
    };
    // Comes before the digest and port lookups, so a used-up limit costs nothing and logs nothing.
    if (limit && limit->count() <= 0)
        co_return HelperReadiness::notReady;
    const auto digest = coreSha256Once();
    if (!digest) {
        log(QStringLiteral("Core manifest is missing or invalid"));
        co_return HelperReadiness::manifestMissing;
    }
    // Without a published port no helper is running; nothing is sent.
    const auto port = _providers.port();
    if (!port) {
        log(QStringLiteral("helper ping failed: helper port is not published"));
        co_return HelperReadiness::notReady;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("coreSha256"), *digest);
    const QByteArray target = "/ping?" + query.toString(QUrl::FullyEncoded).toUtf8();
    auto cancel = std::make_shared<std::function<void(QString)>>();
    QTimer deadline;
    // Bounds the whole ping on top of the two phase limits. With the defaults these allow 300 +
    // 2000 ms, so a limit of 500 cuts the request off after half a second.
    if (limit) {
        deadline.setSingleShot(true);
        // The function behind cancel is set when sendHelperRequest() is called below. The timer
        // can fire only once this coroutine is suspended and the event loop runs, so it never
        // calls an empty function.
        QObject::connect(&deadline, &QTimer::timeout, &deadline,
                         [cancel] { (*cancel)(QStringLiteral("helper ping deadline exceeded")); });
        deadline.start(*limit);
    }
    std::optional<HelperHttpReply> reply;
    std::exception_ptr error;
    try {
        // Takes any status, because a refusal such as 409 is examined below for its reason.
        auto request = sendHelperRequest(*port, "GET", target, std::nullopt, _timeouts.connect, _timeouts.ping, true,
                                         cancel);
        reply = co_await std::move(request);
    } catch (...) {
        // Kept for later, so that the deadline is stopped after success and failure alike.
        error = std::current_exception();
    }
    deadline.stop();
    if (error) {
        log(QStringLiteral("helper ping failed: ") + QString::fromStdString(compactError(error)));
        co_return HelperReadiness::notReady;
    }
    const auto protocol = reply->header("x-quillex-helper-protocol");
    // A missing header becomes the text null, which fails the comparison and still reads well in
    // the log.
    const QString protocolText = protocol ? QString::fromUtf8(*protocol) : QStringLiteral("null");
    if (reply->status == 200) {
        if (protocolText != QStringLiteral("8")) {
            log(QStringLiteral("helper protocol mismatch: ") + protocolText);
            co_return HelperReadiness::notReady;
        }
        // The body of a successful ping is the helper's own path. A helper that runs from another
        // place is not accepted, even with the right protocol.
        const QString reported = QString::fromUtf8(reply->body).trimmed();
        if (isSameWindowsPath(reported, _providers.helperPath()))
            co_return HelperReadiness::ready;
        log(QStringLiteral("helper executable path mismatch"));
        co_return HelperReadiness::notReady;
    }
    if (reply->status == 409) {
        const auto map = mapFrom(reply->body);
        // Without a code the lookup gives JSON null, which doesn't equal the expected text.
        if (map && map->value("code", Json()) == Json("coreSha256Mismatch"))
            log(QStringLiteral("Helper Core SHA256 mismatch"));
        else if (protocolText == QStringLiteral("8"))
            log(QStringLiteral("helper could not access the Core executable"));
        else
            log(QStringLiteral("helper returned an unrecognized conflict (protocol %1)").arg(protocolText));
    } else {
        log(QStringLiteral("helper ping returned HTTP %1 (protocol %2)").arg(reply->status).arg(protocolText));
    }
    co_return HelperReadiness::notReady;
}

// A bad identifier, like the other failures, reaches the caller when the task is awaited.
QCoro::Task<HelperStartResponse> HelperClient::start(QString address, QString sessionId)
{
    validateSessionId(sessionId);
    Json map;
    try {
        Json body = Json::object();
        body["address"] = address.toStdString();
        body["sessionId"] = sessionId.toStdString();
        auto request = post("/start", body, _timeouts.start);
        HelperHttpReply reply = co_await std::move(request);
        map = responseMap(reply, QStringLiteral("start"));
    } catch (const HelperException &) {
        // Passed on unchanged. HelperException is itself a std::exception, so without this the
        // last handler would relabel the errors of responseMap() as transportError.
        throw;
    } catch (const HelperHttpError &error) {
        throw mapHttpFailure(error, QStringLiteral("start"));
    } catch (const std::exception &error) {
        throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to start Core through Helper"),
                              Json(error.what()));
    }
    const auto id = map.find("sessionId");
    const auto pid = map.find("pid");
    // Types are checked before values are read, since get() throws on a wrong type. The reply must
    // repeat the requested identifier and carry a pid above 0.
    if (id == map.end() || !id->is_string() || QString::fromStdString(id->get<std::string>()) != sessionId
        || pid == map.end() || !pid->is_number_integer() || pid->get<int64_t>() <= 0)
        throw HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid start response"));
    co_return HelperStartResponse {sessionId, pid->get<int64_t>()};
}

QCoro::Task<HelperStopResponse> HelperClient::stop(QString sessionId)
{
    validateSessionId(sessionId);
    Json map;
    try {
        Json body = Json::object();
        body["sessionId"] = sessionId.toStdString();
        auto request = post("/stop", body, _timeouts.stop);
        HelperHttpReply reply = co_await std::move(request);
        map = responseMap(reply, QStringLiteral("stop"));
    } catch (const HelperException &) {
        throw;
    } catch (const HelperHttpError &error) {
        // A refusal with a textual reason gets that reason as its exception code and the whole
        // body as details. Other 409 replies fall through to the general mapping.
        if (error.reply() && error.reply()->status == 409) {
            if (auto refused = mapFrom(error.reply()->body)) {
                const auto reason = refused->find("reason");
                if (reason != refused->end() && reason->is_string())
                    throw HelperException(QString::fromStdString(reason->get<std::string>()),
                                          QStringLiteral("Helper refused to stop the requested Core session"),
                                          *refused);
            }
        }
        throw mapHttpFailure(error, QStringLiteral("stop"));
    } catch (const std::exception &error) {
        throw HelperException(QStringLiteral("transportError"), QStringLiteral("Unable to stop Core through Helper"),
                              Json(error.what()));
    }
    // Made in one place, as the checks below share the same error.
    const auto invalid = [] {
        return HelperException(QStringLiteral("invalidResponse"), QStringLiteral("Helper returned an invalid stop response"));
    };
    const auto id = map.find("sessionId");
    const auto stopped = map.find("stopped");
    if (id == map.end() || !id->is_string() || QString::fromStdString(id->get<std::string>()) != sessionId
        || stopped == map.end() || !stopped->is_boolean())
        throw invalid();
    const auto reason = map.find("reason");
    HelperStopResponse response {sessionId, stopped->get<bool>(), std::nullopt};
    // The two fields must agree: {"stopped":true} stands without a reason, and {"stopped":false}
    // needs the reason notRunning. Other combinations are invalid.
    if (response.stopped) {
        if (reason != map.end())
            throw invalid();
    } else {
        if (reason == map.end() || *reason != Json("notRunning"))
            throw invalid();
        // A session that wasn't running is therefore a normal result for the caller, not an
        // exception.
        response.reason = QStringLiteral("notRunning");
    }
    co_return response;
}

HelperClient &helperClient()
{
    // The language makes this initialisation happen once even if threads race for it. The default
    // providers and timeouts apply.
    static HelperClient client;
    return client;
}
