/*
 * Turns the map data and a highlighted country code into scene-graph nodes, and swaps them for a
 * grabbed picture when the view rests. Changes arrive on the item's side: they set dirty flags,
 * drop the still through pictureChanged and ask for a frame. updatePaintNode later reads those
 * flags and rebuilds just what they name. Viewport moves touch one matrix, because the geometry
 * stays in map units. The settle timer closes the loop: each change restarts it, and its timeout
 * starts the grab that lets the meshes go.
 */
#include "velnor/screens/map/world_map_item.h"

#include "velnor/screens/map/world_map_store.h"

#include "common/heap_trim.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGSimpleRectNode>
#include <QSGTransformNode>

#include <cmath>
#include <cstring>

namespace {

constexpr double kHighlightZoom = 3.2;
constexpr int kMoveMs = 900;
constexpr double kHighlightOpacity = 0.22;
// How long the picture stays the same before the still is taken, how long
// a grab may take before another is tried, and how many are tried.
constexpr int kSettleMs = 300;
constexpr int kGrabWaitMs = 2000;
constexpr int kGrabTries = 3;

// The map's nodes: the sea, then under one transform the land, the
// highlighted country and the borders; or, at rest, the still over the sea.
class WorldMapNode : public QSGNode {
public:
    QSGSimpleRectNode *sea = nullptr;
    QSGTransformNode *transform = nullptr;
    // These three are children of transform and are set exactly while it is, so a null transform
    // means there are no meshes.
    QSGGeometryNode *land = nullptr;
    QSGGeometryNode *highlight = nullptr;
    QSGGeometryNode *borders = nullptr;
    QSGImageNode *still = nullptr;

    void dropMeshes()
    {
        if (!transform)
            return;
        removeChildNode(transform);
        delete transform; // owns its children
        transform = nullptr;
        land = highlight = borders = nullptr;
    }
    void dropStill()
    {
        if (!still)
            return;
        removeChildNode(still);
        delete still;
        still = nullptr;
    }
};

// Takes over the geometry: the two ownership flags make deleting the node free both geometry and
// material. The static patterns fit because vertices are not edited after upload; moves go through
// the transform's matrix.
QSGGeometryNode *colouredNode(QSGGeometry *geometry)
{
    auto *node = new QSGGeometryNode;
    geometry->setVertexDataPattern(QSGGeometry::StaticPattern);
    geometry->setIndexDataPattern(QSGGeometry::StaticPattern);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGFlatColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

// The fill triangles of the given countries in one geometry.
QSGGeometry *fillGeometry(const std::vector<const CountryMesh *> &meshes)
{
    // Works in two passes, since the geometry must be allocated at its full size before anything
    // is copied. An empty list gives an empty geometry, which draws nothing and serves as the
    // highlight's placeholder.
    size_t vertices = 0;
    size_t indices = 0;
    for (const CountryMesh *mesh : meshes) {
        vertices += mesh->fillVertices.size() / 2;
        indices += mesh->fillIndices.size();
    }
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(vertices), int(indices),
                                     QSGGeometry::UnsignedIntType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    auto *points = geometry->vertexDataAsPoint2D();
    quint32 *index = geometry->indexDataAsUInt();
    quint32 base = 0;
    for (const CountryMesh *mesh : meshes) {
        const size_t count = mesh->fillVertices.size() / 2;
        for (size_t i = 0; i < count; ++i)
            points[i].set(mesh->fillVertices[2 * i], mesh->fillVertices[2 * i + 1]);
        points += count;
        for (const quint32 value : mesh->fillIndices)
            *index++ = base + value;
        // Indices count from zero within each mesh, so they are shifted by the vertices already
        // written. If the first mesh has 4 vertices, index 0 of the second becomes 4.
        base += quint32(count);
    }
    return geometry;
}

// Each pair of points is one separate segment, so rings of different countries need no breaks
// between them. A ring of 3 points has 3 edges, stored as 12 floats, and takes 6 vertices here.
QSGGeometry *borderGeometry(const WorldMapData &data)
{
    size_t vertices = 0;
    for (const CountryMesh &mesh : data.countries)
        vertices += mesh.borderVertices.size() / 2;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(vertices));
    geometry->setDrawingMode(QSGGeometry::DrawLines);
    geometry->setLineWidth(1);
    auto *points = geometry->vertexDataAsPoint2D();
    for (const CountryMesh &mesh : data.countries) {
        // Relies on Point2D being two plain floats, x then y, the same layout as borderVertices.
        std::memcpy(points, mesh.borderVertices.data(), mesh.borderVertices.size() * sizeof(float));
        points += mesh.borderVertices.size() / 2;
    }
    return geometry;
}

// The cast holds just for nodes made by colouredNode. Marking the material dirty is what makes the
// renderer pick up the new colour.
void setColour(QSGGeometryNode *node, const QColor &colour)
{
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != colour) {
        material->setColor(colour);
        node->markDirty(QSGNode::DirtyMaterial);
    }
}

} // namespace

