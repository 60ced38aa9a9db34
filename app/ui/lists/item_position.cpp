/*
 * Works out where a row stands in its section, tells bindings when that changes, and computes the
 * paddings around section headers and footers. A change in a SectionColumn's rows goes through
 * publishPositions() to the attached objects, which ask ItemPositionProvider::of() again and
 * signal only if their own answer differs. A provider instead hands down a position that was set
 * on it. Stacking the rows is separate work, left to the polish pass.
 */
#include "ui/lists/item_position.h"

#include "ui/controls/button_style.h"
#include "ui/lists/drag_lift.h"
#include "ui/lists/list_glyphs.h"
#include "ui/theme/context_metrics.h"
#include "ui/theme/theme_scope.h"

#include <algorithm>

// A lone row is both first and last, so that case has to be tested first. Of three rows, 0 gives
// Start, 1 Middle and 2 End.
ItemPosition::Value ItemPosition::at(int index, int count)
{
    if (count == 1)
        return StartAndEnd;
    if (index == count - 1)
        return End;
    if (index == 0)
        return Start;
    return Middle;
}

QString ItemPosition::text(Value value)
{
    switch (value) {
    case Start:
        return QStringLiteral("ItemPosition.start");
    case Middle:
        return QStringLiteral("ItemPosition.middle");
    case End:
        return QStringLiteral("ItemPosition.end");
    case StartAndEnd:
        return QStringLiteral("ItemPosition.startAndEnd");
    case None:
        break;
    }
    return QStringLiteral("ItemPosition.none");
}

ItemPositionAttached *ItemPosition::qmlAttachedProperties(QObject *object) { return new ItemPositionAttached(object); }

// ---------------------------------------------------------------------------

ItemPositionProvider::ItemPositionProvider(QQuickItem *parent) : QQuickItem(parent) {}

void ItemPositionProvider::setItemPosition(ItemPosition::Value position)
{
    if (position == _position)
        return;
    _position = position;
    Q_EMIT positionChanged();
}

namespace {
// The item an ItemPositionAttached depends on: a provider, or a direct child of a SectionColumn,
// which stands for its place in that column.
bool isPositionSource(QQuickItem *item)
{
    if (dynamic_cast<ItemPositionProvider *>(item))
        return true;
    return item && dynamic_cast<SectionColumn *>(item->parentItem());
}
} // namespace

// The nearest source wins. For a row inside a provider that is itself in a column, the first step
// finds nothing and the second returns the provider's value before the column is asked. Asked
// about the provider itself, it skips that value and returns the column's.
ItemPosition::Value ItemPositionProvider::of(const QQuickItem *item)
{
    // The item itself may be a row of a section column; providers count from
    // its parent up.
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (p != item) {
            if (auto *provider = dynamic_cast<const ItemPositionProvider *>(p))
                return provider->itemPosition();
        }
        if (auto *column = dynamic_cast<SectionColumn *>(p->parentItem()))
            return column->positionOf(p);
    }
    return ItemPosition::None;
}

// A provider wraps one row: it takes the row's height and gives it its width.
void ItemPositionProvider::followChild()
{
    // Dropped first, so that only the current first child drives the implicit size. With no child
    // left, the last implicit size stays.
    disconnect(_childHeight);
    const QList<QQuickItem *> children = childItems();
    if (children.isEmpty())
        return;
    QQuickItem *child = children.first();
    auto sync = [this, child] {
        setImplicitHeight(child->height());
        setImplicitWidth(child->implicitWidth());
    };
    _childHeight = connect(child, &QQuickItem::heightChanged, this, sync);
    // The width goes in before the height is read, since a row's height may depend on it.
    child->setWidth(width());
    sync();
}

void ItemPositionProvider::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width()) {
        for (QQuickItem *child : childItems())
            child->setWidth(newGeometry.width());
    }
}

void ItemPositionProvider::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange || change == ItemChildRemovedChange)
        followChild();
}

// ---------------------------------------------------------------------------

SectionColumn::SectionColumn(QQuickItem *parent) : QQuickItem(parent) {}

QList<QQuickItem *> SectionColumn::rows() const
{
    QList<QQuickItem *> rows;
    for (QQuickItem *child : childItems()) {
        // Drag copies and the Repeater are children but not rows. The Repeater is matched by class
        // name because its type is not in Qt's public headers. With a hidden row between two shown
        // ones, those two count as first and last.
        if (isShownRow(child) && !dynamic_cast<ProxyDecoratorProvider *>(child)
            && qstrcmp(child->metaObject()->className(), "QQuickRepeater") != 0)
            rows.append(child);
    }
    return rows;
}

