/*
 * Opens popup menus out of an anchor item or at a point in the scene. For a box, a press comes in
 * through the child filter or the item's own handlers, goes through handlePointer into the press
 * state, and returns as hooks that open the route and pass it slides and releases. While a press
 * is followed, a filter on the window supplies its later events. After the push the route gets a
 * picture of the anchor, which stays hidden until the popup is dismissed or removed.
 */
#include "ui/popups/popup_box.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/controls/kit_button.h"
#include "ui/glass/liquid_glass_items.h"
#include "ui/icons/glyph.h"
#include "ui/motion/elastic_press.h"
#include "ui/navigation/navigator.h"
#include "ui/popups/popup_anchor_press.h"
#include "ui/popups/popup_menu.h"
#include "ui/popups/popup_route.h"
#include "ui/surfaces/surface_item.h"
#include "ui/text/kit_localizations.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTouchEvent>

#include <functional>

namespace {

constexpr int kMousePointer = -1;

// The walk starts at the parent, so the item itself does not count. Matching the class name also
// finds types derived from Flickable, such as ListView.
bool isInsideScrollable(const QQuickItem *item)
{
    for (const QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (p->inherits("QQuickFlickable"))
            return true;
    }
    return false;
}

// The first touch-feedback control below `item` decides whether it is live.
std::optional<bool> firstButtonEnabled(const QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        // Depth first: the search ends at the first control even when it is disabled, so a live
        // button further on does not count.
        if (qobject_cast<KitButton *>(child) || child->inherits("QQuickMouseArea")
            || child->inherits("QQuickAbstractButton"))
            return child->isEnabled();
        if (auto found = firstButtonEnabled(child))
            return found;
    }
    return std::nullopt;
}

std::optional<QColor> firstSurfaceColor(const QQuickItem *item)
{
    for (QQuickItem *child : item->childItems()) {
        if (auto *button = qobject_cast<KitButton *>(child))
            return button->background();
        if (auto *surface = qobject_cast<Surface *>(child))
            return surface->effectiveColor();
        if (auto found = firstSurfaceColor(child))
            return found;
    }
    return std::nullopt;
}

QColor fallbackSourceColor(const QQuickItem *item)
{
    if (LiquidGlassScope::of(item))
        return Qt::transparent;
    const ColorScheme &scheme = ThemeScope::schemeOf(item);
    return QColor::fromRgba(
        SurfaceLevels::colorOf(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card, scheme));
}

QQuickItem *menuBuilder(QQuickItem *host, std::vector<CommonPopupMenuItem> items)
{
    auto *menu = new CommonPopupMenu(host);
    menu->setObjectName(QStringLiteral("popupMenu"));
    menu->setMenuItems(std::move(items));
    return menu;
}

// The rectangle of `item` in the coordinates of `navigator`.
std::optional<QRectF> rectIn(const QQuickItem *item, const QQuickItem *navigator)
{
    // Written as !(width > 0) so that a NaN size is refused along with zero.
    if (!item || !navigator || !item->window() || !(item->width() > 0) || !(item->height() > 0))
        return std::nullopt;
    return QRectF(item->mapToItem(navigator, QPointF(0, 0)), item->size());
}

