#pragma once
// Whether the system asks apps to do without animations, and word of a
// change while the app runs. Windows keeps the request as its client-area
// animation setting ("Animation effects" off) and broadcasts
// WM_SETTINGCHANGE for SPI_SETCLIENTAREAANIMATION to the top-level windows
// when it changes. Elsewhere GNOME's interface setting "enable-animations"
// holds it, followed through `gsettings monitor`; a desktop without that
// setting asks for nothing, which is no failure.

#include <functional>
#include <memory>

namespace platform {

// True when the system asks for no animations; false where it has no such
// setting or cannot be read.
bool systemAnimationsDisabled();

// Whether a native window message (a Windows MSG) announces a change of the
// animation setting; false elsewhere.
bool isAnimationSettingChangeMessage(const void *message);

// Calls `changed` with the new answer of systemAnimationsDisabled, on a
// thread of its own, whenever the desktop's setting changes; stops before
// its destructor returns. Without the setting (or the gsettings program) it
// follows nothing. On Windows it follows nothing either: the app's windows
// receive the broadcast (isAnimationSettingChangeMessage).
class AnimationSettingWatcher {
public:
    explicit AnimationSettingWatcher(std::function<void(bool disabled)> changed);
    ~AnimationSettingWatcher();
    AnimationSettingWatcher(const AnimationSettingWatcher &) = delete;
    AnimationSettingWatcher &operator=(const AnimationSettingWatcher &) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
