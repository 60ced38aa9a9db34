/*
 * Keeps cached values of the animation and text scale settings and signals when they change.
 * Changes come in two ways, through the watcher's callbacks and through native window messages,
 * and both end in the same setters, which compare with the cached value before emitting. The dark
 * preference is not cached; its changes are simply passed on as a signal.
 */
#include "plugins/system/desktop_settings.h"

#include "platform/desktop_settings.h"
#include "platform/system_theme.h"

#include <QCoreApplication>

DesktopSettings::DesktopSettings(QObject *parent) : QObject(parent)
{
    // Watching before reading: a change in between is reported, not lost.
    platform::DesktopSettingChanges changes;
    changes.animations = [this](bool disabled) {
        // Queued, so the setter runs in this object's thread and not inside the watcher's
        // callback.
        QMetaObject::invokeMethod(this, [this, disabled] { setAnimationsDisabled(disabled); }, Qt::QueuedConnection);
    };
    changes.textScale = [this](std::optional<double> factor) {
        QMetaObject::invokeMethod(this, [this, factor] { setTextScale(factor); }, Qt::QueuedConnection);
    };
    // The reported value is ignored, because the signal carries none and receivers read the
    // brightness themselves.
    changes.darkPreference = [this](std::optional<bool>) {
        QMetaObject::invokeMethod(this, [this] { Q_EMIT darkPreferenceChanged(); }, Qt::QueuedConnection);
    };
    _watcher = std::make_unique<platform::DesktopSettingWatcher>(std::move(changes));
    _animationsDisabled = platform::systemAnimationsDisabled();
    _textScale = platform::systemTextScaleFactor().value_or(1.0);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

DesktopSettings::~DesktopSettings()
{
    // The application object may already be gone at this point, in which case there is no filter
    // left to remove.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Stops the watcher's thread; what it queued is dropped with this object.
    _watcher.reset();
}

bool DesktopSettings::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "windows_generic_MSG")
        return false;
    // Separate tests rather than a chain, so one message can match several settings.
    if (platform::isAnimationSettingChangeMessage(message))
        setAnimationsDisabled(platform::systemAnimationsDisabled());
    if (platform::isTextScaleChangeMessage(message))
        setTextScale(platform::systemTextScaleFactor());
    if (platform::isDarkPreferenceChangeMessage(message))
        Q_EMIT darkPreferenceChanged();
    // Returning false lets Qt go on handling the message; the filter just observes it.
    return false;
}

void DesktopSettings::setAnimationsDisabled(bool disabled)
{
    // A change reported by both the watcher and a window message is announced once.
    if (disabled == _animationsDisabled)
        return;
    _animationsDisabled = disabled;
    Q_EMIT animationsDisabledChanged();
}

void DesktopSettings::setTextScale(std::optional<double> factor)
{
    // A missing factor means 1.0, so losing a factor of 1.5 counts as a change and is announced.
    const double scale = factor.value_or(1.0);
    if (scale == _textScale)
        return;
    _textScale = scale;
    Q_EMIT textScaleChanged();
}
