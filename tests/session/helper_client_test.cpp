// The helper client against a scripted HTTP server in the helper's place.
#include "core/desktop/helper_client.h"

#include "support/log_capture.h"
#include "support/support.h"
#include "support/test_http_server.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Checks the helper client by pointing it at a local HTTP server whose routes each test scripts.
// The client gets its port and digest through providers that read the fixture's fields at call
// time, so a test can take either away, or change the port, between two calls on the same client.
// Readiness is judged by the returned value together with the exact log lines, and failures of
// start and stop by the exception they throw. The requests the server recorded show whether
// anything was sent at all. The last test leaves the client and reads manifest files from
// temporary folders.
const QString kSession = QStringLiteral("0123456789abcdef0123456789abcdef");
// 64 characters is the length of a SHA-256 digest in hex; the manifest test at the end shows 63
// being refused.
const QString kDigest = QString(64, QLatin1Char('a'));
const QString kHelperPath = QStringLiteral("C:\\Program Files\\Velnor\\VelnorHelperService.exe");

class HelperClientTest : public ::testing::Test {
protected:
    HelperClient makeClient()
    {
        HelperClient::Providers providers;
        providers.port = [this] { return port; };
        providers.helperPath = [] { return kHelperPath; };
        providers.coreSha256 = [this] {
            // Counts the calls, so that a test can tell a digest the client remembered from one it
            // read afresh.
            ++manifestReads;
            return digest;
        };
        return HelperClient(providers);
    }

    // Runs the task to its end and returns the HelperException it threw. If nothing was thrown,
    // the test is marked as failed and an exception with empty code and message is returned, so
    // the caller's comparison still has a value to work on. Exceptions of other types pass
    // through.
    template <typename T>
    HelperException helperError(QCoro::Task<T> task)
    {
        try {
            runTask(std::move(task));
        } catch (const HelperException &error) {
            return error;
        }
        ADD_FAILURE() << "no HelperException";
        return HelperException(QString(), QString());
    }

    TestHttpServer server;
    // Must stay below server: members are initialized in the order of their declaration, and this
    // one asks the server for its port.
    std::optional<uint16_t> port = server.port();
    std::optional<QString> digest = kDigest;
    int manifestReads = 0;
};

TEST_F(HelperClientTest, ReadinessReadsThePingReply)
{
    struct Case {
        TestHttpResponse reply;
        HelperReadiness expected;
        std::string log; // empty: nothing logged
    };
    const QByteArray json409 = R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})";
    // The first reply writes the path with forward slashes, other letter case and a line break at
    // the end, and still counts as the same helper. A 200 also needs protocol 8, and an absent
    // header is logged as null. For a 409, body and header pick the text: the JSON code names the
    // digest mismatch, another body under protocol 8 is read as no access to the core, and that
    // same body without the header is an unrecognized conflict.
    const std::vector<Case> cases {
        {TestHttpResponse::text(200, "c:/program files/VELNOR/VelnorHelperService.EXE\r\n")
             .withHeader("x-quillex-helper-protocol", "8"),
         HelperReadiness::ready, ""},
        {TestHttpResponse::text(200, kHelperPath.toUtf8()).withHeader("x-quillex-helper-protocol", "7"),
         HelperReadiness::notReady, "helper protocol mismatch: 7"},
        {TestHttpResponse::text(200, kHelperPath.toUtf8()), HelperReadiness::notReady, "helper protocol mismatch: null"},
        {TestHttpResponse::text(200, "C:\\Other\\VelnorHelperService.exe").withHeader("x-quillex-helper-protocol", "8"),
         HelperReadiness::notReady, "helper executable path mismatch"},
        {TestHttpResponse::text(409, json409).withHeader("x-quillex-helper-protocol", "8"), HelperReadiness::notReady,
         "Helper Core SHA256 mismatch"},
        {TestHttpResponse::text(409, "access denied").withHeader("x-quillex-helper-protocol", "8"),
         HelperReadiness::notReady, "helper could not access the Core executable"},
        {TestHttpResponse::text(409, "access denied"), HelperReadiness::notReady,
         "helper returned an unrecognized conflict (protocol null)"},
        {TestHttpResponse::text(500, "x").withHeader("x-quillex-helper-protocol", "8"), HelperReadiness::notReady,
         "helper ping returned HTTP 500 (protocol 8)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        server.route(QStringLiteral("/ping"), c.reply);
        // Made anew for each case, so the exact match below sees the lines of that case alone.
        LogCapture log;
        auto client = makeClient();
        EXPECT_EQ(runTask(client.readiness()), c.expected);
        if (c.log.empty())
            EXPECT_TRUE(log.lines().empty());
        else
            EXPECT_THAT(log.lines(), ElementsAre("[APP] " + c.log));
    }
    // Every case builds its client from the same port and digest, so the last request can stand
    // for all of them.
    const auto &request = server.requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.query, QStringLiteral("coreSha256=") + kDigest);
    EXPECT_FALSE(request.header("origin"));
}

