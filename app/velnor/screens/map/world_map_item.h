#pragma once
// The world map view: the countries of the shared map data as scene-graph
// meshes (built once, moved by one transform per frame), filled in the land
// colour with one-pixel borders on the sea colour, the highlighted country
// filled in a tint of the primary colour. A change of the highlight moves
// the viewport over 900 ms (ease-in-out cubic) on the kit's frame clock from
// wherever it is; the first target once the data is there is shown at once.
// The marker point follows the highlighted country's label point.
// At rest the map can draw a still picture instead of its meshes: once
// nothing has changed for a moment, `stillSource` (an item that holds only
// the view as it shows, through its layer) is grabbed at the display's
// resolution and drawn in its place, and the meshes are let go; `still`
// tells the layer above it that it may go too. Any change brings the meshes
// back at once.

#include "ui/motion/animation_controller.h"
#include "velnor/screens/map/world_map.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSharedPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickItemGrabResult;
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
    Q_PROPERTY(QQuickItem *stillSource READ stillSource WRITE setStillSource NOTIFY stillSourceChanged)
    Q_PROPERTY(bool still READ still NOTIFY stillChanged)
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

    QQuickItem *stillSource() const { return _stillSource; }
    void setStillSource(QQuickItem *source);
    // Whether the still picture is drawn (or about to be) instead of the meshes.
    bool still() const { return _still; }

    // The store the item reads (the app's shared one unless a test sets another
    // before the item is shown).
    void setStore(WorldMapStore *store);

Q_SIGNALS:
    void highlightCodeChanged();
    void colorsChanged();
    void loadedChanged();
    void markerChanged();
    void viewportChanged();
    void stillSourceChanged();
    void stillChanged();

protected:
    void componentComplete() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void releaseResources() override;

private:
    void takeData();
    void retarget();
    void stepMove();
    // What the map shows changed: the still goes and a new one is taken
    // once the map has settled again.
    void pictureChanged();
    void takeStill();
    void dropGrab();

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

    QPointer<QQuickItem> _stillSource;
    QTimer _settle;
    QMetaObject::Connection _windowShown;
    // The grab under way, and how many were tried since the last change.
    QSharedPointer<QQuickItemGrabResult> _grab;
    int _grabTries = 0;
    bool _still = false;
    // The grabbed picture until the render thread has made it a texture.
    QImage _stillImage;
};
