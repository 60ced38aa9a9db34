#include "ui/navigation/open_container.h"

#include "common/print.h"
#include "common/scheduling/run_after_frame.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/route_motion.h"
#include "ui/theme/surface_level.h"
#include "ui/theme/theme_scope.h"

#include <QQmlContext>
#include <QQmlEngine>

namespace {
using ContainerStatus = AnimationController::Status;

bool runningStatus(std::optional<int> status)
{
    return status && (ContainerStatus(*status) == ContainerStatus::forward
                      || ContainerStatus(*status) == ContainerStatus::reverse);
}
} // namespace

// ---- OpenContainer --------------------------------------------------------

OpenContainer::OpenContainer(QQuickItem *parent) : QQuickItem(parent) {}

OpenContainer::~OpenContainer()
{
    // A container that goes while its page is open reports nothing; the
    // route then only closes the page.
    if (OpenContainerRoute *route = _route)
        route->disconnect(this);
}

void OpenContainer::setClosedItem(QQuickItem *item)
{
    if (item == _closedItem)
        return;
    for (QMetaObject::Connection &connection : _implicitConnection)
        disconnect(connection);
    if (_closedItem && _closedItem->parentItem() == this)
        _closedItem->setParentItem(nullptr);
    _closedItem = item;
    if (item) {
        if (!item->parent())
            item->setParent(this);
        if (!_route || !_route->lifted()) {
            item->setParentItem(this);
            item->setVisible(_closedVisible);
        }
        _implicitConnection[0] = connect(item, &QQuickItem::implicitWidthChanged, this, &OpenContainer::followImplicitSize);
        _implicitConnection[1] = connect(item, &QQuickItem::implicitHeightChanged, this, &OpenContainer::followImplicitSize);
        followImplicitSize();
        layoutClosedItem();
    }
    Q_EMIT closedItemChanged();
}

void OpenContainer::setOpenComponent(QQmlComponent *component)
{
    if (component == _openComponent)
        return;
    _openComponent = component;
    Q_EMIT openComponentChanged();
}

void OpenContainer::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    layoutClosedItem();
}

void OpenContainer::layoutClosedItem()
{
    if (_closedItem && _closedItem->parentItem() == this) {
        _closedItem->setPosition({0, 0});
        _closedItem->setSize(size());
    }
}

void OpenContainer::followImplicitSize()
{
    // While the item is away its place keeps the size it had.
    if (_placeholder || !_closedItem)
        return;
    setImplicitSize(_closedItem->implicitWidth(), _closedItem->implicitHeight());
}

bool OpenContainer::open()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || _route)
        return false;
    QQuickItem *page = nullptr;
    if (_build) {
        page = _build();
    } else if (_openComponent) {
        // A page component is made in the context it was declared in: a
        // screen's bound component may be instantiated nowhere else.
        QQmlContext *context = _openComponent->creationContext();
        QObject *made = _openComponent->create(context ? context : qmlContext(this));
        page = qobject_cast<QQuickItem *>(made);
        if (!page) {
            if (made)
                delete made;
            CommonPrint::log(QStringLiteral("Open container page failed: %1").arg(_openComponent->errorString()));
            return false;
        }
    }
    if (!page)
        return false;
    auto *route = new OpenContainerRoute(this, page);
    route->setDestination(navigator);
    _route = route;
    QPointer<OpenContainer> self(this);
    connect(route, &Route::completed, this, [self](const QVariant &result) {
        // Reported once the page has closed, and only while the row is still shown.
        if (self && self->window())
            Q_EMIT self->closed(result);
    });
    connect(route, &QObject::destroyed, this, [self] {
        if (self)
            Q_EMIT self->isOpenChanged();
    });
    navigator->push(route);
    Q_EMIT isOpenChanged();
    return true;
}

void OpenContainer::close(const QVariant &result)
{
    if (OpenContainerRoute *route = _route)
        route->closeContainer(result);
}

