// End to end on this machine: the real helper (a test build that accepts the
// stand-in core) and the stand-in core on a real pipe, started through the
// helper or directly.
#include "core/core_rpc_client.h"
#include "core/desktop/core_lifecycle.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"
#include "platform/helper_port.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace testing_support;
using namespace std::chrono_literals;

#ifdef VELNOR_SESSION_E2E_DIR

namespace {

// Runs the lifecycle, its RPC client and the helper client against real processes, from launch to
// close. SetUp() copies the helper and its core into a temporary folder, prepares the environment,
// and joins a direct and a helper launcher behind one resolver. A test then starts the helper if
// it wants one, starts or restarts the lifecycle, and inspects the session's owner and process.
// Failures that the lifecycle reports collect in _failures. Closing always takes the lifecycle
// first and the RPC client second, and the helper ends last.
QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

// Members are destroyed in reverse order, so _lifecycle, whose launchers refer to _client, goes
// before it. Keep that order when adding members.
class SessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp() here, but TearDown() still runs, which is why it tests _lifecycle
        // and _helper for null.
        if (geteuid() != 0)
            GTEST_SKIP() << "the helper's port file and owner check need root";
        auto &bridge = NativeBridge::instance();
        // The bridge is one object for the whole process, so the second test finds it initialised
        // and must not repeat the step.
        if (!bridge.isInitialized())
            runTask(bridge.init());
        ASSERT_TRUE(_home.isValid());
        QDir home(_home.path());
        home.mkpath(QStringLiteral("helper"));
        home.mkpath(QStringLiteral("responses"));
        // The helper and its core in a folder of this test, so that it may spoil them.
        const QString source = QStringLiteral(VELNOR_SESSION_E2E_DIR);
        _helperDir = home.filePath(QStringLiteral("helper"));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/VelnorHelperService"), helperPath()));
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/VelnorCore"), helperCorePath()));
        // Taken while the copy is still intact. The client keeps expecting this digest, so a later
        // change to the file makes it differ from what the helper is asked to start.
        _digest = sha256Of(helperCorePath());

