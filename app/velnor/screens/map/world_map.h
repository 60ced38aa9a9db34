#pragma once
// The world map's geometry without a window: the Mercator projection cut at
// 84 degrees north and 58 degrees south onto the unit square, the viewport
// that places the unit square in a box (centre and zoom), the reading of the
// map asset into projected rings, and the fill and border meshes built from
// them once for the scene graph.

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace WorldMap {

// Mercator y of the latitudes at the map's top and bottom edges.
inline constexpr double yTop = 2.9487002390741552;
inline constexpr double yBottom = -1.2491606146145666;
// Width of the projected world divided by its height.
inline constexpr double worldAspect = 1.4967588317412805;
inline constexpr double northLimit = 84.0;
inline constexpr double southLimit = -58.0;

// Mercator y of a latitude in degrees, clamped to the map's limits.
double mercatorY(double latitude);
// A longitude and latitude in degrees as a point of the unit square
// (x from 180 W to 180 E, y from 84 N to 58 S).
QPointF projectLonLat(double longitude, double latitude);

} // namespace WorldMap

// Which part of the unit square a box shows: `center` sits in the box's middle;
// at zoom 1 the world covers the box at least in both directions.
struct MapViewport {
    QPointF center{0.7, 0.4};
    double zoom = 1.0;

    double scaleX(QSizeF box) const;
    QPointF toBox(QSizeF box, QPointF point) const;
    static MapViewport lerp(const MapViewport &from, const MapViewport &to, double t);
    bool operator==(const MapViewport &) const = default;
};

// One country of the asset, projected: its rings as x0, y0, x1, y1, ... in
// unit-square coordinates and its label point.
struct ProjectedCountry {
    QString code;
    std::vector<std::vector<float>> rings;
    QPointF label;
};

// Triangles and border segments of one country, in unit-square coordinates.
// `fillVertices` are x, y pairs and `fillIndices` three per triangle;
// `borderVertices` are x, y pairs taken two at a time as line segments.
struct CountryMesh {
    QString code;
    std::vector<float> fillVertices;
    std::vector<quint32> fillIndices;
    std::vector<float> borderVertices;
};

// The map's data: one mesh per country in the asset's order and the label
// points (the asset's and three added for places too small to have a shape).
class WorldMapData {
public:
    std::vector<CountryMesh> countries;
    std::vector<std::pair<QString, QPointF>> labels;

    std::optional<QPointF> labelOf(const std::optional<QString> &code) const;
    const CountryMesh *meshOf(const QString &code) const;
};

namespace WorldMap {

// Reads the asset: a JSON object from upper-case country codes to {"r": rings,
// "l": [lon, lat]}, in the document's order. Throws std::runtime_error for a
// damaged asset (not an object, a missing key, a ring without a pair, a value
// that is not a number).
std::vector<ProjectedCountry> parse(const QByteArray &json);

// The meshes of the projected countries and their label points, with HK, MO
// and SG added where the asset has none.
WorldMapData build(std::vector<ProjectedCountry> countries);

// Reads, parses, projects and builds in one go (for the worker).
WorldMapData load(const QByteArray &json);

// The resource the app reads the map from: the packaged asset only.
QString assetPath();

} // namespace WorldMap
