#pragma once
// A running stand-in core on a real pipe: the binding, an RPC client with
// short time limits, and the stand-in program started with a script.

#include "core/core_rpc_client.h"
#include "core/desktop/ipc_core_transport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace core_testing {

// Initialises the native library once per test program.
void ensureNativeBridge();

// Short limits so that time-limit tests run in milliseconds.
CoreRpcTimeouts fastTimeouts();

class StandInCoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the stand-in core with a script (its "record" and "spillDir"
    // keys are filled in) and waits until its connection is accepted.
    void startCore(CoreJson script = CoreJson::object(), bool waitForAccept = true);
    // Starts the client; the stand-in starts only on startCore.
    void makeClient(CoreRpcTimeouts timeouts = fastTimeouts());
    // Frames the stand-in received, parsed, in order.
    std::vector<CoreJson> received() const;
    // Waits until the stand-in has received `count` frames.
    bool waitForReceived(size_t count);
    // Whether the process that the fixture started is still running.
    bool coreRunning() const { return _process && _process->state() != QProcess::NotRunning; }
    QString spillDir() const { return _home.filePath(QStringLiteral("responses")); }
    QString homePath() const { return _home.path(); }
    int acceptedConnections() const { return _accepted; }

    QTemporaryDir _home;
    QString _pipeName;
    std::unique_ptr<DesktopCoreTransportBinding> _binding;
    std::unique_ptr<CoreRpcClient> _client;
    std::unique_ptr<QProcess> _process;
    std::vector<DesktopTransportEvent> _events;
    std::vector<CoreJson> _callbacks;
    int _accepted = 0;
};

} // namespace core_testing
