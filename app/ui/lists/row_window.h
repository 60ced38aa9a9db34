#pragma once
// A window over the rows of a long list model, for lists that lay out every
// row they are given (a Repeater in a ReorderableList): only the source rows
// from `from` on, at most `span` of them, pass. Moving the window reports
// the rows that leave and come at its edges, so the rows that stay keep
// their delegates; while `frozen` (a row is being dragged) the window holds
// still and takes the last asked range when it thaws. `first` is the source
// row of the window's first row.
//
//   RowWindow { id: window; source: model.rows; from: scroller.contentY / rowHeight - 20; span: 60
//       frozen: list.dragging }
//   ReorderableList { y: window.first * rowHeight; firstIndex: window.first; totalCount: model.count
//       Repeater { model: window; delegate: ... } }

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class RowWindow : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *source READ sourceModel WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int from READ from WRITE setFrom NOTIFY rangeChanged)
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY rangeChanged)
    Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
    Q_PROPERTY(int first READ first NOTIFY firstChanged)
public:
    explicit RowWindow(QObject *parent = nullptr);

    void setSource(QAbstractItemModel *source);
    int from() const { return _from; }
    void setFrom(int from);
    int span() const { return _span; }
    void setSpan(int span);
    bool frozen() const { return _frozen; }
    void setFrozen(bool frozen);
    int first() const { return _first; }

Q_SIGNALS:
    void sourceChanged();
    void rangeChanged();
    void frozenChanged();
    void firstChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void apply();
    int _from = 0, _span = 0;
    int _first = 0, _shownSpan = 0;
    bool _frozen = false;
};
