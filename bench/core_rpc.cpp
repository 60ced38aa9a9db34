// Core calls over the pipe against the stand-in core, each beside its floor
// measured in the same run, round for round: the same request frames sent to
// a stand-in with the same script over a plain socket, and the same reply
// frames read back with blocking calls and without decoding. The stand-in
// does the same work for both; only the app's side differs.
//   small call round trip (p50, p99), 32 concurrent delay calls, and a 5 MB
//   reply inline and spilled (beside the same reply read raw). Each ratio to
//   the floor is the median of the rounds' ratios; the spilled reply is also
//   timed beside the inline one in paired rounds.

#include "core/core_rpc_client.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/ipc_core_transport.h"
#include "core/desktop/native_bridge.h"
#include "native/pipe_framing.h"
#include "native/pipe_path.h"

#include "drive_task.h"
#include "paired.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString standInPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/velnor_stand_in_core");
}

QString writeScript(const QTemporaryDir &home, const char *name, const CoreJson &script)
{
    const QString path = home.filePath(QString::fromLatin1(name));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(QByteArray::fromStdString(script.dump()));
    return path;
}

std::unique_ptr<QProcess> startStandIn(const QString &scriptPath, const QString &pipeName)
{
    auto process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELNOR_STAND_IN_SCRIPT"), scriptPath);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(standInPath(), {pipeName});
    process->waitForStarted(5000);
    return process;
}

// What the stand-in answers, for the app's side and the floor alike.
CoreJson standInScript(const QTemporaryDir &home)
{
    return {{"spillDir", home.filePath(QStringLiteral("responses")).toStdString()},
            {"methods",
             {{"getIsInit", {{"echoArguments", true}}},
              {"asyncTestDelay", {{"result", {{"name", "proxy"}, {"url", "https://example.com"}, {"value", 42}}}}},
              {"getConfig", {{"resultBytes", 5 * 1024 * 1024}}},
              {"getProfileBase", {{"resultBytes", 5 * 1024 * 1024}, {"spill", "valid"}}}}}};
}

// The app's side: binding, client and a stand-in core that answers.
struct Stack {
    Stack()
    {
        QDir(home.path()).mkpath(QStringLiteral("responses"));
        const QString pipeName = QStringLiteral("\\\\.\\pipe\\VelnorCore_") + createCoreSessionId();
        binding = std::make_unique<DesktopCoreTransportBinding>(std::make_unique<IpcCoreTransport>(pipeName));
        QObject::connect(binding.get(), &DesktopCoreTransportBinding::event, binding.get(),
                         [this](const DesktopTransportEvent &event) {
                             if (const auto *connected = std::get_if<TransportConnected>(&event)) {
                                 if (process && connected->processId == process->processId())
                                     binding->acceptPeer(connected->generation);
                                 else
                                     binding->rejectPeer(connected->generation);
                             }
                         });
        drive([this]() -> QCoro::Task<bool> {
            co_await binding->open();
            co_return true;
        }());
        client = std::make_unique<CoreRpcClient>(binding.get(), home.filePath(QStringLiteral("responses")));
        process = startStandIn(writeScript(home, "stack.json", standInScript(home)), pipeName);
        drive(binding->waitUntilConnected(10s));
    }
    ~Stack()
    {
        drive([this]() -> QCoro::Task<bool> {
            co_await client->close();
            co_await binding->close();
            co_return true;
        }());
        process->kill();
        process->waitForFinished(5000);
    }

    QTemporaryDir home;
    std::unique_ptr<DesktopCoreTransportBinding> binding;
    std::unique_ptr<CoreRpcClient> client;
    std::unique_ptr<QProcess> process;
};

// The floor: a plain socket to a stand-in with the app's script, read and
// written with blocking calls and no decoding.
struct Floor {
    Floor()
    {
        QDir(home.path()).mkpath(QStringLiteral("responses"));
        const CoreJson script = standInScript(home);
        const std::string pipeName = "\\\\.\\pipe\\VelnorFloor_" + createCoreSessionId().toStdString();
        const std::string path = velnor::native::socketPathForPipe(pipeName);
        ::unlink(path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(listener, 1);
        process = startStandIn(writeScript(home, "floor.json", script), QString::fromStdString(pipeName));
        peer = ::accept(listener, nullptr, nullptr);
        ::unlink(path.c_str());
    }
    ~Floor()
    {
        ::close(peer);
        ::close(listener);
        process->kill();
        process->waitForFinished(5000);
    }
    void write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    std::string readFrame()
    {
        for (;;) {
            if (auto frame = decoder.next())
                return *frame;
            const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return {};
            decoder.feed(buffer.data(), static_cast<size_t>(n));
        }
    }

    QTemporaryDir home;
    int listener = -1;
    int peer = -1;
    std::unique_ptr<QProcess> process;
    velnor::native::FrameDecoder decoder;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
};

std::unique_ptr<Stack> g_stack;
std::unique_ptr<Floor> g_floor;

Stack &stack()
{
    if (!g_stack)
        g_stack = std::make_unique<Stack>();
    return *g_stack;
}

Floor &floorPeer()
{
    if (!g_floor)
        g_floor = std::make_unique<Floor>();
    return *g_floor;
}

// Each benchmark times the floor and the app's side in turn, one round of
// each per iteration, so that both see the same load of the machine; the
// reported time is the app's.
struct Rounds {
    std::vector<double> floor;
    std::vector<double> app;
    paired::Pairs pairs; // the app's time over the floor's, round by round