TEST_F(HelperClientTest, ReadinessSendsNothingWithoutManifestPortOrTime)
{
    auto client = makeClient();
    digest.reset();
    // Without a digest the answer is manifestMissing even though the port is known and the
    // helper's server is up.
    EXPECT_EQ(runTask(client.readiness()), HelperReadiness::manifestMissing);
    EXPECT_EQ(runTask(client.readiness()), HelperReadiness::manifestMissing);
    EXPECT_EQ(manifestReads, 2); // an unsuccessful read is not remembered
    digest = kDigest;
    port.reset();
    EXPECT_EQ(runTask(client.readiness()), HelperReadiness::notReady); // no built-in port to fall back on
    port = server.port();
    // A limit of zero leaves no time for a request, so the probe ends before anything is sent.
    EXPECT_EQ(runTask(client.readiness(0ms)), HelperReadiness::notReady);
    EXPECT_TRUE(server.requests().empty());

    // A successful read is remembered.
    server.route(QStringLiteral("/ping"), TestHttpResponse::text(500, ""));
    runTask(client.readiness());
    runTask(client.readiness());
    // Two failed reads and one successful read make 3; the later probes add none.
    EXPECT_EQ(manifestReads, 3);
    // Only the digest is remembered, not the verdict: each of the two probes sent its own ping.
    EXPECT_EQ(server.requests().size(), 2u);

    // Logging can be switched off.
    LogCapture log;
    // The route still answers 500, which the first test shows being logged, so the silence here
    // comes from the false flag. The nullopt means that the caller sets no limit.
    EXPECT_EQ(runTask(client.readiness(std::nullopt, false)), HelperReadiness::notReady);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(HelperClientTest, ReadinessGivesUpAtTheCallersDeadline)
{
    // The helper takes the request and never answers: only the deadline
    // can end the probe.
    TestHttpResponse silent = TestHttpResponse::text(200, kHelperPath.toUtf8()).withHeader("x-quillex-helper-protocol", "8");
    silent.stallAfterBytes = 0;
    server.route(QStringLiteral("/ping"), silent);
    LogCapture log;
    auto client = makeClient();
    EXPECT_EQ(runTask(client.readiness(50ms)), HelperReadiness::notReady);
    EXPECT_THAT(log.lines(), ElementsAre("[APP] helper ping failed: helper ping deadline exceeded"));
}

TEST_F(HelperClientTest, StartReadsTheConfirmedProcess)
{
    server.route(QStringLiteral("/start"), [](const TestHttpRequest &request) {
        // The reply repeats the session id of the request, because the client refuses a start
        // reply that names another session.
        const Json body = Json::parse(request.body.toStdString());
        Json reply = {{"sessionId", body.at("sessionId")}, {"pid", 4242}};
        return TestHttpResponse::text(200, QByteArray::fromStdString(reply.dump()));
    });
    auto client = makeClient();
    const auto response = runTask(client.start(QStringLiteral("\\\\.\\pipe\\VelnorCore_x"), kSession));
    EXPECT_EQ(response.sessionId, kSession);
    EXPECT_EQ(response.pid, 4242);
    const auto &request = server.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), QByteArray("application/json"));
    // Compared as parsed JSON, so key order and the escaping of the backslashes do not matter,
    // while a missing or extra key fails the test.
    EXPECT_EQ(Json::parse(request.body.toStdString()),
              Json({{"address", "\\\\.\\pipe\\VelnorCore_x"}, {"sessionId", kSession.toStdString()}}));
}

