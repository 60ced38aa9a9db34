/*
 * Keeps a scroll thumb and a list's contentY in step, in both directions. Changes in the list's
 * size or position arrive through name-based connections and end in relayout(), which derives the
 * thumb and wakes it; a drag goes the other way, writing contentY through contentYFor() and
 * letting those same connections move the thumb. Two animation controllers carry the look, one
 * following hover and drag, the other following the open state of the surrounding sheet. A
 * file-wide table maps each list to its bar, so setFlickable() and the destructor must keep it in
 * order.
 */
#include "ui/scaffold/scroll_bar.h"

#include "ui/inherited_scope.h"
#include "ui/scaffold/page_scopes.h"
#include "ui/scaffold/scaffold_geometry.h"
#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"

#include "ui/motion/curves.h"
#include "ui/motion/platform_feedback.h"
#include "ui/theme/theme_scope.h"

#include <QHash>
#include <QMouseEvent>

#include <algorithm>

namespace {
// Which bar scrolls which list.
QHash<const QQuickItem *, ScrollBarTrack *> &barsOfLists()
{
    // Never destroyed: bars may go after static destruction has begun.
    static auto *bars = new QHash<const QQuickItem *, ScrollBarTrack *>;
    return *bars;
}
} // namespace

// A null list and a list without a bar both give null, since QHash::value() returns a
// default-constructed pointer for a missing key.
ScrollBarTrack *ScrollBarTrack::forFlickable(const QQuickItem *flickable)
{
    return flickable ? barsOfLists().value(flickable) : nullptr;
}

ScrollBarTrack::ScrollBarTrack(QQuickItem *parent)
    : QQuickItem(parent), _emphasis(new AnimationController(this)), _presence(new AnimationController(this))
{
    // Set before the connections below, so that construction emits no lookChanged. A bar outside
    // any sheet stays at this full presence.
    _presence->setValue(1);
    connect(_emphasis, &AnimationController::valueChanged, this, &ScrollBarTrack::lookChanged);
    connect(_presence, &AnimationController::valueChanged, this, &ScrollBarTrack::lookChanged);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    _fade.setSingleShot(true);
    _fade.setInterval(fadeDelayMs);
    connect(&_fade, &QTimer::timeout, this, [this] {
        // The timer is single-shot, so a timeout ignored here is not repeated. setHovered(false)
        // and endDrag() start it again, which is what finally lets the thumb fade.
        if (!_dragging && !_hovered)
            setActive(false);
    });
    _barTracker = new ScopeTracker(this, &isScope<FloatingBarScope>, this);
    connect(_barTracker, &ScopeTracker::scopeChanged, this, &ScrollBarTrack::refreshClearance);
    refreshClearance();
}

ScrollBarTrack::~ScrollBarTrack()
{
    // The entry may belong to another bar by now, because a later insert for the same list
    // replaces it. Only the bar still registered may remove it.
    if (barsOfLists().value(_flickable.data()) == this)
        barsOfLists().remove(_flickable.data());
    // A bar destroyed in mid-drag must not leave the sheet's controller marked as scrubbing.
    endScrub();
    disconnect(_watchConnection);
}

// The list is handled as a plain QQuickItem, so its signals, properties and methods are reached by
// name, and a misspelt one fails at run time rather than when compiling. The old list's
// connections and table entry go before _flickable changes; watchSheet(), refreshClearance() and
// relayout() read the new value and so come after.
void ScrollBarTrack::setFlickable(QQuickItem *flickable)
{
    if (_flickable == flickable)
        return;
    for (const auto &c : std::as_const(_flickableConnections))
        disconnect(c);
    _flickableConnections.clear();
    if (barsOfLists().value(_flickable.data()) == this)
        barsOfLists().remove(_flickable.data());
    _flickable = flickable;
    if (flickable) {
        barsOfLists().insert(flickable, this);
        // A list that goes away takes its entry with it.
        _flickableConnections << connect(flickable, &QObject::destroyed, this, [flickable] {
            // Uses the captured pointer, as a key only: Qt clears QPointers before it emits
            // destroyed(), so _flickable is already null here.
            barsOfLists().remove(flickable);
        });
        // Every change of the list's size or position moves the thumb; a move shows it.
        for (const char *signal : {SIGNAL(contentHeightChanged()), SIGNAL(heightChanged()), SIGNAL(originYChanged()),
                                   SIGNAL(topMarginChanged()), SIGNAL(bottomMarginChanged()), SIGNAL(contentYChanged())})
            _flickableConnections << connect(flickable, signal, this, SLOT(flickableMoved()));
    }
    watchSheet();
    refreshClearance();
    relayout();
    Q_EMIT flickableChanged();
}

