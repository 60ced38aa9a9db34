#include "plugins/system/system_animations.h"

#include "platform/system_animations.h"

#include <QCoreApplication>

SystemAnimations::SystemAnimations(QObject *parent) : QObject(parent)
{
    // Watching before reading: a change in between is reported, not lost.
    _watcher = std::make_unique<platform::AnimationSettingWatcher>([this](bool disabled) {
        QMetaObject::invokeMethod(this, [this, disabled] { set(disabled); }, Qt::QueuedConnection);
    });
    _disabled = platform::systemAnimationsDisabled();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

SystemAnimations::~SystemAnimations()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Stops the watcher's thread; what it queued is dropped with this object.
    _watcher.reset();
}

bool SystemAnimations::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType == "windows_generic_MSG" && platform::isAnimationSettingChangeMessage(message))
        set(platform::systemAnimationsDisabled());
    return false;
}

void SystemAnimations::set(bool disabled)
{
    if (disabled == _disabled)
        return;
    _disabled = disabled;
    Q_EMIT disabledChanged();
}
