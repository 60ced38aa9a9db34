#pragma once
// Secondary content that is not a full page opens through `showSheet`,
// `showFormSheet` and `showExtend`, which pick the presentation from the
// view scope when they open (a sheet keeps it when the window later crosses
// the breakpoint):
//  - mobile layout: a bottom snap sheet (SnapSheetRoute) that rests at two
//    stops, follows the finger, hands a pull below its lowest stop over to
//    its presentation and closes on a flick down; a wheel steps its stops;
//  - wide layout: a side sheet (SideSheetRoute) sliding in from the right
//    at SideSheetLayout::widthFor of the view, dragged back like a page;
//    `showFormSheet` shows a centred form sheet (FormSheetRoute) with the
//    alert motion instead.
// The content learns where it is from SheetProvider; every way of closing
// goes through the navigator, so pop guards apply.
//
//   QML:  Sheets.showSheet(item, component, {title: "..."}).done.connect(r => ...)
//   C++:  showSheet(item, [](QQuickItem *host) { return content; }, onResult);
//
// A page's cover (sheetCoverOf) tells how far a sheet above it covers it.
// SheetScrollController binds a Flickable in a bottom sheet to the sheet's
// model (the sheet binds its first Flickable by itself): one upward gesture
// grows the sheet and then scrolls the list, a downward one pulls the sheet
// only when it began with the list at its top, and a wheel at the list's top
// steps the sheet. SheetOverhangLift keeps a docked item in place while the
// sheet is pulled below its lowest stop.

#include "ui/navigation/base_navigator.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"
#include "ui/sheets/sheet_model.h"

#include <QElapsedTimer>
#include <QMarginsF>
#include <QJSValue>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Surface;
class ScopeTracker;

// The scope that tells content how it is presented.
class SheetProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Type type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QString typeText READ typeText NOTIFY typeChanged)
public:
    // In the order of SheetType.
    enum Type { Page, BottomSheet, SideSheet, FormSheet };
    Q_ENUM(Type)

    explicit SheetProvider(QQuickItem *parent = nullptr);
    Type type() const { return _type; }
    void setType(Type type);
    SheetType sheetType() const { return SheetType(_type); }
    QString typeText() const { return sheetTypeText(sheetType()); }

    // The nearest provider's type above `item`, none without one.
    static std::optional<SheetType> typeOf(const QQuickItem *item);
    static SheetForm formOf(const QQuickItem *item, bool hasActions, bool hasConfirmation, bool hasPrimary,
                            bool hasSearch);

Q_SIGNALS:
    void typeChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    Type _type = Page;
};

// How far a sheet above covers a route: 0..1, following the animation of the
// sheet route directly above. Kept on the route it belongs to, so it goes
// with its route.
class SheetCover : public QObject {
    Q_OBJECT
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
public:
    explicit SheetCover(QObject *parent = nullptr) : QObject(parent) {}
    double value() const;
    AnimationController *parentAnimation() const { return _parent; }
    void setParentAnimation(AnimationController *animation);

    // The cover of `route` (any item of a navigator), made on first use.
    static SheetCover *of(QQuickItem *route);

Q_SIGNALS:
    void valueChanged();

private:
    QPointer<AnimationController> _parent;
    QMetaObject::Connection _connection;
};

// The cover of the route that holds `item`; null (reads as 0) outside any navigator.
SheetCover *sheetCoverOf(const QQuickItem *item);
// The navigator sheets of `context` open on; null (logged) without one.
Navigator *sheetNavigatorOf(const QQuickItem *context);

// The dismiss-handler slot of a bottom or form sheet: content that must
// finish something before its sheet closes puts an asynchronous handler
// here. The route makes it empty and it goes with the route.
class SheetDismissSlot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read with Sheets.dismissSlotOf.")
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    explicit SheetDismissSlot(QObject *parent = nullptr) : QObject(parent) {}
    QJSValue handler() const { return _handler; }
    void setHandler(const QJSValue &handler);
    // The slot of the bottom or form sheet that holds `item`, or null.
    static SheetDismissSlot *of(const QQuickItem *item);