void ScrollBarTrack::setPlatform(const QString &platform)
{
    if (_platform == platform)
        return;
    _platform = platform;
    Q_EMIT platformChanged();
    // shown depends on the platform and has thumbChanged as its notify signal, so bindings to it
    // would go stale without this.
    Q_EMIT thumbChanged();
}

SheetScrollController *ScrollBarTrack::sheetController() const { return _sheetController; }

void ScrollBarTrack::setSheetController(SheetScrollController *controller)
{
    if (_sheetController == controller)
        return;
    _sheetController = controller;
    watchSheet();
    Q_EMIT sheetChanged();
}

bool ScrollBarTrack::shown() const
{
    if (!_flickable)
        return false;
    // A horizontal list never has one.
    const QVariant orientation = _flickable->property("orientation");
    // A list with no orientation property yields an invalid QVariant; the flickableDirection test
    // then decides alone.
    if ((orientation.isValid() && orientation.toInt() == Qt::Horizontal)
        || _flickable->property("flickableDirection").toInt() == 1)
        return false;
    return !touchPlatform() || _always || PageMetrics::isInCompactSheet(this);
}

void ScrollBarTrack::setAlways(bool always)
{
    if (_always == always)
        return;
    _always = always;
    Q_EMIT thumbChanged();
}

bool ScrollBarTrack::touchPlatform() const { return ScaffoldGeometry::isTouchPlatform(_platform); }

QColor ScrollBarTrack::thumbColor(const QColor &onSurface, bool dark, double e, double p) const
{
    return ScaffoldGeometry::thumbLook(onSurface, dark, e, p).color;
}

// Colour, darkness and presence are fixed arguments here, so the result varies with the emphasis
// alone.
double ScrollBarTrack::thumbThickness(double e) const
{
    return ScaffoldGeometry::thumbLook(Qt::black, false, e, 1).thickness;
}

// Runs again whenever the enclosing scope or its bar height changes, and rebuilds its connections
// each time so that a replaced scope is no longer listened to. Example: a bar clearance of 56, a
// list starting 20 below the scope's top and a top inset of 8 give 56 - 20 + 8 = 44. A list
// starting 80 below gives just the inset, 8, as the difference is held at zero.
void ScrollBarTrack::refreshClearance()
{
    for (const auto &c : std::as_const(_scopeConnections))
        disconnect(c);
    _scopeConnections.clear();
    if (auto *scope = _barTracker->scopeAs<FloatingBarScope>())
        _scopeConnections << connect(scope, &FloatingBarScope::barHeightChanged, this, &ScrollBarTrack::refreshClearance);
    // The window has no top inset of its own here. A list that starts
    // lower than the scope's top is covered by that much less of the bar.
    double below = 0;
    if (QQuickItem *scope = _barTracker->scopeAs<FloatingBarScope>(); scope && _flickable)
        below = std::max(0.0, _flickable->mapToItem(scope, QPointF(0, 0)).y());
    const double clearance =
        std::max(0.0, ScaffoldGeometry::barClearance(FloatingBarScope::of(this), 0) - below) + _insets.top();
    if (clearance == _clearance)
        return;
    _clearance = clearance;
    Q_EMIT clearanceChanged();
}

void ScrollBarTrack::setInsets(const QMarginsF &insets)
{
    if (_insets == insets)
        return;
    _insets = insets;
    refreshClearance();
    // bottomInset shares this signal, and refreshClearance() emits it only when the top value
    // changes. A change to the bottom inset alone is announced here.
    Q_EMIT clearanceChanged();
}

void ScrollBarTrack::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // A new parent or scene can put the bar inside another sheet route. watchSheet() returns early
    // if the watched object is still the same.
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        watchSheet();
}

void ScrollBarTrack::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    relayout();
}

