/*
 * Passes a bottom padding and a bottom inset down the item tree from scope to scope. A MediaScope
 * starts from the pair of the scope above, puts in the input method's inset if it follows it,
 * applies its own values last and signals only if the result differs; the scopes below listen to
 * that signal and publish in turn. KeyboardInsetHold overrides published() to put a held pair in
 * place of the live one, and runs it again as its route, navigator, page activity or focus
 * changes.
 */
#include "ui/navigation/keyboard_inset_hold.h"

#include "ui/navigation/navigator.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QQuickWindow>

// ---- MediaScope -----------------------------------------------------------

MediaScope::MediaScope(QQuickItem *parent) : QQuickItem(parent)
{
    _tracker = new ScopeTracker(this, &isScope<MediaScope>, this);
    // The old connection goes first, so that only the scope now above feeds this one. It publishes
    // at once because the new scope's pair may differ.
    auto rebind = [this] {
        disconnect(_parentConnection);
        if (auto *scope = _tracker->scopeAs<MediaScope>())
            _parentConnection = connect(scope, &MediaScope::mediaChanged, this, &MediaScope::publish);
        publish();
    };
    connect(_tracker, &ScopeTracker::scopeChanged, this, rebind);
    // During this constructor the virtual published() is still MediaScope's own; KeyboardInsetHold
    // gets its first run of the override from track().
    rebind();
}

double MediaScope::bottomPadding() const { return _last.padding; }

double MediaScope::bottomInset() const { return _last.inset; }

// A value once set stays in force: setting 0 still overrides the padding from above.
void MediaScope::setBottomPadding(double padding)
{
    _padding = padding;
    publish();
}

void MediaScope::setBottomInset(double inset)
{
    _inset = inset;
    publish();
}

void MediaScope::setFollowInputMethod(bool follow)
{
    if (follow == _follow)
        return;
    _follow = follow;
    disconnect(_imeConnection);
    if (follow && qGuiApp) {
        QInputMethod *ime = QGuiApplication::inputMethod();
        _imeConnection = connect(ime, &QInputMethod::keyboardRectangleChanged, this, &MediaScope::readInputMethod);
        // A panel may hide without its rectangle changing. This one stays
        // once made: read while not following, it publishes no keyboard.
        connect(ime, &QInputMethod::visibleChanged, this, &MediaScope::readInputMethod, Qt::UniqueConnection);
    }
    // This also runs when following ends: the keyboard's inset drops to 0 and the inherited one
    // shows through again.
    readInputMethod();
    Q_EMIT followChanged();
}

void MediaScope::readInputMethod()
{
    _imeInset = 0;
    if (_follow && qGuiApp && QGuiApplication::inputMethod()->isVisible()) {
        const QRectF keyboard = QGuiApplication::inputMethod()->keyboardRectangle();
        // In a window 800 high, a keyboard whose top is at 500 gives 300; one that starts below
        // the window's bottom edge gives 0, not a negative inset.
        if (QQuickWindow *w = window(); w && !keyboard.isEmpty())
            _imeInset = std::max(0.0, w->height() - keyboard.top());
        else
            _imeInset = keyboard.height();
    }
    publish();
}

KeyboardInset::Pair MediaScope::inherited() const
{
    if (auto *scope = _tracker ? _tracker->scopeAs<MediaScope>() : nullptr)
        return {scope->bottomPadding(), scope->bottomInset()};
    return {};
}

KeyboardInset::Pair MediaScope::published()
{
    KeyboardInset::Pair pair = inherited();
    // A following scope replaces the inherited inset even with the keyboard hidden, when its own
    // is 0. The padding still comes from above.
    if (_follow)
        pair.inset = _imeInset;
    return pair;
}

void MediaScope::publish()
{
    // With {20, 0} from above, a keyboard of 300 and an own inset of 50, the result is {20, 50}.
    KeyboardInset::Pair pair = published();
    if (_padding)
        pair.padding = *_padding;
    if (_inset)
        pair.inset = *_inset;
    if (pair == _last)
        return;
    // Stored before the signal, because listeners read the new pair back through the getters.
    _last = pair;
    Q_EMIT mediaChanged();
}

KeyboardInset::Pair MediaScope::pairOf(const QQuickItem *item)
{
    const MediaScope *scope = of(item);
    return scope ? KeyboardInset::Pair{scope->bottomPadding(), scope->bottomInset()} : KeyboardInset::Pair{};
}

