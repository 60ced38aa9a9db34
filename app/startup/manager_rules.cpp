/*
 * Holds small rules that depend only on their arguments, plus LocalePublisher, which delays a
 * locale change until after a frame. Its seen method records the newest locale and queues a
 * callback, which compares that record with the locale it was queued for, so an outdated one does
 * nothing. Both work on one shared state, not on the publisher itself.
 */
#include "startup/manager_rules.h"

#include <algorithm>

std::optional<QString> safeModeBannerText(bool safeMode)
{
    if (!safeMode)
        return std::nullopt;
    return QStringLiteral("SAFE MODE");
}

double effectiveTextScale(const TextScale &setting, double systemFactor)
{
    // The settings' own scale is clamped as well: 2.0 from either source becomes 1.4.
    return std::clamp(setting.enable ? setting.scale : systemFactor, 0.8, 1.4);
}

double effectiveTopInset(double topInset, double viewHeight)
{
    return topInset > 0.3 * viewHeight ? 20.0 : topInset;
}

GlassSetting glassSettingFor(LiquidGlassMode mode)
{
    return GlassSetting{mode != LiquidGlassMode::none, mode == LiquidGlassMode::ultra};
}

bool isAppVisible(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        return false;
    default:
        return true;
    }
}

AppLifecycleState lifecycleStateOf(bool shown, bool minimized, bool active)
{
    if (!shown || minimized)
        return AppLifecycleState::hidden;
    return active ? AppLifecycleState::resumed : AppLifecycleState::inactive;
}

LocalePublisher::LocalePublisher(AfterFrame afterFrame, std::function<void(const QString &)> publish)
    : _afterFrame(std::move(afterFrame))
{
    _state->publish = std::move(publish);
}

void LocalePublisher::seen(const std::optional<QString> &locale)
{
    if (locale == _state->last)
        return;
    // Stored even when empty, so a callback still pending for the earlier locale finds a mismatch.
    _state->last = locale;
    if (!locale)
        return;
    _afterFrame([state = _state, wanted = *locale] {
        // With nothing published yet, seeing A, B, A before one frame queues three callbacks: the
        // first publishes A, the second no longer matches and the third finds A published.
        if (state->mounted && state->last == wanted && state->published != wanted) {
            state->published = wanted;
            state->publish(wanted);
        }
    });
}
