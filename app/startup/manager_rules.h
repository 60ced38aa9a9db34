#pragma once
// The rules of the application root's managers that need no window: the
// safe-mode banner, the text scale, the top inset, the glass setting, the
// lifecycle's visibility and the locale publication after a frame.

#include "enum/enums.h"
#include "models/theme_props.h"

#include <QString>

#include <functional>
#include <optional>

// "SAFE MODE" in safe mode, none otherwise.
std::optional<QString> safeModeBannerText(bool safeMode);

// The settings' scale when enabled, else the system's factor; within 0.8 and 1.4.
double effectiveTextScale(const TextScale &setting, double systemFactor);

// The top inset replaced by 20 when it is more than 0.3 times the view height.
double effectiveTopInset(double topInset, double viewHeight);

// Glass on unless the setting is none; ultra for ultra, else standard.
struct GlassSetting {
    bool enabled = false;
    bool ultra = false;
    bool operator==(const GlassSetting &) const = default;
};
GlassSetting glassSettingFor(LiquidGlassMode mode);

// The platform's lifecycle states.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };
// Visible for resumed, inactive and any other state; not for hidden, paused and detached.
bool isAppVisible(AppLifecycleState state);
// The lifecycle state of a desktop window: hidden while it is not shown
// (in the tray) or minimised, resumed while shown and active, else inactive.
AppLifecycleState lifecycleStateOf(bool shown, bool minimized, bool active);

// Publishes the locale in effect after the next frame, and only when it is
// still the last one seen then (a change that comes back before the frame
// publishes nothing new).
class LocalePublisher {
public:
    using AfterFrame = std::function<void(std::function<void()>)>;
    LocalePublisher(AfterFrame afterFrame, std::function<void(const QString &)> publish);

    void seen(const std::optional<QString> &locale);
    void dispose() { _mounted = false; }

private:
    AfterFrame _afterFrame;
    std::function<void(const QString &)> _publish;
    std::optional<QString> _last;
    std::optional<QString> _published;
    bool _mounted = true;
};
