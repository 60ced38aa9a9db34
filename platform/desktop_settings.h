#pragma once
// The desktop's settings that the app follows while it runs: whether the
// system asks apps to do without animations, the system's text scale and its
// light or dark setting (read by systemTextScaleFactor and systemPrefersDark,
// system_theme.h). Windows keeps them as its client-area animation setting
// ("Animation effects" off), the accessibility text size and the apps' mode,
// and broadcasts WM_SETTINGCHANGE to the top-level windows when a setting
// changes. Elsewhere GNOME's interface settings "enable-animations",
// "text-scaling-factor" and "color-scheme" hold them, followed through one
// `gsettings monitor` of the interface schema; a desktop without them asks
// for nothing, which is no failure.

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// True when the system asks for no animations; false where it has no such
// setting or cannot be read.
bool systemAnimationsDisabled();

// Whether a native window message (a Windows MSG) announces a change of the
// animation setting; false elsewhere.
bool isAnimationSettingChangeMessage(const void *message);

// Whether a native window message (a Windows MSG) may announce a change of
// the text size: any settings broadcast, since Windows names none for it (the
// text scale is then read again); false elsewhere.
bool isTextScaleChangeMessage(const void *message);

// Whether a native window message (a Windows MSG) announces a change of the
// apps' light or dark mode: the settings broadcast that names
// "ImmersiveColorSet"; false elsewhere.
bool isDarkPreferenceChangeMessage(const void *message);

// What a watcher reports, each on the watcher's own thread.
struct DesktopSettingChanges {
    // The new answer of systemAnimationsDisabled.
    std::function<void(bool disabled)> animations;
    // The new answer of systemTextScaleFactor.
    std::function<void(std::optional<double> factor)> textScale;
    // The new answer of systemPrefersDark.
    std::function<void(std::optional<bool> prefersDark)> darkPreference;
};

// Reports every change of the desktop's settings above while it lives; stops
// before its destructor returns. Without the settings (or the gsettings
// program) it follows nothing. On Windows it follows nothing either: the
// app's windows receive the broadcast (isAnimationSettingChangeMessage,
// isTextScaleChangeMessage, isDarkPreferenceChangeMessage).
class DesktopSettingWatcher {
public:
    explicit DesktopSettingWatcher(DesktopSettingChanges changes);
    ~DesktopSettingWatcher();
    DesktopSettingWatcher(const DesktopSettingWatcher &) = delete;
    DesktopSettingWatcher &operator=(const DesktopSettingWatcher &) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> _impl;
};

} // namespace platform
