#pragma once
// The route a popup is shown in, and the surface that grows out of its
// anchor. CommonPopupRoute is a modal, non-opaque route of the navigator:
// it places its content against the anchor (over the anchor's end edge, or
// at a point), re-reads the anchor when the view's metrics change, and
// morphs from the anchor's snapshot into the popup and back again
// (PopupMorph). The press that opened the popup is carried into it: the
// anchor calls the route's CarriedPress hooks, which the content (a menu)
// fills in. A tap outside the popup closes it while it is the top route.
//
//   auto *route = new CommonPopupRoute([box] { return box->sourceRect(); }, options);
//   route->setContent(new CommonPopupMenu(route->host()));
//   navigator->push(route);
//   CommonPopupRoute::of(item)->runPicked(action);   // after the popup shrank back

#include "ui/glass/liquid_glass_geometry.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_placement.h"
#include "ui/popups/popup_route_motion.h"

#include <QColor>
#include <QEventPoint>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class BlurLayer;
class LiquidGlass;
class PopupSurfacePainter;
class ScopeTracker;

// The hooks the press that opened a popup calls while it continues in the
// popup; the popup's content fills them in. One per route.
struct CarriedPress {
    std::function<void(QPointF)> slide;   // scene position
    std::function<void(QPointF)> release; // scene position
    std::function<void()> cancel;
    void clear() { slide = release = nullptr, cancel = nullptr; }
};

// The state of a mouse event's point by the event's type (a move made with
// its button set reads as a press on the point itself).
inline QEventPoint::State popupPointStateOf(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
        return QEventPoint::Pressed;
    case QEvent::MouseButtonRelease:
        return QEventPoint::Released;
    default:
        return QEventPoint::Updated;
    }
}

// Paints a continuous-corner shape with its shadows (blurred, under the
// fill, or only outside the shape), and optionally an image centred in it,
// as scene-graph geometry. The popup's morph, the menu card and the card's
// dimming draw through it.
class PopupSurfacePainter : public QQuickItem {
    Q_OBJECT
public:
    explicit PopupSurfacePainter(QQuickItem *parent = nullptr);

    // All in the painter's own coordinates.
    void setShape(const QRectF &rect, double radius);
    void setFill(const QColor &fill);
    void setShadows(const QList<BoxShadow> &shadows, double alphaFactor);
    // Shadows fall only outside the shape (so a translucent fill is not darkened).
    void setShadowsOutside(bool outside);
    bool shadowsOutside() const { return _shadowsOutside; }
    // A glass rim's dark hairline round the shape, over the fill.
    void setRimLine(const std::optional<LiquidGlassRim> &rim);
    const std::optional<LiquidGlassRim> &rimLine() const { return _rim; }
    void setImage(const QImage &image, const QRectF &rect, double opacity);
    QRectF shapeRect() const { return _rect; }
    double radius() const { return _radius; }
    QColor fill() const { return _fill; }
    double imageOpacity() const { return _imageOpacity; }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QRectF _rect;
    double _radius = 0;
    QColor _fill;
    QList<BoxShadow> _shadows;
    double _shadowFactor = 1;
    bool _shadowsOutside = false;
    std::optional<LiquidGlassRim> _rim;
    QImage _image;
    QRectF _imageRect;
    double _imageOpacity = 0;
    bool _imageDirty = false;
};

class CommonPopupRoute;

// The shape that grows out of the anchor into the popup, painted for every
// frame of the route's animation: its shadows outside it, its fill, the
// anchor's snapshot fading out, and the content fading in through a blur
// that sharpens as it comes (cut to the shape while opening). The content
// keeps its final place for layout and hit testing; only its drawing moves.
class PopupMorph : public QQuickItem {
    Q_OBJECT
public:
    explicit PopupMorph(CommonPopupRoute *route, QQuickItem *parent = nullptr);

    // The content's parent.
    QQuickItem *contentHost() const { return _contentHost; }
    // Paints the current frame (on every tick of the route's animation).
    void refresh();

