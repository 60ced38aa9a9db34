// Frame time of the page transitions over a page with a long list, against
// the same page at rest (the floor), rendered with OpenGL under X (Xvfb when
// no display is set). Three motions, each paired with the floor: a page
// pushed along the shared axis, a page dragged back, and a list row opening
// as a container. Every frame moves the motion to its next value (a value
// sweep in place of the frame clock, so that each frame is a new picture).
// Counters: list_layouts, the geometry changes of the list and its rows over
// the run (none expected: the flights are drawn without laying out the
// page), and in_flight (1: the route of the motion was pushed).
#include "ui/motion/animation_controller.h"
#include "ui/navigation/base_navigator.h"
#include "ui/navigation/open_container.h"

#include "scene_bench.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

const char *const navigationSceneQml = R"(
import QtQuick
import Velnor.Ui
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; isMobile: true
        Navigator { objectName: "nav"; anchors.fill: parent
            ListView { objectName: "list"; model: 400; interactive: false
                delegate: OpenContainer { id: row; required property int index; objectName: "row" + index
                    width: 420; height: 52
                    Rectangle { color: row.index % 2 ? "#E3F2FD" : "#FFFFFF"
                        Rectangle { x: 12; y: 14; width: 24; height: 24; radius: 12; color: Qt.hsla((row.index % 12) / 12, 0.6, 0.5, 1) }
                        Text { x: 48; y: 16; text: "Server " + row.index + "  Tokyo · 32 ms"; font.pixelSize: 14 } }
                    openComponent: Component { DETAIL } } } } } }
)";

// The page that opens: thirty lines of text.
const char *const detailPageQml = R"(
Rectangle { color: "#FAFAFA"
    Column { x: 16; y: 16; spacing: 8
        Repeater { model: 30; Text { required property int index; text: "Detail line " + index; font.pixelSize: 14 } } } }
)";

enum class Motion { rest, push, dragBack, container };

struct NavigationScene {
    QQmlEngine engine;
    QQmlComponent detail{&engine};
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    Navigator *nav = nullptr;
    QQuickItem *list = nullptr;
    Route *route = nullptr;
    int layouts = 0;
    double t = 0;

    NavigationScene(Motion motion, QPoint at)
    {
        detail.setData(QByteArray("import QtQuick\n") + detailPageQml, QUrl());
        root.reset(scene_bench::createRoot(engine, QByteArray(navigationSceneQml).replace("DETAIL", detailPageQml),
                                           "bench_navigation"));
        nav = root->findChild<Navigator *>(QStringLiteral("nav"));
        list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        window = scene_bench::showInWindow(*root, QSize(420, 760), at);
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        countLayouts();
        switch (motion) {
        case Motion::rest:
            break;
        case Motion::push:
        case Motion::dragBack:
            route = BaseNavigator::push(list, [this](PageRoute *) {
                        return qobject_cast<QQuickItem *>(detail.create());
                    })->route();
            break;
        case Motion::container: {
            // The rows are the list's delegates, not its QObject children.
            OpenContainer *row = nullptr;
            for (QQuickItem *item : rows())
                if (item->objectName() == QLatin1String("row5"))
                    row = qobject_cast<OpenContainer *>(item);
            if (row && row->open())
                route = row->route();
            break;
        }
        }
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        if (route) {
            route->animation()->stop();
            if (motion == Motion::dragBack) {
                route->animation()->setValue(1.0);
                if (auto *page = qobject_cast<PageRoute *>(route))
                    page->startDragBack();
            }
        }
    }
    ~NavigationScene()
    {
        root.reset();
        window.reset();
    }
    QList<QQuickItem *> rows() const
    {
        auto *content = list->property("contentItem").value<QQuickItem *>();
        return content ? content->childItems() : QList<QQuickItem *>{};
    }
    // Geometry changes of the list and the rows it shows.
    void countLayouts()
    {
        auto count = [this] { ++layouts; };
        const QList<QQuickItem *> items = QList<QQuickItem *>{list} + rows();
        for (QQuickItem *item : items) {
            QObject::connect(item, &QQuickItem::xChanged, count);
            QObject::connect(item, &QQuickItem::yChanged, count);
            QObject::connect(item, &QQuickItem::widthChanged, count);
            QObject::connect(item, &QQuickItem::heightChanged, count);
        }
    }
    // Moves the motion on by one step (a sweep up and down inside (0, 1))
    // and waits until the frame is on screen.
    void frame()
    {
        if (route) {
            t = t >= 1.9 ? 0 : t + 0.05;
            route->animation()->setValue(0.02 + 0.96 * (t <= 1 ? t : 2 - t) * 0.99);
        }
        scene_bench::frame(*window);
    }
};

void pairWithFloor(benchmark::State &state, Motion motion, const char *name)
{
    NavigationScene floor(Motion::rest, {}), moving(motion, QPoint(430, 0));
    paired::run(state, name, "BM_PageAtRest", {.work = [&] { moving.frame(); }, .beginRound = [&] { moving.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["list_layouts"] = moving.layouts;
    state.counters["in_flight"] = moving.route ? 1 : 0; // the motion really ran
}

void BM_PageAtRest(benchmark::State &state)
{
    NavigationScene scene(Motion::rest, {});
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_PushFrames(benchmark::State &state) { pairWithFloor(state, Motion::push, "BM_PushFrames"); }
void BM_DragBackFrames(benchmark::State &state) { pairWithFloor(state, Motion::dragBack, "BM_DragBackFrames"); }
void BM_ContainerOpeningFrames(benchmark::State &state)
{
    pairWithFloor(state, Motion::container, "BM_ContainerOpeningFrames");
}

BENCHMARK(BM_PageAtRest)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PushFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DragBackFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerOpeningFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_navigation"); }
