// Frame time of a settings-like page of 30 card sections (150 rows) with its
// scroll bar while it scrolls by fractional steps, against the same rows
// without separator lines and scroll bar (the floor), rendered with OpenGL under X (Xvfb when no display is set).
// Each frame moves the page 0.37 further (a sweep down and up), so the
// lines' device-pixel fraction changes every frame while frames keep coming.
// Counters: rows, the separators on the page; line_repaints, how often a
// row's line was painted during the run: scrolling frames repaint none, only
// a window left at rest between rounds has its lines realigned, once.
#include "ui/lists/list_row_separator.h"

#include "scene_bench.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace {

const char *const listsSceneQml = R"(
import QtQuick
import Velnor.Ui
ThemeScope { id: scene; width: 420; height: 760; property bool lines: true
    ViewScope { anchors.fill: parent; viewWidth: 420; viewHeight: 760
        Flickable { id: flick; objectName: "flick"; anchors.fill: parent; contentHeight: page.height; interactive: false
            Column { id: page; width: 420
                Repeater { model: 30
                    delegate: ListSection { id: section; required property int index; width: 420
                        title: "Section " + index
                        Repeater { model: 5
                            delegate: DecorationListItem { required property int index
                                title: "Row " + index + " of " + section.index; subtitle: "Tokyo 东京 · 32 ms"
                                separated: scene.lines && !ItemPosition.roundsBottom } } } } } }
        CommonScrollBar { flickable: flick; visible: scene.lines } } }
)";

struct ListsScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem *flick = nullptr;
    QList<ListRowSeparator *> rows;
    double y = 0, step = 0.37;

    ListsScene(bool lines, QPoint at)
    {
        root.reset(scene_bench::createRoot(engine, listsSceneQml, "bench_lists"));
        root->setProperty("lines", lines);
        flick = root->findChild<QQuickItem *>(QStringLiteral("flick"));
        window = scene_bench::showInWindow(*root, QSize(420, 760), at);
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        rows = scene_bench::itemsOf<ListRowSeparator>(root.get());
    }
    ~ListsScene()
    {
        root.reset();
        window.reset();
    }
    int paints() const
    {
        int n = 0;
        for (ListRowSeparator *row : rows)
            n += row->paintCount();
        return n;
    }
    void frame()
    {
        const double limit = flick->property("contentHeight").toDouble() - flick->height();
        if (y + step > limit || y + step < 0)
            step = -step;
        y += step;
        flick->setProperty("contentY", y);
        scene_bench::frame(*window);
    }
};

void BM_ListAtRestFloor(benchmark::State &state)
{
    ListsScene scene(false, {});
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_ListScrollFrames(benchmark::State &state)
{
    ListsScene floor(false, {}), lines(true, QPoint(430, 0));
    const int before = lines.paints();
    paired::run(state, "BM_ListScrollFrames", "BM_ListWithoutLines",
                {.work = [&] { lines.frame(); }, .beginRound = [&] { lines.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["rows"] = double(lines.rows.size());
    state.counters["line_repaints"] = lines.paints() - before;
}

BENCHMARK(BM_ListAtRestFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ListScrollFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_lists"); }