    // What the last refresh showed (for tests and the gallery).
    QRectF shapeRect() const;
    double shapeRadius() const;
    bool drawsSurface() const;
    double contentOpacity() const;
    QTransform contentTransform() const;
    // The content's blur (logical pixels) and whether it is cut to the shape.
    double contentBlur() const;
    bool contentClipped() const;
    PopupSurfacePainter *surface() const { return _surface; }
    BlurLayer *contentLayer() const { return _blur; }

private:
    void paintFrame(const std::optional<PopupMorphFrame> &frame, bool returning);
    void showContentPlain();

    QPointer<CommonPopupRoute> _route;
    QQuickItem *_stage;
    LiquidGlass *_glass = nullptr;
    PopupSurfacePainter *_surface;
    BlurLayer *_blur;
    QQuickItem *_contentHost;
    QRectF _shape;
    double _radius = 0;
    bool _drawsSurface = false;
};

class CommonPopupRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by PopupMenus or CommonPopupBox.")
    // Whether the morph still draws the popup's surface.
    Q_PROPERTY(bool platter READ platter NOTIFY platterChanged)
    // Where the popup stands, in the route's coordinates.
    Q_PROPERTY(QRectF popupRect READ popupRect NOTIFY popupRectChanged)
    // The popup's content (a CommonPopupMenu for menus).
    Q_PROPERTY(QQuickItem *content READ content CONSTANT)
public:
    using AnchorFunction = std::function<std::optional<QRectF>()>;
    struct Options {
        PopupPlacement placement = PopupPlacement::overAnchorEnd;
        std::optional<QRectF> avoid; // route coordinates
        bool elevated = false;
        // The anchor's fill, the colour the card grows from and returns
        // to: as the anchor showed it when the popup opened (its snapshot
        // is of that moment too).
        QColor sourceColor = Qt::transparent;
        // The popup grows out of a snapshot of its anchor (and returns into it).
        bool snapshot = false;
    };

    CommonPopupRoute(AnchorFunction anchor, Options options, QQuickItem *parent = nullptr);
    ~CommonPopupRoute() override;

    // The item the content is built into (inside the route's scopes).
    QQuickItem *host() const { return _host; }
    void setContent(QQuickItem *content);
    QQuickItem *content() const { return _content; }
    PopupMorph *morph() const { return _morph; }

    const Options &options() const { return _options; }
    bool hasSnapshotSlot() const { return _options.snapshot; }
    const QImage &snapshot() const { return _snapshot; }
    void setSnapshot(const QImage &image);
    QColor surfaceColor() const;
    bool glassOn() const;

    bool platter() const { return _motion->platter(); }
    PopupRouteMotion *motion() const { return _motion; }
    CarriedPress &carriedPress() { return _carried; }
    // A picked row's action: at once, or once the popup has shrunk back
    // into its anchor and the route is gone.
    void runPicked(std::function<void()> action);
    // The content opened a sub-level: it draws its own surface from now on.
    void unfolded();

    QRectF anchorRect() const { return _anchor; }
    QRectF popupRect() const { return _popupRect; }
    // Reads the anchor again after the next frame (when the view changed).
    void scheduleSync();

    // The popup route that holds `item`, or null.
    static CommonPopupRoute *of(const QQuickItem *item) { return nearestScope<CommonPopupRoute>(item); }

Q_SIGNALS:
    void platterChanged();
    void popupRectChanged();
    // The exit has played: the popup is gone (emitted once, before picked
    // actions run).
    void removed();

protected:
    void runEntrance() override;
    void runExit() override;
    void updateTransition() override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    // The barrier's press by assistive technology closes the popup as a tap outside it does.
    void barrierTapped() override { dismissTapped(); }

private:
    void layoutPopup();
    void dismissTapped();
    void finishRemoval();

    AnchorFunction _anchorFunction;
    Options _options;
    QQuickItem *_scopes;
    QQuickItem *_host;
    PopupMorph *_morph = nullptr;
    QPointer<QQuickItem> _content;
    PopupRouteMotion *_motion = nullptr;
    CarriedPress _carried;
    PopupPin _pin;
    QRectF _anchor;
    bool _anchorRead = false;
    bool _syncScheduled = false;
    QRectF _popupRect;
    QImage _snapshot;
    bool _dismissPressed = false;
    bool _removed = false;
    ScopeTracker *_media = nullptr;
    // Follows the card's theme; gone before the route's items leave it.
    ScopeTracker *_theme = nullptr;
};
