/*
 * Switches between the content, an empty status and a no-results status with a fade and a slight
 * scale. Input changes lead to update(), which waits for completion and for the first load to end,
 * picks a slot and calls show() if it differs from the current one. That sends the present views
 * out and adds a new one, each with its own controller, so several can be fading at once. The
 * content item is reused for every visit, while status items are built each time and deleted after
 * they have faded out.
 */
#include "ui/illustrations/null_status_switcher.h"

#include "ui/surfaces/inner_content.h"
#include "ui/theme/theme_scope.h"

#include <QQmlContext>
#include <QQmlEngine>

struct NullStatusSwitcher::View {
    Slot slot = None;
    // The pointer turns null when the item is destroyed elsewhere, so users check it first. Only
    // items that makeView() created are marked as owned; the content item is not.
    QPointer<QQuickItem> item;
    bool owned = false;
    bool leaving = false;
    AnimationController controller;
};

NullStatusSwitcher::NullStatusSwitcher(QQuickItem *parent) : QQuickItem(parent), _content(new QQuickItem(this))
{
    _content->setTransformOrigin(QQuickItem::Center);
    _content->setVisible(false);
}

NullStatusSwitcher::~NullStatusSwitcher() { qDeleteAll(_views); }

QQmlListProperty<QObject> NullStatusSwitcher::content() { return innerContent(this, _content); }

void NullStatusSwitcher::setLoading(bool loading)
{
    if (loading == _loading)
        return;
    // The slot is brought up to date before the signal, so its listeners already see the new view.
    _loading = loading;
    update();
    Q_EMIT inputsChanged();
}

void NullStatusSwitcher::setEmpty(bool empty)
{
    if (empty == _empty)
        return;
    _empty = empty;
    update();
    Q_EMIT inputsChanged();
}

void NullStatusSwitcher::setSearching(bool searching)
{
    if (searching == _searching)
        return;
    _searching = searching;
    update();
    Q_EMIT inputsChanged();
}

void NullStatusSwitcher::setEmptyStatus(QQmlComponent *component)
{
    if (component == _emptyStatus)
        return;
    // A status already showing is not rebuilt; the new component is used the next time its slot is
    // shown.
    _emptyStatus = component;
    Q_EMIT inputsChanged();
}

void NullStatusSwitcher::setNoResultsStatus(QQmlComponent *component)
{
    if (component == _noResultsStatus)
        return;
    _noResultsStatus = component;
    Q_EMIT inputsChanged();
}

NullStatusSwitcher::Slot NullStatusSwitcher::slotFor(bool empty, bool searching)
{
    if (empty)
        return searching ? NoResults : Empty;
    return Content;
}

QQuickItem *NullStatusSwitcher::viewOf(Slot slot) const
{
    for (View *view : _views) {
        // A view that has faded out stays in the list until its queued removal runs, and must not
        // count as present in the meantime.
        const bool gone = view->leaving && view->controller.value() <= 0;
        if (view->slot == slot && view->item && !gone)
            return view->item;
    }
    return nullptr;
}

void NullStatusSwitcher::componentComplete()
{
    QQuickItem::componentComplete();
    // The first loaded view shows at once.
    _loaded = !_loading;
    // While loading is still on, nothing is shown here, and update() takes over when it ends.
    if (_loaded) {
        Q_EMIT loadedChanged();
        show(slotFor(_empty, _searching), false);
    }
}

void NullStatusSwitcher::update()
{
    if (!isComponentComplete())
        return;
    // This flag is never cleared again, so a later reload keeps the current view on screen.
    if (!_loaded && !_loading) {
        _loaded = true;
        Q_EMIT loadedChanged();
    }
    if (!_loaded)
        return;
    const Slot next = slotFor(_empty, _searching);
    if (next != _slot)
        show(next, true);
}