void OpenContainer::holdPlace(std::optional<QSizeF> size)
{
    if (size == _placeholder)
        return;
    // The container itself is the empty box: it keeps the size it has (and
    // stops following the item's implicit size while the item is away).
    _placeholder = size;
    if (!size)
        followImplicitSize();
}

void OpenContainer::setClosedVisible(bool visible)
{
    if (visible == _closedVisible)
        return;
    _closedVisible = visible;
    if (_closedItem && _closedItem->parentItem() == this)
        _closedItem->setVisible(visible);
}

void OpenContainer::liftClosedItem(QQuickItem *holder)
{
    if (!_closedItem)
        return;
    if (holder) {
        _closedItem->setParentItem(holder);
        _closedItem->setPosition({0, 0});
        _closedItem->setVisible(true);
    } else {
        _closedItem->setParentItem(this);
        _closedItem->setVisible(_closedVisible);
        layoutClosedItem();
    }
}

// ---- OpenContainerRoute ---------------------------------------------------

OpenContainerRoute::OpenContainerRoute(OpenContainer *container, QQuickItem *page) : _container(container)
{
    setMobile(false);
    setTransitionDuration(ContainerMotion::durationMs);
    // The flight lies in the layer that a drag back slides: the filled
    // rectangle, and over it a clip holding the scaled closed item and the page.
    QQuickItem *slide = slideLayer();
    _fill = new Veil(slide);
    if (!slide->childItems().isEmpty())
        _fill->stackBefore(slide->childItems().first());
    _clip = new QQuickItem(slide);
    _clip->stackAfter(_fill);
    contentLayer()->setParentItem(_clip);
    _closedHolder = new QQuickItem(_clip);
    _closedHolder->stackBefore(contentLayer());
    _closedHolder->setTransformOrigin(QQuickItem::TopLeft);
    // The flying copy of the row is only a picture: it takes no presses or focus.
    _closedHolder->setEnabled(false);
    setPage(page);
    connect(animation(), &AnimationController::statusChanged, this,
            [this](AnimationController::Status status) { statusChangedTo(int(status)); });
    updateTransition();
}

OpenContainerRoute::~OpenContainerRoute()
{
    // A route that goes before its closing flight ended (removed, or its
    // navigator cleared) gives the row back after the next frame. The row's
    // item cannot wait in the holder, which goes with the route: it comes
    // back now, hidden, and its place stays held until then.
    OpenContainer *container = _container;
    if (!container || (!_lifted && !container->heldPlace() && container->closedVisible()))
        return;
    if (std::exchange(_lifted, false)) {
        container->setClosedVisible(false);
        container->liftClosedItem(nullptr);
    }
    QPointer<OpenContainer> guarded(container);
    runAfterFrame([guarded] {
        // Unless the row has opened again meanwhile and its new route holds it.
        if (!guarded || guarded->isOpen())
            return;
        guarded->holdPlace(std::nullopt);
        guarded->setClosedVisible(true);
    });
}

QQuickItem *OpenContainerRoute::fillLayer() const { return _fill; }

void OpenContainerRoute::closeContainer(const QVariant &result)
{
    if (isCurrent() && navigator())
        navigator()->pop(result);
}

bool OpenContainerRoute::settled() const { return animation()->isCompleted() || dragging(); }

bool OpenContainerRoute::transitionWasInterrupted() const
{
    return runningStatus(_previousStatus) && runningStatus(_currentStatus);
}

bool OpenContainerRoute::closing() const
{
    return animation()->status() == ContainerStatus::reverse && !transitionWasInterrupted();
}

double OpenContainerRoute::fade() const { return ContainerMotion::fade(value(), settled(), closing()); }

double OpenContainerRoute::progress() const { return ContainerMotion::progress(value(), closing()); }

