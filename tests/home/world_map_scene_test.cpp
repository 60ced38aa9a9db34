// The world map in a real window: land, sea and borders in the theme's
// colours, the move to a highlighted country stepped on the frame clock, the
// marker on its label point, and the sea alone when the asset is damaged.
// Screenshots land in $VELNOR_SCREENSHOTS when set.
#include "ui/kit_types.h"
#include "ui/motion/frame_clock.h"
#include "velnor/screens/home/home_types.h"
#include "velnor/screens/map/world_map_item.h"
#include "velnor/screens/map/world_map_store.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using testing_support::spinUntil;

namespace {

void keepShot(const QImage &frame, const QString &name)
{
    if (const char *folder = std::getenv("VELNOR_SCREENSHOTS")) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        frame.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
    }
}

bool near(QRgb actual, QColor expected, int tolerance = 2)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance && std::abs(qGreen(actual) - expected.green()) <= tolerance
        && std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

struct MapWindow {
    ManualFrameClock clock; // before the map, whose animation takes the clock at creation
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    QQuickWindow window;
    WorldMapItem *view = nullptr;
    QQuickItem *pin = nullptr;

    MapWindow(bool dark, QSize size)
    {
        UiKit::registerTypes();
        HomeTypes::registerTypes();
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Velnor.Ui\nimport Velnor.Home\n"
                                     "ThemeScope { seedColor: \"#2196F3\"; dark: ")
                              + (dark ? "true" : "false") + R"(
    VelnorWorldMap { objectName: "map"; anchors.fill: parent
        marker: Rectangle { objectName: "pin"; width: 14; height: 20; radius: 7; color: "#E53935" } } })",
                          QUrl());
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_TRUE(root) << qPrintable(component.errorString());
        if (!root)
            return;
        root->setSize(size);
        window.resize(size);
        root->setParentItem(window.contentItem());
        view = root->findChild<WorldMapItem *>();
        pin = root->findChild<QQuickItem *>(QStringLiteral("pin"));
        window.show();
        EXPECT_TRUE(spinUntil([&] { return window.isExposed(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(spinUntil([&] { return view && view->loaded(); }, std::chrono::seconds(20)));
    }
    QImage grab() { return window.grabWindow().convertToFormat(QImage::Format_RGB32); }
    QPoint at(double lon, double lat) const
    {
        return view->viewport().toBox(view->size(), WorldMap::projectLonLat(lon, lat)).toPoint();
    }
};

} // namespace

TEST(WorldMapScene, TheWholeWorldThenAMoveToJapanInLightAndDark)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MapWindow scene(dark, {1280, 800});
        ASSERT_TRUE(scene.view && scene.pin);
        WorldMapItem &view = *scene.view;
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        // The first view is the whole world, placed at once.
        EXPECT_EQ(view.viewport(), MapViewport{});
        EXPECT_FALSE(view.moving());
        EXPECT_FALSE(scene.pin->isVisible());
        QImage frame = scene.grab();
        keepShot(frame, QStringLiteral("map_world_%1.png").arg(theme));
        for (const auto &[lon, lat] : {std::pair{90.0, 60.0}, {-55.0, -10.0}, {134.0, -25.0}, {-100.0, 40.0}})
            EXPECT_TRUE(near(frame.pixel(scene.at(lon, lat)), view.landColor())) << lon << "," << lat;
        for (const auto &[lon, lat] : {std::pair{170.0, 20.0}, {-30.0, 20.0}, {80.0, -30.0}, {160.0, -30.0}})
            EXPECT_TRUE(near(frame.pixel(scene.at(lon, lat)), view.seaColor())) << lon << "," << lat;

        // Japan: a 900 ms move from the world view, stepped frame by frame.
        view.setHighlightCode(QStringLiteral("JP"));
        const MapViewport target = view.targetViewport();
        EXPECT_DOUBLE_EQ(target.zoom, 3.2);
        scene.clock.advanceInFrames(0.45);
        EXPECT_TRUE(view.moving());
        EXPECT_GT(view.viewport().zoom, 1.2);
        EXPECT_LT(view.viewport().zoom, 3.0);
        // The marker moves with the map: its foot is on the label point of this frame.
        EXPECT_TRUE(scene.pin->isVisible());
        const QPointF label = target.center;
        const QPointF foot = scene.pin->mapToItem(&view, QPointF(scene.pin->width() / 2, scene.pin->height()));
        const QPointF expected = view.viewport().toBox(view.size(), label);
        EXPECT_NEAR(foot.x(), expected.x(), 0.5);
        EXPECT_NEAR(foot.y(), expected.y(), 0.5);
        scene.clock.advanceInFrames(0.5);
        EXPECT_FALSE(view.moving());
        EXPECT_EQ(view.viewport(), target);
        EXPECT_EQ(view.markerPoint(), QPointF(640, 400));
        frame = scene.grab();
        keepShot(frame, QStringLiteral("map_jp_%1.png").arg(theme));
        EXPECT_TRUE(near(frame.pixel(scene.at(138.3, 36.3)), view.highlightColor()));
        EXPECT_TRUE(near(frame.pixel(scene.at(127.8, 36.4)), view.landColor()));  // Korea
        EXPECT_TRUE(near(frame.pixel(scene.at(134.0, 40.0)), view.seaColor()));   // Sea of Japan
        EXPECT_TRUE(near(frame.pixel(QPoint(640, 392)), QColor(0xE5, 0x39, 0x35))); // the pin

        // Back to none: the marker goes at once, the map moves back in 900 ms.
        view.setHighlightCode(QString());
        EXPECT_FALSE(scene.pin->isVisible());
        scene.clock.advanceInFrames(0.3);
        EXPECT_TRUE(view.moving());
        scene.clock.advanceInFrames(0.65);
        EXPECT_EQ(view.viewport(), MapViewport{});
    }
}