        // Calls to "getProxies" are never answered: they stay pending.
        QFile script(home.filePath(QStringLiteral("script.json")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(R"({"methods": {"getProxies": {"silent": true}}})");
        script.close();
        // Both variables must be set before startHelper(), because a QProcess hands its child the
        // environment as it stands at the start.
        qputenv("VELNOR_STAND_IN_SCRIPT", script.fileName().toUtf8());
        qputenv("VELNOR_HELPER_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toUtf8());

        HelperClient::Providers providers;
        // The port is read again at each call, so a helper started after SetUp() is found without
        // building a new client.
        providers.port = [] { return platform::readHelperPort(); };
        providers.helperPath = [this] { return helperPath(); };
        providers.coreSha256 = [this] { return std::optional<QString>(_digest); };
        _client = std::make_unique<HelperClient>(providers);
        auto direct = std::make_shared<DirectCoreLauncher>(QCoreApplication::applicationDirPath()
                                                           + QStringLiteral("/velnor_stand_in_core"));
        auto helper = std::make_shared<HelperLauncher>(*_client);
        // The readiness callback holds a plain pointer, which stays valid because _client outlives
        // the lifecycle that owns the resolver.
        HelperClient *client = _client.get();
        auto resolver = std::make_shared<HelperLauncherResolver>(direct, helper, [client] { return client->readiness(); });
        // The name is made once per test and captured by value, so each transport the lifecycle
        // asks for, also after a restart, uses the same pipe.
        const QString pipe = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
        _lifecycle = std::make_unique<DesktopCoreLifecycle>(
            resolver, [pipe] { return std::make_unique<IpcCoreTransport>(pipe); });
        QObject::connect(_lifecycle.get(), &DesktopCoreLifecycle::failed, _lifecycle.get(),
                         [this](const DesktopCoreFailure &failure) { _failures.push_back(failure); });
        CoreRpcTimeouts timeouts;
        timeouts.defaultLimit = 5s;
        timeouts.connectionWait = 5s;
        _rpc = std::make_unique<CoreRpcClient>(_lifecycle->binding(), home.filePath(QStringLiteral("responses")),
                                               timeouts);
    }

    void TearDown() override
    {
        // The sessions are closed while the helper still runs, so a core started through it can be
        // ended through it.
        if (_lifecycle)
            closeAll();
        if (_helper) {
            // A polite request first, with up to five seconds to obey; the QProcess destructor
            // kills a helper that is still running after that.
            _helper->terminate();
            _helper->waitForFinished(5000);
        }
        qunsetenv("VELNOR_STAND_IN_SCRIPT");
        qunsetenv("VELNOR_HELPER_RUNTIME_DIR");
    }

    QString helperPath() const { return _helperDir + QStringLiteral("/VelnorHelperService"); }
    QString helperCorePath() const { return _helperDir + QStringLiteral("/VelnorCore"); }

    void startHelper()
    {
        _helper = std::make_unique<QProcess>();
        _helper->setProcessChannelMode(QProcess::ForwardedChannels);
        _helper->start(helperPath(), {QStringLiteral("--owner-sid"), QStringLiteral("S-1-22-1-0")});
        // waitForStarted() tells only that the process exists. The helper can be used once its
        // port can be read, hence the second wait.
        ASSERT_TRUE(_helper->waitForStarted(5000));
        ASSERT_TRUE(spinUntil([] { return platform::readHelperPort().has_value(); }, 10s));
    }

    // The way the app closes: the lifecycle, then the RPC client.
    void closeAll()
    {
        runTask(_lifecycle->close(), 10s);
        runTask(_rpc->close());
    }

    void expectRunningAs(CoreProcessOwner owner)
    {
        auto started = runTask(_lifecycle->start(), 20s);
        EXPECT_EQ(started.outcome, CoreLifecycleOutcome::applied);
        // A null session ends this function before the dereference below, but not the calling
        // test, which goes on with its next line.
        ASSERT_TRUE(_lifecycle->session());
        EXPECT_EQ(_lifecycle->session()->owner(), owner);
        // The core answers calls on the accepted connection.
        auto answer = runTask(_rpc->invoke(CoreMethod::getIsInit));
        EXPECT_TRUE(answer.has_value());
    }

    QTemporaryDir _home;
    QString _helperDir;
    QString _digest;
    std::unique_ptr<QProcess> _helper;
    std::unique_ptr<HelperClient> _client;
    std::unique_ptr<DesktopCoreLifecycle> _lifecycle;
    std::unique_ptr<CoreRpcClient> _rpc;
    std::vector<DesktopCoreFailure> _failures;
};

TEST_F(SessionEndToEnd, ThroughTheHelperCrashOnceRestartAndCloseWithoutLeftovers)
{
    startHelper();
    expectRunningAs(CoreProcessOwner::helper);
    // A copy, because the restart below replaces the session and the old pid and identifier are
    // compared afterwards.
    const auto first = *_lifecycle->session();
    EXPECT_TRUE(isProcessAlive(first.pid()));

    // Killing the core: one failure, and the disconnected state.
    ::kill(static_cast<pid_t>(first.pid()), SIGKILL);
    ASSERT_TRUE(spinUntil([&] { return phaseOf(_lifecycle->state()) == DesktopCorePhase::failed; }, 10s));
    // The extra 200 ms give a second, unwanted failure report time to arrive before the count is
    // taken.
    spinFor(200ms);
    ASSERT_EQ(_failures.size(), 1u);
    EXPECT_EQ(_failures[0].code(), QStringLiteral("unexpected_disconnect"));
    EXPECT_EQ(_failures[0].pid, first.pid());

    // A restart makes a new session.
    auto restarted = runTask(_lifecycle->restart(), 20s);
    EXPECT_EQ(restarted.outcome, CoreLifecycleOutcome::applied);
    const auto second = *_lifecycle->session();
    EXPECT_NE(second.sessionId, first.sessionId);
    EXPECT_EQ(second.owner(), CoreProcessOwner::helper);

    // Close: the pending call fails and no core is left running.
    std::optional<std::string> pendingError;
    // The coroutine takes its pointers as parameters, which are copied into its frame; captures
    // would live in the lambda object instead and could end before the coroutine does.
    auto pending = [](CoreRpcClient *rpc, std::optional<std::string> *error) -> QCoro::Task<void> {
        try {
            co_await rpc->invoke(CoreMethod::getProxies);
        } catch (const CoreMethodException &e) {
            *error = e.code();
        }
    };
    auto call = pending(_rpc.get(), &pendingError);
    // Long enough for the call to go out, and far below the five-second default limit, so the
    // error comes from the close and not from a timeout.
    spinFor(50ms);
    closeAll();
    ASSERT_TRUE(spinUntil([&] { return pendingError.has_value(); }, 5s));
    EXPECT_EQ(*pendingError, "transport_disconnected");
    EXPECT_TRUE(spinUntil([&] { return !isProcessAlive(second.pid()); }, 5s));
    // Still the one failure from the kill: a requested close does not count as a disconnect.
    EXPECT_EQ(_failures.size(), 1u);
    // Without a lifecycle TearDown() skips its own closeAll(), which has already run here.
    _lifecycle.reset();
}

TEST_F(SessionEndToEnd, StartsDirectlyWhenTheHelperIsAbsentOrCannotStartTheCore)
{
    enum class Helper { absent, failsVerification, failsLaunch };
    // Zero means that no earlier core exists, so the first round has nothing to check.
    int64_t previous = 0;
    for (Helper helper : {Helper::absent, Helper::failsVerification, Helper::failsLaunch}) {
        SCOPED_TRACE(static_cast<int>(helper));
        // The helper starts in the second round and serves the third as well.
        if (helper != Helper::absent && !_helper)
            startHelper();
        if (helper == Helper::failsVerification) {
            QFile core(helperCorePath());
            ASSERT_TRUE(core.open(QIODevice::Append));
            // One added byte is enough to change the SHA-256. The file is closed, and so written
            // out, at the end of this block.
            core.write("x");
        }
        if (helper == Helper::failsLaunch) {
            // QFile::copy() does not overwrite, so the spoiled core goes first. The fresh copy
            // matches the digest again, but mode 0644 has no execute bit, so verification passes
            // and the launch fails, even for root.
            ASSERT_TRUE(QFile::remove(helperCorePath()));
            ASSERT_TRUE(QFile::copy(QStringLiteral(VELNOR_SESSION_E2E_DIR "/VelnorCore"), helperCorePath()));
            ::chmod(helperCorePath().toLocal8Bit().constData(), 0644);
        }
        // A new capture per round, so the count below covers this restart alone.
        LogCapture log;
        // A restart launches anew through whichever way the resolver picks now.
        auto restarted = runTask(_lifecycle->restart(), 20s);
        EXPECT_EQ(restarted.outcome, CoreLifecycleOutcome::applied);
        ASSERT_TRUE(_lifecycle->session());
        EXPECT_EQ(_lifecycle->session()->owner(), CoreProcessOwner::direct);
        EXPECT_TRUE(runTask(_rpc->invoke(CoreMethod::getIsInit)).has_value());
        // An absent helper is a normal case and logs nothing; a helper that is there but fails to
        // start the core leaves exactly one line.
        EXPECT_EQ(log.linesContaining("falling back to direct Core").size(), helper == Helper::absent ? 0u : 1u);
        if (previous != 0) {
            EXPECT_FALSE(isProcessAlive(previous));
        }
        previous = _lifecycle->session()->pid();
    }
    closeAll();
    EXPECT_FALSE(isProcessAlive(previous));
    _lifecycle.reset();
}

} // namespace

#endif