WorldMapItem::WorldMapItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode.
    setFlag(ItemHasContents);
    _move.setDuration(kMoveMs);
    connect(&_move, &AnimationController::valueChanged, this, &WorldMapItem::stepMove);
    _settle.setSingleShot(true);
    connect(&_settle, &QTimer::timeout, this, &WorldMapItem::takeStill);
}

WorldMapItem::~WorldMapItem() = default;

// The store must not be null, as it is used straight away. It is not owned and has to outlive its
// use here.
void WorldMapItem::setStore(WorldMapStore *store)
{
    if (_store == store)
        return;
    if (_store)
        disconnect(_store, nullptr, this, nullptr);
    _store = store;
    _data.reset();
    // The new store's first target is then shown directly instead of being animated to from the
    // old view.
    _placed = false;
    _meshDirty = true;
    connect(_store, &WorldMapStore::statusChanged, this, &WorldMapItem::takeData);
    _store->ensureLoaded();
    // A store that was loaded earlier sends no further statusChanged, so its data is fetched here
    // as well.
    takeData();
}

void WorldMapItem::componentComplete()
{
    QQuickItem::componentComplete();
    // Waiting until the component is complete lets a store set earlier win over the shared one.
    if (!_store)
        setStore(WorldMapStore::shared());
}

void WorldMapItem::takeData()
{
    auto data = _store ? _store->data() : nullptr;
    // statusChanged also fires when loading starts or fails; the pointer is then still null and
    // nothing needs redoing.
    if (data == _data)
        return;
    _data = std::move(data);
    _meshDirty = true;
    _highlightDirty = true;
    pictureChanged();
    Q_EMIT loadedChanged();
    retarget();
    update();
}

void WorldMapItem::setHighlightCode(const QString &code)
{
    if (_highlight == code)
        return;
    _highlight = code;
    _highlightDirty = true;
    pictureChanged();
    Q_EMIT highlightCodeChanged();
    retarget();
    // Sent even if the viewport stays put, because the marker's visibility depends on the code
    // itself.
    Q_EMIT markerChanged();
    update();
}

void WorldMapItem::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    // The sea is coloured on every paint; this flag covers the land, highlight and borders.
    _colorsDirty = true;
    pictureChanged();
    Q_EMIT colorsChanged();
    update();
}

void WorldMapItem::setPrimaryColor(const QColor &color)
{
    if (_primary == color)
        return;
    _primary = color;
    _colorsDirty = true;
    pictureChanged();
    Q_EMIT colorsChanged();
    update();
}

QColor WorldMapItem::landColor() const
{
    return QColor::fromRgba(_dark ? 0xFF2C2C2E : 0xFFE3E3E3);
}

QColor WorldMapItem::borderColor() const
{
    return QColor::fromRgba(_dark ? 0xFF3A3A3C : 0xFFF4F4F4);
}

QColor WorldMapItem::seaColor() const
{
    return QColor::fromRgba(_dark ? 0xFF161618 : 0xFFD0D0D0);
}

// Blends the tint into an opaque colour, so the land underneath does not show through the
// highlight. In the light theme with the default primary, green goes from 208 towards 150: 208 -
// 58 * 0.22 is about 195.
QColor WorldMapItem::highlightColor() const
{
    const QColor sea = seaColor();
    auto mix = [](double under, double over) { return under + (over - under) * kHighlightOpacity; };
    return QColor::fromRgbF(float(mix(sea.redF(), _primary.redF())), float(mix(sea.greenF(), _primary.greenF())),
                            float(mix(sea.blueF(), _primary.blueF())));
}

MapViewport WorldMapItem::targetViewport() const
{
    const auto label = _data ? _data->labelOf(_highlight.isEmpty() ? std::nullopt : std::optional(_highlight))
                             : std::nullopt;
    if (label)
        return {*label, kHighlightZoom};
    // Missing data and a code without a label point both end at the default viewport.
    return MapViewport{};
}

bool WorldMapItem::markerVisible() const
{
    return _data && !_highlight.isEmpty() && _data->labelOf(_highlight);
}

// Uses the viewport shown now, not the target, so the marker travels with the map. Without a label
// the result is (0, 0), which is also a valid position: check markerVisible first.
QPointF WorldMapItem::markerPoint() const
{
    const auto label = _data && !_highlight.isEmpty() ? _data->labelOf(_highlight) : std::nullopt;
    return label ? _shown.toBox(size(), *label) : QPointF();
}

