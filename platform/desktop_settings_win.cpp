#include "platform/desktop_settings.h"

#include <windows.h>

#include <cwchar>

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

bool isDarkPreferenceChangeMessage(const void *message)
{
    // Settings > Personalisation > Colours broadcasts the apps' new mode
    // under the name of the immersive colour set.
    const auto *msg = static_cast<const MSG *>(message);
    if (!msg || msg->message != WM_SETTINGCHANGE || !msg->lParam)
        return false;
    return std::wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"ImmersiveColorSet") == 0;
}

struct DesktopSettingWatcher::Impl {};

DesktopSettingWatcher::DesktopSettingWatcher(DesktopSettingChanges) : _impl(std::make_unique<Impl>()) {}

DesktopSettingWatcher::~DesktopSettingWatcher() = default;

} // namespace platform
