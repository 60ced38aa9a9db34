/*
 * Asks Windows for the animation setting and recognises the broadcast of its change; the watcher
 * here is an empty shell that never calls its callback.
 */
#include "platform/system_animations.h"

#include <windows.h>

namespace platform {

bool systemAnimationsDisabled()
{
    // "Animation effects" (Settings > Accessibility > Visual effects).
    BOOL enabled = TRUE;
    // A failed query counts as animations allowed.
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0))
        return false;
    return !enabled;
}

bool isAnimationSettingChangeMessage(const void *message)
{
    const auto *msg = static_cast<const MSG *>(message);
    return msg && msg->message == WM_SETTINGCHANGE && msg->wParam == SPI_SETCLIENTAREAANIMATION;
}

// Empty, but it must be complete before the constructor and destructor below, since unique_ptr
// creates and deletes it there.
struct AnimationSettingWatcher::Impl {};

AnimationSettingWatcher::AnimationSettingWatcher(std::function<void(bool)>) : _impl(std::make_unique<Impl>()) {}

AnimationSettingWatcher::~AnimationSettingWatcher() = default;

} // namespace platform
