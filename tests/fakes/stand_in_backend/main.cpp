// Stand-in account backend for tests. Serves, on 127.0.0.1, the backend's API
// over the state that its script seeds, the remote configuration documents
// (plain or enciphered with its own cipher code) and the subscription, with
// faults per route. The script is the JSON file named by
// VELNOR_STAND_IN_BACKEND_SCRIPT; every request is appended, one JSON line
// each ({"origin", "method", "path", "query", "headers", "body"}), to its
// "record" file, and so is every e-mail code it sends ({"emailCode": {...}}).
//
// Origins: "http" and "https" (the test certificate of tests/data/http),
// "other" (a second plain origin, for redirects that change origin) and
// "silent" (accepts connections and never says anything). Their ports are
// written as a JSON object to the script's "portsFile" once all listen.
//
// Script keys: "portsFile", "record", "now" (fixed Unix seconds);
//   "cipher": {"key" (Base64), "encryptionLabel", "authenticationLabel"};
//   "documents": {path: {"json": value | "text": text, "encipher", "form"
//     ("urlSafe", "urlSafeUnpadded", "standard", "standardUnpadded"),
//     "nonce" (hex), "leading" (text put before), "status"}};
//   "accounts": [{"email", "password", "token", "is_admin", "auth_data",
//     "user": {...}, "subscribe": {...}, "invite": {"codes", "stat"}}];
//   "guestConfig", "plans", "coupons" (optionally "limit_plan_ids"),
//   "paymentMethods" (optionally "checkoutType"), "notices", "version",
//   "orders": {trade_no: {..., "owner": email}}, "subscription": profile text;
//   "faults": {path: {"delayMs", "hang", "close", "stallAfterBytes" (the head
//     and that many bytes of a longer body, then nothing), "redirect" ("other"
//     or an address) with "status", "status" with "json" | "text" | "message"
//     | "errors" | "noBody", "times" (uses before the fault goes away)}}.
// The state is the script itself; tests change it while the stand-in runs:
//   POST /__stand_in/set {"pointer": JSON pointer, "value": ...}
//   POST /__stand_in/remove {"pointer": ...}
//   GET /__stand_in/state
// (these requests are not recorded).

#include "backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <fstream>
#include <iostream>

using stand_in::Backend;
using stand_in::Json;
using testing_support::TestHttpServer;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray scriptPath = qgetenv("VELNOR_STAND_IN_BACKEND_SCRIPT");
    if (scriptPath.isEmpty()) {
        std::cerr << "VELNOR_STAND_IN_BACKEND_SCRIPT is not set\n";
        return 2;
    }
    Json script;
    try {
        std::ifstream in(scriptPath.toStdString());
        script = Json::parse(in);
    } catch (const std::exception &error) {
        std::cerr << "cannot read the script: " << error.what() << '\n';
        return 2;
    }

    Backend backend(script);
    QSslCertificate certificate = testing_support::testServerCertificate();
    QSslKey key = testing_support::testServerKey();
    if (script.contains("tls")) {
        QFile certificateFile(QString::fromStdString(script["tls"].at("certificate").get<std::string>()));
        QFile keyFile(QString::fromStdString(script["tls"].at("key").get<std::string>()));
        if (certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly)) {
            certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
            key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        }
    }
    TestHttpServer http;
    TestHttpServer https(certificate, key);
    TestHttpServer other;
    QTcpServer silent;
    std::vector<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            held.push_back(socket);
    });
    if (!silent.listen(QHostAddress::LocalHost, 0)) {
        std::cerr << "cannot listen\n";
        return 2;
    }

    backend.origins = {{"http", http.urlText(QString())},
                       {"https", https.urlText(QString())},
                       {"other", other.urlText(QString())}};
    for (auto &[name, base] : backend.origins)
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
    http.setFallback([&](const auto &request) { return backend.handle(request, "http"); });
    https.setFallback([&](const auto &request) { return backend.handle(request, "https"); });
    other.setFallback([&](const auto &request) { return backend.handle(request, "other"); });

    if (script.contains("portsFile")) {
        QSaveFile ports(QString::fromStdString(script["portsFile"].get<std::string>()));
        const Json value{{"http", http.port()}, {"https", https.port()}, {"other", other.port()},
                         {"silent", silent.serverPort()}};
        if (!ports.open(QIODevice::WriteOnly) || ports.write(QByteArray::fromStdString(value.dump())) < 0 ||
            !ports.commit()) {
            std::cerr << "cannot write the ports file\n";
            return 2;
        }
    }
    return app.exec();
}
