// Frame time of a bottom sheet dragged over a list of 300 rows, against the
// same scene with the sheet at rest (the floor), rendered with OpenGL under X
// (Xvfb when no display is set). Every frame of the drag moves the sheet by
// its model (as a finger would, between the two stops and back), so that each
// frame is a new picture. Counters: content_layouts, how often the sheet laid
// its content out with a new height limit during the run (the drag changes
// the limit as the sheet grows and shrinks; the floor none), and dragged (1:
// the sheet really moved).
#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"

#include "scene_bench.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

const char *const sheetSceneQml = R"(
import QtQuick
import Velnor.Ui
ThemeScope { width: 420; height: 760
    function open() { return Sheets.showSheet(page, rows) }
    Component { id: rows
        Item {
            Rectangle { width: parent.width; height: 56; color: "#F5F5F5"
                Text { x: 20; y: 18; text: "Switch proxy"; font.pixelSize: 16 } }
            ListView { y: 56; width: parent.width; height: parent.height - 56; model: 300
                delegate: Rectangle { id: row; required property int index; width: 420; height: 52
                    color: row.index % 2 ? "#E3F2FD" : "#FFFFFF"
                    Rectangle { x: 12; y: 14; width: 24; height: 24; radius: 12; color: Qt.hsla((row.index % 12) / 12, 0.6, 0.5, 1) }
                    Text { x: 48; y: 16; text: "Server " + row.index + "  Tokyo · 32 ms"; font.pixelSize: 14 } } } } }
    ViewScope { anchors.fill: parent; isMobile: true
        Navigator { anchors.fill: parent
            Rectangle { id: page; color: "#FAFAFA"
                Text { x: 16; y: 16; text: "The page beneath"; font.pixelSize: 14 } } } } }
)";

struct SheetScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    SnapSheetRoute *route = nullptr;
    bool dragging = false;
    double direction = 1;
    int layoutsAtStart = 0;

    SheetScene(bool drag, QPoint at) : dragging(drag)
    {
        root.reset(scene_bench::createRoot(engine, sheetSceneQml, "bench_sheet"));
        window = scene_bench::showInWindow(*root, QSize(420, 760), at);
        QVariant handle;
        QMetaObject::invokeMethod(root.get(), "open", Q_RETURN_ARG(QVariant, handle));
        if (auto *result = handle.value<PageResult *>())
            route = qobject_cast<SnapSheetRoute *>(result->route());
        if (!route) {
            std::fprintf(stderr, "bench_sheet: the sheet did not open\n");
            std::exit(1);
        }
        // Let the entrance end: the sheet rests at its lower stop.
        for (int i = 0; i < 60; ++i)
            scene_bench::frame(*window);
        route->animation()->stop();
        route->animation()->setValue(1.0);
        scene_bench::frame(*window);
        layoutsAtStart = route->contentLayouts();
    }
    ~SheetScene()
    {
        root.reset();
        window.reset();
    }
    // One frame: the drag moves the sheet 12 px on, turning at the stops.
    void frame()
    {
        if (dragging) {
            SheetModel *model = route->model();
            const auto stops = model->stops();
            if (model->height() >= stops[1] - 0.5)
                direction = -1;
            else if (model->height() <= stops[0] + 0.5)
                direction = 1;
            model->dragBy(12 * direction);
        }
        scene_bench::frame(*window);
    }
};

void BM_SheetAtRest(benchmark::State &state)
{
    SheetScene scene(false, {});
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_SheetDragFrames(benchmark::State &state)
{
    SheetScene floor(false, {}), moving(true, QPoint(430, 0));
    const double before = moving.route->model()->height();
    paired::run(state, "BM_SheetDragFrames", "BM_SheetAtRest",
                {.work = [&] { moving.frame(); }, .beginRound = [&] { moving.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["content_layouts"] = moving.route->contentLayouts() - moving.layoutsAtStart;
    state.counters["floor_layouts"] = floor.route->contentLayouts() - floor.layoutsAtStart;
    state.counters["dragged"] = moving.route->model()->height() != before || moving.direction < 0 ? 1 : 0;
}

BENCHMARK(BM_SheetAtRest)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SheetDragFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_sheet"); }