// The anchor's picture as it is on screen, without glass.
QImage snapshotOf(QQuickItem *item)
{
    QQuickWindow *window = item->window();
    if (!window || !(item->width() > 0) || !(item->height() > 0))
        return {};
    // The whole window is rendered and the anchor cut out of it, so this has to run while the
    // anchor is still visible.
    const QImage frame = LiquidGlass::withoutPanes([window] { return window->grabWindow(); });
    if (frame.isNull())
        return {};
    const double dpr = frame.devicePixelRatio() > 0 ? frame.devicePixelRatio() : window->effectiveDevicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The frame is in device pixels. At a ratio of 2, a rectangle at (10.25, 20) of 40 by 30
    // becomes (20.5, 40) of 80 by 60; aligning it outwards gives x 20 and width 81, so no edge
    // pixel is lost.
    const QRect pixels = QRectF(scene.topLeft() * dpr, scene.size() * dpr).toAlignedRect();
    QImage cut = frame.copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The copy inherits the frame's pixel ratio. Left at 2, drawImage would paint it at half size
    // into the shaped image, which counts plain pixels.
    cut.setDevicePixelRatio(1);
    // Cut to the shape the morph starts from (half the shortest side as
    // corner radius): the page around a round button stays out of the picture.
    QImage shaped(cut.size(), QImage::Format_ARGB32_Premultiplied);
    shaped.fill(Qt::transparent);
    QPainter painter(&shaped);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), QSizeF(cut.size()));
    painter.setClipPath(continuousCornerPath(bounds, std::min(bounds.width(), bounds.height()) / 2));
    painter.drawImage(QPointF(0, 0), cut);
    painter.end();
    return shaped;
}

// Pushes a popup route growing out of `anchor`; hands every step of its
// life to the caller.
struct AnchoredOpen {
    QQuickItem *anchor;
    PopupPlacement placement;
    QColor sourceColor;
    std::function<QQuickItem *(QQuickItem *)> build;
};

// Returns null, with navigatorOut untouched, when there is no navigator; callers have to check
// before connecting to the route.
CommonPopupRoute *pushAnchored(const AnchoredOpen &open, QPointer<Navigator> &navigatorOut)
{
    Navigator *navigator = Navigator::of(open.anchor);
    if (!navigator) {
        // Nothing to show the popup on: logged, and nothing opens.
        CommonPrint::log(QStringLiteral("Popup not opened: no navigator above its anchor"));
        return nullptr;
    }
    navigatorOut = navigator;
    // The route may ask for the rectangle after the anchor is gone; the guarded pointers then read
    // null and rectIn answers with none.
    QPointer<QQuickItem> anchor(open.anchor);
    QPointer<Navigator> guardedNavigator(navigator);
    CommonPopupRoute::Options options;
    options.placement = open.placement;
    options.elevated = ElevatedSurfaceTheme::isIn(open.anchor);
    options.sourceColor = open.sourceColor;
    options.snapshot = true;
    auto *route = new CommonPopupRoute(
        [anchor, guardedNavigator] { return rectIn(anchor, guardedNavigator); }, options);
    route->setDestination(navigator);
    route->setObjectName(QStringLiteral("popupRoute"));
    route->setBarrierLabel(modalBarrierDismissLabel());
    if (open.build)
        route->setContent(open.build(route->host()));
    navigator->push(route);
    return route;
}

} // namespace

// ---- CommonPopupBox -----------------------------------------------------------

CommonPopupBox::CommonPopupBox(QQuickItem *parent) : QQuickItem(parent)
{
    // Lets childMouseEventFilter see a press before the anchor's button does; otherwise the button
    // could take it unnoticed by the box.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    PopupAnchorPress::Hooks hooks;
    hooks.canOpen = [this] { return canOpen(); };
    hooks.open = [this](QPointF) { claimed(); };
    hooks.slide = [this](QPointF p) {
        if (_route && _route->carriedPress().slide)
            _route->carriedPress().slide(p);
    };
    hooks.release = [this](QPointF p) {
        if (_route && _route->carriedPress().release)
            _route->carriedPress().release(p);
    };
    hooks.cancel = [this] {
        if (_route && _route->carriedPress().cancel)
            _route->carriedPress().cancel();
    };
    _press = std::make_unique<PopupAnchorPress>(std::move(hooks));
    _delay.setSingleShot(true);
    connect(&_delay, &QTimer::timeout, this, [this] {
        // The time is computed from the press's own timestamp, not read from a clock that may
        // count differently. A press at 5000 is advanced to 5100, which just meets the delay of
        // 100 and claims.
        _press->advance(_downMs + _delay.interval());
        if (!_press->tracking())
            carryOn(false);
    });
}

CommonPopupBox::~CommonPopupBox() { carryOn(false); }