TEST(WorldMapScene, SmallPlacesAndUnknownCodes)
{
    MapWindow scene(false, {800, 400});
    ASSERT_TRUE(scene.view);
    WorldMapItem &view = *scene.view;
    // Singapore: a point for the marker whether or not the asset has a shape.
    view.setHighlightCode(QStringLiteral("SG"));
    scene.clock.advanceInFrames(1.0);
    EXPECT_NEAR(view.viewport().center.x(), WorldMap::projectLonLat(103.82, 1.35).x(), 0.01);
    EXPECT_DOUBLE_EQ(view.viewport().zoom, 3.2);
    EXPECT_TRUE(view.markerVisible());
    // A code that is not on the map: the whole world and no marker.
    view.setHighlightCode(QStringLiteral("QQ"));
    EXPECT_FALSE(view.markerVisible());
    scene.clock.advanceInFrames(1.0);
    EXPECT_EQ(view.viewport(), MapViewport{});
}

TEST(WorldMapScene, ADamagedAssetShowsTheSeaOnly)
{
    ManualFrameClock clock;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("world.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"JP": {"r": [[130, 31, 142, 31, 142, 45]], "l": "Tokyo"}})");
    file.close();
    WorldMapStore store(path);
    QQuickWindow window;
    window.resize(400, 300);
    WorldMapItem view(window.contentItem());
    view.setSize({400, 300});
    view.setHighlightCode(QStringLiteral("JP"));
    view.setStore(&store);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return store.status() == WorldMapStore::Status::failed; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    const QImage frame = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(view.loaded());
    EXPECT_FALSE(view.markerVisible());
    for (int y = 0; y < frame.height(); y += 13)
        for (int x = 0; x < frame.width(); x += 17)
            ASSERT_TRUE(near(frame.pixel(x, y), view.seaColor())) << x << "," << y;
}

// At rest the map draws a still grabbed from its multisampled layer and lets
// the meshes and the layer go: the window shows the same pixels as with the
// live map, and a change brings the live map back at once.
TEST(WorldMapScene, AtRestTheStillShowsWhatTheLiveMapShows)
{
    auto differing = [](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                count += a.pixel(x, y) != b.pixel(x, y);
        return count;
    };
    auto layered = [](QQuickItem &item) {
        const auto *layer = item.property("layer").value<QObject *>();
        return layer && layer->property("enabled").toBool();
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        MapWindow scene(dark, {640, 400});
        ASSERT_TRUE(scene.view);
        WorldMapItem &view = *scene.view;
        QQuickItem *frame = view.stillSource();
        ASSERT_TRUE(frame);
        for (const QString &code : {QString(), QStringLiteral("JP")}) {
            SCOPED_TRACE(code.toStdString());
            view.setHighlightCode(code);
            scene.clock.advanceInFrames(1.0);
            // Live: no still is taken without a source.
            view.setStillSource(nullptr);
            EXPECT_FALSE(view.still());
            const QImage live = scene.grab();
            view.setStillSource(frame);
            ASSERT_TRUE(spinUntil([&] { return view.still(); }, std::chrono::seconds(10)));
            const QImage still = scene.grab();
            keepShot(still, QStringLiteral("map_still_%1%2.png").arg(dark ? "dark" : "light", code));
            EXPECT_EQ(differing(live, still), 0);
            EXPECT_FALSE(layered(view));
        }
        // A change: the meshes (through the layer) draw again at once.
        view.setHighlightCode(QStringLiteral("BR"));
        EXPECT_FALSE(view.still());
        EXPECT_TRUE(layered(view));
        scene.clock.advanceInFrames(1.0);
        EXPECT_TRUE(near(scene.grab().pixel(scene.at(-51.9, -10.0)), view.highlightColor()));
        ASSERT_TRUE(spinUntil([&] { return view.still(); }, std::chrono::seconds(10)));
        EXPECT_TRUE(near(scene.grab().pixel(scene.at(-51.9, -10.0)), view.highlightColor()));
    }
}
