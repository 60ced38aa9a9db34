// Frame time of a window showing a grid of 1,000 glyph icons, against the
// same window empty (the floor), rendered with OpenGL under X (Xvfb when no
// display is set: the program restarts itself under xvfb-run). The ratios to
// the floor come from paired rounds of frames of both windows.
#include "ui/icons/glyph_icon.h"
#include "ui/icons/glyphs.h"
#include "ui/surfaces/surface_item.h"

#include "scene_bench.h"

#include <QQuickItem>

#include <memory>

namespace {

constexpr int kColumns = 40, kRows = 25, kCell = 25;

struct Scene {
    std::unique_ptr<QQuickWindow> window;
    // `at`: where the window stands on the screen (two scenes side by side
    // when they are paired).
    explicit Scene(bool glyphs, bool surfaces = false, QPoint at = {})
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
        window->setPosition(at);
        scene_bench::showAndExpose(*window);
        for (int i = 0; i < 5; ++i)
            scene_bench::frame(*window);
    }
};

double runFrames(benchmark::State &state, Scene &scene)
{
    return scene_bench::runFrames(state, [&] { scene_bench::frame(*scene.window); });
}

void BM_EmptyScene(benchmark::State &state)
{
    Scene scene(false);
    runFrames(state, scene);
}

void BM_GlyphGrid1000(benchmark::State &state)
{
    Scene scene(true);
    runFrames(state, scene);
}

void BM_GlyphsOnSurfaces1000(benchmark::State &state)
{
    Scene scene(true, true);
    runFrames(state, scene);
}

// Frames of a scene beside frames of the empty window in paired rounds, the
// two windows side by side.
void BM_Paired(benchmark::State &state, const char *name, bool surfaces)
{
    Scene empty(false), scene(true, surfaces, QPoint(kColumns * kCell, 0));
    auto sceneFrame = [&] { scene_bench::frame(*scene.window); };
    auto emptyFrame = [&] { scene_bench::frame(*empty.window); };
    paired::run(state, name, "BM_EmptyScene", {.work = sceneFrame, .beginRound = sceneFrame},
                {.work = emptyFrame, .beginRound = emptyFrame}, scene_bench::pairedFrames);
}

BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlyphGrid1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlyphsOnSurfaces1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Paired, GlyphGrid1000, "BM_GlyphGrid1000", false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paired, GlyphsOnSurfaces1000, "BM_GlyphsOnSurfaces1000", true)
    ->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_glyph_grid"); }
