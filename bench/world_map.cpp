// The world map. Frame time of the full-window map at 1280x800 while it moves
// between the whole world and Japan at zoom 3.2 (every frame a new viewport,
// stepped on a manual frame clock), against an empty scene of the same size;
// both rendered with OpenGL under X (Xvfb when no display is set). And the
// asset load as the app does it (read, parse, project and mesh on the worker,
// awaited from the event loop) against a plain JSON parse of the same file.
// Counters: moves (how many 900 ms moves the map made), countries.
#include "ui/motion/frame_clock.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/screens/map/world_map_item.h"
#include "velnor/screens/map/world_map_store.h"

#include "scene_bench.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

struct MapScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    WorldMapItem *map = nullptr;
    ManualFrameClock *clock = nullptr;
    int moves = 0;

    MapScene(bool withMap, QPoint at, ManualFrameClock *frames) : clock(frames)
    {
        const QByteArray body = withMap ? "VelnorWorldMap { anchors.fill: parent }" : "Item { anchors.fill: parent }";
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velnor.Ui\nimport Velnor.Home\n"
                          "ThemeScope { width: 1280; height: 800; seedColor: \"#2196F3\"\n"
                          "  Rectangle { anchors.fill: parent; color: \"#D0D0D0\" }\n  "
                              + body + " }",
                          QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            std::fprintf(stderr, "bench_world_map: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(1280, 800);
        root->setParentItem(window->contentItem());
        window->setPosition(at);
        scene_bench::showAndExpose(*window);
        map = root->findChild<WorldMapItem *>();
        QElapsedTimer wait;
        wait.start();
        while (map && !map->loaded() && wait.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (map && !map->loaded()) {
            std::fprintf(stderr, "bench_world_map: the map did not load\n");
            std::exit(1);
        }
        scene_bench::frame(*window);
    }
    ~MapScene()
    {
        root.reset();
        window.reset();
    }
    // One frame: the move goes on; at its end the next one starts.
    void frame()
    {
        if (map) {
            if (!map->moving()) {
                map->setHighlightCode(map->highlightCode().isEmpty() ? QStringLiteral("JP") : QString());
                ++moves;
            }
            clock->advance(1.0 / 60.0);
        }
        scene_bench::frame(*window);
    }
};

void BM_EmptyScene(benchmark::State &state)
{
    ManualFrameClock clock;
    MapScene scene(false, {}, &clock);
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_MapZoomFrames(benchmark::State &state)
{
    ManualFrameClock clock;
    MapScene floor(false, {}, &clock), moving(true, QPoint(0, 0), &clock);
    paired::run(state, "BM_MapZoomFrames", "BM_EmptyScene",
                {.work = [&] { moving.frame(); }, .beginRound = [&] { moving.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["moves"] = moving.moves;
}

QByteArray assetBytes()
{
    QFile file(WorldMap::assetPath());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_world_map: no packaged asset\n");
        std::exit(1);
    }
    return file.readAll();
}

void BM_PlainJsonParse(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray bytes = assetBytes();
        auto document = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(document);
    }
}

void BM_MapAssetLoad(benchmark::State &state)
{
    size_t countries = 0;
    const auto load = [&] {
        WorldMapStore store(WorldMap::assetPath());
        store.ensureLoaded();
        while (store.status() == WorldMapStore::Status::loading)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (!store.data()) {
            std::fprintf(stderr, "bench_world_map: the asset did not load\n");
            std::exit(1);
        }
        countries = store.data()->countries.size();
    };
    const auto parse = [] {
        const QByteArray bytes = assetBytes();
        auto document = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size());
        benchmark::DoNotOptimize(document);
    };
    paired::run(state, "BM_MapAssetLoad", "BM_PlainJsonParse", {.work = load}, {.work = parse},
                {.pairs = 15, .minRoundSeconds = 0.2});
    state.counters["countries"] = double(countries);
}

BENCHMARK(BM_EmptyScene)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MapZoomFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonParse)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MapAssetLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    scene_bench::prepare(argc, argv, "bench_world_map");
    QGuiApplication app(argc, argv);
    UiKit::registerTypes();
    HomeTypes::registerTypes();
    return paired::main(argc, argv);
}