void CommonPopupBox::setItemsValue(const QJSValue &items)
{
    _itemsValue = items;
    _items = popupMenuItemsFrom(items);
    Q_EMIT itemsChanged();
}

void CommonPopupBox::setMenuItems(std::vector<CommonPopupMenuItem> items)
{
    _items = std::move(items);
    Q_EMIT itemsChanged();
}

void CommonPopupBox::setPopupBuilder(PopupBuilder builder) { _builder = std::move(builder); }

void CommonPopupBox::setPlacementIndex(int placement)
{
    const auto value = placement == 1 ? PopupPlacement::belowPoint : PopupPlacement::overAnchorEnd;
    if (value == _placement)
        return;
    _placement = value;
    Q_EMIT placementChanged();
}

CommonPopupRoute *CommonPopupBox::route() const { return _route.data(); }

// A box with no control inside counts as not live, so a press does not open it; open() does not
// ask.
bool CommonPopupBox::targetEnabled() const { return firstButtonEnabled(this).value_or(false); }

// _route stays set until the route is removed, so a press while the popup is closing is refused
// too.
bool CommonPopupBox::canOpen() const { return !_press->carried() && !_route && targetEnabled(); }

std::optional<QRectF> CommonPopupBox::sourceRect() const { return rectIn(this, _navigator); }

QColor CommonPopupBox::sourceColor() const
{
    if (const auto color = firstSurfaceColor(this); color && color->alpha() > 0)
        return *color;
    return fallbackSourceColor(this);
}

void CommonPopupBox::setHidden(bool hidden)
{
    if (hidden == _hidden)
        return;
    _hidden = hidden;
    // Painted at opacity 0: the anchor keeps its layout and its hit area.
    setOpacity(hidden ? 0.0 : 1.0);
    Q_EMIT hiddenChanged();
}

void CommonPopupBox::open()
{
    // Also covers a button's own click that calls open() after the press has already opened the
    // popup.
    if (_route)
        return;
    QPointer<CommonPopupBox> self(this);
    // Copied so that the lambda can move its items into the menu while _items stays whole for the
    // next opening.
    std::vector<CommonPopupMenuItem> items = _items;
    PopupBuilder builder = _builder;
    AnchoredOpen request{this, _placement, sourceColor(),
                         [builder, items](QQuickItem *host) mutable {
                             return builder ? builder(host) : menuBuilder(host, std::move(items));
                         }};
    CommonPopupRoute *route = pushAnchored(request, _navigator);
    if (!route)
        return;
    _route = route;
    Q_EMIT routeChanged();
    // This shows the anchor as soon as the popup has shrunk back; the removed handler below covers
    // a route that goes without reaching that status.
    connect(route->animation(), &AnimationController::statusChanged, this, [self](AnimationController::Status s) {
        if (self && s == AnimationController::Status::dismissed)
            self->setHidden(false);
    });
    connect(route, &CommonPopupRoute::removed, this, [self, route] {
        if (!self)
            return;
        // The raw pointer is only compared, not followed. A late signal from an earlier route
        // leaves a newer _route alone.
        if (self->_route == route) {
            self->_route = nullptr;
            Q_EMIT self->routeChanged();
        }
        self->setHidden(false);
    });
    QPointer<CommonPopupRoute> guardedRoute(route);
    runAfterFrame([self, guardedRoute] {
        // The popup may be gone by the time the frame is done. Hiding the anchor then would leave
        // it invisible, as the signals that show it have already fired.
        if (self && guardedRoute && guardedRoute->isActive() && self->_route == guardedRoute)
            self->captureSource();
    });
}

void CommonPopupBox::captureSource()
{
    const QImage image = snapshotOf(this);
    if (image.isNull() || !_route)
        return;
    // The picture is handed over before the anchor is hidden. If the grab fails, neither happens
    // and the anchor stays visible.
    _route->setSnapshot(image);
    setHidden(true);
}

