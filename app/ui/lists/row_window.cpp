#include "ui/lists/row_window.h"

#include <algorithm>

RowWindow::RowWindow(QObject *parent) : QSortFilterProxyModel(parent)
{
    setDynamicSortFilter(false);
}

void RowWindow::setSource(QAbstractItemModel *source)
{
    if (source == sourceModel())
        return;
    setSourceModel(source);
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
    if (_frozen || (_from == _first && _span == _shownSpan))
        return;
    const bool moved = _from != _first;
    _first = _from;
    _shownSpan = _span;
    invalidateRowsFilter();
    if (moved)
        Q_EMIT firstChanged();
}

bool RowWindow::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    return sourceRow >= _first && sourceRow < _first + _shownSpan;
}
