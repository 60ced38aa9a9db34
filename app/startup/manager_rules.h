#pragma once
// The rules of the application root's managers that need no window: the
// safe-mode banner, the text scale, the top inset, the glass setting, the
// lifecycle's visibility and the locale publication after a frame.

#include "enum/enums.h"
#include "models/theme_props.h"

#include <QString>

#include <functional>
#include <memory>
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

    ~LocalePublisher() { dispose(); }

    void seen(const std::optional<QString> &locale);
    // Nothing is published after this (a frame still pending finds it gone).
    void dispose() { _state->mounted = false; }

private:
    // Shared with the pending frame callbacks, which may outlive the publisher.
    struct State {
        std::function<void(const QString &)> publish;
        std::optional<QString> last;
        std::optional<QString> published;
        bool mounted = true;
    };
    AfterFrame _afterFrame;
    std::shared_ptr<State> _state = std::make_shared<State>();
};
