#pragma once
// The world map view: the countries of the shared map data as scene-graph
// meshes (built once, moved by one transform per frame), filled in the land
// colour with one-pixel borders on the sea colour, the highlighted country
// filled in a tint of the primary colour. A change of the highlight moves
// the viewport over 900 ms (ease-in-out cubic) on the kit's frame clock from
// wherever it is; the first target once the data is there is shown at once.
// The marker point follows the highlighted country's label point.

#include "ui/motion/animation_controller.h"
#include "velnor/screens/map/world_map.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class WorldMapStore;

class WorldMapItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(WorldMapView)
    Q_PROPERTY(QString highlightCode READ highlightCode WRITE setHighlightCode NOTIFY highlightCodeChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY colorsChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor WRITE setPrimaryColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor seaColor READ seaColor NOTIFY colorsChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool markerVisible READ markerVisible NOTIFY markerChanged)
    // The marker point's coordinates (markerPoint).
    Q_PROPERTY(qreal markerX READ markerX NOTIFY markerChanged)
    Q_PROPERTY(qreal markerY READ markerY NOTIFY markerChanged)
public:
    explicit WorldMapItem(QQuickItem *parent = nullptr);
    ~WorldMapItem() override;

    // An empty code is no highlight.
    QString highlightCode() const { return _highlight; }
    void setHighlightCode(const QString &code);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    QColor primaryColor() const { return _primary; }
    void setPrimaryColor(const QColor &color);

    QColor landColor() const;
    QColor borderColor() const;
    QColor seaColor() const;
    // The highlight (primary at 22 %) as it shows over the sea.
    QColor highlightColor() const;

    bool loaded() const { return _data != nullptr; }
    bool markerVisible() const;
    // The middle of the marker's bottom edge, in the item's coordinates.
    QPointF markerPoint() const;
    qreal markerX() const { return markerPoint().x(); }
    qreal markerY() const { return markerPoint().y(); }

    MapViewport viewport() const { return _shown; }
    MapViewport targetViewport() const;
    bool moving() const { return _move.isAnimating(); }

    // The store the item reads (the app's shared one unless a test sets another
    // before the item is shown).
    void setStore(WorldMapStore *store);

Q_SIGNALS:
    void highlightCodeChanged();
    void colorsChanged();
    void loadedChanged();
    void markerChanged();
    void viewportChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void takeData();
    void retarget();
    void stepMove();

    WorldMapStore *_store = nullptr;
    std::shared_ptr<const WorldMapData> _data;
    QString _highlight;
    bool _dark = false;
    QColor _primary = QColor(0x21, 0x96, 0xF3);
    MapViewport _from, _to, _shown;
    bool _placed = false;
    AnimationController _move;
    bool _meshDirty = true;
    bool _highlightDirty = true;
    bool _colorsDirty = true;
};