void MediaScope::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    // The inset is measured against the window's height, so another window needs a new reading.
    if (change == ItemSceneChange && _follow)
        readInputMethod();
}

// ---- PageActivityScope ----------------------------------------------------

void PageActivityScope::setActive(bool active)
{
    if (active == _active)
        return;
    _active = active;
    Q_EMIT activeChanged();
}

bool PageActivityScope::isActiveOf(const QQuickItem *item)
{
    const PageActivityScope *scope = nearestScope<PageActivityScope>(item);
    return !scope || scope->active();
}

// ---- KeyboardInsetHold ----------------------------------------------------

KeyboardInsetHold::KeyboardInsetHold(QQuickItem *parent) : MediaScope(parent)
{
    _routeTracker = new ScopeTracker(this, &isScope<Route>, this);
    _navigatorTracker = new ScopeTracker(this, &isScope<Navigator>, this);
    _activityTracker = new ScopeTracker(this, &isScope<PageActivityScope>, this);
    connect(_routeTracker, &ScopeTracker::scopeChanged, this, &KeyboardInsetHold::track);
    connect(_navigatorTracker, &ScopeTracker::scopeChanged, this, &KeyboardInsetHold::track);
    connect(_activityTracker, &ScopeTracker::scopeChanged, this, &KeyboardInsetHold::track);
    track();
}

// Moves the connections to the scopes that surround the page now. A scope that is absent leaves
// its connection cut, and the refresh comes last so that it judges by the new surroundings.
void KeyboardInsetHold::track()
{
    disconnect(_routeConnection);
    disconnect(_navigatorConnection);
    disconnect(_activityConnection);
    if (auto *route = _routeTracker->scopeAs<Route>())
        _routeConnection = connect(route, &Route::stackChanged, this, &KeyboardInsetHold::refresh);
    if (auto *navigator = _navigatorTracker->scopeAs<Navigator>())
        _navigatorConnection = connect(navigator, &Navigator::depthChanged, this, &KeyboardInsetHold::refresh);
    if (auto *activity = _activityTracker->scopeAs<PageActivityScope>())
        _activityConnection = connect(activity, &PageActivityScope::activeChanged, this, &KeyboardInsetHold::refresh);
    refresh();
}

void KeyboardInsetHold::refresh() { publish(); }

bool KeyboardInsetHold::active() const
{
    const Route *route = _routeTracker ? _routeTracker->scopeAs<Route>() : nullptr;
    const Navigator *navigator = _navigatorTracker ? _navigatorTracker->scopeAs<Navigator>() : nullptr;
    bool current = true;
    // The route decides only if it lies within the nearest navigator. When a navigator nested in
    // the route is nearer, its top item decides instead. A route without a navigator counts as
    // current.
    if (route && (!navigator || navigator->isAncestorOf(route))) {
        current = !route->navigator() || route->isCurrent();
    } else if (navigator && navigator->top()) {
        // A plain page of the navigator (the home): current while it is the top.
        current = navigator->top() == this || navigator->top()->isAncestorOf(this);
    }
    return current && PageActivityScope::isActiveOf(this);
}

bool KeyboardInsetHold::focusInside() const
{
    QQuickWindow *w = window();
    QQuickItem *focus = w ? w->activeFocusItem() : nullptr;
    // Only an item below this one counts, not this one itself.
    return focus && focus != w->contentItem() && isAncestorOf(focus);
}

KeyboardInset::Pair KeyboardInsetHold::published()
{
    const KeyboardInset::Pair live = MediaScope::published();
    // The held pair and the last pair passed in must still be those of the previous run, so both
    // are replaced only here and after, and each call moves this state on.
    _held = KeyboardInset::nextHeld(live, _held, _lastPair, focusInside(), active());
    _lastPair = _held.value_or(live);
    return _lastPair;
}

void KeyboardInsetHold::itemChange(ItemChange change, const ItemChangeData &data)
{
    MediaScope::itemChange(change, data);
    if (change == ItemSceneChange) {
        disconnect(_focusConnection);
        if (data.window) {
            // The connection follows the item from window to window. Focus changes matter only
            // while a pair is held and the focus has come inside.
            _focusConnection = connect(data.window, &QQuickWindow::activeFocusItemChanged, this, [this] {
                if (_held && focusInside())
                    refresh();
            });
        }
    }
}
