/*
 * Makes the children of an item swell under a press and stretch toward a dragged pointer, using
 * one spring for the lift and one for each pull axis. Pointer events, received directly or watched
 * through the child filter, and calls to press, drag and release give the springs new targets.
 * Their ticks emit motionChanged, on which the transform attached to each direct child is applied
 * anew from pressMatrix. After a release the pull springs back at once, while the lift falls only
 * after nearly reaching its peak.
 */
#include "ui/motion/elastic_press.h"

#include <QMouseEvent>
#include <QQuickTransform>

#include <cmath>

SpringValue::SpringValue(QObject *parent) : QObject(parent), _ticker([this](double e) { tick(e); }) {}

double SpringValue::velocity() const
{
    if (!_simulation)
        return 0.0;
    // The ticker's time runs on across retargets, so the current spring's own time counts from
    // _simulationStart.
    return _simulation->dx(_elapsed - _simulationStart);
}

void SpringValue::springTo(const SpringDescription &description, double target)
{
    // Read before the old simulation is replaced: the new spring takes over both value and speed,
    // so a change of target in mid-motion causes no jolt.
    const double v = velocity();
    _simulation = std::make_unique<SpringSimulation>(description, _value, target, v);
    _target = target;
    if (!_ticker.isActive()) {
        _elapsed = 0;
        _simulationStart = 0;
        _ticker.start();
    } else {
        // The running ticker is not restarted. After a retarget at 0.080 s, a tick at 0.096 s
        // evaluates the new spring at 0.016 s.
        _simulationStart = _elapsed;
    }
}

void SpringValue::tick(double elapsed)
{
    if (!_simulation)
        return;
    _elapsed = elapsed;
    const double t = _elapsed - _simulationStart;
    if (_simulation->isDone(t)) {
        // The simulation ends within a tolerance of the target, not on it. The exact value matters
        // because applyTo compares the lift with 0.
        _value = _target;
        _simulation.reset();
        _ticker.stop();
    } else {
        _value = _simulation->x(t);
    }
    // Emitted last, with the state settled, because a listener such as settle may call springTo
    // from here and start the stopped ticker again.
    Q_EMIT changed();
}

namespace ElasticSprings {

// The damping ratio is about 0.59, so the value overshoots: the lift briefly passes 1 on the way
// up and 0 on the way down.
SpringDescription press() { return {1.0, 311.0, 20.915337817018397}; }

SpringDescription track() { return SpringDescription::withDurationAndBounce(0.12); }

double rubberBand(double d, double limit)
{
    if (d == 0 || limit <= 0)
        return 0.0;
    const double sign = d > 0 ? 1.0 : -1.0;
    // Follows small drags at 0.55 of their length and nears the limit without reaching it. With
    // limit 40, a drag of 40 gives about 14.2 and one of 400 about 33.8.
    return limit * (1.0 - 1.0 / (std::abs(d) * 0.55 / limit + 1.0)) * sign;
}

QMatrix4x4 pressMatrix(const QRectF &r, double lift, QPointF pull, double swell)
{
    QMatrix4x4 m;
    if (r.width() <= 0 || r.height() <= 0)
        return m;
    const double longest = std::max(r.width(), r.height());
    // The swell is the length added to the longer side at lift 1, capped at a quarter of that
    // side. Swell 8 on 200 x 50 gives 0.04, so the sides grow by 8 and 2.
    const double g = std::min(swell / longest, 0.25);
    const double s = lift * g + 1.0;
    // A pull also stretches its own axis by half its share of the size: 20 on a width of 200 gives
    // 1.05, before the lift's scale.
    const double sx = (std::abs(pull.x()) / r.width() * 0.5 + 1.0) * s;
    const double sy = (std::abs(pull.y()) / r.height() * 0.5 + 1.0) * s;
    const QPointF c = r.center();
    // Scaling alone would move the centre; this offset keeps it in place and then shifts it by the
    // pull.
    m.translate(float(c.x() * (1 - sx) + pull.x()), float(c.y() * (1 - sy) + pull.y()));
    m.scale(float(sx), float(sy));
    return m;
}

} // namespace ElasticSprings

namespace {
// While raised, press transforms map like the identity (paintBoundsOf reads
// the unpressed item-to-scene transform through it). UI thread only.
int pressTransformsSuspended = 0;
} // namespace

