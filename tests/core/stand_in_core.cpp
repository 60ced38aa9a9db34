#include "stand_in_core.h"

#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"
#include "support/support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace testing_support;
using namespace std::chrono_literals;

namespace core_testing {

void ensureNativeBridge()
{
    auto &bridge = NativeBridge::instance();
    // A second `init` fails, so the state is asked first.
    if (!bridge.isInitialized())
        runTask(bridge.init());
}

CoreRpcTimeouts fastTimeouts()
{
    CoreRpcTimeouts timeouts;
    timeouts.defaultLimit = 2000ms;
    timeouts.connectionWait = 2000ms;
    timeouts.hardCapExtra = 30000ms;
    return timeouts;
}

void StandInCoreTest::SetUp()
{
    ASSERT_TRUE(_home.isValid());
    QDir(_home.path()).mkpath(QStringLiteral("responses"));
    ensureNativeBridge();
    _pipeName = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
    _binding = std::make_unique<DesktopCoreTransportBinding>(std::make_unique<IpcCoreTransport>(_pipeName));
    // Connected before `open`, so no event is lost. Each event is stored, including the
    // connections that are turned away.
    QObject::connect(_binding.get(), &DesktopCoreTransportBinding::event, _binding.get(),
                     [this](const DesktopTransportEvent &event) {
                         _events.push_back(event);
                         // Accept only the process that this fixture started.
                         if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                             // Before `startCore` there is no process, and a peer may come without
                             // a process id. Both cases end in a rejection. The generation tells
                             // the binding which connection the answer is for.
                             if (_process && connected->processId && *connected->processId == _process->processId()) {
                                 _binding->acceptPeer(connected->generation);
                                 ++_accepted;
                             } else {
                                 _binding->rejectPeer(connected->generation);
                             }
                         }
                     });
    runTask(_binding->open());
}

void StandInCoreTest::makeClient(CoreRpcTimeouts timeouts)
{
    // The client keeps a plain pointer to the binding, so `SetUp` must have run and the binding
    // must outlive the client.
    _client = std::make_unique<CoreRpcClient>(_binding.get(), spillDir(), timeouts);
    _client->setCallbackHandler([this](const CoreJson &arguments) { _callbacks.push_back(arguments); });
}

void StandInCoreTest::TearDown()
{
    // The client is closed first, while the binding it uses is still there, and the objects are
    // destroyed in the same order. The null checks matter because gtest calls this also after a
    // failed `SetUp`, and not every test makes a client or starts a core.
    if (_client)
        runTask(_client->close());
    if (_process) {
        _process->kill();
        _process->waitForFinished(5000);
    }
    if (_binding)
        runTask(_binding->close());
    _client.reset();
    _binding.reset();
    _process.reset();
}

void StandInCoreTest::startCore(CoreJson script, bool waitForAccept)
{
    // These two keys replace any values that the caller has set.
    script["record"] = _home.filePath(QStringLiteral("received.jsonl")).toStdString();
    script["spillDir"] = spillDir().toStdString();
    const QString scriptPath = _home.filePath(QStringLiteral("script.json"));
    QFile file(scriptPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(script.dump()));
    file.close();

    _process = std::make_unique<QProcess>();
    // The child's environment is replaced as a whole, so it starts from a copy of our own and
    // gains one variable.
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), scriptPath);
    _process->setProcessEnvironment(environment);
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Counting from here makes a restart work: if one connection was accepted earlier, the wait
    // below ends only at the second.
    const int before = _accepted;
    _process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core"), {_pipeName});
    ASSERT_TRUE(_process->waitForStarted(5000));
    if (waitForAccept) {
        ASSERT_TRUE(spinUntil([&] { return _accepted > before; }, 10s));
    }
}

std::vector<CoreJson> StandInCoreTest::received() const
{
    std::vector<CoreJson> frames;
    QFile file(_home.filePath(QStringLiteral("received.jsonl")));
    // Until the child has written something there may be no file, which counts as no frames.
    if (!file.open(QIODevice::ReadOnly))
        return frames;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The text ends with a line break, which leaves an empty last piece to skip. With `false`
        // as its last argument, `parse` gives a discarded value for a broken line instead of
        // throwing.
        if (!line.isEmpty())
            frames.push_back(CoreJson::parse(line.toStdString(), nullptr, false));
    }
    return frames;
}

bool StandInCoreTest::waitForReceived(size_t count)
{
    // Each check reads the whole file again, so `count` is the total number of frames so far, not
    // the number of new ones. After 10 seconds the result is false.
    return spinUntil([&] { return received().size() >= count; }, 10s);
}

} // namespace core_testing
