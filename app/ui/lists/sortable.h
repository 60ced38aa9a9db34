#pragma once
// Manual reordering of the rows of a card section. A page keeps the sort
// mode in a SortModeScope; a SortableItem gives its row the row's index and
// whether its list is sorting (attached `SortableItem.index`,
// `SortableItem.isSorting`). A row's SortableSlot swaps the row's trailing
// component for its drag handle in one animated morph (650 ms in, 420 ms
// out): the trailing shrinks away, the slot takes the handle's width and the
// handle springs in from the end edge, and back. SortHandleInput is the
// handle's input: a drag starts at once from it (mouse or touch, no long
// press) in the enclosing ReorderableList, and a grabbed handle moves its
// row with the arrow keys.
//
//   SortModeScope { sorting: page.sorting
//       ReorderableList { onReordered: (from, to) => model.move(from, to, 1)
//           Repeater { model: agents; delegate: SortableItem { required property int index
//               rowIndex: index; DecorationListItem { trailingItem: ... } } } } }

#include "ui/motion/animation_controller.h"
#include "ui/inherited_scope.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>

#include <optional>

class ReorderableList;

class SortModeScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sorting READ sorting WRITE setSorting NOTIFY sortingChanged)
public:
    explicit SortModeScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool sorting() const { return _sorting; }
    void setSorting(bool sorting);
    static SortModeScope *maybeOf(const QQuickItem *item) { return nearestScope<SortModeScope>(item); }

Q_SIGNALS:
    void sortingChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    bool _sorting = false;
};

class SortableItemAttached;

// Gives its subtree the row's index and its list's sort mode; takes its
// first child's height and gives it its width.
class SortableItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(SortableItemAttached)
    // Not `index`: a Repeater's delegate takes that name for its own.
    Q_PROPERTY(int rowIndex READ index WRITE setIndex NOTIFY recordChanged)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY recordChanged)
public:
    explicit SortableItem(QQuickItem *parent = nullptr);
    ~SortableItem() override;
    int index() const { return _index; }
    void setIndex(int index);
    bool isSorting() const { return _sorting; }

    struct Record {
        int index = 0;
        bool isSorting = false;
        bool operator==(const Record &) const = default;
    };
    static std::optional<Record> maybeOf(const QQuickItem *item);
    static bool isSortingAt(const QQuickItem *item);
    static SortableItemAttached *qmlAttachedProperties(QObject *object);

Q_SIGNALS:
    void recordChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void resolve();
    void followChild();
    int _index = 0;
    bool _sorting = false;
    ScopeTracker *_mode = nullptr;
    QMetaObject::Connection _childHeight;
};

class SortableItemAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(bool isSorting READ isSorting NOTIFY changed)
public:
    explicit SortableItemAttached(QObject *object);
    bool present() const { return bool(_record); }
    int index() const { return _record ? _record->index : -1; }
    bool isSorting() const { return _record && _record->isSorting; }

Q_SIGNALS:
    void changed();

private:
    void rebind(bool notify = true);
    void reread(bool notify = true);
    QPointer<QQuickItem> _item;
    ScopeTracker *_tracker = nullptr;
    QMetaObject::Connection _connection;
    std::optional<SortableItem::Record> _record;
};

// The morph's values at controller value v.
namespace SortableMorph {
inline constexpr int enterMs = 650;
inline constexpr int leaveMs = 420;
double widthProgress(double v, bool sorting);
double trailingScale(double v, bool sorting);
double handleProgress(double v, bool sorting);
// The slot's width between the trailing's and the handle's.
double slotWidth(double trailingWidth, std::optional<double> handleWidth, double widthProgress);
} // namespace SortableMorph

// The morphing trailing slot of a sortable row: `trailing` (may be null)
// and `handle`; the handle shows while sorting and while the morph runs.
class SortableSlot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool sorting READ sorting WRITE setSorting NOTIFY sortingChanged)
    Q_PROPERTY(QQuickItem *trailing READ trailing WRITE setTrailing NOTIFY childrenChanged)
    Q_PROPERTY(QQuickItem *handle READ handle WRITE setHandle NOTIFY childrenChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY sortingChanged)
    Q_PROPERTY(bool handleShown READ handleShown NOTIFY handleShownChanged)
    Q_PROPERTY(double value READ value NOTIFY morphed)
public:
    explicit SortableSlot(QQuickItem *parent = nullptr);
    bool sorting() const { return _sorting; }
    void setSorting(bool sorting);
    QQuickItem *trailing() const { return _trailing; }
    void setTrailing(QQuickItem *item);
    QQuickItem *handle() const { return _handle; }
    void setHandle(QQuickItem *item);
    bool rightToLeft() const { return _rtl; }
    void setRightToLeft(bool rtl);
    bool handleShown() const { return _sorting || _controller.isAnimating(); }
    double value() const { return _controller.value(); }
    AnimationController &controller() { return _controller; }
    double trailingScale() const;
    double handleOffset() const;

Q_SIGNALS:
    void sortingChanged();
    void childrenChanged();
    void handleShownChanged();
    void morphed();

protected:
    void componentComplete() override;
    void updatePolish() override;

private:
    void adopt(QQuickItem *item);
    void place();
    // While sorting the trailing component is kept from assistive
    // technology; what was hidden here is shown again afterwards.
    void hideTrailingFromAccessibility(bool hidden);
    AnimationController _controller;
    QList<QPointer<QObject>> _hiddenAccessibles;
    bool _sorting = false;
    bool _started = false;
    bool _rtl = false;
    bool _lastShown = false;
    QPointer<QQuickItem> _trailing, _handle;
};

namespace SortHandleKeys {
// What a key does to a handle at `index` of `count` rows.
struct Outcome {
    bool consumed = false;
    bool grabbed = false;           // the grab after the key
    std::optional<int> moveTo;      // reorder index -> *moveTo
};
// `down`: key down or repeat; `select`: a select key or Space.
Outcome handle(int key, bool down, bool select, bool grabbed, int index, std::optional<int> count);
} // namespace SortHandleKeys

// The drag handle's input: pointer drags start at once in the enclosing
// ReorderableList; keys grab, move and drop the row.
class SortHandleInput : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(bool grabbed READ grabbed NOTIFY grabbedChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY focusedChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    explicit SortHandleInput(QQuickItem *parent = nullptr);
    ~SortHandleInput() override;
    int index() const { return _index; }
    void setIndex(int index);
    bool grabbed() const { return _grabbed; }
    bool focused() const { return _focused; }
    bool dragging() const { return _dragging; }
    ReorderableList *list() const;

Q_SIGNALS:
    void indexChanged();
    void grabbedChanged();
    void focusedChanged();
    void draggingChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    void setGrabbed(bool grabbed);
    void setDragging(bool dragging);
    void pointerDown(QPointF scenePos);
    void pointerMove(QPointF scenePos);
    void pointerUp(bool cancelled);
    void scrollIntoViewAfterFrame(bool movedDown);
    int _index = 0;
    bool _grabbed = false, _focused = false, _dragging = false, _pressed = false;
    int _touchId = -1;
    QPointF _pressAt;
};