bool SectionColumn::isShownRow(const QQuickItem *child) const
{
    // While the column shows, a child's visibility is its own; while it is
    // hidden, every child reads hidden, so the last one seen counts.
    return isVisible() ? child->isVisible() : !_hiddenRows.contains(child);
}

ItemPosition::Value SectionColumn::positionOf(const QQuickItem *row) const
{
    const QList<QQuickItem *> all = rows();
    const qsizetype index = all.indexOf(const_cast<QQuickItem *>(row));
    if (index < 0)
        return ItemPosition::Middle;
    // The column may be part of a longer run: if rowsBefore() gives 2 and rowsInAll() gives 5, the
    // row at index 0 is asked as at(2, 5), which is Middle.
    return ItemPosition::at(int(index) + rowsBefore(), rowsInAll(int(all.size())));
}

SectionColumn::~SectionColumn()
{
    // Children can still signal while the base class lets go of them, and the handlers would then
    // use members of this class that are already destroyed.
    for (QQuickItem *child : childItems())
        disconnect(child, nullptr, this, nullptr);
}

void SectionColumn::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::visibleChanged, this, [this, child] {
        // Hidden with the column: nothing changed in the rows.
        if (!isVisible())
            return;
        if (child->isVisible())
            _hiddenRows.remove(child);
        else
            _hiddenRows.insert(child);
        publishPositions();
        polish();
    });
    connect(child, &QQuickItem::implicitHeightChanged, this, [this] { polish(); });
    connect(child, &QQuickItem::heightChanged, this, [this] { polish(); });
}

void SectionColumn::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange) {
        watch(data.item);
        // A row added while the column is hidden counts as shown until reshown() reads its real
        // state.
        if (isVisible() && !data.item->isVisible())
            _hiddenRows.insert(data.item);
        // Before completion nothing is announced; componentComplete() does it once for the rows
        // made so far.
        if (isComponentComplete())
            publishPositions();
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(data.item, nullptr, this, nullptr);
        _hiddenRows.remove(data.item);
        if (isComponentComplete())
            publishPositions();
        polish();
    } else if (change == ItemVisibleHasChanged && data.boolValue) {
        reshown();
    }
}

void SectionColumn::reshown()
{
    // A row hidden or shown while the column was hidden told nothing then.
    _hiddenRows.clear();
    for (QQuickItem *child : childItems()) {
        if (!child->isVisible())
            _hiddenRows.insert(child);
    }
    if (isComponentComplete())
        publishPositions();
    polish();
}

void SectionColumn::componentComplete()
{
    QQuickItem::componentComplete();
    publishPositions(); // the rows made with the section learn their places now
}

void SectionColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width matters: the height follows from updatePolish(), and reacting to it would
    // schedule another pass for nothing.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void SectionColumn::updatePolish()
{
    const QList<QQuickItem *> all = rows();
    double y = 0;
    for (QQuickItem *row : all) {
        row->setX(0);
        // The offset shifts this row alone. With heights 40, 60 and 50 and an offset of 10 on the
        // second, the rows stand at 0, 50 and 100, and the implicit height is 150.
        row->setY(y + rowOffset(row));
        row->setWidth(width());
        // The height stays the row's own (its implicit height).
        y += row->height();
    }
    setImplicitHeight(y);
}

// Rows learn their places as the rows change, not while the scene lays out:
// bindings that follow a place are better not run in the polish pass.
void SectionColumn::publishPositions()
{
    const QList<QQuickItem *> all = rows();
    if (all == _lastRows)
        return;
    // The lists compare by order too, so a mere reordering emits positionsChanged without
    // rowsChanged.
    const bool countChanged = all.size() != _lastRows.size();
    _lastRows = all;
    Q_EMIT positionsChanged();
    if (countChanged)
        Q_EMIT rowsChanged();
}

// ---------------------------------------------------------------------------

ItemPositionAttached::ItemPositionAttached(QObject *object) : QObject(object), _item(attachee(object))
{
    ListGlyphs::registerAll();
    if (_item) {
        _tracker = new ScopeTracker(_item, &isPositionSource, this);
        connect(_tracker, &ScopeTracker::scopeChanged, this, [this] { rebind(); });
        // A row placed straight into a section column.
        connect(_item, &QQuickItem::parentChanged, this, [this] { rebind(); });
    }
    // The first value is read while a binding asks for this object: it is
    // set, not announced.
    rebind(false);
}

