#include "ui/navigation/focus_tracking.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>

FocusMovedByKey *FocusMovedByKey::instance()
{
    static FocusMovedByKey *tracker = new FocusMovedByKey();
    return tracker;
}

void FocusMovedByKey::attach()
{
    if (_count++ <= 0 && qApp)
        qApp->installEventFilter(this);
}

void FocusMovedByKey::detach()
{
    if (--_count <= 0) {
        if (qApp)
            qApp->removeEventFilter(this);
        _moved = false; // quietly: nobody is listening any more
    }
}

void FocusMovedByKey::setMoved(bool moved)
{
    if (moved == _moved)
        return;
    _moved = moved;
    Q_EMIT movedChanged(moved);
}

bool FocusMovedByKey::eventFilter(QObject *watched, QEvent *event)
{
    // Events reach the filter once per receiver along the way; window
    // events are enough to see each input once.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        handleKey(*static_cast<QKeyEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        setMoved(false);
        break;
    default:
        break;
    }
    return false;
}

void FocusMovedByKey::handleKey(const QKeyEvent &event)
{
    if (_moved)
        return;
    const int key = event.key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || isRemoteSelectKey(event) || (arrow && !arrowsMoveCaret()))
        setMoved(true);
}

bool FocusMovedByKey::arrowsMoveCaret() const
{
    QObject *focus = QGuiApplication::focusObject();
    if (!focus)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImReadOnly);
    QCoreApplication::sendEvent(focus, &query);
    return query.value(Qt::ImEnabled).toBool();
}

bool isRemoteSelectKey(int key, std::optional<quint32> windowsVirtualKey)
{
    return key == Qt::Key_Select || key == Qt::Key_Enter || key == Qt::Key_Return
           || windowsVirtualKey == windowsGamepadButtonA;
}

bool isRemoteSelectKey(const QKeyEvent &event)
{
#ifdef Q_OS_WIN
    return isRemoteSelectKey(event.key(), event.nativeVirtualKey());
#else
    return isRemoteSelectKey(event.key());
#endif
}

bool ControlSingleActivator::accepts(const QKeyEvent &event) const
{
    if (event.type() != QEvent::KeyPress || event.key() != key)
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::ControlModifier;
}

RemoteFocusAdapter::RemoteFocusAdapter(QQuickItem *parent) : QQuickItem(parent)
{
    FocusMovedByKey::instance()->attach();
}

RemoteFocusAdapter::~RemoteFocusAdapter() { FocusMovedByKey::instance()->detach(); }

void RemoteFocusAdapter::setRemoteEnabled(bool enabled)
{
    if (enabled == _remoteEnabled)
        return;
    _remoteEnabled = enabled;
    Q_EMIT remoteEnabledChanged();
}

bool RemoteFocusAdapter::isEnabledOf(const QQuickItem *item)
{
    const RemoteFocusAdapter *adapter = nearestScope<RemoteFocusAdapter>(item);
    return adapter && adapter->remoteEnabled();
}
