/*
 * Starts a separate backend process for a test and talks to it in two ways. The constructor writes
 * the script into a temporary folder, passes its path through the environment and waits until the
 * ports file appears; the address methods depend on those ports. What the process received is read
 * back from a record file, while changes to its state go over HTTP to control paths on its plain
 * origin. Destruction ends the process before the folder goes away.
 */
#include "stand_in_backend.h"

#include "common/http/http_client.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>

#include <stdexcept>

namespace testing_support {

// Port 0 makes the system pick a free port. The server's destructor closes it on return, so a
// later connection to that number finds no listener.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

StandInBackend::StandInBackend(Json script)
{
    if (!_dir.isValid())
        throw std::runtime_error("no temporary folder");
    // Both paths are set after the caller's script is taken, so they replace any values given
    // under these keys.
    script["portsFile"] = _dir.filePath(QStringLiteral("ports.json")).toStdString();
    script["record"] = _dir.filePath(QStringLiteral("record.jsonl")).toStdString();
    const QString scriptPath = _dir.filePath(QStringLiteral("script.json"));
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(dumpJson(script))) < 0)
        throw std::runtime_error("cannot write the stand-in's script");
    file.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELNOR_STAND_IN_BACKEND_SCRIPT"), scriptPath);
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    _process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_backend"), {});
    const QString portsPath = _dir.filePath(QStringLiteral("ports.json"));
    // A process that exits early also ends the wait, so a failed start is noticed at once; without
    // a ports file the open below then throws.
    if (!spinUntil([&] { return QFile::exists(portsPath) || _process.state() == QProcess::NotRunning; }))
        throw std::runtime_error("the stand-in backend did not start");
    QFile ports(portsPath);
    if (!ports.open(QIODevice::ReadOnly))
        throw std::runtime_error("the stand-in backend wrote no ports");
    // The at() calls throw when a port is absent, so a constructed object has all four.
    const Json value = parseJson(ports.readAll().toStdString());
    _http = value.at("http").get<quint16>();
    _https = value.at("https").get<quint16>();
    _other = value.at("other").get<quint16>();
    _silent = value.at("silent").get<quint16>();
}

StandInBackend::~StandInBackend()
{
    // The process must be gone before the members are destroyed, since _dir deletes the folder
    // that it writes its record to.
    _process.kill();
    _process.waitForFinished(5000);
}

QString StandInBackend::http(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_http) + path;
}

QString StandInBackend::https(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(_https) + path;
}

QString StandInBackend::other(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_other) + path;
}

// Reads the whole file afresh on each call, so the result includes what was recorded since the
// last one. A file that cannot be opened counts as an empty record.
std::vector<Json> StandInBackend::recordLines() const
{
    std::vector<Json> lines;
    QFile file(_dir.filePath(QStringLiteral("record.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines.push_back(parseJson(line.toStdString()));
    return lines;
}

// The record mixes kinds of lines: requests carry "method", sent codes carry "emailCode". File
// order is kept.
std::vector<Json> StandInBackend::requests() const
{
    std::vector<Json> requests;
    for (Json &line : recordLines())
        if (line.contains("method"))
            requests.push_back(std::move(line));
    return requests;
}

std::vector<Json> StandInBackend::requestsTo(const std::string &path) const
{
    std::vector<Json> found;
    for (Json &request : requests())
        if (request["path"] == path)
            found.push_back(std::move(request));
    return found;
}

// Each match overwrites the one before, so the newest code wins; without a match the result is
// empty.
std::optional<std::string> StandInBackend::emailCode(const std::string &email) const
{
    std::optional<std::string> code;
    for (const Json &line : recordLines())
        if (line.contains("emailCode") && line["emailCode"]["email"] == email)
            code = line["emailCode"]["code"].get<std::string>();
    return code;
}

// Blocks until the reply is there, so a change made by set() is in place before the test's next
// request.
Json StandInBackend::control(const QByteArray &method, const QString &path, const Json &body)
{
    HttpExchange exchange;
    exchange.method = method;
    exchange.url = QUrl(http(path));
    exchange.headers = {{"Content-Type", "application/json"}};
    if (method != "GET")
        exchange.body = QByteArray::fromStdString(dumpJson(body));
    const HttpResponse response = runTask(sendHttpRequest(_control, std::move(exchange)));
    return parseJson(response.body.toStdString());
}

void StandInBackend::set(const std::string &pointer, const Json &value)
{
    control("POST", QStringLiteral("/__stand_in/set"), Json{{"pointer", pointer}, {"value", value}});
}

void StandInBackend::remove(const std::string &pointer)
{
    control("POST", QStringLiteral("/__stand_in/remove"), Json{{"pointer", pointer}});
}

Json StandInBackend::state()
{
    return control("GET", QStringLiteral("/__stand_in/state"), Json::object());
}

// Escapes a key for use as one JSON pointer segment, in a single pass so that an added '~' is not
// escaped again: "a~/b" becomes "a~0~1b".
std::string StandInBackend::pointerKey(const std::string &key)
{
    std::string escaped;
    for (char c : key) {
        if (c == '~')
            escaped += "~0";
        else if (c == '/')
            escaped += "~1";
        else
            escaped += c;
    }
    return escaped;
}

// The whole path is one key under "faults": "/api/v1/user/info" is set at
// "/faults/~1api~1v1~1user~1info". Unescaped slashes would be taken as nested objects.
void StandInBackend::fault(const std::string &path, const Json &rule)
{
    set("/faults/" + pointerKey(path), rule);
}

} // namespace testing_support
