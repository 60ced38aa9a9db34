// The world map without a window: projection and viewport arithmetic, the
// reading of damaged assets, the added label points, the meshes, the store's
// background load, and the packaged asset itself.
#include "velnor/screens/map/world_map.h"
#include "velnor/screens/map/world_map_store.h"

#include "support/support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>

using testing_support::spinUntil;

namespace {

constexpr double kEps = 1e-12;

double triangleArea(const CountryMesh &mesh)
{
    double area = 0;
    for (size_t i = 0; i + 2 < mesh.fillIndices.size(); i += 3) {
        const auto at = [&](size_t k) {
            const quint32 v = mesh.fillIndices[i + k];
            return QPointF(mesh.fillVertices[2 * v], mesh.fillVertices[2 * v + 1]);
        };
        const QPointF a = at(0), b = at(1), c = at(2);
        area += std::abs((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / 2;
    }
    return area;
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("world.json"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

} // namespace

TEST(WorldMapProjection, ConstantsAndClampedLatitudes)
{
    EXPECT_NEAR(WorldMap::mercatorY(84), WorldMap::yTop, kEps);
    EXPECT_NEAR(WorldMap::mercatorY(-58), WorldMap::yBottom, kEps);
    EXPECT_NEAR(2 * M_PI / (WorldMap::yTop - WorldMap::yBottom), WorldMap::worldAspect, kEps);
    // Beyond the cut the map keeps its edge.
    EXPECT_NEAR(WorldMap::projectLonLat(0, 89).y(), 0.0, kEps);
    EXPECT_NEAR(WorldMap::projectLonLat(0, -70).y(), 1.0, kEps);
    EXPECT_NEAR(WorldMap::projectLonLat(-180, 0).x(), 0.0, kEps);
    EXPECT_NEAR(WorldMap::projectLonLat(180, 0).x(), 1.0, kEps);
    // The three added label points.
    const QPointF sg = WorldMap::projectLonLat(103.82, 1.35);
    EXPECT_NEAR(sg.x(), 0.7883888888888889, kEps);
    EXPECT_NEAR(sg.y(), 0.6968158821106256, kEps);
    const QPointF hk = WorldMap::projectLonLat(114.17, 22.32);
    EXPECT_NEAR(hk.y(), 0.6071899091373641, kEps);
}

TEST(WorldMapViewport, ScaleCoversTheBoxAndToBoxPlacesTheCentre)
{
    const MapViewport world;
    // 2:1: the width wins (1.4967... < 2).
    EXPECT_DOUBLE_EQ(world.scaleX({800, 400}), 800);
    EXPECT_DOUBLE_EQ((MapViewport{{0.5, 0.5}, 3.2}.scaleX({800, 400})), 800 * 3.2);
    // Square: the height times the aspect wins, the sides are cut.
    EXPECT_DOUBLE_EQ(world.scaleX({500, 500}), 500 * WorldMap::worldAspect);
    EXPECT_DOUBLE_EQ((MapViewport{{0.5, 0.5}, 2}.scaleX({500, 500})), 1000 * WorldMap::worldAspect);

    const MapViewport view{{0.25, 0.75}, 2};
    const QSizeF box(1000, 400);
    EXPECT_EQ(view.toBox(box, {0.25, 0.75}), QPointF(500, 200));
    const QPointF corner = view.toBox(box, {0.35, 0.85});
    EXPECT_NEAR(corner.x(), 500 + 0.1 * 2000, 1e-9);
    EXPECT_NEAR(corner.y(), 200 + 0.1 * 2000 / WorldMap::worldAspect, 1e-9);
    // At zoom 1 the whole world covers a box of its own aspect exactly.
    const QSizeF exact(WorldMap::worldAspect * 300, 300);
    const MapViewport centred{{0.5, 0.5}, 1};
    EXPECT_NEAR(centred.toBox(exact, {0, 0}).y(), 0, 1e-9);
    EXPECT_NEAR(centred.toBox(exact, {1, 1}).x(), exact.width(), 1e-9);

    const MapViewport from{{0.2, 0.4}, 1}, to{{0.6, 0.8}, 3};
    const MapViewport mid = MapViewport::lerp(from, to, 0.25);
    EXPECT_NEAR(mid.center.x(), 0.3, kEps);
    EXPECT_NEAR(mid.center.y(), 0.5, kEps);
    EXPECT_NEAR(mid.zoom, 1.5, kEps);
    EXPECT_EQ(MapViewport::lerp(from, to, 1), to);
}

TEST(WorldMapAsset, DamagedAssetsFailAsAWhole)
{
    const char *damaged[] = {
        "",
        "[1, 2]",
        "{\"JP\": 3}",
        "{\"JP\": {\"r\": [[135, 35, 136, 36]]}}",             // no label
        "{\"JP\": {\"l\": [135, 35]}}",                        // no rings
        "{\"JP\": {\"r\": [[135]], \"l\": [135, 35]}}",        // a ring without a pair
        "{\"JP\": {\"r\": [[]], \"l\": [135, 35]}}",
        "{\"JP\": {\"r\": [[135, \"35\"]], \"l\": [135, 35]}}", // not a number
        "{\"JP\": {\"r\": [[135, 35]], \"l\": [135]}}",
        "{\"JP\": {\"r\": [135, 35], \"l\": [135, 35]}}",      // a ring that is no list
        "{\"JP\": {\"r\": [[135, 35, 136, 36, 137, 36, null]], \"l\": [135, 35]}}",
        "{\"JP\": {\"r\": [[135, 35, 136]], \"l\": [135, 35]}} trailing",
    };
    for (const char *text : damaged)
        EXPECT_THROW(WorldMap::parse(QByteArray(text)), std::runtime_error) << text;
}

TEST(WorldMapAsset, ParsesInOrderIgnoresAnOddTailAndAddsSmallPlaces)
{
    const auto countries = WorldMap::parse(R"({"ZZ": {"r": [[0, 0, 10, 0, 10, 10, 99]], "l": [5, 5]},
        "HK": {"r": [[114, 22, 114.3, 22, 114.3, 22.5]], "l": [114.1, 22.3]}, "AA": {"r": [], "l": [1, 2]}})");
    ASSERT_EQ(countries.size(), 3u);
    EXPECT_EQ(countries[0].code, u"ZZ");
    EXPECT_EQ(countries[1].code, u"HK");
    EXPECT_EQ(countries[2].code, u"AA");
    ASSERT_EQ(countries[0].rings[0].size(), 6u); // the 99 is dropped
    EXPECT_FLOAT_EQ(countries[0].rings[0][2], float(WorldMap::projectLonLat(10, 0).x()));

    const WorldMapData data = WorldMap::build(countries);
    // The asset's own HK point wins; MO and SG are added.
    EXPECT_EQ(*data.labelOf(QStringLiteral("HK")), WorldMap::projectLonLat(114.1, 22.3));
    EXPECT_NEAR(data.labelOf(QStringLiteral("SG"))->x(), 0.7883888888888889, kEps);
    EXPECT_NEAR(data.labelOf(QStringLiteral("MO"))->x(), 0.8153888888888889, kEps);
    EXPECT_FALSE(data.meshOf(QStringLiteral("SG")));
    EXPECT_FALSE(data.labelOf(std::nullopt));
    EXPECT_FALSE(data.labelOf(QStringLiteral("jp")));
}

TEST(WorldMapAsset, MeshesFillRingsWithTheirHolesAndOutlineEveryEdge)
{
    // A square of 40 degrees at the equator with a hole of 20 in the middle,
    // and an island apart.
    const auto countries = WorldMap::parse(R"({"XX": {"r": [
        [-20, -20, 20, -20, 20, 20, -20, 20],
        [-10, -10, 10, -10, 10, 10, -10, 10],
        [100, 0, 110, 0, 105, 5]], "l": [0, 15]}})");
    const WorldMapData data = WorldMap::build(countries);
    const CountryMesh *mesh = data.meshOf(QStringLiteral("XX"));
    ASSERT_TRUE(mesh);
    const auto projectedArea = [](double w, double s, double e, double n) {
        const QPointF a = WorldMap::projectLonLat(w, s), b = WorldMap::projectLonLat(e, n);
        return std::abs((b.x() - a.x()) * (b.y() - a.y()));
    };
    const QPointF i0 = WorldMap::projectLonLat(100, 0), i1 = WorldMap::projectLonLat(110, 0),
                  i2 = WorldMap::projectLonLat(105, 5);
    const double island = std::abs((i1.x() - i0.x()) * (i2.y() - i0.y()) - (i2.x() - i0.x()) * (i1.y() - i0.y())) / 2;
    const double expected = projectedArea(-20, -20, 20, 20) - projectedArea(-10, -10, 10, 10) + island;
    EXPECT_NEAR(triangleArea(*mesh), expected, expected * 1e-3);
    // 4 + 4 + 3 edges, two points each.
    EXPECT_EQ(mesh->borderVertices.size(), (4u + 4u + 3u) * 4u);
}

