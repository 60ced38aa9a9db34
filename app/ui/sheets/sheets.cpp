/*
 * Opens sheets above a navigator: a bottom sheet dragged and sprung between heights, a side sheet
 * sliding in from the right, and a form card. The entry points at the end pick the kind, build the
 * content into the route's SheetProvider, push the route and report its result through a
 * PageResult. In a bottom sheet, SheetSurface turns pointer and wheel events into calls on
 * SheetModel, whose changes schedule a polish that lays out the content and places the surface.
 * Scroll controllers tie lists in the content to that surface, so one gesture can move both. Each
 * route also drives the cover of the route beneath with its own animation.
 */
#include "ui/sheets/sheets.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "l10n/app_localizations.h"
#include "l10n/messages_all.h"
#include "ui/item_accessible.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/route_motion.h"
#include "ui/surfaces/outline_clip.h"
#include "ui/surfaces/surface_item.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/view_scope.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QMatrix4x4>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {
using Status = AnimationController::Status;
// Slack for comparing offsets held as doubles: a list within this distance of its smallest offset
// counts as at its top, and a drag remainder no larger than this is not handed to the list.
constexpr double sheetsEpsilon = 1e-10;
// Top corners of the bottom sheet.
constexpr double sheetRadius = 28;
// How long the colour of a sheet's surface fades into a new theme's.
constexpr int sheetColorFadeMs = 200;
// Wheel turns closer than this move the sheet one stop at most.
constexpr qint64 wheelPauseMs = 500;

// The child of its navigator that holds `item` (the item's route), or null.
QQuickItem *routeItemOf(const QQuickItem *item)
{
    const QQuickItem *child = item;
    // `child` trails one step behind `p`, so when `p` turns out to be a navigator, `child` is that
    // navigator's direct child. The walk stops at the nearest navigator, so with nested ones the
    // inner route is found.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; child = p, p = p->parentItem()) {
        if (qobject_cast<Navigator *>(p))
            return const_cast<QQuickItem *>(child);
    }
    return nullptr;
}

// The content fills `host` (its own height is set by the host's user).
void fillHost(QQuickItem *host, QQuickItem *content)
{
    if (!content)
        return;
    // Content that already has an owner keeps it; the rest is owned by the host, so it is deleted
    // along with the sheet.
    if (!content->parent())
        content->setParent(host);
    content->setParentItem(host);
    content->setPosition({0, 0});
    content->setSize(host->size());
}

// Infinity stands for "no height of its own": callers take the smaller of this and the room they
// have. With 600 of room, an implicit height of 240 gives 240, while an implicit height of 0, or
// no content, gives the full 600.
double naturalHeightOf(const QQuickItem *content)
{
    return content && content->implicitHeight() > 0 ? content->implicitHeight()
                                                     : std::numeric_limits<double>::infinity();
}

// A MediaScope that hides the keyboard from the content (the sheet already clears it).
MediaScope *withoutKeyboard(QQuickItem *parent)
{
    auto *media = new MediaScope(parent);
    media->setBottomInset(0);
    return media;
}

double keyboardAt(const QQuickItem *item) { return MediaScope::pairOf(item).inset; }

// Takes the presses that reach it, so a press on a sheet's empty part is not
// a tap on the barrier behind it.
class SheetPressSink : public QQuickItem {
public:
    explicit SheetPressSink(QQuickItem *parent) : QQuickItem(parent)
    {
        // A QQuickItem accepts no mouse button and no touch by default, so without these two calls
        // the presses would pass through to the barrier.
        setAcceptedMouseButtons(Qt::LeftButton);
        setAcceptTouchEvents(true);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void touchEvent(QTouchEvent *event) override { event->accept(); }
};

// A ListView laid out from the bottom up (verticalLayoutDirection BottomToTop).
bool isAnchoredAtBottom(const QQuickItem *flickable)
{
    // The property is looked up by name on the meta-object, so a plain Flickable, which has no
    // layout direction, simply answers false.
    const QMetaObject *type = flickable->metaObject();
    const int index = type->indexOfProperty("verticalLayoutDirection");
    if (index < 0 || !type->property(index).isEnumType())
        return false;
    const QMetaProperty property = type->property(index);
    const QVariant direction = property.read(flickable);
    // Compared by the enumeration's own key (its value is not 1).
    int value = -1;
    // The variant holds the list's own enum type, which is not included here, so its bytes are
    // copied out. The length is the smaller of the two sizes, so neither side is overrun.
    std::memcpy(&value, direction.constData(), std::min<std::size_t>(sizeof value, direction.metaType().sizeOf()));
    return value == property.enumerator().keyToValue("BottomToTop");
}

// The distance in scene units a pointer must pass before its move counts as a drag. The caller
// compares strictly: a finger that moved exactly 18 has not started one yet.
double pointerSlop(bool touch) { return touch ? 18.0 : 1.0; }

// Finds the point that belongs to the tracked gesture. A mouse has a single point, and at a touch
// begin no id has been noted yet, so both use the first one. Null means that the event carries no
// points or does not include the tracked finger.
const QEventPoint *trackedPoint(QPointerEvent *event, int id, bool touch)
{
    if (event->pointCount() == 0)
        return nullptr;
    if (!touch || event->isBeginEvent())
        return &event->point(0);
    for (const QEventPoint &p : event->points()) {
        if (p.id() == id)
            return &p;
    }
    return nullptr;
}

bool isTouch(const QEvent *event)
{
    const auto type = event->type();
    return type == QEvent::TouchBegin || type == QEvent::TouchUpdate || type == QEvent::TouchEnd
           || type == QEvent::TouchCancel;
}
} // namespace

// ---- provider and covers ---------------------------------------------------

SheetProvider::SheetProvider(QQuickItem *parent) : QQuickItem(parent) {}

void SheetProvider::setType(Type type)
{
    if (type == _type)
        return;
    _type = type;
    Q_EMIT typeChanged();
}

// Answers for the nearest provider above the item; an empty result means the item is not inside
// one, and formOf passes that on as it is.
std::optional<SheetType> SheetProvider::typeOf(const QQuickItem *item)
{
    if (auto *provider = nearestScope<SheetProvider>(item))
        return provider->sheetType();
    return std::nullopt;
}

SheetForm SheetProvider::formOf(const QQuickItem *item, bool hasActions, bool hasConfirmation, bool hasPrimary,
                                bool hasSearch)
{
    return SheetForm::of(typeOf(item), hasActions, hasConfirmation, hasPrimary, hasSearch);
}

void SheetProvider::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Its content fills it.
    for (QQuickItem *child : childItems())
        child->setSize(newGeometry.size());
}

// A child added later gets the current size at once, because geometryChange runs when the provider
// itself is resized and might not come again.
void SheetProvider::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange && data.item)
        data.item->setSize(size());
}

// Clamped, so an animation that springs past its end, say to 1.04, still reads as fully covered.
// Without an animation nothing covers the route and the value is 0.
double SheetCover::value() const { return _parent ? std::clamp(_parent->value(), 0.0, 1.0) : 0.0; }

void SheetCover::setParentAnimation(AnimationController *animation)
{
    if (animation == _parent)
        return;
    // Read before the animation is swapped, to compare afterwards: going from one animation at 1
    // to another at 1 changes nothing for listeners and emits nothing. The old connection must go
    // too, or the former animation would keep signalling for this cover.
    const double before = value();
    disconnect(_connection);
    _parent = animation;
    if (animation)
        _connection = connect(animation, &AnimationController::valueChanged, this, &SheetCover::valueChanged);
    if (value() != before)
        Q_EMIT valueChanged();
}

// Returns the cover found among the route's direct children and makes one when there is none, so
// asking creates it on demand. The search does not go deeper, so a cover belonging to a nested
// route is not mistaken for this one.
SheetCover *SheetCover::of(QQuickItem *route)
{
    if (!route)
        return nullptr;
    if (auto *cover = route->findChild<SheetCover *>(QString(), Qt::FindDirectChildrenOnly))
        return cover;
    return new SheetCover(route);
}

SheetCover *sheetCoverOf(const QQuickItem *item) { return SheetCover::of(routeItemOf(item)); }

