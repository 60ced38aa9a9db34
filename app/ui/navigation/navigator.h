#pragma once
// The route stack. A Navigator holds routes stacked over each other; each
// Route animates its entrance and exit on the frame clock (its `animation`,
// 0 to 1 while it arrives), learns which route lies below and above it (the
// one above drives its secondary animation), may be non-opaque (what lies
// under a dialog stays painted) and modal with a barrier, keeps local
// history entries (back layers that a pop closes first), asks its pop
// scopes before a `maybePop`, and completes with its result exactly once.
// Plain items in a navigator are opaque routes without motion (the root
// page of a QML `Navigator { Page {} }`). A route with a barrier (a dialog,
// a sheet, a popup) also holds the keyboard while it is the top route: it
// is a focus scope that takes the focus when pushed, so no key reaches the
// routes below; Tab and Backtab cycle through its own focus chain (the
// first Tab to its first text field); when it leaves, the focus goes back
// to the item that had it when the route came. A page leaves it there too:
// to that item, or to the one made in its place, once it shows again (a row
// that flew into an opening container is back in its list).
//
//   Navigator { id: nav; root: true; Page {} }   // the app's root navigator
//   nav.push(route)                              // route: a Route (or any item)
//   nav.maybePop()                               // back: asks pop scopes first
//   route.completed.connect(result => ...)       // once, when it is popped or removed
//   safeNestedPop(item, result)                  // from any item inside a route

#include "ui/inherited_scope.h"
#include "ui/navigation/focus_tracking.h"

#include <QColor>
#include <QJSValue>
#include <QMarginsF>
#include <QMetaType>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AnimationController;
class BarrierSemantics;
class Navigator;

// What a route asks before it is popped by `maybePop`: pop scopes.
class PopEntry {
public:
    virtual ~PopEntry() = default;
    virtual bool canPop() const = 0;
    // A pop was attempted; `didPop` tells whether it happened.
    virtual void onPopInvoked(bool didPop, const QVariant &result) = 0;
};

class Route : public QQuickItem, public PlacedLater {
    Q_OBJECT
    QML_ELEMENT
    // Whether the routes below may stop painting once this one has arrived.
    Q_PROPERTY(bool opaque READ opaque WRITE setOpaque NOTIFY settingsChanged)
    // A modal route takes every press inside the navigator, and the
    // pointer's hover: what it covers is left as the pointer leaves it (a
    // tooltip below goes). A press on the route itself (its barrier) closes
    // it when `barrierDismissible`.
    Q_PROPERTY(QColor barrierColor READ barrierColor WRITE setBarrierColor NOTIFY settingsChanged)
    Q_PROPERTY(bool barrierDismissible READ barrierDismissible WRITE setBarrierDismissible NOTIFY settingsChanged)
    Q_PROPERTY(QString barrierLabel READ barrierLabel WRITE setBarrierLabel NOTIFY settingsChanged)
    Q_PROPERTY(int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY settingsChanged)
    Q_PROPERTY(double value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool offstage READ offstage NOTIFY offstageChanged)
    Q_PROPERTY(bool current READ isCurrent NOTIFY stackChanged)
    // A function that gives the result of a pop without an explicit result
    // (a drag back or a plain back action).
    Q_PROPERTY(QJSValue pageResult READ pageResultFunction WRITE setPageResultFunction NOTIFY settingsChanged)
public:
    enum class PopDisposition { pop, doNotPop, bubble };

    explicit Route(QQuickItem *parent = nullptr);
    ~Route() override;

    bool opaque() const { return _opaque; }
    void setOpaque(bool opaque);
    QColor barrierColor() const { return _barrierColor; }
    void setBarrierColor(const QColor &color);
    bool barrierDismissible() const { return _barrierDismissible; }
    void setBarrierDismissible(bool dismissible);
    QString barrierLabel() const { return _barrierLabel; }
    void setBarrierLabel(const QString &label);
    // The hint of a tap on the barrier, read by assistive technology as the
    // description of the labelled barrier's press.
    QString barrierSemanticsOnTapHint() const { return _barrierHint; }
    void setBarrierSemanticsOnTapHint(const QString &hint);
    // The insets taken off the labelled barrier's area for assistive
    // technology (the part the route's content covers). Answers whether
    // they changed.
    QMarginsF barrierSemanticsClip() const { return _barrierClip; }
    bool setBarrierSemanticsClip(const QMarginsF &clip);
    // What assistive technology reads of a labelled barrier (null without a label).
    BarrierSemantics *barrierNode() const { return _barrierNode; }
    // Modal: it has a barrier, and holds the keyboard while on top.
    bool holdsKeyboard() const { return _barrierColor.isValid(); }
    // What had the focus when the route was pushed (null when it is gone);
    // it has the focus back when the route leaves.
    QQuickItem *opener() const { return _opener; }
    int transitionDuration() const { return _duration; }
    void setTransitionDuration(int ms);

