#pragma once
// Runs the stand-in backend (tests/fakes/stand_in_backend) for one test: writes
// its script, starts it, learns its ports, reads what it recorded and changes
// its state while it runs.

#include "common/json/json.h"

#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A port on 127.0.0.1 on which nobody listens.
quint16 closedPort();

class StandInBackend {
public:
    // `script` without "portsFile" and "record", which the helper adds.
    explicit StandInBackend(Json script = Json::object());
    ~StandInBackend();
    StandInBackend(const StandInBackend &) = delete;
    StandInBackend &operator=(const StandInBackend &) = delete;

    // "http://127.0.0.1:<port>" + path, and likewise for the other origins.
    QString http(const QString &path = {}) const;
    QString https(const QString &path = {}) const;
    QString other(const QString &path = {}) const;
    quint16 silentPort() const { return _silent; }

    // Every request recorded so far, in order; those to `path` only.
    std::vector<Json> requests() const;
    std::vector<Json> requestsTo(const std::string &path) const;
    // The last e-mail code sent to `email`.
    std::optional<std::string> emailCode(const std::string &email) const;

    // Changes the state at a JSON pointer ("/orders/T1/status").
    void set(const std::string &pointer, const Json &value);
    void remove(const std::string &pointer);
    Json state();

    // A fault for one path ("/api/v1/user/info").
    void fault(const std::string &path, const Json &rule);

    static std::string pointerKey(const std::string &key);

private:
    std::vector<Json> recordLines() const;
    Json control(const QByteArray &method, const QString &path, const Json &body);

    QTemporaryDir _dir;
    QProcess _process;
    QNetworkAccessManager _control;
    quint16 _http = 0, _https = 0, _other = 0, _silent = 0;
};

} // namespace testing_support