TEST(WorldMapStore, LoadsOffTheEventLoopAndADamagedAssetFails)
{
    QTemporaryDir dir;
    WorldMapStore good(writeFile(dir, R"({"JP": {"r": [[130, 31, 142, 31, 142, 45]], "l": [138, 36]}})"));
    good.ensureLoaded();
    // The work runs on a worker: nothing is there before the event loop turns.
    EXPECT_EQ(good.status(), WorldMapStore::Status::loading);
    EXPECT_FALSE(good.data());
    ASSERT_TRUE(spinUntil([&] { return good.status() != WorldMapStore::Status::loading; }));
    ASSERT_EQ(good.status(), WorldMapStore::Status::ready);
    EXPECT_TRUE(good.data()->meshOf(QStringLiteral("JP")));

    QTemporaryDir other;
    WorldMapStore bad(writeFile(other, R"({"JP": {"r": [[130]], "l": [138, 36]}})"));
    bad.ensureLoaded();
    ASSERT_TRUE(spinUntil([&] { return bad.status() != WorldMapStore::Status::loading; }));
    EXPECT_EQ(bad.status(), WorldMapStore::Status::failed);
    EXPECT_FALSE(bad.data());

    WorldMapStore missing(dir.filePath(QStringLiteral("none.json")));
    missing.ensureLoaded();
    ASSERT_TRUE(spinUntil([&] { return missing.status() != WorldMapStore::Status::loading; }));
    EXPECT_EQ(missing.status(), WorldMapStore::Status::failed);
}

