#pragma once
// Where a row stands in its card section, and how rows learn it. A section
// is a column of rows that looks like one rounded card: the first row
// rounds its top corners, the last its bottom corners, a lone row all four.
// ItemPositionProvider publishes one position to the rows below it;
// SectionColumn lays rows out top to bottom and publishes each visible
// row's position by the same rule, as if every row stood in a provider of
// its own. Rows read the nearest one through the attached object:
//
//   SectionColumn { width: parent.width
//       ListItem { title: "Port" }          // ItemPosition.Start
//       ListItem { title: "Mode" } }        // ItemPosition.End
//   QML readers:  radius: ItemPosition.position === ItemPosition.Start ? 24 : 0
//
// ListMetrics holds the paddings of section headers and footers.

#include "ui/inherited_scope.h"

#include <QMarginsF>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqml.h>

#include <optional>

class ItemPositionAttached;

class ItemPosition : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read the nearest row position through the attached ItemPosition.position.")
    QML_ATTACHED(ItemPositionAttached)
public:
    // None stands for "outside any section" (no corners, no card).
    enum Value { Start, Middle, End, StartAndEnd, None = -1 };
    Q_ENUM(Value)

    // The position of the row at `index` of `count` rows.
    static Value at(int index, int count);
    // "ItemPosition.start", "ItemPosition.startAndEnd", ...
    static QString text(Value value);
    static bool roundsTop(Value value) { return value == Start || value == StartAndEnd; }
    static bool roundsBottom(Value value) { return value == End || value == StartAndEnd; }
    static ItemPositionAttached *qmlAttachedProperties(QObject *object);
};

class ItemPositionProvider : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ItemPosition::Value position READ itemPosition WRITE setItemPosition NOTIFY positionChanged)
public:
    explicit ItemPositionProvider(QQuickItem *parent = nullptr);
    ItemPosition::Value itemPosition() const { return _position; }
    // Notifies only when the value changes.
    void setItemPosition(ItemPosition::Value position);

    // The position that reaches `item` from above: the nearest provider, or
    // the row slot of the nearest SectionColumn; None outside any section.
    static ItemPosition::Value of(const QQuickItem *item);

Q_SIGNALS:
    void positionChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void followChild();
    ItemPosition::Value _position = ItemPosition::Middle;
    QMetaObject::Connection _childHeight;
};

// A column of rows of one section: stretches each child across its width,
// stacks the visible ones top to bottom at their implicit heights and gives
// each its position among the visible rows. As with Qt's positioners, only a
// row hidden itself leaves the column: a column hidden with what holds it (a
// page under another page) keeps its rows, its height and so the place its
// list was scrolled to.
class SectionColumn : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
public:
    explicit SectionColumn(QQuickItem *parent = nullptr);
    // Stops listening to the rows first: the base class unparents them as it
    // goes, and their visibility changes must not reach a column half gone.
    ~SectionColumn() override;
    int rowCount() const { return int(rows().size()); }
    // The visible rows, in order (a Repeater among the children is skipped).
    QList<QQuickItem *> rows() const;
    // Whether `child` is a row that shows (or would, were the column shown).
    bool isShownRow(const QQuickItem *child) const;
    ItemPosition::Value positionOf(const QQuickItem *row) const;

Q_SIGNALS:
    void rowsChanged();
    void positionsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    // A row's displacement from its place (reordering moves rows aside).
    virtual double rowOffset(QQuickItem *) const { return 0; }
    // The rows of the whole list before this column's first row, and in
    // all: a column that shows a window of a longer list places its rows
    // (their rounded ends) by the whole list.
    virtual int rowsBefore() const { return 0; }
    virtual int rowsInAll(int own) const { return own; }

    void publishPositions();

private:
    void watch(QQuickItem *child);
    // The column was shown again: its rows' own visibility is read anew.
    void reshown();
    QList<QQuickItem *> _lastRows;
    // The children hidden themselves, as seen while the column last showed.
    QSet<const QQuickItem *> _hiddenRows;
};

// `ItemPosition.position` of the nearest provider or section column above an
// item; follows it through re-parenting.
class ItemPositionAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ItemPosition::Value position READ position NOTIFY positionChanged)
    Q_PROPERTY(bool inSection READ inSection NOTIFY positionChanged)
    Q_PROPERTY(bool roundsTop READ roundsTop NOTIFY positionChanged)
    Q_PROPERTY(bool roundsBottom READ roundsBottom NOTIFY positionChanged)
public:
    explicit ItemPositionAttached(QObject *object);
    ItemPosition::Value position() const { return _position; }
    bool inSection() const { return _position != ItemPosition::None; }
    bool roundsTop() const { return ItemPosition::roundsTop(_position); }
    bool roundsBottom() const { return ItemPosition::roundsBottom(_position); }

Q_SIGNALS:
    void positionChanged();

private:
    void rebind(bool notify = true);
    void reread(bool notify = true);
    QPointer<QQuickItem> _item;
    ScopeTracker *_tracker = nullptr;
    QMetaObject::Connection _connection;
    ItemPosition::Value _position = ItemPosition::None;
};

namespace ListMetrics {
// (text scale - 1) * 0.5 + 1.
double adaptiveScale(double textScale);
// The default header padding: (16, 24, 16, 8) times min(adaptive scale, 1).
QMarginsF headerPadding(double textScale);
// The header's padding around a row as tall as a section button (`buttonHeight`)
// that holds one caption line (`lineHeight`): top and bottom lose half the
// difference, top not below 0 and bottom not below 6.
QMarginsF effectiveHeaderPadding(const QMarginsF &padding, double lineHeight, double buttonHeight);
// (16, 8, 16, 0) times min(adaptive scale, 1).
QMarginsF footerPadding(double textScale);
} // namespace ListMetrics

// The same for QML.
class ListMetricsQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ListMetrics)
    QML_SINGLETON
public:
    // The section header's padding (`given`: a padding the header was
    // given, or undefined) as {left, top, right, bottom}, with the height of
    // its row (the section button's height), at the text scale and the
    // caption's line height where the header stands. Both are handed in, so
    // a binding that calls this follows them (`ThemeScope.textScale`,
    // `ThemeScope.fonts.lineHeight(...)`).
    Q_INVOKABLE QVariantMap headerPadding(const QVariant &given, double textScale, double captionLineHeight) const;
    Q_INVOKABLE QVariantMap footerPadding(double textScale) const;
    // What a row's small glyphs are scaled by at `textScale`.
    Q_INVOKABLE double adaptiveScale(double textScale) const { return ListMetrics::adaptiveScale(textScale); }
    static ListMetricsQml *create(QQmlEngine *, QJSEngine *) { return new ListMetricsQml; }
};