QQuickItem *NullStatusSwitcher::makeView(Slot slot)
{
    if (slot == Content)
        return _content;
    QQmlComponent *component = slot == Empty ? _emptyStatus.data() : _noResultsStatus.data();
    if (slot == NoResults && !component) {
        // The built-in status is compiled on first need and kept for later visits.
        if (!_defaultNoResults) {
            QQmlEngine *engine = qmlEngine(this);
            if (!engine)
                return nullptr;
            _defaultNoResults = new QQmlComponent(engine, this);
            _defaultNoResults->setData(R"(import QtQuick
import Velnor.Ui
NullStatus { title: UiLocalizations.noSearchResults; illustration: EmptyIllustration.Search }
)",
                                       QUrl(QStringLiteral("qrc:/qt-project.org/imports/Velnor/Ui/NoResultsStatus.qml")));
            if (_defaultNoResults->isError())
                qWarning("NullStatusSwitcher: %s", qPrintable(_defaultNoResults->errorString()));
        }
        component = _defaultNoResults;
    }
    // A slot without a component still becomes current, but its view has no item and shows
    // nothing.
    if (!component)
        return nullptr;
    QQmlContext *context = qmlContext(this);
    QObject *object = component->beginCreate(context ? context : qmlEngine(this)->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    // Parent and size are set before creation completes, so the view's completion handlers already
    // find them.
    item->setParentItem(this);
    item->setTransformOrigin(QQuickItem::Center);
    item->setSize(size());
    component->completeCreate();
    return item;
}

void NullStatusSwitcher::show(Slot slot, bool animate)
{
    _slot = slot;
    Q_EMIT slotChanged();
    const int in = animate ? ThemeScope::motionDuration(this, kInDuration) : 0;
    const int out = animate ? ThemeScope::motionDuration(this, kOutDuration) : 0;
    for (View *view : std::as_const(_views)) {
        // Views already on their way out keep their running fade.
        if (view->leaving)
            continue;
        view->leaving = true;
        view->controller.setReverseDuration(out);
        if (out == 0)
            view->controller.setValue(0);
        else
            view->controller.reverse();
    }
    if (slot == Content) {
        // The content item is one: a leaving view of it hands it over.
        for (View *old : _views) {
            // Two views must not drive the one content item, as their controllers would fight over
            // its opacity. The loop has to stop after the removal because the list it walks has
            // changed.
            if (old->slot == Content) {
                _views.removeOne(old);
                delete old;
                break;
            }
        }
    }
    auto *view = new View;
    view->slot = slot;
    view->item = makeView(slot);
    view->owned = slot != Content;
    _views.append(view);
    // Connected before the first value is set. The removal is queued because this handler can run
    // inside a loop over the views or inside the controller's own signal, where deleting the view
    // would pull both away.
    connect(&view->controller, &AnimationController::valueChanged, this, [this, view] {
        pose(*view);
        if (view->leaving && view->controller.value() <= 0) {
            // Gone: drop it after this tick.
            QMetaObject::invokeMethod(this, [this, view] {
                // The content handover may have deleted this view before the queued call runs, so
                // the pointer is looked up before it is used.
                if (!_views.contains(view))
                    return;
                _views.removeOne(view);
                // The content item is hidden only if no newer view shows it, which is why the old
                // view leaves the list first.
                if (view->owned && view->item)
                    view->item->deleteLater();
                else if (view->item && !viewOf(view->slot))
                    view->item->setVisible(false);
                delete view;
            }, Qt::QueuedConnection);
        }
    });
    view->controller.setDuration(in);
    if (in == 0)
        view->controller.setValue(1);
    else {
        view->controller.setValue(0);
        view->controller.forward();
    }
    pose(*view);
    // Views that left at once (no motion) are removed by their value change.
    for (View *other : std::as_const(_views)) {
        if (other != view)
            pose(*other);
    }
}

void NullStatusSwitcher::pose(View &view)
{
    if (!view.item)
        return;
    const double v = view.controller.value();
    // A leaving view's value runs from 1 down to 0, so its curve is read backwards.
    const double k = view.leaving ? Curves::cubic(0.42, 0, 1, 1)(v) : Curves::emphasizedDecelerate(v);
    // An arriving view is visible even at 0, while a leaving one is hidden once it gets there.
    view.item->setVisible(v > 0 || !view.leaving);
    view.item->setOpacity(k);
    view.item->setScale(0.92 + 0.08 * k);
    // The arriving view lies above those that leave.
    view.item->setZ(view.leaving ? 0 : 1);
}

void NullStatusSwitcher::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The content follows the size even while no view shows it, so it is handled apart from the
    // loop.
    _content->setSize(newGeometry.size());
    for (View *view : std::as_const(_views)) {
        if (view->item && view->item != _content)
            view->item->setSize(newGeometry.size());
    }
}
