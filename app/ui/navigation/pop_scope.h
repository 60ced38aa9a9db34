#pragma once
// CommonPopScope asks a page before it closes: while a back layer (search,
// sort mode) is open, a back action closes that layer first; otherwise the
// page's asynchronous handler decides, and the page closes only when it
// answers true and is still the current page. Without a handler the scope
// changes nothing. A page whose scope vetoes pops cannot be dragged back.
//
//   CommonPopScope { handler: function() { return confirmDiscard() } }  // bool or a Promise of bool
//
// BackLayerScope gives a mode of the page bar one back layer: while the
// scope exists it holds a local history entry on its route (registered
// after the next frame), and a Back that removes the entry runs `exited`.
// The scope's own removal never runs it.

#include "ui/navigation/navigator.h"

#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

class CommonPopScope : public QQuickItem, public PopEntry {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue handler READ handler WRITE setHandler NOTIFY handlerChanged)
public:
    // Answers whether the page may close, by calling `answer` (at once or later).
    using Handler = std::function<void(std::function<void(bool)> answer)>;

    explicit CommonPopScope(QQuickItem *parent = nullptr);
    ~CommonPopScope() override;

    QJSValue handler() const { return _jsHandler; }
    void setHandler(const QJSValue &handler);
    void setOnPop(Handler handler) { _handler = std::move(handler); }
    bool hasHandler() const { return bool(_handler) || _jsHandler.isCallable(); }

    bool canPop() const override;
    void onPopInvoked(bool didPop, const QVariant &result) override;

Q_SIGNALS:
    void handlerChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void attach();
    void ask(std::function<void(bool)> answer);
    QPointer<QQuickItem> _route;
    Handler _handler;
    QJSValue _jsHandler;
};

class BackLayerScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BackLayerScope(QQuickItem *parent = nullptr);
    ~BackLayerScope() override;
    bool hasEntry() const { return _entry != 0; }

Q_SIGNALS:
    // Back removed the layer (or the page became inactive).
    void exited();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void dependenciesChanged();
    void detach();
    QPointer<QQuickItem> _route;
    int _entry = 0;
    bool _active = true;
    bool _seen = false;
    int _generation = 0;
    ScopeTracker *_routeTracker = nullptr;
    ScopeTracker *_activityTracker = nullptr;
    QMetaObject::Connection _activityConnection;
};
