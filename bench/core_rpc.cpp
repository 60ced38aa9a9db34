// Core calls over the pipe against the stand-in core, each beside its floor
// measured in the same run: the same frames echoed by the stand-in over a
// plain socket, read and written with blocking calls.
//   small call round trip (p50, p99), 32 concurrent delay calls, and a 5 MB
//   reply inline and spilled (beside the same reply read raw).

#include "core/core_rpc_client.h"
#include "core/desktop/core_session_id.h"
#include "core/desktop/ipc_core_transport.h"
#include "core/desktop/native_bridge.h"
#include "native/pipe_framing.h"
#include "native/pipe_path.h"

#include "drive_task.h"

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
        const CoreJson script = {
            {"spillDir", home.filePath(QStringLiteral("responses")).toStdString()},
            {"methods",
             {{"getIsInit", {{"echoArguments", true}}},
              {"asyncTestDelay", {{"result", {{"name", "proxy"}, {"url", "https://example.com"}, {"value", 42}}}}},
              {"getConfig", {{"resultBytes", 5 * 1024 * 1024}}},
              {"getProfileBase", {{"resultBytes", 5 * 1024 * 1024}, {"spill", "valid"}}}}}};
        process = startStandIn(writeScript(home, "stack.json", script), pipeName);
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

// The floor: a plain socket to the stand-in, read and written with blocking
// calls and no decoding; in echo mode unless a script is given.
struct Echo {
    explicit Echo(const CoreJson &script = {{"echo", true}})
    {
        const std::string pipeName = "\\\\.\\pipe\\VelnorEcho_" + createCoreSessionId().toStdString();
        const std::string path = velnor::native::socketPathForPipe(pipeName);
        ::unlink(path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(listener, 1);
        process = startStandIn(writeScript(home, "echo.json", script), QString::fromStdString(pipeName));
        peer = ::accept(listener, nullptr, nullptr);
        ::unlink(path.c_str());
    }
    ~Echo()
    {
        ::close(peer);
        ::close(listener);
        process->kill();
        process->waitForFinished(5000);
    }
    void write(const std::string &bytes)
    {
        size_t done = 0;
        while (done < bytes.size())
            done += static_cast<size_t>(::send(peer, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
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
std::unique_ptr<Echo> g_echo;
std::unique_ptr<Echo> g_raw5MB;

Stack &stack()
{
    if (!g_stack)
        g_stack = std::make_unique<Stack>();
    return *g_stack;
}

Echo &echo()
{
    if (!g_echo)
        g_echo = std::make_unique<Echo>();
    return *g_echo;
}

const std::string kSmallRequest = R"({"id":"1","method":"getIsInit","arguments":"ping"})";
const std::string kSmallReply = R"({"id":"1","result":"ping"})";

void reportPercentiles(benchmark::State &state, std::vector<double> &samples, const char *prefix)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    state.counters[std::string(prefix) + "p50_us"] = samples[samples.size() / 2];
    state.counters[std::string(prefix) + "p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

double g_floorP50 = 0;
double g_floorP99 = 0;
double g_floorConcurrent = 0;

void BM_Floor_SmallEcho(benchmark::State &state)
{
    auto &floor = echo();
    const std::string request = velnor::native::encodeFrame(kSmallRequest);
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.write(request);
        benchmark::DoNotOptimize(floor.readFrame());
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportPercentiles(state, samples, "");
    g_floorP50 = state.counters["p50_us"];
    g_floorP99 = state.counters["p99_us"];
}

void BM_Rpc_SmallCall(benchmark::State &state)
{
    auto &app = stack();
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(drive(app.client->invoke(CoreMethod::getIsInit, "ping")));
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportPercentiles(state, samples, "");
    if (g_floorP50 > 0) {
        state.counters["p50_vs_floor"] = state.counters["p50_us"] / g_floorP50;
        state.counters["p99_vs_floor"] = state.counters["p99_us"] / g_floorP99;
    }
}

void BM_Floor_32Pipelined(benchmark::State &state)
{
    auto &floor = echo();
    std::string burst;
    for (int i = 0; i < 32; ++i)
        velnor::native::appendFrame(burst, R"({"id":"1","method":"asyncTestDelay","arguments":{"proxy-name":"proxy","timeout":8000,"test-url":"https://example.com"}})");
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        floor.write(burst);
        for (int i = 0; i < 32; ++i)
            benchmark::DoNotOptimize(floor.readFrame());
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportPercentiles(state, samples, "");
    g_floorConcurrent = state.counters["p50_us"];
}

void BM_Rpc_32ConcurrentDelays(benchmark::State &state)
{
    auto &app = stack();
    const CoreJson arguments = {{"proxy-name", "proxy"}, {"timeout", 8000}, {"test-url", "https://example.com"}};
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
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
        samples.push_back(clock.nsecsElapsed() / 1000.0);
    }
    reportPercentiles(state, samples, "");
    if (g_floorConcurrent > 0)
        state.counters["p50_vs_floor"] = state.counters["p50_us"] / g_floorConcurrent;
}

double g_inlineP50 = 0;
double g_floor5MB = 0;

// The floor of the 5 MB reply: the same request to a stand-in that answers
// with the same 5 MB frame, read off a plain socket without decoding it.
void BM_Floor_5MBRaw(benchmark::State &state)
{
    if (!g_raw5MB)
        g_raw5MB = std::make_unique<Echo>(CoreJson {{"methods", {{"getConfig", {{"resultBytes", 5 * 1024 * 1024}}}}}});
    const std::string request = velnor::native::encodeFrame(R"({"id":"1","method":"getConfig","arguments":null})");
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        g_raw5MB->write(request);
        benchmark::DoNotOptimize(g_raw5MB->readFrame());
        samples.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    g_floor5MB = samples[samples.size() / 2];
    state.counters["p50_ms"] = g_floor5MB;
}

// The same 5 MB result once on the pipe and once through a spill file, which
// is read and decoded on a worker.
void BM_Rpc_5MBReply(benchmark::State &state)
{
    auto &app = stack();
    const bool spilled = state.range(0) != 0;
    const CoreMethod method = spilled ? CoreMethod::getProfileBase : CoreMethod::getConfig;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(drive(app.client->invoke(method)));
        samples.push_back(clock.nsecsElapsed() / 1e6);
    }
    state.SetLabel(spilled ? "spilled" : "inline");
    state.SetBytesProcessed(state.iterations() * 5 * 1024 * 1024);
    std::sort(samples.begin(), samples.end());
    const double p50 = samples[samples.size() / 2];
    state.counters["p50_ms"] = p50;
    if (g_floor5MB > 0)
        state.counters["p50_vs_floor"] = p50 / g_floor5MB;
    if (!spilled)
        g_inlineP50 = p50;
    else if (g_inlineP50 > 0)
        state.counters["p50_vs_inline"] = p50 / g_inlineP50;
}

} // namespace

BENCHMARK(BM_Floor_SmallEcho)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rpc_SmallCall)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_32Pipelined)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rpc_32ConcurrentDelays)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_5MBRaw)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rpc_5MBReply)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    drive([]() -> QCoro::Task<bool> {
        co_await NativeBridge::instance().init();
        co_return true;
    }());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_stack.reset();
    g_echo.reset();
    g_raw5MB.reset();
    return 0;
}