TEST_F(HelperClientTest, StartAndStopFailuresBecomeHelperExceptions)
{
    struct Case {
        // Picks the call: true runs stop against /stop, false runs start against /start.
        bool stop;
        TestHttpResponse reply;
        QString code;
        std::string text;
    };
    const std::string id = kSession.toStdString();
    const auto body = [](const Json &value) { return QByteArray::fromStdString(value.dump()); };
    // A start reply is accepted only with status 200, an object as body, the requested session id
    // and a real pid; 0 is refused. An error body with a code passes that code on and adds its
    // details to the message, as in launch failed, {"osError":1260}. A 500 without such a body
    // becomes transportError. A stop reply must not contradict itself, as stopped with notRunning
    // does, nor give an unknown reason such as busy.
    const std::vector<Case> cases {
        {false, TestHttpResponse::text(200, body({{"sessionId", id}, {"pid", 0}})), QStringLiteral("invalidResponse"),
         "Helper returned an invalid start response"},
        {false, TestHttpResponse::text(200, body({{"sessionId", std::string(32, 'f')}, {"pid", 7}})),
         QStringLiteral("invalidResponse"), "Helper returned an invalid start response"},
        {false, TestHttpResponse::text(200, "[1]"), QStringLiteral("invalidResponse"),
         "Helper returned an invalid start response"},
        {false, TestHttpResponse::text(202, "{}"), QStringLiteral("unexpectedStatus"), "Helper start returned HTTP 202"},
        {false,
         TestHttpResponse::text(500, body({{"code", "processLaunchFailed"}, {"message", "launch failed"},
                                           {"details", {{"osError", 1260}}}})),
         QStringLiteral("processLaunchFailed"), "launch failed, {\"osError\":1260}"},
        {false, TestHttpResponse::text(500, "oops"), QStringLiteral("transportError"), "Helper start request failed"},
        {true, TestHttpResponse::text(200, body({{"sessionId", id}, {"stopped", true}, {"reason", "notRunning"}})),
         QStringLiteral("invalidResponse"), "Helper returned an invalid stop response"},
        {true, TestHttpResponse::text(200, body({{"sessionId", id}, {"stopped", false}, {"reason", "busy"}})),
         QStringLiteral("invalidResponse"), "Helper returned an invalid stop response"},
        {true,
         TestHttpResponse::text(409, body({{"sessionId", id}, {"stopped", false}, {"reason", "sessionMismatch"}})),
         QStringLiteral("sessionMismatch"), "Helper refused to stop the requested Core session"},
        // Bodies that are not UTF-8 are odd replies, not an unreachable helper.
        {false, TestHttpResponse::text(200, "\xff\xfe{"), QStringLiteral("invalidResponse"),
         "Helper returned an invalid start response"},
        {false, TestHttpResponse::text(201, "\xc3("), QStringLiteral("unexpectedStatus"), "Helper start returned HTTP 201"},
        {true, TestHttpResponse::text(200, "\xff"), QStringLiteral("invalidResponse"),
         "Helper returned an invalid stop response"},
        {true, TestHttpResponse::text(202, "\x80"), QStringLiteral("unexpectedStatus"), "Helper stop returned HTTP 202"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        server.route(c.stop ? QStringLiteral("/stop") : QStringLiteral("/start"), c.reply);
        auto client = makeClient();
        const HelperException error = c.stop ? helperError(client.stop(kSession))
                                             : helperError(client.start(QStringLiteral("pipe"), kSession));
        EXPECT_EQ(error.code(), c.code);
        // A substring match, since what() may hold more than the text listed in the case.
        EXPECT_THAT(error.what(), HasSubstr(c.text));
    }

    // A stop that finds nothing running is an answer, not a failure.
    server.route(QStringLiteral("/stop"),
                 TestHttpResponse::text(200, body({{"sessionId", id}, {"stopped", false}, {"reason", "notRunning"}})));
    auto client = makeClient();
    const auto stopped = runTask(client.stop(kSession));
    EXPECT_FALSE(stopped.stopped);
    EXPECT_EQ(stopped.reason, QStringLiteral("notRunning"));
}

TEST_F(HelperClientTest, MalformedSessionOrAbsentHelperFailsWithoutAnswer)
{
    auto client = makeClient();
    // Upper case turns the letters a to f into capitals, and left(31) below drops one of the 32
    // characters. Both ids are refused before a request goes out, as the empty request list shows.
    EXPECT_EQ(helperError(client.start(QStringLiteral("pipe"), kSession.toUpper())).code(),
              QStringLiteral("invalidSessionId"));
    EXPECT_EQ(helperError(client.stop(kSession.left(31))).code(), QStringLiteral("invalidSessionId"));
    EXPECT_TRUE(server.requests().empty());

    // Nothing listens on the port: a transport error.
    uint16_t closedPort = 0;
    {
        // Lets a server take a free port and then go away at the end of the scope, which leaves a
        // port number that was valid a moment ago and that nobody serves now.
        TestHttpServer gone;
        closedPort = gone.port();
    }
    port = closedPort;
    EXPECT_EQ(helperError(client.start(QStringLiteral("pipe"), kSession)).code(), QStringLiteral("transportError"));
    EXPECT_EQ(helperError(client.stop(kSession)).code(), QStringLiteral("transportError"));
    // Having no port at all is reported with the same code as a port where nobody answers.
    port.reset();
    EXPECT_EQ(helperError(client.stop(kSession)).code(), QStringLiteral("transportError"));
}

TEST(CoreManifestTest, AcceptsOnlyALowercaseDigest)
{
    struct Case {
        QByteArray content;
        bool valid;
    };
    const QByteArray digest(64, 'a');
    // The third digest is 64 long like the first, one A and 63 a, so only the capital letter can
    // make it fail. The last three show that a number, text that is not JSON and an array give an
    // empty result instead of an exception.
    for (const Case &c : {Case {R"({"coreSha256":")" + digest + R"("})", true},
                          Case {R"({"coreSha256":")" + QByteArray(63, 'a') + R"("})", false},
                          Case {R"({"coreSha256":"A)" + QByteArray(63, 'a') + R"("})", false},
                          Case {R"({"coreSha256":5})", false}, Case {"not json", false}, Case {"[]", false}}) {
        QTemporaryDir folder;
        QFile file(QDir(folder.path()).filePath(QStringLiteral("manifest.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        // Closing flushes the buffered bytes, which the read through the folder path on the next
        // line depends on.
        file.close();
        EXPECT_EQ(CoreManifest::readCoreSha256(folder.path()).has_value(), c.valid) << c.content.toStdString();
    }
    // A folder without a manifest is no error either; it gives an empty result like a malformed
    // one.
    QTemporaryDir empty;
    EXPECT_FALSE(CoreManifest::readCoreSha256(empty.path()));
}

} // namespace
