// Frame time of a window showing a grid of 1,000 glyph icons, against the
// same window empty (the floor), rendered with OpenGL under X (Xvfb when no
// display is set: the program restarts itself under xvfb-run).
#include "ui/glyph_icon.h"
#include "ui/glyphs.h"
#include "ui/surface_item.h"

#include "scene_bench.h"

#include <QQuickItem>

#include <memory>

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

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_glyph_grid"); }
