#include "ui/navigation/base_navigator.h"

#include "common/scheduling/run_after_frame.h"
#include "ui/navigation/page_route.h"
#include "ui/view_scope.h"

#include <QQmlContext>
#include <QQmlEngine>

PageResult::~PageResult() { finish({}); }

Route *PageResult::route() const { return qobject_cast<Route *>(_route.data()); }

PageRoute *PageResult::pageRoute() const { return qobject_cast<PageRoute *>(_route.data()); }

void PageResult::setRoute(Route *route)
{
    _route = route;
    Q_EMIT routeChanged();
}

void PageResult::finish(const QVariant &result)
{
    if (_finished)
        return;
    _finished = true;
    _result = result;
    Q_EMIT done(result);
}

namespace {

void pushInto(QPointer<PageResult> handle, QPointer<QQuickItem> context, BaseNavigator::PageBuilder build)
{
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator) {
        handle->finish({});
        return;
    }
    const bool mobile = ViewScope::isMobileOf(context);
    PageRoute *route = BaseNavigator::routeOf(context, build);
    handle->setRoute(route);
    // Any completion settles the caller, with or without a result: a page
    // closed by Back is never pushed again.
    QObject::connect(route, &Route::completed, handle, [handle](const QVariant &result) { handle->finish(result); });
    if (mobile) {
        QObject::connect(route, &Route::dropped, handle, [handle] { handle->finish({}); });
    } else {
        QObject::connect(route, &Route::dropped, handle, [handle, context, build] {
            if (handle->finished())
                return;
            runAfterFrame([handle, context, build] {
                if (!handle || handle->finished())
                    return;
                if (context)
                    pushInto(handle, context, build);
                else
                    handle->finish({});
            });
        });
    }
    navigator->push(route);
}

} // namespace

PageRoute *BaseNavigator::routeOf(QQuickItem *context, const PageBuilder &build)
{
    auto *route = new PageRoute;
    route->setDestination(context ? Navigator::of(context) : nullptr);
    // Chosen once, at the push: a layout change drops the page and pushes
    // it again in the new layout rather than changing its motion.
    route->setMobile(ViewScope::isMobileOf(context));
    if (QQuickItem *page = build ? build(route) : nullptr)
        route->setPage(page);
    return route;
}

PageResult *BaseNavigator::push(QQuickItem *context, PageBuilder build, std::function<void(const QVariant &)> onResult)
{
    // The handle lives at most as long as the item the page was opened from.
    auto *handle = new PageResult(context);
    if (onResult)
        connect(handle, &PageResult::done, handle, std::move(onResult));
    connect(handle, &PageResult::done, handle, &QObject::deleteLater);
    pushInto(handle, context, std::move(build));
    return handle;
}

PageResult *BaseNavigator::push(QQuickItem *context, QQmlComponent *component, const QVariantMap &properties)
{
    QPointer<QQmlComponent> guarded(component);
    QPointer<QQmlContext> creation(context ? qmlContext(context) : nullptr);
    PageResult *handle = push(context, [guarded, creation, properties](PageRoute *route) -> QQuickItem * {
        if (!guarded)
            return nullptr;
        // Made where the component was declared (a bound component must be), else at the context.
        QQmlContext *where = guarded->creationContext() ? guarded->creationContext() : creation.data();
        QObject *object = guarded->createWithInitialProperties(properties, where);
        auto *page = qobject_cast<QQuickItem *>(object);
        if (!page) {
            delete object;
            return nullptr;
        }
        QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
        page->setParent(route);
        return page;
    });
    QQmlEngine::setObjectOwnership(handle, QQmlEngine::CppOwnership);
    return handle;
}

BaseNavigator *BaseNavigator::create(QQmlEngine *, QJSEngine *) { return new BaseNavigator; }
