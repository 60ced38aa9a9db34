// Built on its own: the fill triangles come from Qt's polygon triangulator,
// whose header is private to Qt.
#include "velnor/screens/map/world_map.h"

#include <QPainterPath>
#include <QTransform>
#include <private/qtriangulator_p.h>

namespace WorldMap {

namespace {

// The triangulator rounds to 1/32 of a unit: the unit square is scaled up
// first so that the rounding stays far below a pixel at the deepest zoom.
constexpr double kMeshScale = 16384.0;

CountryMesh meshOf(const ProjectedCountry &country)
{
    CountryMesh mesh;
    mesh.code = country.code;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    // The meshes stay for the app's run: no spare capacity in them.
    size_t borderFloats = 0;
    for (const std::vector<float> &ring : country.rings)
        borderFloats += ring.size() / 2 > 1 ? ring.size() / 2 * 4 : 0;
    mesh.borderVertices.reserve(borderFloats);
    for (const std::vector<float> &ring : country.rings) {
        const size_t pairs = ring.size() / 2;
        path.moveTo(ring[0], ring[1]);
        for (size_t i = 1; i < pairs; ++i)
            path.lineTo(ring[2 * i], ring[2 * i + 1]);
        path.closeSubpath();
        // Each edge of the ring, the closing one included, as a segment.
        for (size_t i = 0; i < pairs && pairs > 1; ++i) {
            const size_t next = (i + 1) % pairs;
            mesh.borderVertices.insert(mesh.borderVertices.end(),
                                       {ring[2 * i], ring[2 * i + 1], ring[2 * next], ring[2 * next + 1]});
        }
    }
    const QTriangleSet triangles = qTriangulate(path, QTransform::fromScale(kMeshScale, kMeshScale), 1, true);
    mesh.fillVertices.reserve(size_t(triangles.vertices.size()));
    for (const qreal value : triangles.vertices)
        mesh.fillVertices.push_back(float(value / kMeshScale));
    const int count = triangles.indices.size();
    mesh.fillIndices.reserve(size_t(count));
    if (triangles.indices.type() == QVertexIndexVector::UnsignedInt) {
        const auto *indices = static_cast<const quint32 *>(triangles.indices.data());
        mesh.fillIndices.assign(indices, indices + count);
    } else {
        const auto *indices = static_cast<const quint16 *>(triangles.indices.data());
        mesh.fillIndices.assign(indices, indices + count);
    }
    return mesh;
}

} // namespace

WorldMapData build(std::vector<ProjectedCountry> countries)
{
    WorldMapData data;
    data.countries.reserve(countries.size());
    data.labels.reserve(countries.size() + 3);
    for (const ProjectedCountry &country : countries) {
        data.countries.push_back(meshOf(country));
        data.labels.emplace_back(country.code, country.label);
    }
    // Places too small for a shape at this scale still get a point for the marker.
    const std::pair<const char *, QPointF> added[] = {
        {"HK", projectLonLat(114.17, 22.32)},
        {"MO", projectLonLat(113.54, 22.19)},
        {"SG", projectLonLat(103.82, 1.35)},
    };
    for (const auto &[code, point] : added)
        if (!data.labelOf(QString::fromLatin1(code)))
            data.labels.emplace_back(QString::fromLatin1(code), point);
    return data;
}

} // namespace WorldMap