void SheetDismissSlot::setHandler(const QJSValue &handler)
{
    if (handler.strictlyEquals(_handler))
        return;
    _handler = handler;
    Q_EMIT handlerChanged();
}

// Climbs from the item's parent to the nearest bottom or form sheet route and returns the slot
// which that route made in its constructor. The walk ends at the first such route, so an inner
// sheet never answers with the slot of an outer one.
SheetDismissSlot *SheetDismissSlot::of(const QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (dynamic_cast<SnapSheetRoute *>(p) || dynamic_cast<FormSheetRoute *>(p))
            return p->findChild<SheetDismissSlot *>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

// Null is a normal answer that callers must handle: they finish their result with an empty value
// and open nothing.
Navigator *sheetNavigatorOf(const QQuickItem *context)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        CommonPrint::log(QStringLiteral("A sheet was opened from an item without a navigator"));
    return navigator;
}

// Ties the cover of the route directly below in the stack to this route's animation. It is run
// again whenever the stack changes: if another route now lies beneath, the old cover is released
// first and the new one is taken; if it is the same, nothing happens. The bottom route, at index
// 0, has nothing to cover.
void SheetCovering::follow()
{
    // A leaving sheet keeps driving the cover while its exit plays.
    if (!_route->isActive())
        return;
    Navigator *navigator = _route->navigator();
    QQuickItem *beneath = nullptr;
    if (navigator) {
        const int index = navigator->indexOf(_route);
        if (index > 0)
            beneath = navigator->routes().at(index - 1);
    }
    SheetCover *cover = beneath ? SheetCover::of(beneath) : nullptr;
    if (cover == _cover)
        return;
    uncover();
    if (cover) {
        cover->setParentAnimation(_route->animation());
        _cover = cover;
    }
}

void SheetCovering::uncover()
{
    // A newer sheet that took the cover over keeps it.
    if (_cover && _cover->parentAnimation() == _route->animation())
        _cover->setParentAnimation(nullptr);
    _cover = nullptr;
}

// ---- bottom sheet ----------------------------------------------------------

SnapSheetRoute::SnapSheetRoute(QQuickItem *parent)
    : Route(parent), _covering(this)
{
    // The order here matters further down: the surface holds the theme, the theme holds the
    // background and the clip, and the clip holds a media scope around the host. updatePolish
    // sizes each of these by hand and reaches the media scope as the host's parent item, so the
    // nesting must stay as it is.
    setOpaque(false);
    setBarrierDismissible(true);
    setTransitionDuration(1); // moved by springs, see runEntrance
    _model = new SheetModel(animation(), [this](double velocity) { close(velocity); }, this);
    new SheetDismissSlot(this);
    _surface = new SheetSurface(this);
    // Scaling from the top keeps the top edge where placeSurface puts it and shrinks the sheet
    // evenly from both sides, when another sheet covers it.
    _surface->setTransformOrigin(QQuickItem::Top);
    _theme = new ElevatedSurfaceTheme(_surface);
    _background = new Surface(_theme);
    _background->setLevel(int(SurfaceLevel::page));
    _background->setRadius(sheetRadius);
    _background->setColorDuration(sheetColorFadeMs);
    // The content is clipped to the sheet's outline: rounded top corners;
    // the bottom corners lie below the view.
    _sheetClip = new OutlineClip(_theme);
    _host = new SheetProvider(withoutKeyboard(_sheetClip->inner()));
    _host->setType(SheetProvider::BottomSheet);
    _host->setClip(true);
    // updatePolish itself makes the model change its heights and reads the results in the same
    // pass. Without the flag each such change would schedule one more polish.
    connect(_model, &SheetModel::changed, this, [this] {
        if (!_layingOut)
            polish();
    });
    connect(animation(), &AnimationController::statusChanged, this, [this](AnimationController::Status status) {
        if (status == Status::reverse)
            _model->stop(); // closing: the height freezes
    });
    connect(this, &Route::stackChanged, this, [this] { _covering.follow(); });
    connect(this, &Route::secondaryChanged, this, &SnapSheetRoute::placeSurface);
    _media = followScope<MediaScope>(this, &MediaScope::mediaChanged, [this] { polish(); });
}

SnapSheetRoute::~SnapSheetRoute() = default;

void SnapSheetRoute::setContent(QQuickItem *content)
{
    _content = content;
    if (content) {
        // The content is put under the surface before bindPrimary runs, so the list found in it
        // already has this surface among its ancestors.
        fillHost(_host, content);
        connect(content, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        _surface->bindPrimary(content);
    }
    // An empty limit differs from any number, so the next polish lays out the new content even if
    // the room for it has not changed.
    _usedLimit.reset();
    polish();
    Q_EMIT contentChanged();
}

SnapSheetRoute *SnapSheetRoute::nextSheet() const { return qobject_cast<SnapSheetRoute *>(nextRoute()); }

double SnapSheetRoute::keyboard() const { return keyboardAt(this); }

void SnapSheetRoute::runEntrance()
{
    // Asking for the themed length of one millisecond tells whether motion is switched off: 0
    // means no motion, and the sheet jumps to its end. Otherwise the spring starts from the
    // current value, not from 0.
    if (ThemeScope::motionDuration(this, 1) == 0)
        animation()->setValue(1);
    else
        restore(0);
}

void SnapSheetRoute::runExit()
{
    // Taken and cleared in one step, so the speed of a fling shapes this exit and is not used
    // again by a later one.
    const double velocity = std::exchange(_closeVelocity, 0.0);
    if (ThemeScope::motionDuration(this, 1) == 0)
        animation()->setValue(0);
    else
        animation()->animateWith(SheetMotion::presentation(animation()->value(), 0, velocity));
}

void SnapSheetRoute::restore(double velocity)
{
    animation()->animateWith(SheetMotion::presentation(animation()->value(), 1, velocity));
}

// Called by the model when a drag should dismiss the sheet. The spring back starts first and the
// pop comes last, so an accepted pop replaces that spring with the exit, while a refused one
// leaves it playing. The velocity is kept for runExit but dropped after the frame, so a refused
// pop does not hand it to a later exit. The guarded pointer covers a route deleted before then.
void SnapSheetRoute::close(double velocity)
{
    restore(0); // should the pop be refused, the sheet springs back
    _closeVelocity = velocity;
    QPointer<SnapSheetRoute> self(this);
    runAfterFrame([self] {
        if (self)
            self->_closeVelocity = 0;
    });
    if (Navigator *navigator = this->navigator(); navigator && isCurrent())
        navigator->maybePop();
}

void SnapSheetRoute::updateTransition() { placeSurface(); }

// While the sheet is dragged the route holds the pointer for its surface.
void SnapSheetRoute::mouseMoveEvent(QMouseEvent *event)
{
    // The route has grabbed the pointer by now, so moves arrive here and are passed on with the
    // surface as the target. The surface keeps all gesture state; the route merely holds the grab.
    event->accept();
    if (_surface->dragging())
        _surface->handlePointer(_surface, event);
}

void SnapSheetRoute::mouseReleaseEvent(QMouseEvent *event)
{
    if (_surface->dragging())
        _surface->handlePointer(_surface, event);
    else
        Route::mouseReleaseEvent(event);
}

void SnapSheetRoute::touchEvent(QTouchEvent *event)
{
    if (_surface->dragging()) {
        event->accept();
        _surface->handlePointer(_surface, event);
    } else {
        Route::touchEvent(event);
    }
}

void SnapSheetRoute::mouseUngrabEvent() { _surface->pointerLost(false); }

void SnapSheetRoute::touchUngrabEvent() { _surface->pointerLost(true); }

void SnapSheetRoute::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    Route::geometryChange(newGeometry, oldGeometry);
    polish();
}

void SnapSheetRoute::didChangeNext(Route *next)
{
    Route::didChangeNext(next);
    placeSurface();
}

double SnapSheetRoute::naturalHeight() const { return naturalHeightOf(_content); }

