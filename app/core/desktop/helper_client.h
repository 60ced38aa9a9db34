#pragma once
// The app's client of the privileged helper service on the loopback address:
// finds the helper's published port, checks that a compatible helper beside
// the app accepts the app's core (readiness), and asks it to start and stop
// core sessions. Every failure of start and stop is a HelperException.

#include "common/json/json.h"
#include "enum/enum_support.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

VELNOR_ENUM(HelperReadiness, ready, notReady, manifestMissing);

QString toString(HelperReadiness readiness);

class HelperException : public std::runtime_error {
public:
    HelperException(QString code, QString message, std::optional<Json> details = std::nullopt);

    const QString &code() const noexcept { return _code; }
    const QString &message() const noexcept { return _message; }
    const std::optional<Json> &details() const noexcept { return _details; }

private:
    QString _code;
    QString _message;
    std::optional<Json> _details;
};

struct HelperStartResponse {
    QString sessionId;
    int64_t pid = 0;
};

struct HelperStopResponse {
    QString sessionId;
    bool stopped = false;
    std::optional<QString> reason;
};

// "manifest.json" beside the running executable.
class CoreManifest {
public:
    // The "coreSha256" digest of the manifest in `folder`, or nothing when the
    // file is missing, unreadable, not JSON or the digest is not 64 lowercase
    // hexadecimal digits.
    static std::optional<QString> readCoreSha256(const QString &folder);
    static std::optional<QString> readCoreSha256();
};

// One reply of the helper as the client reads it.
struct HelperHttpReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &lowerName) const;
};

// A request that found no helper, timed out, was cancelled or was answered
// with a status that the request does not take as a reply (`reply` then holds it).
class HelperHttpError : public std::runtime_error {
public:
    explicit HelperHttpError(const std::string &message, std::optional<HelperHttpReply> reply = std::nullopt)
        : std::runtime_error(message), _reply(std::move(reply))
    {
    }
    const std::optional<HelperHttpReply> &reply() const noexcept { return _reply; }

private:
    std::optional<HelperHttpReply> _reply;
};

// Time limits of helper requests.
struct HelperTimeouts {
    std::chrono::milliseconds connect {300};
    std::chrono::milliseconds ping {2000};
    std::chrono::milliseconds start {15000};
    std::chrono::milliseconds stop {6000};
};

class HelperClient {
public:
    struct Providers {
        // The helper's published port; nothing when the helper is not running.
        std::function<std::optional<uint16_t>()> port;
        // The path that a compatible helper reports for itself.
        std::function<QString()> helperPath;
        // The core digest of the app's manifest.
        std::function<std::optional<QString>()> coreSha256;
    };

    // The product's providers: the published port, the helper beside the
    // executable and the manifest beside the executable.
    static Providers defaultProviders();

    explicit HelperClient(Providers providers = defaultProviders(), HelperTimeouts timeouts = {});

    // Never throws. A limit of zero or less gives notReady at once.
    QCoro::Task<HelperReadiness> readiness(std::optional<std::chrono::milliseconds> limit = std::nullopt,
                                           bool logFailure = true);
    QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
    QCoro::Task<HelperStopResponse> stop(QString sessionId);

    // "http://127.0.0.1:<port>", or nothing when no port is published.
    std::optional<QString> baseUrl() const;

    const HelperTimeouts &timeouts() const { return _timeouts; }

private:
    std::optional<QString> coreSha256Once();
    // POSTs a JSON body to the published port (HelperHttpError without one).
    QCoro::Task<HelperHttpReply> post(QByteArray path, Json body, std::chrono::milliseconds limit);

    Providers _providers;
    HelperTimeouts _timeouts;
    std::optional<QString> _coreSha256;
};

// The single client of the process, made on first use.
HelperClient &helperClient();

// Whether `path` names `expected`: Windows rules, "/" and "\" are one
// separator, "." and ".." are resolved and ASCII letters compare without case.
bool isSameWindowsPath(const QString &path, const QString &expected);

// Sends one request to the helper on 127.0.0.1:`port`, never through a proxy:
// `connectLimit` to be accepted, then `receiveLimit` for the whole reply. A
// status outside 200 to 299 fails with HelperHttpError carrying the reply
// unless `acceptAnyStatus`. `cancel`, when given, is set to a function that
// aborts the request with the given reason.
QCoro::Task<HelperHttpReply> sendHelperRequest(uint16_t port, QByteArray method, QByteArray target,
                                               std::optional<QByteArray> jsonBody,
                                               std::chrono::milliseconds connectLimit,
                                               std::chrono::milliseconds receiveLimit, bool acceptAnyStatus,
                                               std::shared_ptr<std::function<void(QString)>> cancel = nullptr);