Q_SIGNALS:
    void handlerChanged();

private:
    QJSValue _handler;
};

// What sheet routes share: driving the cover of the route beneath.
class SheetCovering {
public:
    explicit SheetCovering(Route *route) : _route(route) {}
    ~SheetCovering() { uncover(); }
    void follow(); // the route beneath may have changed

private:
    void uncover();
    Route *_route;
    QPointer<SheetCover> _cover;
};

class SnapSheetRoute;

// The moving surface of a bottom sheet: laid out at the full view size and
// placed by its scale and position only; a vertical drag on it moves the
// sheet, a wheel steps its stops; it hands drags and wheels over between the
// sheet and the Flickables bound to it.
class SheetSurface : public QQuickItem {
    Q_OBJECT
public:
    explicit SheetSurface(SnapSheetRoute *route);
    SheetModel *model() const;
    SnapSheetRoute *route() const { return _route; }

    void bind(class SheetScrollController *controller);
    void unbind(class SheetScrollController *controller);
    // The primary list: the first Flickable of the content, bound without asking.
    void bindPrimary(QQuickItem *content);
    // The controller bound to `flickable`, or null.
    class SheetScrollController *controllerFor(const QQuickItem *flickable) const;
    bool dragging() const { return _dragging; }
    // Pointer events of the gesture (also those the route receives for it).
    bool handlePointer(QQuickItem *target, QEvent *event);
    // The pointer's grab went elsewhere.
    void pointerLost(bool touch);

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    // Wheels over a bound list come here first.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool handleWheel(QQuickItem *target, QWheelEvent *event);
    QQuickItem *boundFlickableAt(QQuickItem *item) const;
    void moveBy(double up);
    void scrollContent(double up);
    void finish(bool cancelled);
    double velocity() const;

    SnapSheetRoute *_route;
    QList<QPointer<SheetScrollController>> _controllers;
    QPointer<SheetScrollController> _primary;
    // The gesture.
    bool _tracking = false, _dragging = false, _grabbing = false, _touch = false;
    bool _draggingSheet = false, _startedAtTop = true;
    int _pointId = -1;
    qint64 _pressTime = -1;
    QPointF _start, _last;
    QPointer<QQuickItem> _flickable;
    struct Sample {
        qint64 time;
        double y;
    };
    QList<Sample> _samples;
    std::optional<qint64> _lastWheel;
};

class SnapSheetRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by Sheets.showSheet.")
    Q_PROPERTY(SheetModel *model READ model CONSTANT)
    Q_PROPERTY(QQuickItem *surface READ surface CONSTANT)
    Q_PROPERTY(QQuickItem *content READ content NOTIFY contentChanged)
public:
    explicit SnapSheetRoute(QQuickItem *parent = nullptr);
    ~SnapSheetRoute() override;

    SheetModel *model() const { return _model; }
    SheetSurface *surface() const { return _surface; }
    QQuickItem *host() const { return _host; }
    QQuickItem *content() const { return _content; }
    void setContent(QQuickItem *content);
    // The snap sheet directly above, or null.
    SnapSheetRoute *nextSheet() const;
    // Lays the sheet out now (otherwise it happens before the next frame).
    void layoutNow() { ensurePolished(); }
    // How often the content was laid out with a new height limit.
    int contentLayouts() const { return _contentLayouts; }
    double closeVelocity() const { return _closeVelocity; }

    // Closes with a presentation velocity: asks the navigator, and springs
    // back should a pop guard refuse.
    void close(double velocity);
    void restore(double velocity);
    double keyboard() const;

Q_SIGNALS:
    void contentChanged();

protected:
    void runEntrance() override;
    void runExit() override;
    void updateTransition() override;
    void updatePolish() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void didChangeNext(Route *next) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void mouseUngrabEvent() override;
    void touchUngrabEvent() override;