void CommonPopupBox::claimed()
{
    open();
    // A press around the anchor (a swelling row) lets go once the popup
    // has taken the press; the press may be gone by then.
    QPointer<ElasticPress> elastic(ElasticPress::maybeOf(this));
    if (elastic) {
        // Queued, so the release runs after the current event has been handled. With the box as
        // context, the call is dropped if the box is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [elastic] {
                if (elastic)
                    elastic->release();
            },
            Qt::QueuedConnection);
    }
    if (_route)
        carryOn(true);
}

void CommonPopupBox::updateDelay() { _press->setDelayMs(isInsideScrollable(this) ? PopupAnchorPress::scrollableDelayMs : 0); }

// _filteredWindow doubles as the flag that a press is being followed: while it is set, the box's
// own handlers leave events to eventFilter. A call that changes nothing returns early, so the
// cleanup paths can repeat carryOn(false).
void CommonPopupBox::carryOn(bool on)
{
    QQuickWindow *target = on ? window() : nullptr;
    if (_filteredWindow == target)
        return;
    if (_filteredWindow)
        _filteredWindow->removeEventFilter(this);
    _filteredWindow = target;
    if (target)
        target->installEventFilter(this);
}

// Feeds one event into the press and reports whether the box takes it. Each call on the press can
// claim or end it, so tracking() and claimed() are read again afterwards. Callers must pass only
// mouse or touch events, because of the cast.
bool CommonPopupBox::handlePointer(QEvent *event)
{
    auto *pe = static_cast<QPointerEvent *>(event);
    const bool mouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
                       || event->type() == QEvent::MouseButtonRelease;
    // A mouse event from another device, for example one made from a touch, keeps the mouse id but
    // gets the touch slop of 18 instead of 1.
    const auto device = mouse && pe->device() && pe->device()->type() == QInputDevice::DeviceType::Mouse
                            ? PopupAnchorPress::Device::mouse
                            : PopupAnchorPress::Device::touch;
    const double now = double(pe->timestamp());
    bool consumed = false;
    if (event->type() == QEvent::TouchCancel) {
        // cancel ignores points other than the tracked one. A delay timer still running finds no
        // tracked press in advance() and claims nothing.
        for (const QEventPoint &point : pe->points())
            _press->cancel(point.id());
        if (!_press->tracking()) {
            _pointer.reset();
            carryOn(false);
        }
        return false;
    }
    for (const QEventPoint &point : pe->points()) {
        const int id = mouse ? kMousePointer : point.id();
        const QPointF scene = point.scenePosition();
        switch (mouse ? popupPointStateOf(event->type()) : point.state()) {
        case QEventPoint::Pressed: {
            if (_press->tracking())
                break; // a second finger, or a second button
            // Touches have no buttons, so they pass as the left one. For a mouse all held buttons
            // are passed on, so a press with left and right down is refused.
            const Qt::MouseButtons buttons =
                mouse ? static_cast<QMouseEvent *>(event)->buttons() : Qt::MouseButtons(Qt::LeftButton);
            // Has to come before down(), which claims at once when the delay is 0.
            updateDelay();
            _downMs = now;
            if (!_press->down(id, scene, buttons, device, now))
                break;
            _pointer = id;
            if (!_press->claimed()) {
                // Inside a scrollable: the press waits, an early drag scrolls.
                carryOn(true);
                _delay.start(PopupAnchorPress::scrollableDelayMs);
            }
            // Only a claimed press is kept from the button. A waiting one passes on, so the
            // scrollable and the button can still react to it.
            consumed = _press->claimed();
            break;
        }
        case QEventPoint::Updated:
            if (_press->tracking() && _pointer == id) {
                // move() checks the time too, so an event can claim before the timer fires. An
                // early drag ends the press instead: 30 pixels of touch after 40 ms is past the
                // slop of 18 and within the delay of 100.
                _press->move(id, scene, now);
                consumed = _press->claimed();
            }
            break;
        case QEventPoint::Released:
            if (_press->tracking() && _pointer == id) {
                _delay.stop();
                _press->up(id, scene, now);
                consumed = true;
            }
            break;
        default:
            break;
        }
    }
    // Reached after a release, an abandoned drag or a refused press. With the filter off, the next
    // press comes in through the box's own handlers again.
    if (!_press->tracking()) {
        _pointer.reset();
        _delay.stop();
        carryOn(false);
    }
    return consumed;
}