TEST(WorldMapStore, TheAppReadsThePackagedAssetOnly)
{
    EXPECT_EQ(WorldMap::assetPath(), u":/assets/data/velnor_world.json");
    EXPECT_EQ(WorldMapStore::shared(), WorldMapStore::shared());
}

// The asset that the build makes from Natural Earth.
TEST(WorldMapPackagedAsset, CodesRingsAndLabelPointsHoldUp)
{
    QFile file(WorldMap::assetPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const auto document = nlohmann::ordered_json::parse(text.constData(), text.constData() + text.size());
    ASSERT_TRUE(document.is_object());
    EXPECT_GT(document.size(), 200u);
    const QRegularExpression code(QStringLiteral("^[A-Z]{2}$"));
    for (const auto &[key, value] : document.items()) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(code.match(QString::fromStdString(key)).hasMatch());
        double west = 180, east = -180, south = 90, north = -90;
        ASSERT_TRUE(value.at("r").is_array());
        ASSERT_FALSE(value.at("r").empty());
        for (const auto &ring : value.at("r")) {
            ASSERT_GE(ring.size(), 2u);
            EXPECT_EQ(ring.size() % 2, 0u);
            for (size_t i = 0; i + 1 < ring.size(); i += 2) {
                west = std::min(west, ring[i].get<double>());
                east = std::max(east, ring[i].get<double>());
                south = std::min(south, ring[i + 1].get<double>());
                north = std::max(north, ring[i + 1].get<double>());
            }
        }
        const double lon = value.at("l").at(0).get<double>(), lat = value.at("l").at(1).get<double>();
        EXPECT_TRUE(lon >= west && lon <= east && lat >= south && lat <= north) << lon << "," << lat;
    }
    for (const char *needed : {"JP", "US", "CN", "RU", "XK"})
        EXPECT_TRUE(document.contains(needed)) << needed;

    // It reads as a whole; the small places get their points.
    const WorldMapData data = WorldMap::load(text);
    EXPECT_EQ(data.countries.size(), document.size());
    for (const char *place : {"HK", "MO", "SG"})
        EXPECT_TRUE(data.labelOf(QString::fromLatin1(place))) << place;
    if (!document.contains("SG")) {
        EXPECT_NEAR(data.labelOf(QStringLiteral("SG"))->y(), 0.6968158821106256, kEps);
    }
    EXPECT_GT(triangleArea(*data.meshOf(QStringLiteral("RU"))), 0.01);
}

// The build data come from pinned packages: exact versions, an integrity hash
// for every package of the lock file, installed with package scripts off.
TEST(WorldMapPackagedAsset, TheConverterPackagesArePinnedAndRunNoScripts)
{
    const auto readJson = [](const QString &name) {
        QFile file(testing_support::dataPath(QStringLiteral("../../tools/world_map/") + name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray text = file.readAll();
        return nlohmann::json::parse(text.constData(), text.constData() + text.size());
    };
    const auto package = readJson(QStringLiteral("package.json"));
    const QRegularExpression exact(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    ASSERT_FALSE(package.at("dependencies").empty());
    for (const auto &[name, version] : package.at("dependencies").items())
        EXPECT_TRUE(exact.match(QString::fromStdString(version.get<std::string>())).hasMatch()) << name;
    const auto lock = readJson(QStringLiteral("package-lock.json"));
    for (const auto &[path, entry] : lock.at("packages").items()) {
        if (path.empty())
            continue; // the project itself
        EXPECT_TRUE(entry.contains("integrity")) << path;
        EXPECT_TRUE(entry.contains("version")) << path;
    }
    QFile part(testing_support::dataPath(QStringLiteral("../../cmake/parts/world_map.cmake")));
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    const QString rules = QString::fromUtf8(part.readAll());
    EXPECT_TRUE(rules.contains(QStringLiteral(" ci --ignore-scripts")));
    EXPECT_FALSE(rules.contains(QStringLiteral("npm install")));
}