void ItemPositionAttached::rebind(bool notify)
{
    disconnect(_connection);
    // Listens to the same source that of() will read: the item's own column first, then the
    // nearest provider or the column of the enclosing row. One connection is held at a time, so a
    // moved row stops hearing its old section.
    auto *own = _item ? dynamic_cast<SectionColumn *>(_item->parentItem()) : nullptr;
    QQuickItem *source = _tracker ? _tracker->scope() : nullptr;
    if (own)
        _connection = connect(own, &SectionColumn::positionsChanged, this, [this] { reread(); });
    else if (auto *provider = dynamic_cast<ItemPositionProvider *>(source))
        _connection = connect(provider, &ItemPositionProvider::positionChanged, this, [this] { reread(); });
    else if (auto *column = source ? dynamic_cast<SectionColumn *>(source->parentItem()) : nullptr)
        _connection = connect(column, &SectionColumn::positionsChanged, this, [this] { reread(); });
    reread(notify);
}

void ItemPositionAttached::reread(bool notify)
{
    // A row taken out of the tree (as its scene is torn down) keeps its
    // place: no bindings run on it then.
    if (!_item || !_item->parentItem())
        return;
    const ItemPosition::Value position = ItemPositionProvider::of(_item);
    // Appending a fourth row makes every row read again, but only the third, going from End to
    // Middle, signals among the old ones.
    if (position == _position)
        return;
    _position = position;
    if (notify)
        Q_EMIT positionChanged();
}

// ---------------------------------------------------------------------------

namespace ListMetrics {

double adaptiveScale(double textScale) { return AdaptiveSize::adaptiveScale(textScale); }

QMarginsF headerPadding(double textScale)
{
    // The padding shrinks with the scale but does not grow past its base: a scale of 0.75 gives
    // 12, 18, 12, 6, while 1.5 still gives 16, 24, 16, 8.
    const double k = std::min(adaptiveScale(textScale), 1.0);
    return QMarginsF(16 * k, 24 * k, 16 * k, 8 * k);
}

QMarginsF effectiveHeaderPadding(const QMarginsF &padding, double lineHeight, double buttonHeight)
{
    // Half the height by which the button exceeds the text line is taken off above and below. With
    // padding 24 and 8, a line of 20 and a button of 32, d is 6: the top becomes 18 and the
    // bottom, which would be 2, is held at 6. A line taller than the button makes d negative and
    // the padding grows.
    const double d = (buttonHeight - lineHeight) / 2;
    return QMarginsF(padding.left(), std::max(padding.top() - d, 0.0), padding.right(),
                     std::max(padding.bottom() - d, 6.0));
}

QMarginsF footerPadding(double textScale)
{
    const double k = std::min(adaptiveScale(textScale), 1.0);
    return QMarginsF(16 * k, 8 * k, 16 * k, 0);
}

} // namespace ListMetrics

namespace {
QVariantMap marginsMap(const QMarginsF &m)
{
    return {{QStringLiteral("left"), m.left()},
            {QStringLiteral("top"), m.top()},
            {QStringLiteral("right"), m.right()},
            {QStringLiteral("bottom"), m.bottom()}};
}

} // namespace

QVariantMap ListMetricsQml::headerPadding(const QVariant &given, double textScale, double captionLineHeight) const
{
    QMarginsF padding = ListMetrics::headerPadding(textScale);
    const QVariantMap map = given.toMap();
    // A given map replaces the default as a whole: a side it leaves out reads as 0, not as the
    // default for that side. An empty or non-map value keeps the defaults.
    if (!map.isEmpty())
        padding = QMarginsF(map.value(QStringLiteral("left")).toDouble(), map.value(QStringLiteral("top")).toDouble(),
                            map.value(QStringLiteral("right")).toDouble(),
                            map.value(QStringLiteral("bottom")).toDouble());
    const double button = TonalButtonSizes::side(TonalButtonSize::section);
    QVariantMap result = marginsMap(ListMetrics::effectiveHeaderPadding(padding, captionLineHeight, button));
    // The padding was reduced for a row of this height, so the two belong together.
    result.insert(QStringLiteral("rowHeight"), button);
    return result;
}

QVariantMap ListMetricsQml::footerPadding(double textScale) const
{
    return marginsMap(ListMetrics::footerPadding(textScale));
}
