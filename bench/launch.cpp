// Launch to the application root's first frame: VelnorVPN shows its window
// in the root's first-frame work, so the moment the window is mapped on the
// display marks it. The floor is a bare Qt Quick window program started the
// same way, until its window is mapped. Both start with a prepared home
// folder (a first, untimed start migrated it) and end before the next start.
// The idle cost: the CPU time each program uses between 10 s and 20 s after
// its start with its window shown and nothing changing, and its resident
// memory at 20 s, the two programs in turn.
// Needs a display (run under xvfb-run).
#include "paired.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#if defined(VELNOR_RUNNER_PATH) && defined(VELNOR_LAUNCH_FLOOR_PATH)

namespace {

// Map events of top-level windows on the display.
class MapWatch {
public:
    MapWatch()
    {
        _connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(_connection))
            throw std::runtime_error("no display");
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(_connection);
    }
    ~MapWatch() { xcb_disconnect(_connection); }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(_connection))
            std::free(event);
    }
    // Waits for the next map of a top-level window; false when `process` ended first.
    bool waitForMap(QProcess &process)
    {
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                std::free(event);
                if (mapped)
                    return true;
            }
            if (process.state() == QProcess::NotRunning)
                return false;
            process.waitForFinished(1);
        }
    }

private:
    xcb_connection_t *_connection = nullptr;
};

struct Launch {
    Launch(QString program, QProcessEnvironment environment, MapWatch &watch)
        : program(std::move(program)), environment(std::move(environment)), watch(watch)
    {
    }
    QString program;
    QProcessEnvironment environment;
    MapWatch &watch;
    std::unique_ptr<QProcess> process;
    bool failed = false;

    void start()
    {
        watch.drain();
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program, {});
        if (!watch.waitForMap(*process))
            failed = true;
    }
    void stop()
    {
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
        process.reset();
    }
};

QProcessEnvironment launchEnvironment(const QTemporaryDir &scratch)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("roaming")));
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return environment;
}

// CPU seconds (user and system) that process `pid` has used so far.
double cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The fields after the command's closing parenthesis, from the state on.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// Resident memory of process `pid` in MB.
double residentMegabytes(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct IdleSample {
    double cpuMs = 0, residentMb = 0;
};

// Starts the program, waits until 10 s after the start, then measures its CPU
// time until 20 s and its resident memory then.
IdleSample idleCost(Launch &launch)
{
    QElapsedTimer clock;
    clock.start();
    launch.start();
    IdleSample sample;
    if (launch.failed)
        return sample;
    const qint64 pid = launch.process->processId();
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 10'000 - clock.elapsed())));
    const double before = cpuSeconds(pid);
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 20'000 - clock.elapsed())));
    sample.cpuMs = (cpuSeconds(pid) - before) * 1000;
    sample.residentMb = residentMegabytes(pid);
    launch.stop();
    return sample;
}

void BM_IdleCost(benchmark::State &state)
{
    QTemporaryDir scratch;
    MapWatch watch;
    const QProcessEnvironment environment = launchEnvironment(scratch);
    Launch app{QStringLiteral(VELNOR_RUNNER_PATH), environment, watch};
    Launch floor{QStringLiteral(VELNOR_LAUNCH_FLOOR_PATH), environment, watch};
    app.start();
    app.stop();
    std::vector<IdleSample> ours, reference;
    for (auto _ : state) {
        for (int round = 0; round < int(state.range(0)); ++round) {
            ours.push_back(idleCost(app));
            reference.push_back(idleCost(floor));
        }
    }
    if (app.failed || floor.failed) {
        state.SkipWithError("a program ended before its window showed");
        return;
    }
    auto worst = [](const std::vector<IdleSample> &samples, double IdleSample::*field) {
        double most = 0;
        for (const IdleSample &sample : samples)
            most = std::max(most, sample.*field);
        return most;
    };
    state.counters["idle_cpu_ms"] = worst(ours, &IdleSample::cpuMs);
    state.counters["floor_idle_cpu_ms"] = worst(reference, &IdleSample::cpuMs);
    state.counters["rss_mb"] = worst(ours, &IdleSample::residentMb);
    state.counters["floor_rss_mb"] = worst(reference, &IdleSample::residentMb);
    std::printf("idle VelnorVPN: at most %.0f ms CPU between 10 s and 20 s (bare window %.0f ms), "
                "%.0f MB resident at 20 s (bare window %.0f MB, %+.0f MB) over %zu rounds\n",
                worst(ours, &IdleSample::cpuMs), worst(reference, &IdleSample::cpuMs),
                worst(ours, &IdleSample::residentMb), worst(reference, &IdleSample::residentMb),
                worst(ours, &IdleSample::residentMb) - worst(reference, &IdleSample::residentMb), ours.size());
}

void BM_LaunchToRootFirstFrame(benchmark::State &state)
{
    QTemporaryDir scratch;
    MapWatch watch;
    const QProcessEnvironment environment = launchEnvironment(scratch);
    Launch app{QStringLiteral(VELNOR_RUNNER_PATH), environment, watch};
    Launch floor{QStringLiteral(VELNOR_LAUNCH_FLOOR_PATH), environment, watch};
    // The home folder prepared by a first start.
    app.start();
    app.stop();
    paired::run(state, "VelnorVPN launch to the root's first frame", "bare Qt Quick window launch",
                {.work = [&] { app.start(); }, .finish = [&] { app.stop(); }},
                {.work = [&] { floor.start(); }, .finish = [&] { floor.stop(); }},
                {.pairs = int(state.range(0)), .minRoundSeconds = 0, .cpu = false});
    if (app.failed || floor.failed)
        state.SkipWithError("a program ended before its window showed");
}

} // namespace

BENCHMARK(BM_LaunchToRootFirstFrame)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCost)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("bench_launch: needs a display (xvfb-run)");
        return 0;
    }
    return paired::main(argc, argv);
}

#else

int main()
{
    std::puts("bench_launch: needs VelnorVPN (a build with the app)");
    return 0;
}

#endif