bool CommonPopupBox::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    if (_filteredWindow)
        return false; // the window's filter follows this press
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        return handlePointer(event);
    default:
        return false;
    }
}

void CommonPopupBox::mousePressEvent(QMouseEvent *event)
{
    if (_filteredWindow || !handlePointer(event))
        event->ignore();
}

// Moves and releases are read by the window filter; handling them here as well would feed the
// press twice.
void CommonPopupBox::mouseMoveEvent(QMouseEvent *event) { event->ignore(); }
void CommonPopupBox::mouseReleaseEvent(QMouseEvent *event) { event->ignore(); }

void CommonPopupBox::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchBegin && !_filteredWindow && handlePointer(event))
        return;
    event->ignore();
}

bool CommonPopupBox::eventFilter(QObject *watched, QEvent *event)
{
    // The carried press is followed at the window, before the scene sees
    // it: the push of the popup ends every press inside the navigator, this
    // one included, and the press must go on into the popup. The events
    // still reach the scene, where nothing is waiting for them.
    if (watched != _filteredWindow || !_press->tracking())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // A touch can also produce mouse events. Matching the kind of event to the pointer that
        // began the press keeps one movement from counting twice.
        if (_pointer == kMousePointer)
            handlePointer(event);
        return false;
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (_pointer != kMousePointer)
            handlePointer(event);
        return false;
    default:
        return false;
    }
}

void CommonPopupBox::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // ItemChangeData is a union whose window is valid only for ItemSceneChange, so the order of
    // the tests matters. A box taken out of its window must stop listening to that window.
    if (change == ItemSceneChange && !data.window)
        carryOn(false);
}

// ---- entry points -------------------------------------------------------------

std::vector<CommonPopupMenuItem> popupMenuItemsFrom(const QJSValue &items)
{
    // A value that is not an array gives an empty list, which also ends the recursion into
    // submenus below.
    std::vector<CommonPopupMenuItem> result;
    if (!items.isArray())
        return result;
    const int length = items.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i) {
        const QJSValue value = items.property(quint32(i));
        if (!value.isObject())
            continue;
        CommonPopupMenuItem item;
        // Profile, group and proxy names: kept as plain strings, never markup.
        item.label = value.property(QStringLiteral("label")).toString();
        if (const QJSValue icon = value.property(QStringLiteral("icon")); icon.isString())
            item.icon = icon.toString();
        if (const QJSValue onPressed = value.property(QStringLiteral("onPressed")); onPressed.isCallable()) {
            item.onPressed = [onPressed]() mutable {
                const QJSValue result = onPressed.call();
                // A JavaScript exception comes back as an error value; without this check it would
                // pass unseen.
                if (result.isError())
                    CommonPrint::log(QStringLiteral("Menu action failed: %1").arg(result.toString()));
            };
        }
        item.isDestructive = value.property(QStringLiteral("isDestructive")).toBool();
        // Only a real boolean is taken, so an entry without checked keeps the item's default
        // value.
        if (const QJSValue checked = value.property(QStringLiteral("checked")); checked.isBool())
            item.checked = checked.toBool();
        item.items = popupMenuItemsFrom(value.property(QStringLiteral("items")));
        result.push_back(std::move(item));
    }
    return result;
}

