#include "platform/desktop_settings.h"

#include <windows.h>

namespace platform {

bool systemAnimationsDisabled()
{
    // "Animation effects" (Settings > Accessibility > Visual effects).
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return false;
    return !enabled;
}

bool isAnimationSettingChangeMessage(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_SETTINGCHANGE && msg->wParam == SPI_SETCLIENTAREAANIMATION;
}

bool isTextScaleChangeMessage(const void *message)
{
    // Settings > Accessibility > Text size broadcasts WM_SETTINGCHANGE
    // without naming a setting of its own: every broadcast counts.
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_SETTINGCHANGE;
}

struct DesktopSettingWatcher::Impl {};

DesktopSettingWatcher::DesktopSettingWatcher(DesktopSettingChanges) : _impl(std::make_unique<Impl>()) {}

DesktopSettingWatcher::~DesktopSettingWatcher() = default;

} // namespace platform