// Lays the sheet out in one pass with the model. beginLayout gives the room for the content, the
// content is laid out in it, and the surface is placed by the model's height. The model may then
// release the limit, which calls for a second content layout, and fitContent may change the
// height, which calls for a second placement. These calls depend on each other's results, so
// beginLayout must come first and endLayout last.
void SnapSheetRoute::updatePolish()
{
    if (width() <= 0 || height() <= 0)
        return;
    _layingOut = true;
    // The surface is laid out once at the full size; only its placement moves.
    _surface->setSize(size());
    _theme->setSize(size());
    _background->setSize(size());
    // The outline is one radius taller than the view: in a view 800 high it ends at 828, so the
    // bottom corners begin to curve at 800, just out of sight.
    _sheetClip->setOutline(QRectF(0, 0, width(), height() + sheetRadius), sheetRadius, size());
    if (auto *media = _host->parentItem())
        media->setSize(size());
    _host->setWidth(width());
    const double k = keyboard();
    double limit = _model->beginLayout(height(), k);
    // Laying out content is the costly step, so it is skipped while the limit is the same as last
    // time and the model asks for no measurement.
    if (_content && (_usedLimit != limit || _model->hasMeasureRoom()))
        layoutContent(limit);
    const double h = _model->height();
    layoutSheet(h);
    if (_content && _model->releaseLimit()) {
        limit = _model->layoutLimit();
        layoutContent(limit);
        layoutSheet(h);
    }
    _model->fitContent();
    const double h2 = _model->height();
    // Placed again only if the height changed and the content was laid out with enough room for
    // it; a height above the limit would show a part of the sheet that the content does not fill.
    if (h2 != h && limit >= h2)
        layoutSheet(h2);
    _model->endLayout();
    _layingOut = false;
}

// Reports to the model how tall the content wants to be, if it asked, and then sets the host's
// height. A measurement is capped at the offered room, which also turns an infinite natural height
// into a real number. With a natural height of 900 and a limit of 600 the host becomes 600 high;
// with 240 it becomes 240. The limit is remembered so that updatePolish can skip the next equal
// one.
void SnapSheetRoute::layoutContent(double limit)
{
    const double natural = naturalHeight();
    if (auto room = _model->takeMeasureRoom())
        _model->measured(std::min(natural, *room), *room);
    const double laidOut = std::min(natural, limit);
    if (_host->height() != laidOut) {
        _host->setHeight(laidOut);
        // Counts changes of the host's height, not passes through here.
        ++_contentLayouts;
    }
    _model->setContentHeight(laidOut);
    _usedLimit = limit;
}

void SnapSheetRoute::layoutSheet(double height)
{
    _sheetHeight = height;
    placeSurface();
}

// Works out the surface's top edge from the sheet height, keyboard, transition and covering sheet.
// In a view 800 high with a sheet of 400, a keyboard of 300 and a finished entrance, the top lies
// at 800 - 700 = 100; at transition value 0 another 700 is added and the sheet starts at 800, just
// below the view.
void SnapSheetRoute::placeSurface()
{
    if (!_surface || !_model)
        return;
    const double w = width(), h = height(), k = keyboard();
    const double s = _model->minHeight();
    const double sheet = std::max(_sheetHeight, s);
    // Below the minimum height the sheet slides down instead of getting shorter. With a minimum of
    // 200 and a height of 150, `sheet` stays 200 and `under` is 50, so the top lies at 800 - 200 +
    // 50 = 650 and 150 remain visible.
    const double under = std::max(s - _sheetHeight, 0.0);
    const double p = offstage() ? 0.0 : value();
    // Only another bottom sheet directly above pushes this one back; for other routes `c` stays 0.
    // Fully covered, the sheet is scaled to 0.9165 and raised by 14.
    SnapSheetRoute *above = nextSheet();
    const double c = above ? std::clamp(above->value(), 0.0, 1.0) : 0.0;
    const double scale = 1 - 0.0835 * c;
    _surface->setSize(QSizeF(w, h));
    _surface->setScale(scale);
    _surface->setPosition(QPointF(0, h - (sheet + k) + under + (1 - p) * (sheet + k) - 14 * c));
    update();
}

// ---- the surface's gestures ------------------------------------------------

SheetSurface::SheetSurface(SnapSheetRoute *route) : QQuickItem(route), _route(route)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // Lets the surface see presses and moves meant for items inside it, so a drag may begin on a
    // button or a list and still move the sheet.
    setFiltersChildMouseEvents(true);
}

SheetModel *SheetSurface::model() const { return _route->model(); }

// Registers a list with the sheet and watches its events, so wheel turns come to the surface
// before the list gets them. Binding the same controller twice has no effect.
void SheetSurface::bind(SheetScrollController *controller)
{
    if (_controllers.contains(controller))
        return;
    _controllers.append(controller);
    if (QQuickItem *flickable = controller->flickable())
        flickable->installEventFilter(this);
}

// Takes the event filter off the controller's current list, so a controller must unbind before it
// switches to another list.
void SheetSurface::unbind(SheetScrollController *controller)
{
    _controllers.removeAll(controller);
    if (QQuickItem *flickable = controller->flickable())
        flickable->removeEventFilter(this);
}

// For a wheel event the answer decides who gets it: true keeps it from the list, false lets the
// list scroll.
bool SheetSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        return handleWheel(qobject_cast<QQuickItem *>(watched), static_cast<QWheelEvent *>(event));
    return QQuickItem::eventFilter(watched, event);
}

SheetScrollController *SheetSurface::controllerFor(const QQuickItem *flickable) const
{
    for (const auto &controller : _controllers)
        if (controller && controller->flickable() == flickable)
            return controller;
    return _primary && _primary->flickable() == flickable ? _primary.data() : nullptr;
}

SheetScrollController *SheetScrollController::controllerOf(const QQuickItem *flickable)
{
    for (QQuickItem *p = flickable ? flickable->parentItem() : nullptr; p; p = p->parentItem())
        if (auto *surface = qobject_cast<SheetSurface *>(p))
            return surface->controllerFor(flickable);
    return nullptr;
}

// Binds a list for content that has not done so itself. The search goes level by level, so the
// shallowest flickable is chosen and lists nested deeper are not considered. If the content
// already bound that flickable with its own controller, nothing is added, since two controllers
// would follow the same list.
void SheetSurface::bindPrimary(QQuickItem *content)
{
    QList<QQuickItem *> queue{content};
    while (!queue.isEmpty()) {
        QQuickItem *item = queue.takeFirst();
        if (item->inherits("QQuickFlickable")) {
            for (const auto &controller : std::as_const(_controllers)) {
                if (controller && controller->flickable() == item)
                    return; // bound by the content itself
            }
            delete _primary;
            // Setting the flickable may already bind it through the scope tracker; attachTo then
            // returns at once. The explicit call binds it to this surface in the other case too.
            _primary = new SheetScrollController(this);
            _primary->setFlickable(item);
            _primary->attachTo(this);
            return;
        }
        queue.append(item->childItems());
    }
}

// Climbs from the pressed item, itself included, to the surface and returns the innermost bound
// list. Null means the press lies outside the bound lists, or on the surface itself, and the
// gesture then moves the sheet alone.
QQuickItem *SheetSurface::boundFlickableAt(QQuickItem *item) const
{
    for (QQuickItem *p = item; p && p != this; p = p->parentItem()) {
        for (const auto &controller : _controllers) {
            if (controller && controller->flickable() == p)
                return p;
        }
    }
    return nullptr;
}

static SheetScrollController *controllerOf(const QList<QPointer<SheetScrollController>> &controllers,
                                           const QQuickItem *flickable)
{
    for (const auto &controller : controllers) {
        if (controller && controller->flickable() == flickable)
            return controller;
    }
    return nullptr;
}

// Returning true takes the event away from the child. handlePointer does so once a drag is
// running, while a press and small moves still reach the child, so taps keep working.
bool SheetSurface::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return handlePointer(item, event);
    default:
        return false;
    }
}

void SheetSurface::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    handlePointer(this, event);
}

void SheetSurface::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    handlePointer(this, event);
}

void SheetSurface::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    handlePointer(this, event);
}

void SheetSurface::touchEvent(QTouchEvent *event)
{
    event->accept();
    handlePointer(this, event);
}

void SheetSurface::mouseUngrabEvent() { pointerLost(false); }