    AnimationController *animation() const { return _animation; }
    double value() const;
    // Pushed and not yet shown for a frame (a route that defers its
    // entrance): its entrance has not started.
    bool offstage() const { return _offstage; }
    // The entrance or exit animation is running (or waits for its first frame).
    bool isAnimating() const;

    // The navigator the route will be pushed on, named before its content is
    // built (the show functions do): until the push, what the route holds
    // reads that navigator's scopes (its theme, view and glass), so nothing
    // inside is made with the defaults of no scope.
    void setDestination(QQuickItem *navigator);
    QQuickItem *destination() const override { return _destination.data(); }
    QMetaObject::Connection onDestinationChanged(QObject *context, std::function<void()> onChange) override;

    Navigator *navigator() const;
    bool isCurrent() const;
    bool isFirst() const;
    // In its navigator and not popped.
    bool isActive() const;
    Route *previousRoute() const { return aliveAs<Route>(_previous); }
    Route *nextRoute() const { return aliveAs<Route>(_next); }
    // The animation of the route above when it transitions with this one;
    // 0 and dismissed otherwise.
    double secondaryValue() const;
    int secondaryStatus() const; // AnimationController::Status
    bool secondaryDismissed() const;

    // Back layers: the next pop removes the newest entry (running its
    // removal callback) instead of popping the route. The owner's own
    // removal does not run the callback.
    int addLocalHistoryEntry(std::function<void()> onRemove);
    void removeLocalHistoryEntry(int id);
    bool hasLocalHistory() const { return !_localHistory.empty(); }

    void addPopEntry(PopEntry *entry);
    void removePopEntry(PopEntry *entry);
    bool popVetoed() const;
    PopDisposition popDisposition() const;
    void notifyPopInvoked(bool didPop, const QVariant &result);

    void setPageResult(std::function<QVariant()> pageResult) { _pageResult = std::move(pageResult); }
    QJSValue pageResultFunction() const { return _pageResultJs; }
    void setPageResultFunction(const QJSValue &function);
    // `pageResult` called, or no result without one.
    QVariant currentResult() const;
    // The type results must have; a result of another type is logged and
    // the route completes without one.
    void setResultType(QMetaType type) { _resultType = type; }

    bool isCompleted() const { return _completed; }
    // Popped or removed: at most its exit still plays.
    bool isPopped() const { return _popped; }

    // The nearest route above `item`.
    static Route *of(const QQuickItem *item) { return nearestScope<Route>(item); }

Q_SIGNALS:
    void settingsChanged();
    void valueChanged();
    void statusChanged();
    void offstageChanged();
    // The route's position in its navigator, or the routes next to it, changed.
    void stackChanged();
    void secondaryChanged();
    // Once: the route was popped (with its result) or removed.
    void completed(const QVariant &result);
    // Destroyed before it completed (its navigator went away).
    void dropped();
    void destinationChanged();

protected:
    // Called by the navigator once the route is in the stack: starts the
    // entrance, or, for a route that defers it, after the first frame that
    // shows the route.
    virtual void didPush();
    // Whether the entrance waits until the route has been drawn once (full
    // pages, whose first frame builds the whole page); sheets, dialogs and
    // popups start at once.
    virtual bool defersEntrance() const { return false; }
    // The route is popped: returns false when the pop only closed a back layer.
    virtual bool didPop(const QVariant &result);
    virtual void didChangePrevious(Route *previous);
    virtual void didChangeNext(Route *next);
    virtual bool canTransitionTo(const Route *next) const;
    // The route's drawing follows its animations.
    virtual void updateTransition() {}
    // Colour of the barrier at this moment (the barrier colour faded by the animation).
    virtual QColor currentBarrierColor() const;
    void startEntrance();
    // Plays the entrance (forward over the duration) and the exit after a
    // pop; a route with other motion (a spring) runs its own.
    virtual void runEntrance();
    virtual void runExit();

    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    // A tap on the barrier (or its press by assistive technology): pops a
    // dismissible route while it is on top.
    virtual void barrierTapped();

private Q_SLOTS:
    void barrierPressedByAssistant() { barrierTapped(); }

private:
    friend class Navigator;
    void complete(const QVariant &result);
    // A pop holds the route's result until the route has left the stack,
    // so whoever awaits it sees the stack without it.
    void holdCompletion() { _completionHeld = true; }
    void releaseCompletion();
    void setNavigator(Navigator *navigator);
    void link(Route *previous, Route *next);
    void updateBarrierNode();

