#pragma once
// Shared pieces of the benchmarks that time frames of a real window:
// restarting under Xvfb when there is no display, OpenGL without vsync, and
// timing "one frame on screen" per iteration.

#include <benchmark/benchmark.h>

#include "ui/kit_types.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace scene_bench {

// Without a display, runs this program again under xvfb-run (GLX) and does
// not return; otherwise selects OpenGL, the basic render loop and no vsync.
inline void prepare(int argc, char **argv, const char *name)
{
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VELNOR_BENCH_NO_XVFB")) {
        qputenv("VELNOR_BENCH_NO_XVFB", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1280x1024x24 +extension GLX +render")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror(name);
        std::exit(1);
    }
#endif
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0); // measure rendering, not the display's refresh
    QSurfaceFormat::setDefaultFormat(format);
}

// Shows the window and waits until it is exposed.
inline void showAndExpose(QQuickWindow &window)
{
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!window.isExposed() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Asks for one frame and waits until it is on screen.
inline void frame(QQuickWindow &window)
{
    QEventLoop loop;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(c);
}

// Times `step` once per iteration; returns nanoseconds per frame and
// reports it as "frame_ms".
inline double runFrames(benchmark::State &state, const std::function<void()> &step)
{
    QElapsedTimer timer;
    qint64 total = 0, frames = 0;
    for (auto _ : state) {
        timer.start();
        step();
        total += timer.nsecsElapsed();
        ++frames;
    }
    const double perFrame = frames ? double(total) / frames : 0;
    state.counters["frame_ms"] = perFrame / 1e6;
    return perFrame;
}

// The whole main() of a frame benchmark: the display, the application with
// the kit's types, then the benchmarks.
inline int main(int argc, char **argv, const char *name)
{
    prepare(argc, argv, name);
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace scene_bench