void SheetSurface::touchUngrabEvent() { pointerLost(true); }

void SheetSurface::pointerLost(bool touch)
{
    // While the surface hands the pointer to its route it loses its own grab; `_grabbing` marks
    // that loss as intended. A lost mouse does not end a touch drag, nor the other way round.
    if (_grabbing || !_dragging || touch != _touch)
        return;
    // The delivery hands the grab around while it ends: the drag ends only
    // when another item really holds the pointer.
    QPointer<SheetSurface> self(this);
    QMetaObject::invokeMethod(this, [self, touch] {
        if (!self || !self->_dragging)
            return;
        QQuickWindow *w = self->window();
        // If the route still holds the mouse, the drag goes on. For touch there is no such check,
        // and the drag ends as cancelled, without a fling.
        if (!touch && w && w->mouseGrabberItem() == self->_route)
            return;
        self->finish(true);
    }, Qt::QueuedConnection);
}

// Runs the gesture from press to release. A press only notes where it began and on which list; a
// move past the slop turns it into a drag and takes the pointer; later moves go through moveBy,
// and the release or a cancel ends in finish. The result tells the callers whether the sheet has
// taken the event, so it stays false until a drag begins.
bool SheetSurface::handlePointer(QQuickItem *target, QEvent *event)
{
    auto *pe = static_cast<QPointerEvent *>(event);
    const bool touch = isTouch(event);
    if (event->type() == QEvent::TouchCancel) {
        if (_dragging)
            finish(true);
        _tracking = false;
        return false;
    }
    const QEventPoint *point = trackedPoint(pe, _pointId, touch);
    // The event concerns another finger: swallowed during a drag, left to the children otherwise.
    if (!point)
        return _dragging;
    const QPointF pos = point->scenePosition();
    const qint64 time = qint64(pe->timestamp());
    auto addSample = [&] {
        _samples.append({time, pos.y()});
        // Keeps the samples of the last 100 ms for the release speed. With samples at 0, 40 and
        // 90, one at 130 drops the first (130 apart) and keeps the one at 40 (90 apart). The
        // newest always stays.
        while (_samples.size() > 1 && time - _samples.first().time > 100)
            _samples.removeFirst();
    };
    const bool begin = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin;
    const bool end = event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TouchEnd;
    if (begin) {
        if (_dragging)
            return true;
        // Starting again here could lose the list found the first time, because the second
        // sighting may have the surface itself as its target.
        if (_tracking && time == _pressTime && point->id() == _pointId)
            return false; // the same press, seen again after a child passed it on
        _pressTime = time;
        // A second finger or another button is not a sheet gesture.
        if (pe->pointCount() != 1 || (!touch && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)) {
            _tracking = false;
            return false;
        }
        _tracking = true;
        _touch = touch;
        _pointId = point->id();
        _start = _last = pos;
        _flickable = boundFlickableAt(target);
        // Noted once at the press and kept for the whole gesture: it decides later whether pulling
        // down may move the sheet after the list has been scrolled.
        _startedAtTop = !_flickable || SheetScrollController::atTop(_flickable);
        _draggingSheet = false;
        _samples.clear();
        addSample();
        return false;
    }
    if (!_tracking && !_dragging)
        return false;
    if (end) {
        _tracking = false;
        if (!_dragging)
            return false;
        addSample();
        finish(false);
        return true;
    }
    // A move.
    if (!_dragging) {
        const QPointF d = pos - _start;
        // The move must pass the slop and be at least as much vertical as horizontal. For a
        // finger, (10, 19) starts a drag, (10, 18) is too short and (25, 20) is too flat. A
        // rejected move does not end the tracking, so the same gesture may still qualify later.
        if (std::abs(d.y()) <= pointerSlop(touch) || std::abs(d.y()) < std::abs(d.x()))
            return false;
        // While the list's controller is scrubbing, the sheet gives up the whole gesture, not just
        // this move.
        SheetScrollController *controller = controllerOf(_controllers, _flickable);
        if (controller && controller->scrubbing()) {
            _tracking = false;
            return false;
        }
        const double up = _start.y() - pos.y();
        const bool atTop = !_flickable || SheetScrollController::atTop(_flickable);
        // Moving up belongs to the sheet while the list is at its top and the sheet is not yet
        // open. Moving down belongs to it if the list was at its top at the press and still is.
        // Without a list, any vertical drag does.
        const bool sheetMove = !_flickable || (up > 0 ? atTop && !model()->isOpen() : _startedAtTop && atTop);
        // A gesture that began with the list at its top stays here even when
        // it first scrolls the list: coming back down past the top, the same
        // gesture pulls the sheet.
        if (!sheetMove && !_startedAtTop) {
            // The list drags itself (its own drag, its own fling).
            _tracking = false;
            return false;
        }
        _dragging = true;
        // The route takes the pointer: it covers the whole view, so the
        // drag goes on wherever the finger moves (the sheet may stop under it).
        _grabbing = true;
        if (touch)
            _route->grabTouchPoints({_pointId});
        else
            _route->grabMouse();
        _grabbing = false;
        if (Navigator *navigator = _route->navigator())
            navigator->didStartUserGesture();
        // The first step covers the whole way from the press, slop included, so the sheet catches
        // up with the finger; from here on each step is measured from the last position.
        moveBy(up);
        _last = pos;
        addSample();
        return true;
    }
    moveBy(_last.y() - pos.y());
    _last = pos;
    addSample();
    return true;
}

// Shares one step of a drag between the sheet and the list; `up` is positive when the pointer
// rises. Going up, the sheet opens first and the list takes what remains: with 30 left to open, a
// step of 50 moves the sheet by 30 and the list by 20. Going down, the list returns to its top
// first, and from the next step the sheet follows if the gesture began with the list at its top.
void SheetSurface::moveBy(double up)
{
    if (up == 0)
        return;
    SheetModel *m = model();
    if (!_flickable) {
        m->dragBy(up);
        return;
    }
    const bool atTop = SheetScrollController::atTop(_flickable);
    if (up > 0) {
        if (_draggingSheet || (atTop && !m->isOpen())) {
            _draggingSheet = true;
            const double used = m->dragBy(up);
            if (up - used > sheetsEpsilon) {
                // The sheet is open: the rest scrolls the list.
                _draggingSheet = false;
                scrollContent(up - used);
            }
            return;
        }
        scrollContent(up);
        return;
    }
    if (_draggingSheet || (_startedAtTop && atTop)) {
        _draggingSheet = true;
        m->dragBy(up);
        return;
    }
    scrollContent(up);
}

void SheetSurface::scrollContent(double up)
{
    if (!_flickable)
        return;
    const double y = _flickable->property("contentY").toDouble();
    // The list is moved by writing its offset, so the clamp here is what keeps it within its
    // bounds.
    const double next = std::clamp(y + up, SheetScrollController::minY(_flickable),
                                   SheetScrollController::maxY(_flickable));
    if (next != y)
        _flickable->setProperty("contentY", next);
}

// The pointer's speed in scene units per second over the kept samples, positive downwards. From
// 500 to 420 within 80 ms gives -80 / 0.08 = -1000. With fewer than two samples, or no time
// between them, it is 0.
double SheetSurface::velocity() const
{
    if (_samples.size() < 2)
        return 0;
    const double dt = (_samples.last().time - _samples.first().time) / 1000.0;
    return dt > 0 ? (_samples.last().y - _samples.first().y) / dt : 0.0;
}

void SheetSurface::finish(bool cancelled)
{
    // Several paths can end the same drag, such as a release and a lost grab. Clearing the flag
    // first lets the first one through and makes the others do nothing, so the navigator is told
    // of one stop for each start.
    if (!std::exchange(_dragging, false))
        return;
    _tracking = false;
    const double up = cancelled ? 0.0 : -velocity();
    if (Navigator *navigator = _route->navigator())
        navigator->didStopUserGesture();
    if (_flickable && !_draggingSheet) {
        // The list keeps the flick, the sheet stays where it is held.
        if (up != 0)
            QMetaObject::invokeMethod(_flickable, "flick", Q_ARG(qreal, 0.0), Q_ARG(qreal, -up));
        model()->dragEnd(0);
    } else {
        model()->dragEnd(up);
    }
    _draggingSheet = false;
}

