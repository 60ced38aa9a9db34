/*
 * Scopes store a value and signal its changes, and the static of() functions read the nearest one
 * above an item. PageMetrics combines those readings with the sheet type and the view's top inset.
 * The attached object keeps the results for QML: one tracker per scope type reports when a scope
 * changes, the scope's own signal reports a new value, and both lead to refresh(), which
 * recomputes everything.
 */
#include "ui/scaffold/page_scopes.h"

#include "ui/motion/animation_controller.h"
#include "ui/sheets/sheets.h"
#include "ui/theme/context_metrics.h"
#include "ui/view_scope.h"

void FloatingBarScope::setBarHeight(double height)
{
    if (_height == height)
        return;
    _height = height;
    Q_EMIT barHeightChanged();
}

std::optional<double> FloatingBarScope::of(const QQuickItem *item)
{
    // A scope of height 0 stays distinct from having no scope, and callers pass the optional on
    // unchanged.
    if (auto *scope = nearestScope<FloatingBarScope>(item))
        return scope->barHeight();
    return std::nullopt;
}

void BottomInsetScope::setInset(double inset)
{
    if (_inset == inset)
        return;
    _inset = inset;
    Q_EMIT insetChanged();
}

double BottomInsetScope::of(const QQuickItem *item)
{
    auto *scope = nearestScope<BottomInsetScope>(item);
    return scope ? scope->inset() : 0;
}

std::optional<double> TopInsetScope::of(const QQuickItem *item)
{
    if (nearestScope<TopInsetScope>(item))
        return 0.0;
    return std::nullopt;
}

namespace PageMetrics {

bool isInCompactSheet(const QQuickItem *item)
{
    const std::optional<SheetType> type = SheetProvider::typeOf(item);
    // Outside a sheet the optional is empty and equals neither type, so the result is false.
    return type == SheetType::bottomSheet || type == SheetType::formSheet;
}

double appBarInsetAt(const QQuickItem *item)
{
    return ContextMetrics::appBarInset(FloatingBarScope::of(item), isInCompactSheet(item), ViewScope::topInsetOf(item));
}

double contentTopPaddingAt(const QQuickItem *item)
{
    return ContextMetrics::contentTopPadding(TopInsetScope::of(item), FloatingBarScope::of(item),
                                             isInCompactSheet(item), ViewScope::topInsetOf(item));
}

} // namespace PageMetrics

PageInsetsAttached::PageInsetsAttached(QObject *object) : QObject(object)
{
    if (QQuickItem *item = attachee(object)) {
        // The order is a contract with refresh(), which picks trackers by index: 0 bar, 1 bottom
        // inset, 2 top inset, 3 sort mode, 4 sheet, 5 view. Insert or move an entry only together
        // with those indices.
        const QList<ScopeTracker::Matcher> matchers{&isScope<FloatingBarScope>, &isScope<BottomInsetScope>,
                                                    &isScope<TopInsetScope>, &isScope<SortModeScope>,
                                                    &isScope<SheetProvider>, &isScope<ViewScope>};
        for (const auto &matches : matchers) {
            auto *tracker = new ScopeTracker(item, matches, this);
            connect(tracker, &ScopeTracker::scopeChanged, this, &PageInsetsAttached::refresh);
            _trackers << tracker;
        }
    }
    // Fills the first values. An object that is not attached to an item has no trackers and keeps
    // the zeros.
    refresh();
}

void PageInsetsAttached::refresh()
{
    // The nearest scopes may have changed, so the value connections are rebuilt on each run.
    // Keeping the old ones would let replaced scopes trigger refreshes and would add duplicates
    // every time.
    for (const auto &c : std::as_const(_connections))
        disconnect(c);
    _connections.clear();
    QQuickItem *item = attachee(parent());
    // value() gives null for an empty tracker list, where indexing would be out of range. Index 2
    // is not connected below because a top inset scope has no value that can change, only its
    // presence.
    if (auto *bar = _trackers.value(0) ? _trackers[0]->scopeAs<FloatingBarScope>() : nullptr)
        _connections << connect(bar, &FloatingBarScope::barHeightChanged, this, &PageInsetsAttached::refresh);
    if (auto *bottom = _trackers.value(1) ? _trackers[1]->scopeAs<BottomInsetScope>() : nullptr)
        _connections << connect(bottom, &BottomInsetScope::insetChanged, this, &PageInsetsAttached::refresh);
    if (auto *sort = _trackers.value(3) ? _trackers[3]->scopeAs<SortModeScope>() : nullptr)
        _connections << connect(sort, &SortModeScope::sortingChanged, this, &PageInsetsAttached::refresh);
    if (auto *sheet = _trackers.value(4) ? _trackers[4]->scopeAs<SheetProvider>() : nullptr)
        _connections << connect(sheet, &SheetProvider::typeChanged, this, &PageInsetsAttached::refresh);
    if (auto *view = _trackers.value(5) ? _trackers[5]->scopeAs<ViewScope>() : nullptr)
        _connections << connect(view, &ViewScope::topInsetChanged, this, &PageInsetsAttached::refresh);
    const double appBar = item ? PageMetrics::appBarInsetAt(item) : 0;
    const double top = item ? PageMetrics::contentTopPaddingAt(item) : 0;
    const double bottom = item ? BottomInsetScope::of(item) : 0;
    const bool sorting = item && SortModeScope::maybeOf(item) && SortModeScope::maybeOf(item)->sorting();
    // The four properties share one signal, so it is sent only if at least one differs, and after
    // all four are stored, so that a handler reads a consistent set.
    if (appBar == _appBarInset && top == _contentTopPadding && bottom == _bottomInset && sorting == _sorting)
        return;
    _appBarInset = appBar;
    _contentTopPadding = top;
    _bottomInset = bottom;
    _sorting = sorting;
    Q_EMIT changed();
}