void WorldMapItem::retarget()
{
    // Leaving _placed false here means a highlight set before the data arrives becomes the initial
    // placement.
    if (!_data)
        return;
    const MapViewport target = targetViewport();
    if (!_placed) {
        _placed = true;
        _move.stop();
        _from = _to = _shown = target;
        Q_EMIT viewportChanged();
        Q_EMIT markerChanged();
        return;
    }
    // Nothing to do if the map is already there or on its way. Going from A to B and back to A in
    // mid-move does not stop here, since _to is B by then.
    if (target == _to && (_move.isAnimating() || _shown == target))
        return;
    // Starting from what is on screen avoids a jump when a move is interrupted. Both ends are set
    // before the controller is touched, because stepMove interpolates between them.
    _from = _shown;
    _to = target;
    _move.setValue(0.0);
    _move.animateTo(1.0, kMoveMs, Curves::easeInOutCubic);
}

void WorldMapItem::stepMove()
{
    _shown = MapViewport::lerp(_from, _to, _move.value());
    // Each step restarts the settle timer, so the wait for a still counts from the last step of
    // the move.
    pictureChanged();
    Q_EMIT viewportChanged();
    Q_EMIT markerChanged();
    update();
}

void WorldMapItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere change of position leaves the picture as it is, so the still can stay.
    if (newGeometry.size() != oldGeometry.size()) {
        pictureChanged();
        Q_EMIT markerChanged();
        update();
    }
}

void WorldMapItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        // The old window's signal must not keep reaching an item that has moved to another window.
        disconnect(_windowShown);
        // A still is taken only while the window shows.
        if (data.window)
            _windowShown = connect(data.window, &QWindow::visibleChanged, this, [this](bool shown) {
                // takeStill gives up on a hidden window without rearming the timer, so showing the
                // window has to start the wait again.
                if (shown && !_still)
                    pictureChanged();
            });
    }
    // A new pixel ratio makes the still's resolution wrong, and an item that was hidden when the
    // timer fired needs a fresh wait.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged || change == ItemVisibleHasChanged)
        pictureChanged();
}

void WorldMapItem::releaseResources()
{
    // The nodes (and the still's texture with them) are going: the meshes
    // come back, and a new still once the map shows again.
    QMetaObject::invokeMethod(this, &WorldMapItem::pictureChanged, Qt::QueuedConnection);
}

void WorldMapItem::setStillSource(QQuickItem *source)
{
    if (_stillSource == source)
        return;
    // Clearing the source needs no timer stop: a pending timeout finds it null in takeStill and
    // returns.
    _stillSource = source;
    pictureChanged();
    Q_EMIT stillSourceChanged();
}

// The common way back to meshes, and the start of a new round of grabs. Callers that alter the
// drawing call update() themselves; here it is needed just when a still was standing in for the
// meshes.
void WorldMapItem::pictureChanged()
{
    dropGrab();
    _grabTries = 0;
    _stillImage = QImage();
    if (_still) {
        _still = false;
        _meshDirty = true;
        update();
        Q_EMIT stillChanged();
    }
    if (_stillSource)
        _settle.start(kSettleMs);
}

void WorldMapItem::dropGrab()
{
    if (!_grab)
        return;
    // Let go from the event loop: this may run inside the grab's own signal.
    QMetaObject::invokeMethod(this, [grab = std::move(_grab)] {}, Qt::QueuedConnection);
    // With _grab null, a late ready signal from the old grab no longer matches and is ignored.
    _grab.reset();
}

void WorldMapItem::takeStill()
{
    QQuickWindow *w = window();
    if (_still || !_data || _move.isAnimating() || !_stillSource || !w || !w->isVisible() || !isVisible())
        return;
    // Rounds up to whole pixels but forgives floating-point noise: 667.0000000001 stays 667, while
    // 667.5 becomes 668.
    const double dpr = w->effectiveDevicePixelRatio();
    const QSize pixels(int(std::ceil(_stillSource->width() * dpr - 1e-6)),
                       int(std::ceil(_stillSource->height() * dpr - 1e-6)));
    // The still is stretched over this item's rectangle, so a source of another size would come
    // out distorted.
    if (pixels.isEmpty() || _stillSource->size() != size())
        return;
    // A grab that has not come back by now (its window never drew) is given
    // up for a new one, a few times.
    dropGrab();
    _grab = _stillSource->grabToImage(pixels);
    if (!_grab)
        return;
    // The first and second grab arm a retry after 2 seconds; the third counts to 3 and arms none,
    // though its result is still accepted if it comes.
    if (++_grabTries < kGrabTries)
        _settle.start(kGrabWaitMs);
    QQuickItemGrabResult *grab = _grab.data();
    // The lambda holds a raw pointer: a shared one stored in the grab's own connection would keep
    // the grab alive.
    connect(grab, &QQuickItemGrabResult::ready, this, [this, grab] {
        if (_grab.data() != grab)
            return;
        _settle.stop();
        const QImage image = grab->image();
        dropGrab();
        // The timer is stopped by now, so after an empty image the meshes stay until the next
        // change.
        if (image.isNull())
            return;
        _stillImage = image;
        _still = true;
        update();
        Q_EMIT stillChanged();
        // What the meshes and the layer held is freed on the render thread
        // over the next frame.
        HeapTrim::returnFreeMemorySoon(std::chrono::seconds(1));
    });
}