// The thumb takes the share of the track that the view takes of the whole content. With a track
// and view of 400 and a scroll range of 1200, the total is 1600 and the length 400 * 400 / 1600 =
// 100. Scrolled 300 from the minimum, progress is 0.25 and the top lies at (400 - 100) * 0.25 =
// 75. Without a list, track height or a range above 0.5, everything falls back to zero and not
// scrollable.
void ScrollBarTrack::relayout()
{
    double y = 0, length = 0;
    bool scrollable = false;
    if (QQuickItem *f = _flickable; f && height() > 0) {
        const double min = SheetScrollController::minY(f), max = SheetScrollController::maxY(f);
        const double view = f->height();
        const double range = max - min;
        scrollable = range > 0.5;
        if (scrollable) {
            const double total = range + view;
            // The inner min keeps the lower bound from exceeding the upper, which std::clamp
            // requires. A track only 30 high gets a thumb of 30 instead of 48.
            length = std::clamp(height() * view / total, std::min(minThumbLength, height()), height());
            // Clamped because a list can overshoot its bounds, which would push the thumb off the
            // track.
            const double progress = std::clamp((f->property("contentY").toDouble() - min) / range, 0.0, 1.0);
            y = (height() - length) * progress;
        }
    }
    if (y == _thumbY && length == _thumbLength && scrollable == _scrollable)
        return;
    // Needs the list to have been scrollable before as well, so the first layout of a long list
    // does not flash the thumb.
    const bool moved = scrollable && _scrollable && y != _thumbY;
    _thumbY = y;
    _thumbLength = length;
    _scrollable = scrollable;
    Q_EMIT thumbChanged();
    if (moved)
        scrolled();
}

void ScrollBarTrack::scrolled()
{
    setActive(true);
    // start() on a running timer restarts it, so the delay counts from the last movement.
    _fade.start();
}

void ScrollBarTrack::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    Q_EMIT activeChanged();
}

// The controller's raw value is eased on reading, so the curve applies in both directions.
double ScrollBarTrack::emphasis() const { return Curves::easeOut(_emphasis->value()); }

double ScrollBarTrack::presence() const { return _presence->value(); }

void ScrollBarTrack::syncEmphasis()
{
    _emphasis->setDuration(ThemeScope::motionDuration(this, 120));
    if (emphasized())
        _emphasis->forward();
    else
        _emphasis->reverse();
}

void ScrollBarTrack::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    const bool was = emphasized();
    _hovered = hovered;
    if (hovered && _scrollable)
        setActive(true);
    else if (!hovered)
        _fade.start();
    // Hover changes during a drag leave the emphasis as it was, so the animation is not started
    // again.
    if (was != emphasized()) {
        syncEmphasis();
        Q_EMIT emphasizedChanged();
    }
}

void ScrollBarTrack::setDragging(bool dragging)
{
    if (_dragging == dragging)
        return;
    const bool was = emphasized();
    _dragging = dragging;
    if (was != emphasized()) {
        syncEmphasis();
        Q_EMIT emphasizedChanged();
    }
}

void ScrollBarTrack::hoverEnterEvent(QHoverEvent *event)
{
    // Over the thumb's band at the end edge only.
    setHovered(_scrollable && event->position().x() >= width() - 16);
}

void ScrollBarTrack::hoverLeaveEvent(QHoverEvent *) { setHovered(false); }

// ---- sheet visibility -----------------------------------------------------

void ScrollBarTrack::watchSheet()
{
    // A controller set explicitly wins over the route found from the list, or from the bar itself
    // while it has no list.
    QObject *watched = nullptr;
    if (_sheetController)
        watched = _sheetController;
    else if (auto *route = qobject_cast<SnapSheetRoute *>(Route::of(_flickable ? _flickable.data() : this)))
        watched = route->model();
    if (watched == _watched)
        return;
    disconnect(_watchConnection);
    _watched = watched;
    if (auto *controller = qobject_cast<SheetScrollController *>(watched))
        _watchConnection = connect(controller, &SheetScrollController::openChanged, this, &ScrollBarTrack::syncSheet);
    else if (auto *model = qobject_cast<SheetModel *>(watched))
        _watchConnection = connect(model, &SheetModel::openChanged, this, &ScrollBarTrack::syncSheet);
    const bool hidden = sheetHides();
    // Jumps without a fade, since the watched object itself has changed; syncSheet() animates
    // later changes of the same object.
    _presence->setValue(hidden ? 0 : 1);
    if (hidden != _sheetHidden) {
        _sheetHidden = hidden;
        Q_EMIT sheetHiddenChanged();
    }
}

bool ScrollBarTrack::sheetHides() const
{
    // Keeps the thumb visible under the pointer even if the sheet starts closing. endDrag() calls
    // syncSheet() to catch up afterwards.
    if (_dragging || !_watched)
        return false;
    if (auto *controller = qobject_cast<SheetScrollController *>(_watched.data()))
        return !controller->open();
    if (auto *model = qobject_cast<SheetModel *>(_watched.data()))
        return !model->open();
    return false;
}

void ScrollBarTrack::syncSheet()
{
    const bool hidden = sheetHides();
    if (hidden == _sheetHidden)
        return;
    _sheetHidden = hidden;
    Q_EMIT sheetHiddenChanged();
    _presence->setDuration(ThemeScope::motionDuration(this, 250));
    if (hidden)
        _presence->reverse();
    else
        _presence->forward();
}