// Applies the press matrix (in the press item's coordinates) to one child.
class ElasticPressTransform : public QQuickTransform {
public:
    ElasticPressTransform(ElasticPress *press, QQuickItem *child) : QQuickTransform(press), _press(press), _child(child)
    {
        appendToItem(child);
        QObject::connect(press, &ElasticPress::motionChanged, this, [this] { update(); });
        // The matrix in applyTo depends on the child's position, so a move must refresh it as
        // well.
        QObject::connect(child, &QQuickItem::xChanged, this, [this] { update(); });
        QObject::connect(child, &QQuickItem::yChanged, this, [this] { update(); });
    }
    void applyTo(QMatrix4x4 *matrix) const override
    {
        if (pressTransformsSuspended > 0 || !_press || !_child || (_press->lift() == 0 && _press->pull().isNull()))
            return;
        // The press matrix is in the press item's coordinates, but this transform works in the
        // child's. For a child at (30, 10), points are shifted by that much, pressed, then shifted
        // back.
        const QPointF at = _child->position();
        QMatrix4x4 m;
        m.translate(float(-at.x()), float(-at.y()));
        m *= _press->pressMatrix();
        m.translate(float(at.x()), float(at.y()));
        *matrix *= m;
    }
    QQuickItem *child() const { return _child; }

private:
    QPointer<ElasticPress> _press;
    QPointer<QQuickItem> _child;
};

ElasticPress::ElasticPress(QQuickItem *parent) : QQuickItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFiltersChildMouseEvents(true);
    for (SpringValue *s : {&_lift, &_pullX, &_pullY})
        connect(s, &SpringValue::changed, this, &ElasticPress::motionChanged);
    // Lets settle see each step of the lift, so a release that came too early is completed once
    // the lift is high enough.
    connect(&_lift, &SpringValue::changed, this, &ElasticPress::settle);
}

ElasticPress::~ElasticPress() = default;

void ElasticPress::setPressEnabled(bool enabled)
{
    if (enabled == _enabled)
        return;
    _enabled = enabled;
    Q_EMIT settingsChanged();
}

void ElasticPress::setPullBeyondEdges(bool beyond)
{
    if (beyond == _pullBeyondEdges)
        return;
    _pullBeyondEdges = beyond;
    Q_EMIT settingsChanged();
}

void ElasticPress::setSwell(double swell)
{
    if (swell == _swell)
        return;
    _swell = swell;
    Q_EMIT settingsChanged();
}

void ElasticPress::setMaxPull(double maxPull)
{
    if (maxPull == _maxPull)
        return;
    _maxPull = maxPull;
    Q_EMIT settingsChanged();
}

void ElasticPress::setSurfaceRect(const QRectF &rect)
{
    if (rect == _surfaceRect)
        return;
    _surfaceRect = rect;
    Q_EMIT settingsChanged();
}

QRectF ElasticPress::effectiveSurface() const
{
    return _surfaceRect.isEmpty() ? boundingRect() : _surfaceRect;
}

double ElasticPress::pullLimit() const
{
    // Zero counts as a given limit and disables the pull, since rubberBand then returns 0. A
    // negative value derives it from the shorter side: 200 x 64 gives 14.
    if (_maxPull >= 0)
        return _maxPull;
    const QRectF r = effectiveSurface();
    return std::min(r.width(), r.height()) * 0.21875;
}

QMatrix4x4 ElasticPress::pressMatrix() const
{
    return ElasticSprings::pressMatrix(effectiveSurface(), lift(), pull(), _swell);
}

void ElasticPress::swellAt(QPointF local)
{
    _pressPosition = local;
    // Cancels a deflation still pending from an earlier release; otherwise settle would drop the
    // lift under the new press.
    _releasing = false;
    _lift.springTo(ElasticSprings::press(), 1.0);
}

void ElasticPress::pullToward(QPointF local)
{
    const QRectF r = effectiveSurface();
    const double limit = pullLimit();
    QPointF origin = _pressPosition;
    // Only the distance past the surface counts here. With the right edge at 100, x = 130 pulls by
    // 30 before damping, and a pointer inside does not pull.
    if (_pullBeyondEdges)
        origin = QPointF(std::clamp(local.x(), r.left(), r.right()), std::clamp(local.y(), r.top(), r.bottom()));
    const QPointF d = local - origin;
    _pullX.springTo(ElasticSprings::track(), ElasticSprings::rubberBand(d.x(), limit));
    _pullY.springTo(ElasticSprings::track(), ElasticSprings::rubberBand(d.y(), limit));
}

void ElasticPress::release()
{
    _tracking = false;
    _pullX.springTo(ElasticSprings::press(), 0.0);
    _pullY.springTo(ElasticSprings::press(), 0.0);
    // Must be set before settle runs. The direct call covers a long press whose lift already rests
    // at 1, where no further tick would arrive.
    _releasing = true;
    settle();
}

