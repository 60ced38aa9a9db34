// Launch to the application root's first frame: VelnorVPN shows its window
// in the root's first-frame work, so the moment the window is mapped on the
// display marks it. The floor is a bare Qt Quick window program started the
// same way, until its window is mapped. Both start with the prepared home
// of launch_home.h (signed in, a profile of 5,000 proxies made current by a
// first, untimed start, the stand-in core beside the program) and end before
// the next start. Beside it, as an extra figure only, a window of one item
// loaded through a QML engine against the same floor.
// The idle cost: the CPU time each program uses between 10 s and 20 s after
// its start with nothing changing, and its resident and peak memory at 20 s:
// VelnorVPN with its window shown and started hidden in the tray, beside the
// bare window, in turn.
// VELNOR_LAUNCH_PROGRAM names another VelnorVPN to start from its own program
// folder (an earlier build, for before and after figures); VELNOR_LAUNCH_LOG
// a file that collects the programs' output.
// Needs a display (run under xvfb-run).
#include "launch_home.h"
#include "paired.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QElapsedTimer>
#include <QProcess>

#include <xcb/xcb.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#if defined(VELNOR_RUNNER_PATH) && defined(VELNOR_LAUNCH_FLOOR_PATH) && defined(VELNOR_LAUNCH_QML_WINDOW_PATH)

namespace {

// The VelnorVPN to start: VELNOR_LAUNCH_PROGRAM, else the one of this build's
// program folder.
QString appProgram()
{
    const QString chosen = qEnvironmentVariable("VELNOR_LAUNCH_PROGRAM");
    return chosen.isEmpty() ? QStringLiteral(VELNOR_RUNNER_PATH) : chosen;
}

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

// The display's map events; none, with the run skipped and the reason given,
// when the display refuses the connection three times in a row.
std::unique_ptr<MapWatch> watchDisplay(benchmark::State &state)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return std::make_unique<MapWatch>();
        } catch (const std::exception &error) {
            if (attempt == 3) {
                state.SkipWithError(error.what());
                return nullptr;
            }
            QThread::msleep(200);
        }
    }
}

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

    // Starts the program and waits until its window is mapped, or (`hidden`)
    // only until it runs.
    void start(bool hidden = false)
    {
        watch.drain();
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        const QString log = qEnvironmentVariable("VELNOR_LAUNCH_LOG");
        process->setStandardOutputFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
        process->setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log, QIODevice::Append);
        process->start(program, {});
        if (hidden ? !process->waitForStarted(30000) : !watch.waitForMap(*process))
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

