/*
 * Turns key presses that reach the focus scope into close and back requests, and carries a close
 * request to the container's system action through a relay object owned by the emitting item.
 */
#include "manager/window/window_shortcuts.h"

#include "providers/actions/system_action.h"
#include "providers/state/container.h"
#include "startup/error_hook.h"
#include "ui/navigation/focus_tracking.h"
#include "ui/navigation/navigator.h"

#include <QKeyEvent>

WindowShortcuts::WindowShortcuts(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemIsFocusScope);
    setFocus(true);
}

void WindowShortcuts::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is dropped so that it alone does not make Escape count as modified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (controlSingleActivator(Qt::Key_W).accepts(*event)) {
        event->accept();
        Q_EMIT closeRequested(false);
        return;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        event->accept();
        if (Navigator *root = Navigator::root(); root && !root->maybePop())
            Q_EMIT homeBackRequested();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

void WindowCloseRelay::close(bool allowExit)
{
    startUnawaited(_container.notifier(systemActionProvider)->handleClose(allowExit));
}

bool connectWindowClose(QObject *item, state::ProviderContainer &container)
{
    if (item->metaObject()->indexOfSignal("closeRequested(bool)") < 0)
        return false;
    // The relay dies with the item but holds a plain reference, so the container must outlive the
    // item.
    auto *relay = new WindowCloseRelay(container, item);
    return static_cast<bool>(QObject::connect(item, SIGNAL(closeRequested(bool)), relay, SLOT(close(bool))));
}
