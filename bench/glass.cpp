// Frame time of a scrolling list under 20 glass panes, against the same
// scrolling list under 20 plain items (the floor), rendered with OpenGL
// under X (Xvfb when no display is set: the program restarts itself under
// xvfb-run). Each frame scrolls the list, so the backdrop is captured again
// every frame; the panes' numbers do not change and are not re-sent. The
// ratio to the floor comes from paired rounds of frames of both scenes.
// Counters: program_panes (panes drawn by the glass program, 20 expected)
// and block_uploads (number blocks handed to the program over the run).
#include "ui/glass/liquid_glass_items.h"
#include "ui/glass/liquid_glass_program.h"

#include "scene_bench.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

QByteArray sceneQml(bool glass)
{
    QByteArray qml = R"(
import QtQuick
import Velnor.Ui
Item { width: 800; height: 600
    LiquidGlassHost { anchors.fill: parent
        ListView { id: list; objectName: "list"; anchors.fill: parent; model: 400; interactive: false
            delegate: Rectangle { width: 800; height: 36; color: index % 2 ? "#E3F2FD" : "#FFFFFF"
                Rectangle { x: 12; y: 8; width: 20; height: 20; radius: 10; color: Qt.hsla((index % 12) / 12, 0.6, 0.5, 1) }
                Text { x: 44; y: 9; text: "Server " + index + "  Tokyo · 32 ms"; font.pixelSize: 14 } } }
        Repeater { model: 20
            delegate: PANE { x: 20 + (index % 4) * 195; y: 30 + Math.floor(index / 4) * 112; width: 170; height: 44
                Text { anchors.centerIn: parent; text: "pane " + index; font.pixelSize: 13 } } }
    }
})";
    qml.replace("PANE", glass ? "LiquidGlass" : "Item");
    return qml;
}

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *list = nullptr;
    double offset = 0;

    // `at`: where the window stands on the screen (two scenes side by side
    // when they are paired).
    explicit Scene(bool glass, QPoint at = {})
    {
        QQmlComponent component(&engine);
        component.setData(sceneQml(glass), QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            std::fprintf(stderr, "bench_glass: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 600);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        window->setPosition(at);
        scene_bench::showAndExpose(*window);
        for (int i = 0; i < 100 && glass && GlassProgram::state() != GlassProgram::State::loaded; ++i)
            frame();
        for (int i = 0; i < 5; ++i)
            frame();
    }
    ~Scene()
    {
        root.reset();
        window.reset();
    }
    // Scrolls by two pixels and waits until the frame is on screen.
    void frame()
    {
        offset = offset > 9000 ? 0 : offset + 2;
        list->setProperty("contentY", offset);
        scene_bench::frame(*window);
    }
};

double runFrames(benchmark::State &state, Scene &scene)
{
    return scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_ScrollingListWithoutGlass(benchmark::State &state)
{
    Scene scene(false);
    runFrames(state, scene);
}

void BM_ScrollingListUnder20GlassPanes(benchmark::State &state)
{
    Scene scene(true);
    runFrames(state, scene);
    int uploads = 0, programPanes = 0;
    for (auto *pane : scene_bench::itemsOf<LiquidGlass>(scene.root.get())) {
        uploads += pane->blockUploads();
        programPanes += pane->mode() == LiquidGlass::Mode::program;
    }
    state.counters["program_panes"] = programPanes;
    state.counters["block_uploads"] = uploads;
}

// Frames of both scenes in paired rounds, the two windows side by side.
void BM_GlassPaired(benchmark::State &state)
{
    Scene floor(false), glass(true, QPoint(800, 0));
    paired::run(state, "BM_ScrollingListUnder20GlassPanes", "BM_ScrollingListWithoutGlass",
                {.work = [&] { glass.frame(); }, .beginRound = [&] { glass.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
}

BENCHMARK(BM_ScrollingListWithoutGlass)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScrollingListUnder20GlassPanes)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GlassPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_glass"); }