std::optional<QRectF> OpenContainerRoute::currentRect() const
{
    if (settled())
        return std::nullopt;
    return ContainerMotion::rectAt(_closedRect, QRectF(QPointF(0, 0), size()), progress());
}

void OpenContainerRoute::statusChangedTo(int status)
{
    _previousStatus = _currentStatus;
    _currentStatus = status;
    if (ContainerStatus(status) == ContainerStatus::completed && !_lifted) {
        // Opened without lifting the row (it could not be measured, or a
        // drag back settled): it stays in place, hidden, keeping its size.
        if (_container)
            _container->setClosedVisible(false);
    } else if (ContainerStatus(status) == ContainerStatus::dismissed) {
        returnClosedChild();
    }
    updateTransition();
}

void OpenContainerRoute::didPush()
{
    measure();
    PageRoute::didPush();
}

bool OpenContainerRoute::didPop(const QVariant &result)
{
    if (!PageRoute::didPop(result))
        return false;
    if (dragging())
        return true; // the page slides away over the row in its place
    // Close into wherever the row is once the next frame has laid it out.
    QPointer<OpenContainerRoute> self(this);
    runAfterFrame([self] {
        if (self && !self->dragging())
            self->measure();
    });
    return true;
}

void OpenContainerRoute::startDragBack()
{
    returnClosedChild();
    PageRoute::startDragBack();
}

void OpenContainerRoute::measure()
{
    Navigator *nav = navigator();
    OpenContainer *container = _container;
    if (!nav || !nav->window() || !container || !container->window())
        return;
    const QRectF rect = container->mapRectToItem(this, QRectF(QPointF(0, 0), container->size()));
    _closedRect = rect;
    container->holdPlace(rect.size());
    if (!_lifted) {
        container->liftClosedItem(_closedHolder);
        _lifted = true;
    }
    updateTransition();
}

void OpenContainerRoute::returnClosedChild()
{
    if (!_container)
        return;
    if (std::exchange(_lifted, false))
        _container->liftClosedItem(nullptr);
    _container->holdPlace(std::nullopt);
    _container->setClosedVisible(true);
}

void OpenContainerRoute::updateTransition()
{
    PageRoute::updateTransition();
    if (!_clip)
        return; // still in construction
    const ColorScheme &scheme = ThemeScope::schemeOf(this);
    const QSizeF full = size();
    QQuickItem *open = contentLayer();
    const std::optional<QRectF> rect = currentRect();
    if (!rect) {
        // Settled: the page at full size over the background, unclipped.
        _fill->setPosition({0, 0});
        _fill->setSize(full);
        _fill->setColor(QColor::fromRgba(scheme.get(ColorRole::surface)));
        _clip->setClip(false);
        _clip->setPosition({0, 0});
        _clip->setSize(full);
        _closedHolder->setVisible(false);
        open->setOpacity(1.0);
        open->setVisible(true);
        return;
    }
    // In flight: the rectangle filled with the page colour (the row's and
    // the page's, so no blend), the scaled row and over it the fading page.
    const double fade = this->fade();
    _fill->setPosition(rect->topLeft());
    _fill->setSize(rect->size());
    _fill->setColor(QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::page, scheme)));
    _clip->setClip(true);
    _clip->setPosition(rect->topLeft());
    _clip->setSize(rect->size());
    const std::optional<double> scale = ContainerMotion::closedScale(_closedRect, *rect);
    QQuickItem *closed = _container && _lifted ? _container->closedItem() : nullptr;
    _closedHolder->setVisible(closed && scale.has_value());
    if (_closedRect) {
        _closedHolder->setSize(_closedRect->size());
        if (closed)
            closed->setSize(_closedRect->size());
    }
    _closedHolder->setScale(scale.value_or(1.0));
    open->setPosition({0, 0});
    open->setOpacity(fade);
    // Until the page shows, a press inside the rectangle reaches nothing.
    open->setVisible(fade > 0);
}
