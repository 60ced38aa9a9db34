// Frame time of a page of six empty-state illustrations entering at once,
// against the same page drawn at rest (the floor), rendered with OpenGL
// under X (Xvfb when no display is set). The entering page moves the kit's
// frame clock by 1/60 s per frame, so every illustration repaints each
// frame; when the entrances end they start again with a new illustration.
// The ratio to the floor comes from paired rounds of frames of both scenes.
#include "ui/illustrations/empty_illustration.h"
#include "ui/motion/frame_clock.h"

#include "scene_bench.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

QByteArray sceneQml(bool atRest)
{
    QByteArray qml = R"(
import QtQuick
import Velnor.Ui
ThemeScope { width: 600; height: 420; reduceMotion: AT_REST
    Surface { anchors.fill: parent; level: 0 }
    Grid { x: 20; y: 20; columns: 3; spacing: 20
        Repeater { model: 6
            delegate: EmptyIllustration { required property int index
                width: 160; height: 160; side: 160; illustration: index } } } })";
    qml.replace("AT_REST", atRest ? "true" : "false");
    return qml;
}

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    QList<EmptyIllustration *> arts;
    bool atRest;

    Scene(bool rest, QPoint at = {}) : atRest(rest)
    {
        root.reset(scene_bench::createRoot(engine, sceneQml(rest), "bench_illustrations"));
        window = scene_bench::showInWindow(*root, QSize(600, 420), at);
        arts = scene_bench::itemsOf<EmptyIllustration>(root.get());
        for (int i = 0; i < 5; ++i)
            frame();
    }
    ~Scene()
    {
        root.reset();
        window.reset();
    }
    void frame()
    {
        if (!atRest) {
            static_cast<ManualFrameClock *>(FrameClock::instance())->advance(1.0 / 60.0);
            // Entrances that ended start again with another illustration.
            for (EmptyIllustration *art : std::as_const(arts)) {
                if (art->progress() >= 1)
                    art->setIllustration(EmptyIllustration::Illustration((art->illustration() + 1) % 6));
            }
        }
        scene_bench::frame(*window);
    }
};

// The clock every scene's animations run on.
ManualFrameClock &clock()
{
    static ManualFrameClock c;
    return c;
}

void BM_SixIllustrationsAtRest(benchmark::State &state)
{
    clock();
    Scene scene(true);
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_SixIllustrationsEntering(benchmark::State &state)
{
    clock();
    Scene scene(false);
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_IllustrationsPaired(benchmark::State &state)
{
    clock();
    Scene floor(true), entering(false, QPoint(620, 0));
    paired::run(state, "BM_SixIllustrationsEntering", "BM_SixIllustrationsAtRest",
                {.work = [&] { entering.frame(); }, .beginRound = [&] { entering.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
}

BENCHMARK(BM_SixIllustrationsAtRest)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SixIllustrationsEntering)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_IllustrationsPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_illustrations"); }