// A memory figure of process `pid` in MB ("VmRSS", "VmHWM").
double statusMegabytes(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

struct IdleSample {
    double cpuMs = 0, residentMb = 0, peakMb = 0;
};

// Starts the program, waits until 10 s after the start, then measures its CPU
// time until 20 s and its resident and peak memory then.
IdleSample idleCost(Launch &launch, bool hidden = false)
{
    QElapsedTimer clock;
    clock.start();
    launch.start(hidden);
    IdleSample sample;
    if (launch.failed)
        return sample;
    const qint64 pid = launch.process->processId();
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 10'000 - clock.elapsed())));
    const double before = cpuSeconds(pid);
    QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, 20'000 - clock.elapsed())));
    if (launch.process->state() == QProcess::NotRunning) {
        launch.failed = true;
        return sample;
    }
    sample.cpuMs = (cpuSeconds(pid) - before) * 1000;
    sample.residentMb = statusMegabytes(pid, "VmRSS");
    sample.peakMb = statusMegabytes(pid, "VmHWM");
    launch.stop();
    return sample;
}

// The prepared home, made once per run: the first start of VelnorVPN signs
// in and makes the subscription's profile current; it ends once the profile
// is in the database and the app has settled.
launch_home::Home *preparedHome(MapWatch &watch)
{
    static std::unique_ptr<launch_home::Home> home;
    static bool ready = false;
    if (ready)
        return home.get();
    ready = true;
    try {
        home = std::make_unique<launch_home::Home>();
    } catch (const std::exception &error) {
        std::printf("bench_launch: no prepared home: %s\n", error.what());
        return nullptr;
    }
    Launch first{appProgram(), home->environment(), watch};
    first.start();
    bool made = false;
    QElapsedTimer clock;
    clock.start();
    while (!first.failed && !(made = home->hasProfile()) && clock.elapsed() < 60'000)
        QThread::msleep(200);
    if (made) {
        std::printf("bench_launch: the first start made the subscription's profile in %.1f s\n",
                    double(clock.elapsed()) / 1000);
        QThread::msleep(3000);
    }
    if (!first.failed)
        first.stop();
    if (!made) {
        std::printf("bench_launch: the first start made no profile of the subscription\n");
        home.reset();
    }
    return home.get();
}

void BM_IdleCost(benchmark::State &state)
{
    const std::unique_ptr<MapWatch> display = watchDisplay(state);
    if (!display)
        return;
    MapWatch &watch = *display;
    launch_home::Home *home = preparedHome(watch);
    if (!home) {
        state.SkipWithError("no prepared home");
        return;
    }
    Launch app{appProgram(), home->environment(), watch};
    Launch floor{QStringLiteral(VELNOR_LAUNCH_FLOOR_PATH), home->environment(), watch};
    std::vector<IdleSample> shown, hidden, reference;
    for (auto _ : state) {
        for (int round = 0; round < int(state.range(0)); ++round) {
            shown.push_back(idleCost(app));
            reference.push_back(idleCost(floor));
            home->setSilentLaunch(true);
            hidden.push_back(idleCost(app, true));
            home->setSilentLaunch(false);
            reference.push_back(idleCost(floor));
        }
    }
    if (app.failed || floor.failed) {
        state.SkipWithError("a program ended before its window showed or before 20 s");
        return;
    }
    auto worst = [](const std::vector<IdleSample> &samples, double IdleSample::*field) {
        double most = 0;
        for (const IdleSample &sample : samples)
            most = std::max(most, sample.*field);
        return most;
    };
    state.counters["idle_cpu_ms"] = worst(shown, &IdleSample::cpuMs);
    state.counters["hidden_idle_cpu_ms"] = worst(hidden, &IdleSample::cpuMs);
    state.counters["floor_idle_cpu_ms"] = worst(reference, &IdleSample::cpuMs);
    state.counters["rss_mb"] = worst(shown, &IdleSample::residentMb);
    state.counters["hidden_rss_mb"] = worst(hidden, &IdleSample::residentMb);
    state.counters["floor_rss_mb"] = worst(reference, &IdleSample::residentMb);
    const double floorRss = worst(reference, &IdleSample::residentMb);
    const double floorPeak = worst(reference, &IdleSample::peakMb);
    std::printf("idle VelnorVPN over %zu rounds, the most of each figure; bare window: %.0f ms CPU between 10 s and "
                "20 s, %.0f MB resident, %.0f MB peak\n",
                shown.size(), worst(reference, &IdleSample::cpuMs), floorRss, floorPeak);
    auto line = [&](const char *name, const std::vector<IdleSample> &samples) {
        std::printf("  %s: %.0f ms CPU between 10 s and 20 s, %.0f MB resident (%+.0f MB), %.0f MB peak (%+.0f MB)\n",
                    name, worst(samples, &IdleSample::cpuMs), worst(samples, &IdleSample::residentMb),
                    worst(samples, &IdleSample::residentMb) - floorRss, worst(samples, &IdleSample::peakMb),
                    worst(samples, &IdleSample::peakMb) - floorPeak);
    };
    line("window shown", shown);
    line("hidden in the tray", hidden);
}

// Paired launches of `program` to its mapped window against the floor's.
void launchBesideFloor(benchmark::State &state, const QString &program, const char *name)
{
    const std::unique_ptr<MapWatch> display = watchDisplay(state);
    if (!display)
        return;
    MapWatch &watch = *display;
    launch_home::Home *home = preparedHome(watch);
    if (!home) {
        state.SkipWithError("no prepared home");
        return;
    }
    Launch launched{program, home->environment(), watch};
    Launch floor{QStringLiteral(VELNOR_LAUNCH_FLOOR_PATH), home->environment(), watch};
    paired::run(state, name, "bare Qt Quick window launch",
                {.work = [&] { launched.start(); }, .finish = [&] { launched.stop(); }},
                {.work = [&] { floor.start(); }, .finish = [&] { floor.stop(); }},
                {.pairs = int(state.range(0)), .minRoundSeconds = 0, .cpu = false});
    if (launched.failed || floor.failed)
        state.SkipWithError("a program ended before its window showed");
}

void BM_LaunchToRootFirstFrame(benchmark::State &state)
{
    launchBesideFloor(state, appProgram(), "VelnorVPN launch to the root's first frame");
}

// An extra figure beside the floor: a window of one filled item loaded
// through a QML engine, against the bare window; the ratio is the engine's
// own fixed cost, which every QML program pays before its first frame.
void BM_LaunchQmlWindowBesideFloor(benchmark::State &state)
{
    launchBesideFloor(state, QStringLiteral(VELNOR_LAUNCH_QML_WINDOW_PATH), "one-item QML window launch");
}

} // namespace

BENCHMARK(BM_LaunchToRootFirstFrame)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LaunchQmlWindowBesideFloor)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);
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