// Decides between the sheet and the list for a wheel turn over a bound list; `delta` is positive
// when the turn scrolls towards the end. With the list at its top, such a turn opens a sheet that
// is not fully open, and the opposite turn lowers it. In the other cases the list scrolls.
bool SheetSurface::handleWheel(QQuickItem *target, QWheelEvent *event)
{
    QQuickItem *flickable = boundFlickableAt(target);
    if (!flickable)
        return false; // the sheet's own handler below takes what no list takes
    const double delta = -event->angleDelta().y();
    if (delta == 0)
        return false;
    // A turn the list takes is part of the wheel's motion too: the sheet's
    // own handler waits for the pause after it.
    _lastWheel = qint64(event->timestamp());
    SheetModel *m = model();
    SheetScrollController *controller = controllerOf(_controllers, flickable);
    // Turns are swallowed while the sheet is on its way to a stop below open, so the rest of the
    // same wheel motion neither scrolls the list nor sends the sheet further.
    if (m->settling() && !m->isOpen()) {
        event->accept();
        return true;
    }
    if ((!controller || !controller->scrubbing()) && SheetScrollController::atTop(flickable)
        && (delta < 0 || !m->isOpen())) {
        m->settleTowards(delta);
        event->accept();
        return true;
    }
    return false; // the list scrolls
}

void SheetSurface::wheelEvent(QWheelEvent *event)
{
    const double dy = -event->angleDelta().y();
    // A turn without a vertical part does not concern the sheet and is passed on to the items
    // behind it.
    if (dy == 0) {
        event->ignore();
        return;
    }
    event->accept();
    const qint64 time = qint64(event->timestamp());
    // The time is noted even for turns that are then skipped, so the pause counts from the latest
    // turn. With turns at 0, 300, 700 and 1300 ms, the first and the last move the sheet: 700
    // comes just 400 after 300, while 1300 comes 600 after 700.
    const std::optional<qint64> previous = std::exchange(_lastWheel, time);
    // One continuous turn moves one stop; the next needs a pause.
    if (previous && time - *previous < wheelPauseMs)
        return;
    model()->settleTowards(dy);
}

// ---- scroll controller -----------------------------------------------------

SheetScrollController::SheetScrollController(QObject *parent) : QObject(parent) {}

SheetScrollController::~SheetScrollController()
{
    if (SheetSurface *surface = this->surface())
        surface->unbind(this);
}

// Moves the controller to another list. The surface is left first, while `_flickable` still names
// the old list, because unbind removes the event filter from whichever list the controller holds
// at that moment.
void SheetScrollController::setFlickable(QQuickItem *flickable)
{
    if (flickable == _flickable)
        return;
    if (SheetSurface *surface = this->surface())
        surface->unbind(this);
    _surface = nullptr;
    // What followed the old list and its sheet goes with them.
    disconnect(_openConnection);
    disconnect(_settlingConnection);
    for (const auto &connection : std::as_const(_listConnections))
        disconnect(connection);
    _listConnections.clear();
    setSettling(false);
    _flickable = flickable;
    delete _tracker;
    _tracker = nullptr;
    Q_EMIT flickableChanged();
    // In QML the properties are set before the component is complete, and binding then waits for
    // componentComplete. A controller made in C++ has no QML context and would never get that
    // call, so it binds at once.
    if (_complete || !qmlContext(this))
        rebind();
}

void SheetScrollController::componentComplete()
{
    _complete = true;
    rebind();
}

void SheetScrollController::rebind()
{
    // The tracker is made once per list and reports when the surface above it changes, so a list
    // that is moved into a sheet, or out of one, is bound again by this same method.
    if (_flickable && !_tracker) {
        _tracker = new ScopeTracker(_flickable, &isScope<SheetSurface>, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, &SheetScrollController::rebind);
    }
    attachTo(_tracker ? _tracker->scopeAs<SheetSurface>() : nullptr);
}

void SheetScrollController::attachTo(SheetSurface *surface)
{
    if (surface == this->surface())
        return;
    // Taken before the switch, because a controller without a surface counts as open. Joining a
    // sheet that is not open therefore changes the answer, and openChanged is emitted at the end.
    const bool wasOpen = open();
    if (SheetSurface *old = this->surface())
        old->unbind(this);
    disconnect(_openConnection);
    disconnect(_settlingConnection);
    for (const auto &connection : std::as_const(_listConnections))
        disconnect(connection);
    _listConnections.clear();
    _surface = surface;
    if (surface) {
        surface->bind(this);
        _openConnection = connect(surface->model(), &SheetModel::openChanged, this, &SheetScrollController::openChanged);
        _settlingConnection =
            connect(surface->model(), &SheetModel::settlingChanged, this, &SheetScrollController::followSettling);
        if (_flickable) {
            // The sheet decides at the list's bounds; the list never overshoots them.
            _flickable->setProperty("boundsBehavior", 0); // Flickable.StopAtBounds
            // Flickable's own signals, by name: the kit binds any Flickable.
            const QMetaObject *type = _flickable->metaObject();
            if (type->indexOfSignal("movingChanged()") >= 0)
                _listConnections.append(connect(_flickable, SIGNAL(movingChanged()), this, SLOT(followSettling())));
            if (type->indexOfSignal("contentYChanged()") >= 0)
                _listConnections.append(connect(_flickable, SIGNAL(contentYChanged()), this, SLOT(noteContentY())));
            // The starting point for correctReversed, which needs the height and the offset from
            // before a resize.
            _listHeight = _flickable->height();
            _listContentY = _flickable->property("contentY").toDouble();
            _listConnections.append(connect(_flickable, &QQuickItem::heightChanged, this,
                                            &SheetScrollController::correctReversed));
        }
    }
    followSettling();
    Q_EMIT boundChanged();
    if (open() != wasOpen)
        Q_EMIT openChanged();
}

// Runs on signals from both sides, the model's settling and the list's moving, so it reads both
// states afresh each time instead of trusting the signal that called it. Without a model the
// result is false.
void SheetScrollController::followSettling()
{
    SheetModel *model = this->model();
    const bool listMoving = _flickable && _flickable->property("moving").toBool();
    // Rest turns into settling while the sheet settles, and back when it stops.
    setSettling(model && model->settling() && !listMoving);
}

void SheetScrollController::setSettling(bool settling)
{
    if (settling == _settling)
        return;
    _settling = settling;
    Q_EMIT settlingChanged();
}

// Notes the offset only while the height is the one last noted. When a resize makes the list shift
// its own offset, the height already differs, so the value from before the resize is kept for
// correctReversed to restore.
void SheetScrollController::noteContentY()
{
    if (_flickable && _flickable->height() == _listHeight)
        _listContentY = _flickable->property("contentY").toDouble();
}

// Runs when the list's height changes and puts back the offset a bottom-anchored list had before.
// With originY -1000, a content height of 1000 and a noted offset of -700, growing from 400 to 500
// keeps -700; growing to 800 lowers the largest offset to -800, so the offset becomes -800. Other
// lists just have their new height and offset noted.
void SheetScrollController::correctReversed()
{
    if (!_flickable)
        return;
    const double before = _listHeight;
    _listHeight = _flickable->height();
    const bool reversed = isAnchoredAtBottom(_flickable);
    if (reversed && _listHeight != before) {
        // The row at the list's top edge stays where it is; the list opens
        // or closes at its bottom.
        const double y = std::clamp(_listContentY, minY(_flickable), maxY(_flickable));
        if (_flickable->property("contentY").toDouble() != y)
            _flickable->setProperty("contentY", y);
    }
    _listContentY = _flickable->property("contentY").toDouble();
}

SheetModel *SheetScrollController::model() const { return surface() ? surface()->model() : nullptr; }

// Without a surface the answer is true, so a list used outside a sheet behaves like one in a fully
// open sheet.
bool SheetScrollController::open() const { return !surface() || surface()->model()->open(); }

// While this is set, the surface starts no drag from the list and leaves its wheel turns to it,
// apart from the turns swallowed while the sheet settles.
void SheetScrollController::setScrubbing(bool scrubbing)
{
    if (scrubbing == _scrubbing)
        return;
    _scrubbing = scrubbing;
    Q_EMIT scrubbingChanged();
}