private:
    void layoutContent(double limit);
    void layoutSheet(double height);
    void placeSurface();
    double naturalHeight() const;

    SheetModel *_model = nullptr;
    SheetSurface *_surface = nullptr;
    QQuickItem *_theme = nullptr;
    Surface *_background = nullptr;
    class OutlineClip *_sheetClip = nullptr;
    SheetProvider *_host = nullptr;
    QQuickItem *_content = nullptr;
    SheetCovering _covering;
    ScopeTracker *_media = nullptr;
    double _closeVelocity = 0;
    double _sheetHeight = 0;
    std::optional<double> _usedLimit;
    int _contentLayouts = 0;
    bool _layingOut = false;
};

// Binds a Flickable to the bottom sheet around it; outside a sheet it
// changes nothing (a plain list).
//
//   SheetScrollController { flickable: list }
class SheetScrollController : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QQuickItem *flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    // Bound to a sheet's model.
    Q_PROPERTY(bool bound READ bound NOTIFY boundChanged)
    // The sheet is open (always true outside a sheet): scroll bars show only then.
    Q_PROPERTY(bool open READ open NOTIFY openChanged)
    // While set (a scroll bar's thumb is dragged) drags and wheels only scroll the list.
    Q_PROPERTY(bool scrubbing READ scrubbing WRITE setScrubbing NOTIFY scrubbingChanged)
    // The list's activity while its sheet settles, in place of plain rest:
    // set when the sheet starts settling with the list at rest, or when the
    // list comes to rest during a settle; cleared when the settle ends or the
    // list moves by itself (a drag or a flick is its own activity). Whatever
    // follows the list's motion (a scroll bar, a header) reads it as the list
    // moving with its sheet.
    Q_PROPERTY(bool settling READ settling NOTIFY settlingChanged)
public:
    explicit SheetScrollController(QObject *parent = nullptr);
    ~SheetScrollController() override;
    QQuickItem *flickable() const { return _flickable; }
    void setFlickable(QQuickItem *flickable);
    bool bound() const { return surface() != nullptr; }
    SheetModel *model() const;
    bool open() const;
    bool scrubbing() const { return _scrubbing; }
    void setScrubbing(bool scrubbing);
    bool settling() const { return _settling; }

    void classBegin() override {}
    void componentComplete() override;

    // The controller that binds `flickable` to the bottom sheet it lies
    // in, or null (no sheet, or the list is not bound to it).
    static SheetScrollController *controllerOf(const QQuickItem *flickable);

    // Scroll facts of the bound Flickable, read through its properties.
    static bool atTop(const QQuickItem *flickable);
    static double minY(const QQuickItem *flickable);
    static double maxY(const QQuickItem *flickable);

Q_SIGNALS:
    void flickableChanged();
    void boundChanged();
    void openChanged();
    void scrubbingChanged();
    void settlingChanged();

private Q_SLOTS:
    void followSettling();
    void noteContentY();

private:
    friend class SheetSurface;
    void rebind();
    void setSettling(bool settling);
    // Keeps a list anchored at its bottom in place while its height changes.
    void correctReversed();
    void attachTo(SheetSurface *surface);
    // Null also while the surface is being destroyed.
    SheetSurface *surface() const { return aliveAs<SheetSurface>(_surface); }
    QPointer<QQuickItem> _flickable;
    QPointer<QQuickItem> _surface;
    ScopeTracker *_tracker = nullptr;
    QMetaObject::Connection _openConnection;
    QMetaObject::Connection _settlingConnection;
    QList<QMetaObject::Connection> _listConnections;
    bool _scrubbing = false;
    bool _settling = false;
    bool _complete = false;
    double _listHeight = 0, _listContentY = 0;
};

// Moves its children up by the bottom sheet's overhang, so a docked item
// stays put on screen while the sheet is pulled below its lowest stop.
class SheetOverhangLift : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double lift READ lift NOTIFY liftChanged)
public:
    explicit SheetOverhangLift(QQuickItem *parent = nullptr);
    double lift() const { return _lift; }

Q_SIGNALS:
    void liftChanged();

private:
    void sync();
    class LiftTransform *_transform;
    ScopeTracker *_tracker;
    QMetaObject::Connection _connection;
    double _lift = 0;
};

class SideSheetRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by Sheets.showSheet.")
    Q_PROPERTY(QQuickItem *panel READ panel CONSTANT)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    explicit SideSheetRoute(QQuickItem *parent = nullptr);
    QQuickItem *panel() const { return _panel; }
    QQuickItem *host() const { return _host; }
    void setContent(QQuickItem *content);
    bool dragging() const { return _dragBack; }
    double panelWidth() const;
    // The barrier's part that the panel covers (the panel's width as its
    // right inset), taken off the barrier's area for assistive technology.
    QMarginsF barrierClip() const { return barrierSemanticsClip(); }
    // The name the panel is announced by (its role is a dialog): none when
    // the theme is made for iOS or macOS, else the toolkit's dialog label.
    QString routeLabel() const;

Q_SIGNALS:
    void draggingChanged();

protected:
    void runEntrance() override;
    void runExit() override;
    void updateTransition() override;
    // The scrim darkens along the standard ease with the panel's animation.
    QColor currentBarrierColor() const override;
    void didChangePrevious(Route *previous) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    bool handlePointer(QEvent *event);
    void endDrag(double velocity);
    bool canDragBack() const;
    void updateRouteLabel();

    QQuickItem *_panel = nullptr;
    SheetProvider *_host = nullptr;
    SheetCovering _covering;
    ScopeTracker *_view = nullptr;
    ScopeTracker *_theme = nullptr;
    QSizeF _lastPanelSize;
    bool _dragBack = false;
    bool _tracking = false, _dragging = false;
    QPointF _start, _last;
    QList<QPair<qint64, double>> _samples;
};

class FormSheetRoute : public AlertRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by Sheets.showFormSheet.")
    Q_PROPERTY(QRectF card READ cardRect NOTIFY valueChanged)
public:
    explicit FormSheetRoute(QQuickItem *parent = nullptr);
    QQuickItem *host() const { return _host; }
    void setFormContent(QQuickItem *content);
    QRectF cardRect() const;
    double cardRadius() const;

protected:
    void runEntrance() override;
    void updateTransition() override;
    void didChangePrevious(Route *previous) override;

private:
    QQuickItem *_sink = nullptr;
    Surface *_card = nullptr;
    class OutlineClip *_cardClip = nullptr;
    SheetProvider *_host = nullptr;
    QQuickItem *_form = nullptr;
    SheetCovering _covering;
    ScopeTracker *_media = nullptr;
};

// Builds the content into `host` (the SheetProvider it lives in).
using SheetBuilder = std::function<QQuickItem *(QQuickItem *host)>;
using SheetResult = std::function<void(const QVariant &)>;

struct ExtendProps {
    bool forcePage = false; // a page also in the wide layout
};

// Null when there is no navigator (`onResult` then runs at once without a result).
PageResult *showSheet(QQuickItem *context, SheetBuilder build, SheetResult onResult = {});
PageResult *showFormSheet(QQuickItem *context, SheetBuilder build, SheetResult onResult = {});
PageResult *showExtend(QQuickItem *context, SheetBuilder build, ExtendProps props = {}, SheetResult onResult = {});

class Sheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    Q_INVOKABLE PageResult *showSheet(QQuickItem *context, QQmlComponent *component,
                                      const QVariantMap &properties = {});
    Q_INVOKABLE PageResult *showFormSheet(QQuickItem *context, QQmlComponent *component,
                                          const QVariantMap &properties = {});
    Q_INVOKABLE PageResult *showExtend(QQuickItem *context, QQmlComponent *component,
                                       const QVariantMap &properties = {}, bool forcePage = false);
    // Pops the sheet that holds `item` (through its navigator's pop guards).
    Q_INVOKABLE bool close(QQuickItem *item);
    Q_INVOKABLE SheetDismissSlot *dismissSlotOf(QQuickItem *item) const { return SheetDismissSlot::of(item); }
    // Whether `item`'s content fills the stop of the bottom sheet it lies in.
    // A snap sheet sizes its stops to its content (short content gets stops
    // of its own height), so content never fills a stop: false, also outside
    // any sheet.
    Q_INVOKABLE bool fillsDetentOf(QQuickItem *item) const;
    static Sheets *create(QQmlEngine *, QJSEngine *) { return new Sheets; }
};
