/*
 * Passes a contiguous run of source rows through a filter proxy. The range and freeze setters
 * store the request and call apply(), which works out the range really shown, wider than the
 * request only while frozen, and hands it to the proxy, whose filter looks at nothing but row
 * numbers.
 */
#include "ui/lists/row_window.h"

#include <algorithm>

RowWindowRows::RowWindowRows(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void RowWindowRows::show(int first, int span)
{
    _first = first;
    _span = span;
    invalidateRowsFilter();
}

bool RowWindowRows::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return sourceRow >= _first && sourceRow < _first + _span;
}

RowWindow::RowWindow(QObject *parent) : QObject(parent) {}

void RowWindow::setSource(QObject *source)
{
    auto *model = qobject_cast<QAbstractItemModel *>(source);
    if (model == _rows.sourceModel())
        return;
    _rows.setSourceModel(model);
    Q_EMIT sourceChanged();
}

void RowWindow::setFrom(int from)
{
    from = std::max(0, from);
    if (from == _from)
        return;
    _from = from;
    Q_EMIT rangeChanged();
    apply();
}

void RowWindow::setSpan(int span)
{
    span = std::max(0, span);
    if (span == _span)
        return;
    _span = span;
    Q_EMIT rangeChanged();
    apply();
}

void RowWindow::setFrozen(bool frozen)
{
    if (frozen == _frozen)
        return;
    _frozen = frozen;
    Q_EMIT frozenChanged();
    apply();
}

void RowWindow::apply()
{
    // The end is exclusive. With rows 10 to 29 shown and frozen, a request for 20 rows from 14
    // gives first = 10 and end = 34, so 24 rows show.
    int first = _from, end = _from + _span;
    if (_frozen) {
        // Only grows: no row leaves while one is dragged.
        first = std::min(first, _first);
        end = std::max(end, _first + _shownSpan);
    }
    if (first == _first && end - first == _shownSpan)
        return;
    const bool moved = first != _first;
    _first = first;
    _shownSpan = end - first;
    _rows.show(_first, _shownSpan);
    if (moved)
        Q_EMIT firstChanged();
}