    void add(double floorTime, double appTime)
    {
        floor.push_back(floorTime);
        app.push_back(appTime);
        pairs.add(appTime, floorTime);
    }
};

double percentile(std::vector<double> samples, size_t percent)
{
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, samples.size() * percent / 100)];
}

// The median of the rounds' ratios to the floor (with its quartiles) and the
// tails' ratio; the ratio is also kept for the closing lines.
void report(benchmark::State &state, const std::string &name, const Rounds &rounds, const char *unit)
{
    if (rounds.app.empty())
        return;
    state.counters[std::string("floor_p50_") + unit] = percentile(rounds.floor, 50);
    state.counters[std::string("p50_") + unit] = percentile(rounds.app, 50);
    paired::count(state, rounds.pairs);
    state.counters["p99_vs_floor"] = percentile(rounds.app, 99) / percentile(rounds.floor, 99);
    paired::record(name, "its floor", rounds.pairs);
}

double elapsedSince(const QElapsedTimer &clock, double scale)
{
    return static_cast<double>(clock.nsecsElapsed()) / scale;
}

// One small call: the app's invoke beside the same request and reply on the
// plain socket.
void BM_SmallCall(benchmark::State &state)
{
    auto &app = stack();
    auto &floor = floorPeer();
    const std::string request = velnor::native::encodeFrame(R"({"id":"1","method":"getIsInit","arguments":"ping"})");
    Rounds rounds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.write(request);
        benchmark::DoNotOptimize(floor.readFrame());
        const double floorTime = elapsedSince(clock, 1e3);
        clock.restart();
        benchmark::DoNotOptimize(drive(app.client->invoke(CoreMethod::getIsInit, "ping")));
        rounds.add(floorTime, elapsedSince(clock, 1e3));
        state.SetIterationTime(rounds.app.back() / 1e6);
    }
    report(state, "BM_SmallCall", rounds, "us");
}

// 32 delay calls at once: the app's 32 invokes beside the same 32 requests
// written together and their 32 replies read back. 3,000 rounds, so that each
// side's p99 rests on its 30 slowest rounds: with 300 it was the third
// slowest alone, and one scheduling stall in either program moved the tails'
// ratio across runs from 0.7 to 2.4.
void BM_32ConcurrentDelays(benchmark::State &state)
{
    auto &app = stack();
    auto &floor = floorPeer();
    std::string burst;
    for (int i = 1; i <= 32; ++i)
        velnor::native::appendFrame(burst, R"({"id":")" + std::to_string(i)
                                               + R"(","method":"asyncTestDelay","arguments":{"proxy-name":"proxy","timeout":8000,"test-url":"https://example.com"}})");
    const CoreJson arguments = {{"proxy-name", "proxy"}, {"timeout", 8000}, {"test-url", "https://example.com"}};
    Rounds rounds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.write(burst);
        for (int i = 0; i < 32; ++i)
            benchmark::DoNotOptimize(floor.readFrame());
        const double floorTime = elapsedSince(clock, 1e3);
        clock.restart();
        int done = 0;
        std::vector<QCoro::Task<void>> calls;
        auto one = [&]() -> QCoro::Task<void> {
            co_await app.client->invoke(CoreMethod::asyncTestDelay, arguments, 30s, CoreResultType::map);
            ++done;
        };
        for (int i = 0; i < 32; ++i)
            calls.push_back(one());
        while (done < 32)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rounds.add(floorTime, elapsedSince(clock, 1e3));
        state.SetIterationTime(rounds.app.back() / 1e6);
    }
    report(state, "BM_32ConcurrentDelays", rounds, "us");
}

// A 5 MB result once on the pipe and once through a spill file (read and
// decoded on a worker), beside the same request answered with the same 5 MB
// frame and read off the plain socket without decoding it.
void BM_5MBReply(benchmark::State &state)
{
    auto &app = stack();
    auto &floor = floorPeer();
    const bool spilled = state.range(0) != 0;
    const CoreMethod method = spilled ? CoreMethod::getProfileBase : CoreMethod::getConfig;
    const std::string request = velnor::native::encodeFrame(R"({"id":"1","method":"getConfig","arguments":null})");
    Rounds rounds;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.write(request);
        benchmark::DoNotOptimize(floor.readFrame());
        const double floorTime = elapsedSince(clock, 1e6);
        clock.restart();
        benchmark::DoNotOptimize(drive(app.client->invoke(method)));
        rounds.add(floorTime, elapsedSince(clock, 1e6));
        state.SetIterationTime(rounds.app.back() / 1e3);
    }
    state.SetLabel(spilled ? "spilled" : "inline");
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
    report(state, spilled ? "BM_5MBReply/1 (spilled)" : "BM_5MBReply/0 (inline)", rounds, "ms");
}

// The spilled 5 MB reply beside the inline one, one of each in turn.
void BM_5MBSpilledVsInline(benchmark::State &state)
{
    auto &app = stack();
    paired::run(state, "BM_5MBReply/1 (spilled)", "BM_5MBReply/0 (inline)",
                {.work = [&] { benchmark::DoNotOptimize(drive(app.client->invoke(CoreMethod::getProfileBase))); }},
                {.work = [&] { benchmark::DoNotOptimize(drive(app.client->invoke(CoreMethod::getConfig))); }},
                {.pairs = 20, .minRoundSeconds = 0});
}

} // namespace

BENCHMARK(BM_SmallCall)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_32ConcurrentDelays)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_5MBReply)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_5MBSpilledVsInline)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    drive([]() -> QCoro::Task<bool> {
        co_await NativeBridge::instance().init();
        co_return true;
    }());
    const int result = paired::main(argc, argv);
    g_stack.reset();
    g_floor.reset();
    return result;
}