// ---- the thumb drag -------------------------------------------------------

double ScrollBarTrack::contentYFor(double y) const
{
    QQuickItem *f = _flickable;
    if (!f)
        return 0;
    const double min = SheetScrollController::minY(f), max = SheetScrollController::maxY(f);
    const double travel = height() - _thumbLength;
    // A thumb filling the track has nowhere to travel; returning here also avoids dividing by
    // zero.
    if (travel <= 0)
        return min;
    // The inverse of relayout(): with a travel of 300, a thumb top at 75 gives a quarter of the
    // range.
    return min + (max - min) * std::clamp(y / travel, 0.0, 1.0);
}

void ScrollBarTrack::mousePressEvent(QMouseEvent *event)
{
    // A thumb at rest is hidden: the press belongs to the list under it.
    if (!shown() || !_scrollable || !_flickable || !(_active || _hovered)) {
        event->ignore();
        return;
    }
    // The list must not take the drag over once it moves.
    setKeepMouseGrab(true);
    if (!_sheetController)
        _sheetController = SheetScrollController::controllerOf(_flickable);
    const QPointF p = event->position();
    if (p.y() < _thumbY || p.y() > _thumbY + _thumbLength) {
        // A press on the track jumps the thumb's centre there.
        _flickable->setProperty("contentY", contentYFor(p.y() - _thumbLength / 2));
    }
    // A flick still running would go on changing contentY against the drag.
    QMetaObject::invokeMethod(_flickable, "cancelFlick");
    // Taken after the jump, whose contentY change has already updated _thumbY through relayout().
    // A press at 200 with a thumb of 100 puts its top at 150, giving an offset of 50. Near the
    // track's ends the clamp makes the offset differ from half the thumb.
    _grabOffset = p.y() - _thumbY;
    if (_sheetController && !_scrubbed) {
        _sheetController->setScrubbing(true);
        // Remembers which controller was marked, so endScrub() clears that one even if
        // _sheetController is replaced during the drag.
        _scrubbed = _sheetController;
    }
    setDragging(true);
    setActive(true);
    _start = _lastRaw = _lastEffective = p;
    _scrubRate = 1;
    Q_EMIT scrubRateChanged();
    if (touchPlatform())
        PlatformFeedback::selectionClick(this);
    event->accept();
}

void ScrollBarTrack::mouseMoveEvent(QMouseEvent *event)
{
    if (!_dragging || !_start || !_flickable) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    const double rate = ScaffoldGeometry::scrubRateFor(std::abs(p.x() - _start->x()), touchPlatform());
    // Scales each step rather than the whole distance, so a change of rate never makes the list
    // jump. At a rate of 0.5, moving 10 down advances the effective position by 5.
    const QPointF effective(p.x(), _lastEffective->y() + (p.y() - _lastRaw->y()) * rate);
    _lastRaw = p;
    _lastEffective = effective;
    if (rate != _scrubRate) {
        _scrubRate = rate;
        Q_EMIT scrubRateChanged();
    }
    // The thumb is not moved directly; it follows from the contentY change.
    _flickable->setProperty("contentY", contentYFor(effective.y() - _grabOffset));
    event->accept();
}

// Reached from both release and loss of the grab, which can follow one another for a single drag;
// the second call stops at the _dragging test.
void ScrollBarTrack::endDrag()
{
    setKeepMouseGrab(false);
    if (!_dragging)
        return;
    _start.reset();
    _lastRaw.reset();
    _lastEffective.reset();
    _scrubRate = 1;
    Q_EMIT scrubRateChanged();
    setDragging(false);
    // A drag never flings the list: it stays where the thumb left it.
    if (_flickable)
        QMetaObject::invokeMethod(_flickable, "returnToBounds");
    endScrub();
    // Must follow setDragging(false), because sheetHides() reports false throughout a drag. A
    // sheet that closed meanwhile hides the thumb now.
    syncSheet();
    _fade.start();
}

void ScrollBarTrack::mouseReleaseEvent(QMouseEvent *event)
{
    endDrag();
    event->accept();
}

void ScrollBarTrack::mouseUngrabEvent() { endDrag(); }

// Does nothing when no controller is marked, so endDrag() and the destructor can both call it. The
// QPointer is null if the controller has died.
void ScrollBarTrack::endScrub()
{
    if (_scrubbed)
        _scrubbed->setScrubbing(false);
    _scrubbed.clear();
}
