#pragma once
// How screens open a full page: `BaseNavigator::push` with a page and the
// item it is opened from. The page arrives in a PageRoute on the nearest
// navigator: the shared-axis transition in the mobile layout, the fade in
// the wide one. In the wide layout a page whose route is dropped before it
// completed (its navigator went away with a layout change) is pushed again
// after the next frame, and the caller's PageResult follows the new page;
// a page that was popped is never pushed again. The result reaches the
// caller exactly once.
//
//   QML:  BaseNavigator.push(item, pageComponent).done.connect(result => ...)
//   C++:  BaseNavigator::push(item, [](PageRoute *) { return new Page; },
//                             [](const QVariant &result) { ... });

#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "ui/navigation/page_route.h"
class QJSEngine;
class QQmlEngine;

// The result of a pushed page or dialog, delivered once through `done`.
class PageResult : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Returned by BaseNavigator.push.")
    Q_PROPERTY(bool finished READ finished NOTIFY done)
    Q_PROPERTY(QVariant result READ result NOTIFY done)
    // The route that shows the page now (another one after a re-push).
    Q_PROPERTY(Route *route READ route NOTIFY routeChanged)
public:
    explicit PageResult(QObject *parent = nullptr) : QObject(parent) {}
    // Going away unfinished (its caller went away) finishes without a result.
    ~PageResult() override;
    bool finished() const { return _finished; }
    QVariant result() const { return _result; }
    Route *route() const;
    PageRoute *pageRoute() const;
    void finish(const QVariant &result);
    void setRoute(Route *route);

Q_SIGNALS:
    void done(const QVariant &result);
    void routeChanged();

private:
    bool _finished = false;
    QVariant _result;
    QPointer<QObject> _route;
};

class BaseNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using PageBuilder = std::function<QQuickItem *(PageRoute *route)>;

    // Pushes the page `build` makes on the navigator nearest to `context`;
    // null without a navigator (`onResult` then runs at once without a result).
    static PageResult *push(QQuickItem *context, PageBuilder build,
                            std::function<void(const QVariant &)> onResult = {});
    // A new route for the page (mobile or wide by the view scope at `context`).
    static PageRoute *routeOf(QQuickItem *context, const PageBuilder &build);

    // `component` made in `context`'s QML context with `properties`.
    Q_INVOKABLE PageResult *push(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties = {});

    static BaseNavigator *create(QQmlEngine *, QJSEngine *);
};
