#pragma once
// The routes of full pages. In the mobile layout a page slides and
// cross-fades along the horizontal axis (the shared-axis transition: veils
// of the page colour instead of opacity layers); in the wide layout it
// fades in over 200 ms. Both can be dragged back: a horizontal drag that
// starts anywhere on the page moves it with the finger (a press that does
// not move still reaches the page's controls), and on release the page
// settles back or is popped in 350 ms.
//
// The page lies in a KeyboardInsetHold, so it keeps its layout while it is
// covered and the keyboard rises for a sheet or dialog above it.

#include "ui/navigation/navigator.h"
#include "ui/navigation/route_motion.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>

class KeyboardInsetHold;

// A rectangle of one colour (the veils and fills of the transitions).
class Veil : public QQuickItem {
    Q_OBJECT
public:
    explicit Veil(QQuickItem *parent = nullptr);
    QColor color() const { return _color; }
    void setColor(const QColor &color);

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    QColor _color;
};

class PageRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    // Shared-axis transition (mobile layout) or the desktop fade.
    Q_PROPERTY(bool mobile READ mobile WRITE setMobile NOTIFY mobileChanged)
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    explicit PageRoute(QQuickItem *parent = nullptr);
    ~PageRoute() override;

    bool mobile() const { return _mobile; }
    void setMobile(bool mobile);
    QQuickItem *page() const { return _page; }
    void setPage(QQuickItem *page);
    KeyboardInsetHold *hold() const { return _hold; }
    bool dragging() const { return _dragBack; }
    // The page below is a settled mobile page that fades itself.
    bool settledBelow() const { return _settledBelow; }
    // Where the page's content is drawn (the slides and veils applied).
    QQuickItem *contentLayer() const { return _inner; }
    // The shared-axis frame last applied (mobile layout).
    const SharedAxis::Frame &frame() const { return _frame; }

    bool canDragBack() const;
    // The drag steps, in page widths (positive: toward dismissal).
    virtual void startDragBack();
    void updateDragBack(double delta);
    void endDragBack(double velocity);

Q_SIGNALS:
    void mobileChanged();
    void pageChanged();
    void draggingChanged();

protected:
    bool defersEntrance() const override { return true; }
    void updateTransition() override;
    // The wide layout's page opacity when no drag moves it.
    virtual double restingOpacity() const;
    // Whether the page below moves with this route's arrival (the shared axis).
    virtual bool movesPageBelow() const { return true; }
    // What slides with the page during a drag back (the content layer lies in it).
    QQuickItem *slideLayer() const { return _slide; }
    void didChangePrevious(Route *previous) override;
    bool canTransitionTo(const Route *next) const override;
    bool didPop(const QVariant &result) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    bool handlePointer(QEvent *event, bool filtering);
    void finishDragBack();
    void cancelDrag();
    QColor pageColor() const;
    bool rightToLeft() const;

    bool _mobile = true;
    QPointer<QQuickItem> _page;
    Veil *_fillBelow, *_opaqueFill, *_middle, *_innerVeil, *_outerVeil;
    QQuickItem *_slide, *_inner;
    KeyboardInsetHold *_hold;
    bool _settledBelow = false;
    bool _dragBack = false;
    SharedAxis::Frame _frame;
    // What the two dual transitions follow (see SharedAxis::effectiveStatus).
    SharedAxis::Status _primaryEffective = SharedAxis::Status::dismissed;
    SharedAxis::Status _secondaryEffective = SharedAxis::Status::dismissed;
    QPointer<QQuickItem> _gestureNavigator;
    QMetaObject::Connection _gestureConnection, _settleConnection;
    // Pointer tracking of the drag-back detector.
    bool _tracking = false, _dragging = false, _grabbing = false;
    // The pointer being tracked is a touch point (also when it reaches us as
    // the mouse events Qt Quick makes of it).
    bool _touchTracking = false;
    int _pointId = -1;
    QPointF _start, _last;
    struct Sample {
        qint64 time;
        double x;
    };
    QList<Sample> _samples;
};