// The smallest contentY: an origin of -40 with a top margin of 8 gives -48. The origin is read
// because a ListView may move it away from 0.
double SheetScrollController::minY(const QQuickItem *flickable)
{
    return flickable->property("originY").toDouble() - flickable->property("topMargin").toDouble();
}

double SheetScrollController::maxY(const QQuickItem *flickable)
{
    const double content = flickable->property("contentHeight").toDouble()
                           + flickable->property("bottomMargin").toDouble();
    // Never below minY, which keeps the range valid for std::clamp when the content is shorter
    // than the list: with origin 0, content of 320 and a height of 500 the sum is -180, and 0 is
    // returned, so the list cannot scroll.
    return std::max(minY(flickable),
                    flickable->property("originY").toDouble() + content - flickable->height());
}

bool SheetScrollController::atTop(const QQuickItem *flickable)
{
    if (!flickable)
        return true;
    // contentY is the view's top in the content in either layout direction,
    // so a list anchored at its bottom is at its visual top at its smallest
    // offset too (at rest it shows its bottom end: not at the top).
    return flickable->property("contentY").toDouble() <= minY(flickable) + sheetsEpsilon;
}

// ---- overhang lift ---------------------------------------------------------

class LiftTransform : public QQuickTransform {
public:
    using QQuickTransform::QQuickTransform;
    void setDy(double dy)
    {
        if (dy == _dy)
            return;
        _dy = dy;
        update();
    }
    // The shift is part of the item's transform, so it moves what is drawn and where presses land
    // but leaves the item's x and y, and with them the layout around it, alone.
    void applyTo(QMatrix4x4 *matrix) const override { matrix->translate(0, float(_dy)); }

private:
    double _dy = 0;
};

SheetOverhangLift::SheetOverhangLift(QQuickItem *parent)
    : QQuickItem(parent), _transform(new LiftTransform(this)),
      _tracker(new ScopeTracker(this, &isScope<SheetSurface>, this))
{
    _transform->prependToItem(this);
    connect(_tracker, &ScopeTracker::scopeChanged, this, &SheetOverhangLift::sync);
    sync();
}

// Serves both a change of surface and a change of overhang. The connection is dropped and made
// anew on each run, so a former model cannot move the item any more. An overhang of 24 shifts the
// item up by 24; outside a sheet it is 0.
void SheetOverhangLift::sync()
{
    disconnect(_connection);
    auto *surface = _tracker->scopeAs<SheetSurface>();
    SheetModel *model = surface ? surface->model() : nullptr;
    if (model)
        _connection = connect(model, &SheetModel::overhangChanged, this, &SheetOverhangLift::sync, Qt::UniqueConnection);
    const double lift = model ? model->overhang() : 0.0;
    _transform->setDy(-lift);
    if (lift != _lift) {
        _lift = lift;
        Q_EMIT liftChanged();
    }
}

// ---- side sheet ------------------------------------------------------------

SideSheetRoute::SideSheetRoute(QQuickItem *parent) : Route(parent), _covering(this)
{
    setOpaque(false);
    setBarrierDismissible(true);
    setTransitionDuration(SideSheetLayout::forwardMs);
    // Lets the route watch the mouse over the panel's content, so dragging the panel back can
    // begin anywhere on it.
    setFiltersChildMouseEvents(true);
    // The panel slides in from the right edge of the navigator's area and is
    // drawn only within it.
    setClip(true);
    auto *theme = new ElevatedSurfaceTheme(this);
    _panel = theme;
    // Made first, so it lies beneath the background and the host and gets the presses that those
    // let through.
    new SheetPressSink(theme);
    auto *background = new Surface(theme);
    background->setObjectName(QStringLiteral("sideSheetPanel"));
    background->setLevel(int(SurfaceLevel::page));
    background->setColorDuration(sheetColorFadeMs);
    _host = new SheetProvider(theme);
    _host->setType(SheetProvider::SideSheet);
    // Announced as a dialog by its label, which follows the platform the theme is made for.
    if (QObject *accessible = accessibleOf(_panel))
        accessible->setProperty("role", QVariant::fromValue(QAccessible::Dialog));
    _theme = followScope<ThemeScope>(this, &ThemeScope::settingsChanged, [this] { updateRouteLabel(); });
    connect(this, &Route::stackChanged, this, [this] { _covering.follow(); });
    _view = followScope<ViewScope>(this, &ViewScope::viewSizeChanged, [this] { updateTransition(); });
    updateTransition();
}

void SideSheetRoute::setContent(QQuickItem *content) { fillHost(_host, content); }

QString SideSheetRoute::routeLabel() const
{
    const ThemeScope *theme = _theme ? _theme->scopeAs<ThemeScope>() : nullptr;
    return SideSheetLayout::routeLabel(theme ? theme->platform() : ThemeScope::defaultPlatform());
}

void SideSheetRoute::updateRouteLabel()
{
    if (QObject *accessible = accessibleOf(_panel))
        accessible->setProperty("name", routeLabel());
}



void SideSheetRoute::runEntrance()
{
    // Read at each start, so a changed motion setting applies to the next run. A length of 0 skips
    // the animation and goes straight to the end value.
    animation()->setDuration(ThemeScope::motionDuration(this, SideSheetLayout::forwardMs));
    if (animation()->duration() <= 0)
        animation()->setValue(1);
    else
        animation()->forward();
}

void SideSheetRoute::runExit()
{
    animation()->setReverseDuration(ThemeScope::motionDuration(this, SideSheetLayout::reverseMs));
    // A panel that has already been dragged all the way out has nothing left to play, so its value
    // is set to 0 directly.
    if (animation()->value() <= 0.0 || animation()->reverseDuration() <= 0)
        animation()->setValue(0.0);
    else
        animation()->reverse();
}

// Fades the barrier with the transition by scaling the alpha of its colour. An unset colour or an
// offstage route yields an invalid colour; at value 1 the full alpha is used.
QColor SideSheetRoute::currentBarrierColor() const
{
    if (!barrierColor().isValid() || offstage())
        return {};
    static const Curve ease = Curves::cubic(0.25, 0.1, 0.25, 1.0);
    QColor color = barrierColor();
    color.setAlphaF(float(color.alphaF() * ease(std::clamp(value(), 0.0, 1.0))));
    return color;
}

// The width is chosen by the whole view, if its size is known, and then capped at the route's own
// width, so in a navigator that covers part of the view the panel does not grow past it.
double SideSheetRoute::panelWidth() const
{
    const ViewScope *view = _view ? _view->scopeAs<ViewScope>() : nullptr;
    const double viewWidth = view && view->viewWidth() > 0 ? view->viewWidth() : width();
    return std::min(SideSheetLayout::widthFor(viewWidth), width());
}

void SideSheetRoute::updateTransition()
{
    if (!_panel)
        return;
    static const Curve decelerate = Curves::cubic(0, 0, 0, 1);
    const double v = offstage() ? 0.0 : std::clamp(value(), 0.0, 1.0);
    // During a drag the raw value is used, so the panel moves exactly as far as the pointer; the
    // curve would let it run ahead or lag behind. `_dragBack` stays set until the panel has
    // settled, so the position does not jump at the release.
    const double progress = _dragBack ? v : decelerate(v);
    const QRectF rect = SideSheetLayout::panelRect(size(), panelWidth(), progress);
    _panel->setPosition(rect.topLeft());
    _panel->setSize(rect.size());
    for (QQuickItem *child : _panel->childItems())
        child->setSize(rect.size());
    // The barrier's semantics leave out the panel, after every change of its size.
    if (rect.size() != _lastPanelSize) {
        _lastPanelSize = rect.size();
        setBarrierSemanticsClip(QMarginsF(0, 0, rect.width(), 0));
    }
    update();
}

void SideSheetRoute::didChangePrevious(Route *previous)
{
    Route::didChangePrevious(previous);
    _covering.follow();
}

