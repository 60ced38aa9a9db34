#pragma once
// A window over the rows of a long list model, for lists that lay out every
// row they are given (a Repeater in a ReorderableList): only the source rows
// from `from` on, at most `span` of them, pass. Moving the window reports
// the rows that leave and come at its edges, so the rows that stay keep
// their delegates; while `frozen` (a row is being dragged) the window only
// grows, so that the dragged row and the rows it passes stay, and takes the
// last asked range when it thaws. `first` is the source row of the window's
// first row.
//
//   RowWindow { id: window; source: model.rows; from: scroller.contentY / rowHeight - 6; span: 26
//       frozen: list.dragging }
//   ReorderableList { y: window.first * rowHeight; firstIndex: window.first; totalCount: model.count
//       Repeater { model: window.rows; delegate: ... } }

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The window's rows (a model of the source's roles).
class RowWindowRows : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit RowWindowRows(QObject *parent = nullptr);
    // The source rows [first, first + span) pass.
    void show(int first, int span);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    int _first = 0, _span = 0;
};

class RowWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A QAbstractItemModel.
    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int from READ from WRITE setFrom NOTIFY rangeChanged)
    Q_PROPERTY(int span READ span WRITE setSpan NOTIFY rangeChanged)
    Q_PROPERTY(bool frozen READ frozen WRITE setFrozen NOTIFY frozenChanged)
    Q_PROPERTY(int first READ first NOTIFY firstChanged)
    Q_PROPERTY(QObject *rows READ rows CONSTANT)
public:
    explicit RowWindow(QObject *parent = nullptr);

    QObject *source() const { return _rows.sourceModel(); }
    void setSource(QObject *source);
    int from() const { return _from; }
    void setFrom(int from);
    int span() const { return _span; }
    void setSpan(int span);
    bool frozen() const { return _frozen; }
    void setFrozen(bool frozen);
    int first() const { return _first; }
    QObject *rows() { return &_rows; }

Q_SIGNALS:
    void sourceChanged();
    void rangeChanged();
    void frozenChanged();
    void firstChanged();

private:
    void apply();
    RowWindowRows _rows;
    int _from = 0, _span = 0;
    int _first = 0, _shownSpan = 0;
    bool _frozen = false;
};
