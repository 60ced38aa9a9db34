#pragma once
// Shared pieces of the benchmarks that time frames of a real window:
// restarting under Xvfb when there is no display, OpenGL without vsync and
// without the platform's wait before an update,
// timing "one frame on screen" per iteration, and the rounds of frames for
// paired ratios.

#include <benchmark/benchmark.h>

#include "ui/kit_types.h"

#include "paired.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QEventLoop>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace scene_bench {

// Without a display, runs this program again under xvfb-run (GLX, a screen
// wide enough for two scenes side by side) and does not return; otherwise selects OpenGL, the basic render loop and no vsync.
inline void prepare(int argc, char **argv, const char *name)
{
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VELNOR_BENCH_NO_XVFB")) {
        qputenv("VELNOR_BENCH_NO_XVFB", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 2048x1280x24 +extension GLX +render")};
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
    // An update asked for is drawn at once. The platform otherwise waits up
    // to 5 ms after the first request to gather more, and less where a request
    // was already pending from the frame before: frames would carry the wait
    // on top of their work, and two scenes would differ by it.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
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

// The scene's root item made from `qml`; a scene that does not load ends the
// program with the component's errors.
inline QQuickItem *createRoot(QQmlEngine &engine, const QByteArray &qml, const char *name)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        std::fprintf(stderr, "%s: %s\n", name, qPrintable(component.errorString()));
        std::exit(1);
    }
    return root;
}

// The items of type T under `item` (itself included), by the item tree:
// a Repeater's or a list's delegates are not QObject children of the root.
template <class T>
QList<T *> itemsOf(QQuickItem *item)
{
    QList<T *> out;
    if (auto *match = qobject_cast<T *>(item))
        out << match;
    for (QQuickItem *child : item->childItems())
        out << itemsOf<T>(child);
    return out;
}

// The first item under `root` (itself included) that `match` accepts, by the
// item tree; nullptr when none does.
inline QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (match(root))
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, match))
            return found;
    return nullptr;
}

// A window of `size` at `at` holding `root`, shown and exposed.
inline std::unique_ptr<QQuickWindow> showInWindow(QQuickItem &root, QSize size, QPoint at)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(size);
    root.setParentItem(window->contentItem());
    window->setPosition(at);
    showAndExpose(*window);
    return window;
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

// Paired rounds of frames: each round about 100 ms of frames of one scene
// (a frame waits for the X server, whose share of a busy machine varies),
// after one untimed frame that takes the cost of turning to that window.
inline const paired::Options pairedFrames{.pairs = 41, .minRoundSeconds = 0.1};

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
    return paired::main(argc, argv);
}

} // namespace scene_bench