bool SideSheetRoute::canDragBack() const
{
    DragBack::Permission permission;
    permission.isCurrent = isCurrent();
    permission.isFirst = isFirst();
    permission.hasLocalHistory = hasLocalHistory();
    permission.popVetoed = popVetoed();
    permission.animationCompleted = animation()->isCompleted();
    permission.secondaryDismissed = secondaryDismissed();
    permission.userGesture = navigator() && navigator()->userGestureInProgress();
    return DragBack::canDragBack(permission);
}

bool SideSheetRoute::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    // The base route sees the event first; if it takes the event, the drag does not get it.
    if (Route::childMouseEventFilter(item, event))
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handlePointer(event);
    default:
        return false;
    }
}

void SideSheetRoute::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    handlePointer(event);
}

void SideSheetRoute::mouseReleaseEvent(QMouseEvent *event)
{
    if (!handlePointer(event))
        Route::mouseReleaseEvent(event);
}

void SideSheetRoute::mouseUngrabEvent()
{
    // A normal release clears `_dragging` before the drag is ended, so this handles a grab that
    // was taken away. The drag then settles with no speed, by the panel's position alone.
    if (_dragging && (!window() || window()->mouseGrabberItem() != this)) {
        _dragging = false;
        endDrag(0);
    }
}

// Tracks a mouse drag that pushes the panel to the right. The press is noted but left to the
// content; once the pointer has moved more than 1 to the right the route grabs the mouse and
// starts a navigator gesture, and the release goes to endDrag.
bool SideSheetRoute::handlePointer(QEvent *event)
{
    auto *me = static_cast<QMouseEvent *>(event);
    const QPointF pos = me->scenePosition();
    const qint64 time = qint64(me->timestamp());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() != Qt::LeftButton)
            return false;
        // Whether the route may be dragged back is asked once, at the press, and the press must
        // lie on the panel, not on the barrier.
        _tracking = canDragBack() && _panel->contains(_panel->mapFromScene(pos));
        _start = _last = pos;
        _samples = {{time, pos.x()}};
        return false;
    case QEvent::MouseMove: {
        if (!_tracking && !_dragging)
            return false;
        _samples.append({time, pos.x()});
        while (_samples.size() > 1 && time - _samples.first().first > 100)
            _samples.removeFirst();
        if (!_dragging) {
            const QPointF d = pos - _start;
            if (std::abs(d.y()) > 1 && std::abs(d.y()) > std::abs(d.x())) {
                _tracking = false; // a vertical drag belongs to the content
                return false;
            }
            // Leftward or tiny moves start nothing but keep the tracking, so the same press may
            // still turn right.
            if (d.x() <= 1)
                return false;
            _dragging = true;
            grabMouse();
            _dragBack = true;
            if (navigator())
                navigator()->didStartUserGesture();
            Q_EMIT draggingChanged();
        }
        // Steps are passed as a share of the panel's width: 40 on a panel 400 wide is 0.1. A panel
        // without width is skipped to avoid dividing by 0.
        const double w = _panel->width();
        if (w > 0)
            animation()->setValue(DragBack::updatedValue(value(), (pos.x() - _last.x()) / w));
        _last = pos;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        _tracking = false;
        if (!_dragging)
            return false;
        _dragging = false;
        _samples.append({time, pos.x()});
        double velocity = 0;
        if (_samples.size() > 1) {
            const double dt = (_samples.last().first - _samples.first().first) / 1000.0;
            if (dt > 0)
                velocity = (_samples.last().second - _samples.first().second) / dt;
        }
        // The speed is turned into panel widths per second, the unit of the animation's value: 800
        // per second on a panel 400 wide gives 2.
        endDrag(_panel->width() > 0 ? velocity / _panel->width() : 0.0);
        return true;
    }
    default:
        return false;
    }
}

// Lets the panel settle open or closed after a drag. The user gesture is reported as stopped once
// the panel has come to rest, not at the release, and the flag tested in `done` makes sure that
// this happens once.
void SideSheetRoute::endDrag(double velocity)
{
    const Curve curve = DragBackCurve::fastEaseInToSlowEaseOut;
    // Kept before the pop, since the route may have left its navigator by the time the animation
    // ends; the guarded pointer covers a navigator deleted meanwhile.
    QPointer<Navigator> gestureNavigator = navigator();
    auto done = [this, gestureNavigator] {
        if (!_dragBack)
            return;
        _dragBack = false;
        if (gestureNavigator)
            gestureNavigator->didStopUserGesture();
        updateTransition();
        Q_EMIT draggingChanged();
    };
    if (DragBack::settlesBack(isCurrent(), isActive(), velocity, value())) {
        animation()->animateTo(1.0, DragBack::settleMs, curve);
    } else {
        // The pop comes before animateTo, so the settling animation, started last, replaces the
        // motion the pop may have begun. A route that is no longer on top is not popped again, but
        // still slides out.
        if (isCurrent() && navigator())
            navigator()->pop();
        animation()->animateTo(0.0, DragBack::settleMs, curve);
    }
    // An animation that ended at once will send no further status change, so the drag is finished
    // here directly.
    if (!animation()->isAnimating()) {
        done();
        return;
    }
    // Shared with the callback so that it can disconnect itself after the first end; otherwise
    // later runs of the same animation would call it too.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(animation(), &AnimationController::statusChanged, this,
                          [connection, done](AnimationController::Status status) {
                              if (status == Status::completed || status == Status::dismissed) {
                                  QObject::disconnect(*connection);
                                  done();
                              }
                          });
}

// ---- form sheet ------------------------------------------------------------

FormSheetRoute::FormSheetRoute(QQuickItem *parent) : AlertRoute(parent), _covering(this)
{
    new SheetDismissSlot(this);
    auto *theme = new ElevatedSurfaceTheme;
    // The first child of the theme, so it lies under the card and keeps presses on empty parts of
    // the form from reaching the barrier.
    _sink = new SheetPressSink(theme);
    _card = new Surface(theme);
    _card->setLevel(int(SurfaceLevel::page));
    _card->setColorDuration(sheetColorFadeMs);
    // The form is clipped to the card's outline: its bar's scrim and its
    // footer reach into the corners.
    _cardClip = new OutlineClip(_card);
    // The raised theme follows the page's, its dialog shape too.
    auto shapeCard = [this, theme] {
        _card->setRadius(FormSheetLayout::cardRadius(theme->dialogRadius()));
        updateTransition();
    };
    connect(theme, &ThemeScope::settingsChanged, this, shapeCard);
    _card->setRadius(FormSheetLayout::cardRadius(theme->dialogRadius()));
    _host = new SheetProvider(withoutKeyboard(_cardClip->inner()));
    _host->setType(SheetProvider::FormSheet);
    // Readers meet the form as a dialog of its own, above its barrier.
    if (QObject *accessible = accessibleOf(theme))
        accessible->setProperty("role", QVariant::fromValue(QAccessible::Dialog));
    // For the base route the raised theme is the content; the form itself goes into the host
    // through setFormContent. Code that reads content() therefore gets the theme, not the form.
    setContent(theme);
    connect(this, &Route::stackChanged, this, [this] { _covering.follow(); });
    _media = followScope<MediaScope>(this, &MediaScope::mediaChanged, [this] { updateTransition(); });
}

void FormSheetRoute::runEntrance()
{
    if (ThemeScope::motionDuration(this, 1) == 0)
        animation()->setValue(1);
    else
        AlertRoute::runEntrance();
}

void FormSheetRoute::setFormContent(QQuickItem *content)
{
    _form = content;
    fillHost(_host, content);
    // The card's height follows the form's natural height, so a form that grows while open makes
    // the card resize.
    if (content)
        connect(content, &QQuickItem::implicitHeightChanged, this, [this] { updateTransition(); });
    updateTransition();
}

QRectF FormSheetRoute::cardRect() const
{
    return FormSheetLayout::cardRect(size(), keyboardAt(this), naturalHeightOf(_form));
}

double FormSheetRoute::cardRadius() const { return _card->radius(); }