// Qt calls this with the GUI thread blocked, which is why the item's members can be read and
// written here without locks.
QSGNode *WorldMapItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *root = static_cast<WorldMapNode *>(old);
    if (!root) {
        root = new WorldMapNode;
        root->sea = new QSGSimpleRectNode;
        root->appendChildNode(root->sea);
        // Fresh nodes hold nothing yet, so whatever the flags said before, all parts must be
        // built.
        _meshDirty = _highlightDirty = _colorsDirty = true;
    }
    root->sea->setRect(boundingRect());
    root->sea->setColor(seaColor());

    // The still, once it is a texture, stands for the meshes (a still whose
    // texture went with the nodes is not drawn: the meshes show until the
    // next one is taken).
    if (_still && !_stillImage.isNull()) {
        QSGTexture *texture = window()->createTextureFromImage(_stillImage, QQuickWindow::TextureIsOpaque);
        _stillImage = QImage();
        if (texture) {
            root->dropStill();
            root->still = window()->createImageNode();
            // Deleting the image node then frees the texture too.
            root->still->setOwnsTexture(true);
            root->still->setTexture(texture);
            root->still->setFiltering(QSGTexture::Linear);
            root->appendChildNode(root->still);
        }
    }
    if (_still && root->still) {
        root->dropMeshes();
        // Set on each frame drawn from the still, so the meshes are rebuilt as soon as it goes.
        _meshDirty = true;
        root->still->setRect(boundingRect());
        return root;
    }
    root->dropStill();

    if (_meshDirty) {
        _meshDirty = false;
        _highlightDirty = true;
        root->dropMeshes();
        if (_data) {
            root->transform = new QSGTransformNode;
            root->transform->setFlag(QSGNode::OwnedByParent);
            std::vector<const CountryMesh *> all;
            all.reserve(_data->countries.size());
            for (const CountryMesh &mesh : _data->countries)
                all.push_back(&mesh);
            root->land = colouredNode(fillGeometry(all));
            // An empty placeholder that fixes the drawing order; the block below replaces it in
            // the same pass, as _highlightDirty was just set.
            root->highlight = colouredNode(fillGeometry({}));
            root->borders = colouredNode(borderGeometry(*_data));
            root->transform->appendChildNode(root->land);
            root->transform->appendChildNode(root->highlight);
            root->transform->appendChildNode(root->borders);
            root->appendChildNode(root->transform);
            _colorsDirty = true;
        }
    }
    // Without data just the sea is drawn. Past this point _data is set, because the transform is
    // built from it and each place that replaces _data also sets _meshDirty.
    if (!root->transform)
        return root;

    // A new highlight is a new node between the land and the borders.
    if (_highlightDirty) {
        _highlightDirty = false;
        // A code with no mesh gives an empty highlight, not an error.
        const CountryMesh *mesh = _highlight.isEmpty() ? nullptr : _data->meshOf(_highlight);
        std::vector<const CountryMesh *> meshes;
        if (mesh)
            meshes.push_back(mesh);
        auto *highlight = colouredNode(fillGeometry(meshes));
        // The old node marks the position, so the new one goes in before the old one is taken out.
        root->transform->insertChildNodeAfter(highlight, root->highlight);
        root->transform->removeChildNode(root->highlight);
        delete root->highlight;
        root->highlight = highlight;
        // The new node's material still has its default colour.
        _colorsDirty = true;
    }
    if (_colorsDirty) {
        _colorsDirty = false;
        setColour(root->land, landColor());
        setColour(root->highlight, highlightColor());
        setColour(root->borders, borderColor());
    }
    // Mapping the corners (0, 0) and (1, 1) of the unit square gives offset and scale. With origin
    // x -300 and far x 900 the scale is 1200, and a vertex at 0.5 lands at 300.
    const QSizeF box = size();
    const QPointF origin = _shown.toBox(box, {0, 0});
    const QPointF far = _shown.toBox(box, {1, 1});
    QMatrix4x4 matrix;
    matrix.translate(float(origin.x()), float(origin.y()));
    matrix.scale(float(far.x() - origin.x()), float(far.y() - origin.y()));
    // Setting the matrix marks the node dirty, so an unchanged one is skipped.
    if (root->transform->matrix() != matrix)
        root->transform->setMatrix(matrix);
    return root;
}