void ElasticPress::settle()
{
    // A quick tap still swells almost fully before it deflates.
    if (_releasing && _lift.value() >= 0.975) {
        // Cleared so this happens once; the lift can stay above the threshold for several ticks,
        // and each would restart the spring.
        _releasing = false;
        _lift.springTo(ElasticSprings::press(), 0.0);
    }
}

void ElasticPress::press(QPointF scenePosition)
{
    // Does not set _tracking, so mouse moves and releases are not followed after this call; the
    // caller has to use drag and release.
    if (_enabled)
        swellAt(mapFromScene(scenePosition));
}

void ElasticPress::drag(QPointF scenePosition) { pullToward(mapFromScene(scenePosition)); }

bool ElasticPress::handlePointer(QEvent *event)
{
    // Touch events reach the child filter too, and mouse events synthesized
    // from touches are single-point events of the mouse types, not always
    // QMouseEvent objects.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QSinglePointEvent *>(event);
    // Filtered events carry positions local to the child, hence the scene position. The press
    // transforms sit on the children, so the swelling does not disturb this mapping.
    const QPointF local = mapFromScene(mouse->scenePosition());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The enabled flag is checked only here: a press already tracked still follows the pointer
        // and releases if the flag is turned off meanwhile.
        if (_enabled && !_tracking && mouse->button() == Qt::LeftButton) {
            _tracking = true;
            swellAt(local);
            return true;
        }
        return false;
    case QEvent::MouseMove:
        if (_tracking)
            pullToward(local);
        return _tracking;
    case QEvent::MouseButtonRelease:
        if (_tracking && mouse->button() == Qt::LeftButton) {
            release();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void ElasticPress::mousePressEvent(QMouseEvent *event)
{
    // A refused press is left unaccepted, so it can pass on to items below.
    event->setAccepted(handlePointer(event));
}

void ElasticPress::mouseMoveEvent(QMouseEvent *event) { handlePointer(event); }

void ElasticPress::mouseReleaseEvent(QMouseEvent *event) { handlePointer(event); }

void ElasticPress::mouseUngrabEvent()
{
    // Once the grab is lost no release event follows, so without this the surface would stay
    // swollen.
    if (_tracking)
        release();
}

bool ElasticPress::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        handlePointer(event);
        break;
    case QEvent::UngrabMouse:
        if (_tracking)
            release();
        break;
    default:
        break;
    }
    return false; // watch only; the child keeps the event
}

void ElasticPress::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange && data.item) {
        _transforms.append(new ElasticPressTransform(this, data.item));
    } else if (change == ItemChildRemovedChange && data.item) {
        // Runs backwards so that removing an entry does not shift those still to be visited; null
        // entries are swept out too.
        for (int i = _transforms.size() - 1; i >= 0; --i) {
            ElasticPressTransform *t = _transforms[i];
            if (!t || t->child() == data.item) {
                if (t)
                    t->deleteLater();
                _transforms.removeAt(i);
            }
        }
    }
}

ElasticPress *ElasticPress::maybeOf(const QQuickItem *item)
{
    // Starts at the parent, so an ElasticPress passed in finds an enclosing one, never itself.
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (auto *press = qobject_cast<ElasticPress *>(p))
            return press;
    }
    return nullptr;
}

QRectF ElasticPress::paintBoundsOf(const QQuickItem *item)
{
    const QRectF rect(0, 0, item->width(), item->height());
    bool enclosed = false;
    for (QQuickItem *p = item->parentItem(); p && !enclosed; p = p->parentItem()) {
        if (qobject_cast<ElasticPress *>(p) && p->width() > 0 && p->height() > 0)
            enclosed = true;
    }
    // Without a sized ElasticPress above the item, no press can displace it, and the two
    // transforms need not be computed.
    if (!enclosed)
        return rect;
    const QTransform drawn = item->itemTransform(nullptr, nullptr);
    ++pressTransformsSuspended;
    // The counter is raised only for this query, which yields the item-to-scene mapping as if
    // nothing were pressed.
    const QTransform plain = item->itemTransform(nullptr, nullptr);
    --pressTransformsSuspended;
    bool invertible = false;
    const QTransform back = plain.inverted(&invertible);
    // An item scaled to zero, for example, has no way back from the scene, so its plain rectangle
    // is returned.
    if (!invertible)
        return rect;
    // Goes to the scene with the press applied and back without it, leaving just the press effect
    // in item coordinates. An item 100 wide, swollen by 1.1 about its centre, yields -5 to 105.
    return (drawn * back).mapRect(rect);
}
