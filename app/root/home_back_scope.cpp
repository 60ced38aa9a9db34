/*
 * Sends a back request to the navigator that should answer it. handleBack() reads the shown page's
 * label from the container, looks in its own subtree for the item with that object name, and
 * either pops a route there or starts the system action's close.
 */
#include "root/home_back_scope.h"

#include "enum/enum_support.h"
#include "providers/actions/system_action.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "startup/error_hook.h"
#include "ui/navigation/navigator.h"

namespace {

// The page below `item` that is keyed by `key`: the navigation items'
// builders name each page after its label.
QQuickItem *keyedPageIn(QQuickItem *item, const QString &key)
{
    if (!item)
        return nullptr;
    // Depth first: a match nested in an earlier child wins over a direct match in a later one.
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == key)
            return child;
        if (QQuickItem *found = keyedPageIn(child, key))
            return found;
    }
    return nullptr;
}

} // namespace

void HomeBackScopeContainer::handleBack(state::ProviderContainer &container)
{
    Navigator *navigator = Navigator::of(this);
    const std::string_view label = enumName(container.read(shownPageLabelProvider));
    if (QQuickItem *page = keyedPageIn(this, QString::fromLatin1(label.data(), qsizetype(label.size())))) {
        auto *own = qobject_cast<Navigator *>(page);
        // A null result here also replaces the outer navigator, so the request then goes on to
        // handleClose().
        navigator = own ? own : Navigator::of(page);
    }
    if (navigator && navigator->canPop()) {
        navigator->maybePop();
        return;
    }
    startUnawaited(container.notifier(systemActionProvider)->handleClose());
}

HomeBackScopeContainer *HomeBackScopeContainer::in(QQuickItem *home)
{
    if (!home)
        return nullptr;
    if (auto *own = qobject_cast<HomeBackScopeContainer *>(home))
        return own;
    for (QQuickItem *child : home->childItems()) {
        if (HomeBackScopeContainer *found = in(child))
            return found;
    }
    return nullptr;
}
