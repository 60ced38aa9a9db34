/*
 * Keeps facts about the window on an item and hands them to the items below it, through static
 * lookups in C++ or an attached object in QML. A setter ignores an unchanged value, and otherwise
 * stores the new one before emitting that fact's signal. The attached object follows a tracker to
 * the nearest scope and forwards its size, mobile and controls signals. It remembers the values it
 * last announced, so that a switch to another scope can be compared with them.
 */
#include "ui/view_scope.h"

#include <QLoggingCategory>

namespace {
// Compares exactly, because QSizeF's own == is fuzzy and would swallow very small changes.
bool sameSize(QSizeF a, QSizeF b)
{
    // A NaN in either size counts as a difference.
    return a.width() == b.width() && a.height() == b.height();
}
} // namespace

ViewScope::ViewScope(QQuickItem *parent) : QQuickItem(parent) {}

void ViewScope::setViewSize(QSizeF size)
{
    if (sameSize(size, _size))
        return;
    _size = size;
    Q_EMIT viewSizeChanged();
}

void ViewScope::setIsMobile(bool mobile)
{
    if (mobile == _isMobile)
        return;
    _isMobile = mobile;
    Q_EMIT isMobileChanged();
}

void ViewScope::setWindowControls(QSizeF size)
{
    if (sameSize(size, _windowControls))
        return;
    _windowControls = size;
    Q_EMIT windowControlsChanged();
}

void ViewScope::setTopInset(double inset)
{
    if (inset == _topInset)
        return;
    _topInset = inset;
    Q_EMIT topInsetChanged();
}

double ViewScope::topInsetOf(const QQuickItem *item)
{
    // Looks the scope up directly instead of through of(), so a missing scope gives 0 without a
    // warning.
    const ViewScope *scope = nearestScope<ViewScope>(item);
    return scope ? scope->topInset() : 0;
}

ViewScope *ViewScope::of(const QQuickItem *item)
{
    ViewScope *scope = nearestScope<ViewScope>(item);
    if (!scope)
        qWarning("ViewScope: no ViewScope encloses the item");
    return scope;
}

bool ViewScope::isMobileOf(const QQuickItem *item)
{
    const ViewScope *scope = of(item);
    return scope && scope->isMobile();
}

QSizeF ViewScope::windowControlsOf(const QQuickItem *item)
{
    const ViewScope *scope = of(item);
    // QSizeF() is -1 by -1, not 0 by 0, so callers should test isValid() before doing sums with
    // it.
    return scope ? scope->windowControls() : QSizeF();
}

ViewScopeAttached *ViewScope::qmlAttachedProperties(QObject *object) { return new ViewScopeAttached(object); }

ViewScopeAttached::ViewScopeAttached(QObject *object) : QObject(object)
{
    if (QQuickItem *item = attachee(object)) {
        _tracker = new ScopeTracker(item, &isScope<ViewScope>, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, &ViewScopeAttached::rebind);
    }
    rebind();
}

QSizeF ViewScopeAttached::viewSize() const { return _scope ? _scope->viewSize() : QSizeF(); }
bool ViewScopeAttached::isMobile() const { return _scope && _scope->isMobile(); }
QSizeF ViewScopeAttached::windowControls() const { return _scope ? _scope->windowControls() : QSizeF(); }

void ViewScopeAttached::rebind()
{
    // Without this, the scope left behind would go on triggering signals here.
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    _scope = _tracker ? _tracker->scopeAs<ViewScope>() : nullptr;
    if (_scope) {
        _connections << connect(_scope, &ViewScope::viewSizeChanged, this, [this] {
            _lastSize = viewSize();
            Q_EMIT viewSizeChanged();
        }) << connect(_scope, &ViewScope::isMobileChanged, this, [this] {
            _lastMobile = isMobile();
            Q_EMIT isMobileChanged();
        }) << connect(_scope, &ViewScope::windowControlsChanged, this, [this] {
            _lastControls = windowControls();
            Q_EMIT windowControlsChanged();
        });
    }
    // A new scope notifies only the facts whose values differ.
    const bool sizeMoved = !sameSize(viewSize(), _lastSize);
    const bool mobileMoved = isMobile() != _lastMobile;
    const bool controlsMoved = !sameSize(windowControls(), _lastControls);
    // The new values are stored before anything is emitted, so a handler that leads back into
    // rebind() compares with them and does not announce the same change twice.
    _lastSize = viewSize();
    _lastMobile = isMobile();
    _lastControls = windowControls();
    if (sizeMoved)
        Q_EMIT viewSizeChanged();
    if (mobileMoved)
        Q_EMIT isMobileChanged();
    if (controlsMoved)
        Q_EMIT windowControlsChanged();
}
