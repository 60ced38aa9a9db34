// Frame time of a popup menu opening out of its anchor over a page with a
// long list, against the same page at rest (the floor), rendered with
// OpenGL under X (Xvfb when no display is set). Two motions, each paired
// with the floor: the root menu morphing out of its round anchor (a sweep
// of the route's animation, snapshot included), and a sub-level unfolding
// from its row (a sweep of the menu's unfold). Counters: menu_rebuilds, how
// often the menu built its rows during the run (none expected: the motion
// only repaints), and in_flight (1: the popup was open).
#include "ui/motion/animation_controller.h"
#include "ui/popups/popup_box.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"

#include "scene_bench.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

namespace {

const char *const popupSceneQml = R"(
import QtQuick
import Velnor.Ui
ThemeScope { width: 420; height: 760
    ViewScope { anchors.fill: parent; isMobile: true
        Navigator { objectName: "nav"; anchors.fill: parent
            Item {
                ListView { anchors.fill: parent; model: 400; interactive: false
                    delegate: Rectangle { required property int index; width: 420; height: 52
                        color: index % 2 ? "#E3F2FD" : "#FFFFFF"
                        Text { x: 48; y: 16; text: "Server " + parent.index + "  Tokyo · 32 ms"; font.pixelSize: 14 } } }
                CommonPopupBox { id: box; objectName: "box"; x: 368; y: 8; width: 40; height: 40
                    KitButton { anchors.fill: parent; kind: KitButton.Icon; radius: 20; backgroundColor: "#BBDEFB"
                        onClicked: box.open() } } } } } }
)";

enum class PopupMotionKind { rest, morph, unfold };

struct PopupScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    CommonPopupRoute *route = nullptr;
    CommonPopupMenu *menu = nullptr;
    PopupMotionKind kind;
    int rebuilds = 0;
    double t = 0;

    PopupScene(PopupMotionKind motion, QPoint at) : kind(motion)
    {
        root.reset(scene_bench::createRoot(engine, popupSceneQml, "bench_popups"));
        window = scene_bench::showInWindow(*root, QSize(420, 760), at);
        for (int i = 0; i < 3; ++i)
            scene_bench::frame(*window);
        if (motion == PopupMotionKind::rest)
            return;
        auto *box = root->findChild<CommonPopupBox *>(QStringLiteral("box"));
        std::vector<CommonPopupMenuItem> items;
        for (const char *label : {"Rename", "Share", "Move to group", "Sort by latency", "Delete"}) {
            CommonPopupMenuItem item;
            item.label = QString::fromUtf8(label);
            item.onPressed = [] {};
            items.push_back(item);
        }
        items[2].onPressed = nullptr;
        items[2].items = {items[0], items[1], items[3]};
        box->setMenuItems(items);
        box->open();
        route = box->route();
        for (int i = 0; i < 6; ++i)
            scene_bench::frame(*window); // the entrance starts and the snapshot is taken
        menu = route ? qobject_cast<CommonPopupMenu *>(route->content()) : nullptr;
        if (route)
            route->animation()->stop();
        if (menu) {
            if (motion == PopupMotionKind::unfold) {
                route->animation()->setValue(1.0);
                menu->activateRow(2);
                for (int i = 0; i < 3; ++i)
                    scene_bench::frame(*window);
                menu->state().unfold()->stop();
            }
            QObject::connect(menu, &CommonPopupMenu::levelsChanged, menu, [this] { ++rebuilds; });
        }
    }
    ~PopupScene()
    {
        root.reset();
        window.reset();
    }
    // Moves the motion on by one step (a sweep up and down) and waits
    // until the frame is on screen.
    void frame()
    {
        t = t >= 1.9 ? 0 : t + 0.05;
        const double sweep = 0.02 + 0.96 * (t <= 1 ? t : 2 - t);
        if (kind == PopupMotionKind::morph && route)
            route->animation()->setValue(sweep);
        else if (kind == PopupMotionKind::unfold && menu)
            menu->state().unfold()->setValue(sweep * 1.05);
        scene_bench::frame(*window);
    }
};

void pairWithPageAtRest(benchmark::State &state, PopupMotionKind motion, const char *name)
{
    PopupScene floor(PopupMotionKind::rest, {}), moving(motion, QPoint(430, 0));
    paired::run(state, name, "BM_PageAtRest", {.work = [&] { moving.frame(); }, .beginRound = [&] { moving.frame(); }},
                {.work = [&] { floor.frame(); }, .beginRound = [&] { floor.frame(); }}, scene_bench::pairedFrames);
    state.counters["menu_rebuilds"] = moving.rebuilds;
    state.counters["in_flight"] = moving.route && moving.menu ? 1 : 0;
}

void BM_PageAtRest(benchmark::State &state)
{
    PopupScene scene(PopupMotionKind::rest, {});
    scene_bench::runFrames(state, [&] { scene.frame(); });
}

void BM_MenuMorphFrames(benchmark::State &state)
{
    pairWithPageAtRest(state, PopupMotionKind::morph, "BM_MenuMorphFrames");
}
void BM_SubLevelUnfoldFrames(benchmark::State &state)
{
    pairWithPageAtRest(state, PopupMotionKind::unfold, "BM_SubLevelUnfoldFrames");
}

BENCHMARK(BM_PageAtRest)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MenuMorphFrames)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubLevelUnfoldFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return scene_bench::main(argc, argv, "bench_popups"); }