// Sizes each layer of the card by hand, then lets the base route run its transition. The size must
// be set first, as the base route centres the card by it, and the position must be set last, as
// cardRect also takes the keyboard into account and would otherwise be overridden.
void FormSheetRoute::updateTransition()
{
    if (!_card || !_host)
        return;
    const QRectF rect = cardRect();
    if (QQuickItem *theme = content()) {
        theme->setSize(rect.size());
        _sink->setSize(rect.size());
        _card->setSize(rect.size());
        _cardClip->setOutline(QRectF(QPointF(0, 0), rect.size()), _card->radius(), rect.size());
        if (auto *media = _host->parentItem())
            media->setSize(rect.size());
        _host->setSize(rect.size());
    }
    AlertRoute::updateTransition(); // centres the card
    if (QQuickItem *theme = content())
        theme->setPosition(rect.topLeft());
}

void FormSheetRoute::didChangePrevious(Route *previous)
{
    AlertRoute::didChangePrevious(previous);
    _covering.follow();
}

// ---- entry points ----------------------------------------------------------

namespace {

// Makes the handle that carries the sheet's result. The caller's function is connected before the
// deletion, and the deletion is deferred, so the handle is still alive while that function runs. A
// caller must not keep the pointer after `done`.
PageResult *resultFor(QQuickItem *context, SheetResult onResult)
{
    auto *handle = new PageResult(context);
    if (onResult)
        QObject::connect(handle, &PageResult::done, handle, std::move(onResult));
    QObject::connect(handle, &PageResult::done, handle, &QObject::deleteLater);
    return handle;
}

PageResult *pushSheet(Navigator *navigator, PageResult *handle, Route *route)
{
    // The connections are made before the push, so nothing the route reports while being pushed is
    // lost. A route that is dropped without completing finishes the handle with an empty result,
    // so the opener still gets an answer.
    handle->setRoute(route);
    QObject::connect(route, &Route::completed, handle, [handle](const QVariant &result) { handle->finish(result); });
    QObject::connect(route, &Route::dropped, handle, [handle] { handle->finish({}); });
    navigator->push(route);
    return handle;
}

PageResult *showBottomSheet(Navigator *navigator, PageResult *handle, const SheetBuilder &build)
{
    auto *route = new SnapSheetRoute;
    route->setDestination(navigator);
    followBarrierScrim(route, &ColorSchemeExtension::modalScrim);
    route->setBarrierLabel(modalBarrierDismissLabel());
    // The content is built into the route's host before the push, so it is in place when the
    // entrance starts. Without a builder the sheet opens empty.
    if (build)
        route->setContent(build(route->host()));
    return pushSheet(navigator, handle, route);
}

PageResult *showSideSheet(Navigator *navigator, PageResult *handle, const SheetBuilder &build)
{
    auto *route = new SideSheetRoute;
    route->setDestination(navigator);
    followBarrierScrim(route, &ColorSchemeExtension::modalScrim);
    route->setBarrierLabel(scrimLabel());
    route->setBarrierSemanticsOnTapHint(scrimOnTapHint(bottomSheetLabel()));
    if (build)
        route->setContent(build(route->host()));
    return pushSheet(navigator, handle, route);
}

// The navigator, or the handle finished at once without one.
Navigator *openingNavigator(QQuickItem *context, PageResult *handle)
{
    Navigator *navigator = sheetNavigatorOf(context);
    if (!navigator)
        handle->finish({});
    return navigator;
}

} // namespace

PageResult *showSheet(QQuickItem *context, SheetBuilder build, SheetResult onResult)
{
    PageResult *handle = resultFor(context, std::move(onResult));
    Navigator *navigator = openingNavigator(context, handle);
    // The handle has already been finished with an empty result and will delete itself, so null is
    // returned instead of it.
    if (!navigator)
        return nullptr;
    // Decided once, at opening: the sheet keeps its kind when the layout changes.
    return ViewScope::isMobileOf(context) ? showBottomSheet(navigator, handle, build)
                                          : showSideSheet(navigator, handle, build);
}

PageResult *showFormSheet(QQuickItem *context, SheetBuilder build, SheetResult onResult)
{
    PageResult *handle = resultFor(context, std::move(onResult));
    Navigator *navigator = openingNavigator(context, handle);
    if (!navigator)
        return nullptr;
    // On a mobile layout the form is shown in a bottom sheet; the caller gets the same kind of
    // handle either way.
    if (ViewScope::isMobileOf(context))
        return showBottomSheet(navigator, handle, build);
    auto *route = new FormSheetRoute;
    route->setDestination(navigator);
    followBarrierScrim(route, &ColorSchemeExtension::modalScrim);
    route->setBarrierDismissible(true);
    route->setBarrierLabel(modalBarrierDismissLabel());
    if (build)
        route->setFormContent(build(route->host()));
    return pushSheet(navigator, handle, route);
}

PageResult *showExtend(QQuickItem *context, SheetBuilder build, ExtendProps props, SheetResult onResult)
{
    if (props.forcePage || ViewScope::isMobileOf(context)) {
        // This branch makes no handle of its own, so a missing navigator is checked here and the
        // caller's function is called directly with an empty result.
        if (!sheetNavigatorOf(context)) {
            if (onResult)
                onResult({});
            return nullptr;
        }
        return BaseNavigator::push(
            context,
            [build](PageRoute *) -> QQuickItem * {
                auto *provider = new SheetProvider;
                provider->setType(SheetProvider::Page);
                if (build)
                    fillHost(provider, build(provider));
                return provider;
            },
            std::move(onResult));
    }
    PageResult *handle = resultFor(context, std::move(onResult));
    Navigator *navigator = openingNavigator(context, handle);
    return navigator ? showSideSheet(navigator, handle, build) : nullptr;
}

namespace {
// Wraps a QML component as a builder. The component and the context are held by guarded pointers,
// because either may be deleted before the builder runs; the properties are copied. A component
// that is gone or whose root is not an item yields null, and the sheet opens without content.
SheetBuilder componentBuilder(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties)
{
    QPointer<QQmlContext> creation(context ? qmlContext(context) : nullptr);
    QPointer<QQmlComponent> guarded(component);
    return [guarded, creation, properties](QQuickItem *host) -> QQuickItem * {
        if (!guarded)
            return nullptr;
        // Made where the component was declared (a bound component must be), else at the context.
        QQmlContext *where = guarded->creationContext() ? guarded->creationContext() : creation.data();
        QObject *object = guarded->beginCreate(where);
        auto *content = qobject_cast<QQuickItem *>(object);
        if (!content) {
            delete object;
            CommonPrint::log(QStringLiteral("Sheet content failed: %1").arg(guarded->errorString()));
            return nullptr;
        }
        // Parented before its bindings run, so scopes above it are found.
        content->setParent(host);
        content->setParentItem(host);
        // Set between beginCreate and completeCreate, so the values are there before the bindings
        // are first evaluated and required properties are met.
        guarded->setInitialProperties(content, properties);
        guarded->completeCreate();
        // Keeps the JavaScript garbage collector from deleting the item; its parent, the host,
        // does that.
        QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
        return content;
    };
}

// A handle returned to QML could otherwise be collected while its sheet is still open. It deletes
// itself once its result has been delivered.
PageResult *keptForQml(PageResult *handle)
{
    if (handle)
        QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    return handle;
}
} // namespace

PageResult *Sheets::showSheet(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties)
{
    // The leading `::` names the free function; without it the call would find this class's own
    // method of the same name.
    return keptForQml(::showSheet(context, componentBuilder(context, component, properties)));
}

PageResult *Sheets::showFormSheet(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties)
{
    return keptForQml(::showFormSheet(context, componentBuilder(context, component, properties)));
}

PageResult *Sheets::showExtend(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties,
                               bool forcePage)
{
    return keptForQml(::showExtend(context, componentBuilder(context, component, properties), {forcePage}));
}

// Asks the navigator to close the route that holds the item; the route may refuse. The result is
// false if the item is in no route, or if another route lies on top, so a covered sheet is never
// closed in place of the one above it.
bool Sheets::close(QQuickItem *item)
{
    Route *route = Route::of(item);
    Navigator *navigator = route ? route->navigator() : nullptr;
    return navigator && route->isCurrent() && navigator->maybePop();
}

bool Sheets::fillsDetentOf(QQuickItem *item) const
{
    Q_UNUSED(item);
    return false;
}
