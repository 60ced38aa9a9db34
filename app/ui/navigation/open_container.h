#pragma once
// The open container: a small closed item (a list row) that opens into a
// full page with a container transform. On opening, the row's rectangle
// grows into the navigator's area carrying the row's own content, scaled to
// the rectangle's width, and the page fades in over it; on closing, the page
// shrinks back into wherever the row is at that moment (measured again
// after the pop, so a list that scrolled meanwhile is followed). While the
// route flies, the row's content is moved into it and its place in the
// list is held by the container at the same size, so the list never jumps.
// An open page can be dragged back like any page: the row then shows in
// its place under the sliding page.
//
//   OpenContainer { id: row; width: parent.width; height: 56
//                   RowContent { anchors.fill: parent; onClicked: row.open() }
//                   openComponent: Component { DetailsPage { onDone: row.close(result) } }
//                   onClosed: result => ... }
//   C++: container->setOpenBuilder([] { return new Page; });
//
// The geometry comes from ContainerMotion (route_motion.h).

#include "ui/navigation/page_route.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class OpenContainerRoute;

class OpenContainer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // What the row shows; laid out at the container's size. The container
    // takes the item's implicit size unless it is sized from outside.
    Q_PROPERTY(QQuickItem *closedItem READ closedItem WRITE setClosedItem NOTIFY closedItemChanged)
    Q_PROPERTY(QQmlComponent *openComponent READ openComponent WRITE setOpenComponent NOTIFY openComponentChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_CLASSINFO("DefaultProperty", "closedItem")
public:
    using OpenBuilder = std::function<QQuickItem *()>;

    explicit OpenContainer(QQuickItem *parent = nullptr);
    ~OpenContainer() override;

    QQuickItem *closedItem() const { return _closedItem; }
    void setClosedItem(QQuickItem *item);
    QQmlComponent *openComponent() const { return _openComponent; }
    void setOpenComponent(QQmlComponent *component);
    // Builds the page in C++ (in place of `openComponent`).
    void setOpenBuilder(OpenBuilder build) { _build = std::move(build); }
    bool isOpen() const { return bool(_route); }
    OpenContainerRoute *route() const { return _route; }

    // Pushes the page on the nearest navigator; `closed` follows once it
    // has closed, while the container is still shown. False when it cannot
    // open (no navigator, no page, or already open).
    Q_INVOKABLE bool open();
    // Closes the open page with `result`.
    Q_INVOKABLE void close(const QVariant &result = {});

    // The closed item's place: held empty at `size` while the item is in the
    // route (none: the item is back).
    void holdPlace(std::optional<QSizeF> size);
    std::optional<QSizeF> heldPlace() const { return _placeholder; }
    // Shows or hides the closed item in its place (it keeps its size and
    // state; hidden, it takes no pointer or focus).
    void setClosedVisible(bool visible);
    bool closedVisible() const { return _closedVisible; }
    // Moves the closed item into `holder` (null: back into its place).
    void liftClosedItem(QQuickItem *holder);

Q_SIGNALS:
    void closedItemChanged();
    void openComponentChanged();
    void isOpenChanged();
    // The page closed with `result` (invalid: closed without one).
    void closed(const QVariant &result);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void layoutClosedItem();
    void followImplicitSize();
    QPointer<QQuickItem> _closedItem;
    QPointer<QQmlComponent> _openComponent;
    OpenBuilder _build;
    QPointer<OpenContainerRoute> _route;
    std::optional<QSizeF> _placeholder;
    bool _closedVisible = true;
    QMetaObject::Connection _implicitConnection[2];
};

// The route of an open container: a wide-layout page route (drag back, the
// first frame before the entrance) that draws the container's flight itself.
class OpenContainerRoute : public PageRoute {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by OpenContainer.open.")
public:
    OpenContainerRoute(OpenContainer *container, QQuickItem *page);
    ~OpenContainerRoute() override;

    // Closes the container with `result`.
    Q_INVOKABLE void closeContainer(const QVariant &result = {});

    // Where the closed item lies in the route's coordinates (none: not measured).
    std::optional<QRectF> closedRect() const { return _closedRect; }
    // The closed item flies inside the route instead of lying in its place.
    bool lifted() const { return _lifted; }
    bool settled() const;
    bool transitionWasInterrupted() const;
    bool closing() const;
    double fade() const;
    double progress() const;
    // The flying rectangle; none when settled.
    std::optional<QRectF> currentRect() const;
    // The layers of the flight (for tests): the filled rectangle, and the
    // holder of the scaled closed item.
    QQuickItem *fillLayer() const;
    QQuickItem *closedLayer() const { return _closedHolder; }

    void startDragBack() override;

protected:
    void didPush() override;
    bool didPop(const QVariant &result) override;
    void updateTransition() override;
    double restingOpacity() const override { return 1.0; }
    bool movesPageBelow() const override { return false; }

private:
    // Measures the closed item's place and lifts it into the route.
    void measure();
    void returnClosedChild();
    void statusChangedTo(int status);

    QPointer<OpenContainer> _container;
    Veil *_fill = nullptr;
    QQuickItem *_clip = nullptr, *_closedHolder = nullptr;
    std::optional<QRectF> _closedRect;
    bool _lifted = false;
    std::optional<int> _previousStatus, _currentStatus;
};