    AnimationController *_animation;
    // Guarded as items: they may be half destroyed when the route looks.
    QPointer<QQuickItem> _navigator;
    QPointer<QQuickItem> _destination;
    QPointer<QQuickItem> _previous, _next;
    QMetaObject::Connection _secondaryConnection[2];
    bool _opaque = true;
    QColor _barrierColor;
    QPointer<QQuickItem> _opener;
    FocusPlace _openerPlace; // where the opener stands in the route that holds it
    bool _barrierDismissible = false;
    QString _barrierLabel;
    // What assistive technology meets of the barrier.
    BarrierSemantics *_barrierNode = nullptr;
    QString _barrierHint;
    QMarginsF _barrierClip;
    int _duration = 0;
    bool _offstage = false;
    bool _popped = false;
    bool _completed = false;
    bool _completionHeld = false;
    std::optional<QVariant> _heldResult;
    bool _barrierPressed = false;
    struct LocalHistoryEntry {
        int id;
        std::function<void()> onRemove;
    };
    std::vector<LocalHistoryEntry> _localHistory;
    int _nextEntryId = 1;
    QList<PopEntry *> _popEntries;
    std::function<QVariant()> _pageResult;
    QJSValue _pageResultJs;
    QMetaType _resultType;
};

class Navigator : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
    // The top route's entering transition is still running (set by hand for
    // a navigator whose pages arrive some other way).
    Q_PROPERTY(bool arriving READ arriving WRITE setArriving NOTIFY arrivingChanged)
    Q_PROPERTY(bool userGestureInProgress READ userGestureInProgress NOTIFY userGestureChanged)
    // The app's root navigator, reached through `Navigator::root()`.
    Q_PROPERTY(bool root READ isRoot WRITE setRoot NOTIFY rootChanged)
public:
    explicit Navigator(QQuickItem *parent = nullptr);
    ~Navigator() override;

    int depth() const { return int(_routes.size()); }
    // Makes `route` the top route; a press held inside the navigator is cancelled.
    Q_INVOKABLE void push(QQuickItem *route);
    // Pops the top route with `result` (or closes its newest back layer);
    // false when nothing was popped (the first route stays).
    Q_INVOKABLE bool pop(const QVariant &result = {});
    // A back action: closes the newest back layer, or asks the top route's
    // pop scopes and pops when they allow it. False when the navigator has
    // nothing to pop.
    Q_INVOKABLE bool maybePop(const QVariant &result = {});
    // Removes `route` from the stack without animation (it completes without a result).
    Q_INVOKABLE void removeRoute(QQuickItem *route);
    bool canPop() const;
    QQuickItem *top() const;
    const QList<QQuickItem *> &routes() const { return _routes; }
    int indexOf(const QQuickItem *route) const { return int(_routes.indexOf(const_cast<QQuickItem *>(route))); }

    bool arriving() const { return _arriving; }
    void setArriving(bool arriving);
    bool userGestureInProgress() const { return _gestures > 0; }
    void didStartUserGesture();
    void didStopUserGesture();
    bool isRoot() const;
    void setRoot(bool root);

    static Navigator *of(const QQuickItem *item) { return nearestScope<Navigator>(item); }
    // The app's root navigator (rootNavigatorKey), or null.
    static Navigator *root();

Q_SIGNALS:
    void depthChanged();
    void arrivingChanged();
    void userGestureChanged();
    void rootChanged();
    // `route` left the stack with `result`; it is deleted once its exit has played.
    void popped(QQuickItem *route, const QVariant &result);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    // Tab and Backtab at the window, while the top route holds the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Route;
    void adopt(QQuickItem *item);
    // The top route when it holds the keyboard.
    Route *keyboardHolder() const;
    void takeFocus(Route *route);
    // The focus that `route` takes from where it is now: its opener.
    void noteOpener(Route *route);
    // `route` left the stack: the focus it held goes back to its opener,
    // now or once the opener (or its replacement) shows again.
    void handBackFocus(Route *route);
    void watchWindow(QQuickWindow *window);
    void relink();
    void restack();
    void cancelPresses();
    void finishExit(Route *route);
    QList<QQuickItem *> _routes;
    QList<QQuickItem *> _exiting; // popped routes while their exit plays
    bool _arriving = false;
    int _gestures = 0;
    bool _adopting = false;
    QPointer<QQuickWindow> _window; // whose keys are filtered
    QPointer<QObject> _focusReturn; // a hand back that waits for its opener to show
};

// The item the focus goes to after `from` when Tab (`forward`) or Backtab
// is pressed inside `scope`: the scope's focus chain, wrapping at its ends;
// from the scope itself forward its first text field, else its first stop.
// Null when nothing inside takes the focus.
QQuickItem *nextFocusInside(QQuickItem *scope, QQuickItem *from, bool forward);

// Whether the route that holds `item` is offstage, still arriving or
// leaving (or below the top of a navigator marked arriving); false outside
// any navigator.
bool isRouteArriving(const QQuickItem *item);

// Pops the top route of the nearest navigator above `item` with `result`.
// Nothing happens (false) without a navigator or when its only route is
// left, so a nested page never pops the navigator's root away.
bool safeNestedPop(const QQuickItem *item, const QVariant &result = {});

// The paint node of an item filled with one colour (none when transparent).
QSGNode *colorRectNode(QQuickItem *item, QSGNode *node, const QColor &color);
