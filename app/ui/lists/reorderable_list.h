#pragma once
// The reorderable list of card rows: a SectionColumn whose rows can be
// dragged by their SortHandle (the drag starts as soon as the pointer moves
// on the handle) or moved with the keyboard, or, with `holdToDrag`, picked
// up anywhere by a press held still on the row. While a row is dragged it
// floats over the list, its place stays open, the rows it passes slide
// aside, and a list inside a Flickable scrolls while the pointer is near the
// Flickable's top or bottom edge. The row's content is drawn through a
// CommonProxyDecorator driven by the list's lift animation (it grows to 1.02
// of its size and its card rounds all corners: the row's decoration follows
// the decorator's ProxyDecoratorProvider); the decorator stands between the
// row and its content only while the drag lasts. The row itself keeps its
// place among the list's children, and the item that holds the pointer (the
// handle, or the row's card until the list takes the pointer of a held
// press) keeps it across the move into the decorator, which stays in the
// same window. On release the row
// drops into the open place and `reordered(from, to)` reports the row's old
// index and its index after the move; the screen moves its data.
//
//   ReorderableList { onReordered: (from, to) => agents.move(from, to, 1)
//       Repeater { model: agents; delegate: SortableItem { ... } } }
//
// With `holdToDrag` a press on a row that stays within the slop (1 pixel for
// a mouse, 18 for a finger) for the platform's press-and-hold delay picks the
// row up; the row is lifted at once and follows the pointer from there. A
// press let go sooner stays the row's tap, one that moves first stays the
// row's (or the scroll's), and the release of a picked-up row only drops it:
// the row never sees it as a tap.
//
// A list too long to make every row shows a window of it (RowWindow):
// `firstIndex` is the index of its first row in the whole list and
// `totalCount` the whole list's length; indices reported and taken are the
// whole list's. Rows made above the dragged row while it is dragged (the
// window grows as the drag scrolls) move its place with them; a drag scrolls
// no further than the rows the window made.

#include "ui/lists/drag_lift.h"
#include "ui/lists/item_position.h"
#include "ui/motion/animation_controller.h"

#include <QHash>
#include <QPointer>


class ReorderableList : public SectionColumn {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(int dragIndex READ dragIndex NOTIFY draggingChanged)
    Q_PROPERTY(int targetIndex READ targetIndex NOTIFY targetChanged)
    Q_PROPERTY(int firstIndex READ firstIndex WRITE setFirstIndex NOTIFY windowChanged)
    // -1: the list's own rows are the whole list.
    Q_PROPERTY(int totalCount READ totalCount WRITE setTotalCount NOTIFY windowChanged)
    Q_PROPERTY(bool holdToDrag READ holdToDrag WRITE setHoldToDrag NOTIFY holdToDragChanged)
public:
    // Within this distance of a Flickable's edge the list scrolls, up to
    // `maxScrollSpeed` pixels a second at the edge itself.
    static constexpr double autoScrollZone = 48;
    static constexpr double maxScrollSpeed = 900;
    static constexpr int liftMs = 150;
    // How far a held press may wander before it no longer picks a row up.
    static constexpr double mouseHoldSlop = 1;
    static constexpr double touchHoldSlop = 18;

    explicit ReorderableList(QQuickItem *parent = nullptr);
    ~ReorderableList() override;

    bool dragging() const { return bool(_row); }
    int dragIndex() const { return _from < 0 ? -1 : _firstIndex + _from; }
    int targetIndex() const { return _to < 0 ? -1 : _firstIndex + _to; }
    QQuickItem *draggedRow() const { return _row; }
    // The decorator the dragged row's content is drawn through, or null.
    CommonProxyDecorator *dragDecorator() const { return _decorator; }
    int firstIndex() const { return _firstIndex; }
    void setFirstIndex(int index);
    int totalCount() const { return _totalCount; }
    void setTotalCount(int count);
    // The whole list's length.
    int listCount() const { return _totalCount >= 0 ? _totalCount : rowCount(); }
    bool holdToDrag() const { return _holdToDrag; }
    void setHoldToDrag(bool on);
    // The press-and-hold delay that picks a row up.
    static int holdDelayMs();
    // A press is waiting to pick its row up.
    bool holding() const { return _holdTicker.isActive(); }

    // Moves a row by the keyboard (or from a screen): reports it at once.
    Q_INVOKABLE void reorder(int from, int to);
    // The drag of the row that holds `handle`; false when none can start.
    bool startDrag(QQuickItem *handle, QPointF scenePos);
    void updateDrag(QPointF scenePos);
    void endDrag();
    void cancelDrag();
    // A press on a handle holds the enclosing Flickable still (it does not
    // follow the finger) until the release; the list scrolls it itself.
    void holdFlickable(bool hold);
    // Scrolls the enclosing Flickable so that `item` shows: at the viewport's
    // end when it moved down, at its start when it moved up.
    void revealItem(QQuickItem *item, bool movedDown, int durationMs);
    // The enclosing Flickable (by class), or null.
    QQuickItem *flickable() const;
    // The scroll speed (pixels a second, negative: up) for a pointer at `y`
    // in a viewport from `top` to `bottom`.
    static double autoScrollSpeed(double y, double top, double bottom);

Q_SIGNALS:
    void reordered(int from, int to);
    void draggingChanged();
    void targetChanged();
    void windowChanged();
    void holdToDragChanged();

protected:
    double rowOffset(QQuickItem *row) const override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    int rowsBefore() const override { return _firstIndex; }
    int rowsInAll(int own) const override { return _totalCount >= 0 ? _totalCount : own; }
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    void holdTick(double elapsed);
    void stopHold();
    // The held row's pointer comes to the list (the row loses its press).
    void takePointer(QPointerEvent *event);
    void tick();
    void placeRow();
    void retarget();
    void finish(bool drop);
    // Moves the row's content into a new decorator, and back out of it.
    void wrapRow(QQuickItem *row);
    void unwrapRow();
    QPointer<QQuickItem> _row;
    QPointer<CommonProxyDecorator> _decorator;
    int _from = -1, _to = -1;
    double _grabOffset = 0;
    double _rowY = 0;     // the dragged row's own place
    double _dragY = 0;    // where it floats now
    QPointF _pointer;
    double _lastTick = -1;
    AnimationController _lift;
    Ticker _ticker;
    struct Shift {
        double from = 0, to = 0, start = 0;
    };
    QHash<QQuickItem *, Shift> _shifts;
    QPointer<QQuickItem> _heldFlickable;
    bool _heldInteractive = true;
    double _now = 0;
    int _firstIndex = 0, _totalCount = -1;
    // Press-and-hold.
    bool _holdToDrag = false;
    bool _holdDrag = false; // the current drag was picked up by a hold
    Ticker _holdTicker;
    QPointer<QQuickItem> _holdRow;
    QPointF _holdAt;
    double _holdSlop = mouseHoldSlop;
    double _holdScroll = 0; // the Flickable's contentY at the press
    bool _holdByMouse = true;
};