CommonPopupRoute *showPopupMenu(QQuickItem *anchor, std::vector<CommonPopupMenuItem> items)
{
    if (!anchor)
        return nullptr;
    // A box around the anchor opens, hides and reveals it itself.
    for (QQuickItem *p = anchor; p; p = p->parentItem()) {
        // A box that is already open ignores open(), and the route returned is the current one. A
        // popup builder set on the box wins over these items.
        if (auto *box = qobject_cast<CommonPopupBox *>(p)) {
            box->setMenuItems(std::move(items));
            box->open();
            return box->route();
        }
    }
    QPointer<QQuickItem> guarded(anchor);
    // Saved before the anchor is hidden, so an item shown at 0.5 comes back at 0.5 and not at 1.
    const double opacity = anchor->opacity();
    const std::optional<QColor> found = firstSurfaceColor(anchor);
    AnchoredOpen request{anchor, PopupPlacement::overAnchorEnd,
                         found && found->alpha() > 0 ? *found : fallbackSourceColor(anchor),
                         [items = std::move(items)](QQuickItem *host) mutable {
                             return menuBuilder(host, std::move(items));
                         }};
    QPointer<Navigator> navigator;
    CommonPopupRoute *route = pushAnchored(request, navigator);
    if (!route)
        return nullptr;
    auto reveal = [guarded, opacity] {
        if (guarded)
            guarded->setOpacity(opacity);
    };
    // The anchor is the context of both connections, so they end with it. If both signals arrive,
    // the second sets the same opacity again.
    QObject::connect(route, &CommonPopupRoute::removed, anchor, reveal);
    QObject::connect(route->animation(), &AnimationController::statusChanged, anchor,
                     [reveal](AnimationController::Status s) {
                         if (s == AnimationController::Status::dismissed)
                             reveal();
                     });
    QPointer<CommonPopupRoute> guardedRoute(route);
    runAfterFrame([guarded, guardedRoute] {
        if (!guarded || !guardedRoute || !guardedRoute->isActive())
            return;
        const QImage image = snapshotOf(guarded);
        if (image.isNull())
            return;
        guardedRoute->setSnapshot(image);
        guarded->setOpacity(0);
    });
    return route;
}

CommonPopupRoute *showPopupMenuAt(QQuickItem *context, QPointF scenePosition, std::vector<CommonPopupMenuItem> items,
                                  std::optional<QRectF> avoid)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        CommonPrint::log(QStringLiteral("Popup menu not opened: no navigator above its item"));
        return nullptr;
    }
    // Mapped once: the menu keeps this point even if the context item moves, unlike an anchored
    // route, whose callback measures the item when asked.
    const QPointF at = navigator->mapFromScene(scenePosition);
    CommonPopupRoute::Options options;
    options.placement = PopupPlacement::belowPoint;
    options.elevated = ElevatedSurfaceTheme::isIn(context);
    if (avoid)
        options.avoid = QRectF(navigator->mapFromScene(avoid->topLeft()), avoid->size());
    auto *route = new CommonPopupRoute([at] { return QRectF(at, QSizeF(0, 0)); }, options);
    route->setDestination(navigator);
    route->setObjectName(QStringLiteral("popupRoute"));
    route->setBarrierLabel(modalBarrierDismissLabel());
    route->setContent(menuBuilder(route->host(), std::move(items)));
    navigator->push(route);
    return route;
}

CommonPopupRoute *PopupMenus::showMenu(QQuickItem *anchor, const QJSValue &items)
{
    CommonPopupRoute *route = showPopupMenu(anchor, popupMenuItemsFrom(items));
    // A parentless QObject returned from an invokable would belong to the JavaScript garbage
    // collector, which could delete the route while it is shown.
    if (route)
        QQmlEngine::setObjectOwnership(route, QQmlEngine::CppOwnership);
    return route;
}

CommonPopupRoute *PopupMenus::showMenuAt(QQuickItem *context, QPointF scenePosition, const QJSValue &items,
                                         QRectF avoid)
{
    // isEmpty() is true when either side is 0 or less, so a rectangle of 0 by 40 counts as none,
    // like the default.
    CommonPopupRoute *route = showPopupMenuAt(context, scenePosition, popupMenuItemsFrom(items),
                                              avoid.isEmpty() ? std::nullopt : std::optional<QRectF>(avoid));
    if (route)
        QQmlEngine::setObjectOwnership(route, QQmlEngine::CppOwnership);
    return route;
}
