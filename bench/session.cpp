// Time from a core session's start() to running, started directly and through
// the helper (a build that accepts the stand-in core), beside the floor
// measured in the same run: opening the pipe, spawning the stand-in core and
// accepting its connection, with nothing else around it.

#include "core/desktop/core_lifecycle.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/native_bridge.h"
#include "platform/helper_port.h"

#include "drive_task.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#ifdef VELNOR_SESSION_E2E_DIR

using namespace std::chrono_literals;

namespace {

void drive(QCoro::Task<void> task)
{
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto running = wrapper();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QString pipeName()
{
    return QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
}

QString helperDir()
{
    return QStringLiteral(VELNOR_SESSION_E2E_DIR);
}

double floorMean = 0;

void reportAgainstFloor(benchmark::State &state, double total)
{
    const double mean = total / static_cast<double>(state.iterations());
    if (floorMean > 0)
        state.counters["x_floor"] = mean / floorMean;
}

void BM_Floor_SpawnAndConnect(benchmark::State &state)
{
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DesktopCoreTransportBinding binding(std::make_unique<IpcCoreTransport>(pipeName()));
        drive(binding.open());
        bool accepted = false;
        QObject::connect(&binding, &DesktopCoreTransportBinding::event, &binding,
                         [&](const DesktopTransportEvent &event) {
                             if (const auto *connected = std::get_if<TransportConnected>(&event))
                                 accepted = binding.acceptPeer(connected->generation);
                         });
        QProcess core;
        core.start(helperDir() + QStringLiteral("/VelnorCore"), {binding.transport()->pipeName()});
        core.waitForStarted();
        while (!accepted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        core.kill();
        core.waitForFinished();
        drive(binding.close());
    }
    floorMean = total / static_cast<double>(state.iterations());
}

// One lifecycle per iteration; only start() to running is timed.
void runSessions(benchmark::State &state, const std::shared_ptr<CoreLauncherResolver> &resolver,
                 CoreProcessOwner expected)
{
    double total = 0;
    for (auto _ : state) {
        const QString pipe = pipeName();
        DesktopCoreLifecycle lifecycle(resolver, [pipe] { return std::make_unique<IpcCoreTransport>(pipe); });
        QElapsedTimer clock;
        clock.start();
        drive(lifecycle.start());
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        total += seconds;
        if (!lifecycle.session() || lifecycle.session()->owner() != expected)
            state.SkipWithError("the core was not started the expected way");
        drive(lifecycle.close());
    }
    reportAgainstFloor(state, total);
}

HelperClient::Providers helperProviders()
{
    HelperClient::Providers providers;
    providers.port = [] { return platform::readHelperPort(); };
    providers.helperPath = [] { return helperDir() + QStringLiteral("/VelnorHelperService"); };
    providers.coreSha256 = [] {
        QFile file(helperDir() + QStringLiteral("/VelnorCore"));
        file.open(QIODevice::ReadOnly);
        return std::optional<QString>(
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
    };
    return providers;
}

void BM_Session_Direct(benchmark::State &state)
{
    HelperClient client(helperProviders());
    auto direct = std::make_shared<DirectCoreLauncher>(helperDir() + QStringLiteral("/VelnorCore"));
    auto helper = std::make_shared<HelperLauncher>(client);
    // No helper runs: the resolver's check finds no published port.
    auto resolver = std::make_shared<HelperLauncherResolver>(direct, helper, [&client] { return client.readiness({}, false); });
    runSessions(state, resolver, CoreProcessOwner::direct);
}

void BM_Session_ThroughHelper(benchmark::State &state)
{
    QProcess service;
    service.start(helperDir() + QStringLiteral("/VelnorHelperService"),
                  {QStringLiteral("--owner-sid"), QStringLiteral("S-1-22-1-%1").arg(::geteuid())});
    service.waitForStarted();
    QElapsedTimer waited;
    waited.start();
    while (!platform::readHelperPort() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!platform::readHelperPort()) {
        state.SkipWithError("the helper did not publish its port (it needs root here)");
        return;
    }
    HelperClient client(helperProviders());
    auto direct = std::make_shared<DirectCoreLauncher>(helperDir() + QStringLiteral("/VelnorCore"));
    auto helper = std::make_shared<HelperLauncher>(client);
    auto resolver = std::make_shared<HelperLauncherResolver>(direct, helper, [&client] { return client.readiness(); });
    runSessions(state, resolver, CoreProcessOwner::helper);
    service.terminate();
    service.waitForFinished();
}

} // namespace

BENCHMARK(BM_Floor_SpawnAndConnect)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_Direct)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Session_ThroughHelper)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

#endif

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
#ifndef VELNOR_SESSION_E2E_DIR
    std::puts("bench_session: needs the stand-in core and the helper (a build with tests on Linux)");
    return 0;
#endif
    QTemporaryDir runtime;
    qputenv("VELNOR_HELPER_RUNTIME_DIR", runtime.filePath(QStringLiteral("runtime")).toUtf8());
    drive(NativeBridge::instance().init());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
