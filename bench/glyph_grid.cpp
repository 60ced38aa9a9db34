// Frame time of a window showing a grid of 1,000 glyph icons, against the
// same window empty (the floor), rendered with OpenGL under X (Xvfb when no
// display is set: the program restarts itself under xvfb-run).
#include "ui/glyph_icon.h"
#include "ui/glyphs.h"
#include "ui/surface_item.h"
#include "ui/kit_types.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <cstdlib>
#include <memory>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr int kColumns = 40, kRows = 25, kCell = 25;
double g_floorNs = 0;

struct Scene {
    std::unique_ptr<QQuickWindow> window;
    explicit Scene(bool glyphs, bool surfaces = false)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(kColumns * kCell, kRows * kCell);
        window->setColor(Qt::white);
        const QList<const Glyph *> all = Glyphs::all();
        for (int i = 0; i < kColumns * kRows; ++i) {
            const QPointF at((i % kColumns) * kCell, (i / kColumns) * kCell);
            if (surfaces) {
                auto *s = new Surface(window->contentItem());
                s->setPosition(at);
                s->setSize(QSizeF(kCell - 2, kCell - 2));
                s->setRadius(6);
                s->setLevel(1 + i % 3);
            }
            if (glyphs) {
                auto *icon = new GlyphIcon(window->contentItem());
                icon->setGlyph(all[i % all.size()]);
                icon->setSize(20);
                icon->setFill(i % 2 ? 1.0 : 0.0);
                icon->setPosition(at + QPointF(2, 2));
            }
        }
        window->show();
        QElapsedTimer wait;
        wait.start();
        while (!window->isExposed() && wait.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 5; ++i)
            frame();
    }
    // Asks for one frame and waits until it is on screen.
    void frame()
    {
        QEventLoop loop;
        auto c = QObject::connect(window.get(), &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
        QObject::disconnect(c);
    }
};

double runFrames(benchmark::State &state, Scene &scene)
{
    QElapsedTimer timer;
    qint64 total = 0, frames = 0;
    for (auto _ : state) {
        timer.start();
        scene.frame();
        total += timer.nsecsElapsed();
        ++frames;
    }
    const double perFrame = frames ? double(total) / frames : 0;
    state.counters["frame_ms"] = perFrame / 1e6;
    return perFrame;
}

void BM_EmptyScene(benchmark::State &state)
{
    Scene scene(false);
    g_floorNs = runFrames(state, scene);
}

void BM_GlyphGrid1000(benchmark::State &state)
{
    Scene scene(true);
    const double ns = runFrames(state, scene);
    if (g_floorNs > 0)
        state.counters["vs_empty"] = ns / g_floorNs;
}

void BM_GlyphsOnSurfaces1000(benchmark::State &state)
{
    Scene scene(true, true);
    const double ns = runFrames(state, scene);
    if (g_floorNs > 0)
        state.counters["vs_empty"] = ns / g_floorNs;
}

BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlyphGrid1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlyphsOnSurfaces1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
#ifndef _WIN32
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("VELNOR_BENCH_NO_XVFB")) {
        // Restart under a virtual X server with GLX.
        qputenv("VELNOR_BENCH_NO_XVFB", "1");
        std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                                 const_cast<char *>("-screen 0 1280x1024x24 +extension GLX +render")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("bench_glyph_grid: xvfb-run");
        return 1;
    }
#endif
    qputenv("QSG_RHI_BACKEND", "opengl");
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0); // measure rendering, not the display's refresh
    QSurfaceFormat::setDefaultFormat(format);
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
