/*
 * Projects the map asset into the unit square, places that square in a box for a viewport, and
 * finds a country's mesh or label by code. load() runs the chain: parse() checks and projects the
 * JSON, and build() makes the meshes from its result. All coordinates after parse() are in the
 * unit square with y growing downwards, and only MapViewport turns them into box coordinates.
 * Damaged data ends the whole read with an exception, so no partial map is returned.
 */
#include "velnor/screens/map/world_map.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace WorldMap {

double mercatorY(double latitude)
{
    // The projection grows without bound towards the poles, so the latitude is clamped first: 90
    // degrees gives the same y as 84, which is yTop. The equator gives 0.
    const double clamped = std::clamp(latitude, southLimit, northLimit);
    return std::log(std::tan(clamped * std::numbers::pi / 180.0 / 2.0 + std::numbers::pi / 4.0));
}

QPointF projectLonLat(double longitude, double latitude)
{
    // The subtraction from yTop turns the axis over, so north is at 0 and south at 1. Longitude 0
    // on the equator gives x = 0.5 and y = 2.9487 / 4.1979, about 0.702. The longitude is not
    // clamped: beyond 180 degrees x leaves the unit square.
    return {(longitude + 180.0) / 360.0, (yTop - mercatorY(latitude)) / (yTop - yBottom)};
}

} // namespace WorldMap

double MapViewport::scaleX(QSizeF box) const
{
    // The width of the whole world in box units, taking the larger need of the two directions. A
    // box of 300 by 100 gives 300 at zoom 1, with a height of about 200; a box of 100 by 200 gives
    // about 299, with a height of 200.
    return std::max(box.width(), box.height() * WorldMap::worldAspect) * zoom;
}

QPointF MapViewport::toBox(QSizeF box, QPointF point) const
{
    const double scale = scaleX(box);
    // Both axes of the unit square run from 0 to 1 although the world is wider than high, so y is
    // scaled by the height, which is the width divided by worldAspect.
    return {box.width() / 2.0 + (point.x() - center.x()) * scale,
            box.height() / 2.0 + (point.y() - center.y()) * scale / WorldMap::worldAspect};
}

MapViewport MapViewport::lerp(const MapViewport &from, const MapViewport &to, double t)
{
    // `t` is not clamped: 0 gives `from`, 1 gives `to`, and values outside go past them.
    return {from.center + (to.center - from.center) * t, from.zoom + (to.zoom - from.zoom) * t};
}

std::optional<QPointF> WorldMapData::labelOf(const std::optional<QString> &code) const
{
    if (!code)
        return std::nullopt;
    // The first entry with the code wins, should a code occur twice.
    for (const auto &[key, point] : labels)
        if (key == *code)
            return point;
    return std::nullopt;
}

const CountryMesh *WorldMapData::meshOf(const QString &code) const
{
    for (const CountryMesh &mesh : countries)
        if (mesh.code == code)
            return &mesh;
    return nullptr;
}

namespace WorldMap {

namespace {

using MapJson = nlohmann::ordered_json;

[[noreturn]] void damaged(const std::string &code, const char *what)
{
    // The country's code goes into the message so that the damaged entry can be found in the
    // asset.
    throw std::runtime_error("world map asset: " + code + ": " + what);
}

double numberIn(const MapJson &value, const std::string &code)
{
    if (!value.is_number())
        damaged(code, "a value that is not a number");
    return value.get<double>();
}

} // namespace

std::vector<ProjectedCountry> parse(const QByteArray &json)
{
    // Parsing without exceptions yields a discarded value for bad JSON, so this failure leaves as
    // the same std::runtime_error as the others.
    MapJson document = MapJson::parse(json.constData(), json.constData() + json.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        throw std::runtime_error("world map asset: not a JSON object");
    std::vector<ProjectedCountry> countries;
    countries.reserve(document.size());
    for (const auto &[code, value] : document.items()) {
        if (!value.is_object())
            damaged(code, "not an object");
        const auto rings = value.find("r");
        const auto label = value.find("l");
        if (rings == value.end() || label == value.end())
            damaged(code, "no \"r\" or no \"l\"");
        if (!rings->is_array())
            damaged(code, "\"r\" is not a list");
        if (!label->is_array() || label->size() != 2)
            damaged(code, "\"l\" is not a pair of numbers");
        ProjectedCountry country;
        country.code = QString::fromStdString(code);
        country.rings.reserve(rings->size());
        for (const MapJson &ring : *rings) {
            if (!ring.is_array())
                damaged(code, "a ring is not a list");
            // Five numbers make two pairs, and the fifth is only checked; a single number makes no
            // pair and counts as damage.
            const size_t pairs = ring.size() / 2;
            if (pairs == 0)
                damaged(code, "a ring without a pair");
            std::vector<float> projected;
            projected.reserve(pairs * 2);
            for (size_t i = 0; i < pairs; ++i) {
                const QPointF point = projectLonLat(numberIn(ring[2 * i], code), numberIn(ring[2 * i + 1], code));
                // The projection is computed in double and narrowed only here, to the float pairs
                // the meshes use.
                projected.push_back(float(point.x()));
                projected.push_back(float(point.y()));
            }
            // A trailing odd number is ignored, but must still be a number.
            if (ring.size() % 2 == 1)
                numberIn(ring.back(), code);
            country.rings.push_back(std::move(projected));
        }
        country.label = projectLonLat(numberIn((*label)[0], code), numberIn((*label)[1], code));
        countries.push_back(std::move(country));
    }
    return countries;
}

WorldMapData load(const QByteArray &json)
{
    return build(parse(json));
}

QString assetPath()
{
    return QStringLiteral(":/assets/data/velnor_world.json");
}

} // namespace WorldMap
