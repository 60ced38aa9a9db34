/*
 * Copies platform brightness and view size into their providers from callbacks that run after a
 * frame. Both methods wrap their write in whileMounted(), because the action may be gone from its
 * container by then.
 */
#include "providers/actions/theme_action.h"

#include "common/scheduling/run_after_frame.h"
#include "providers/app_state.h"
#include "providers/shell_services.h"

namespace {
// The shared pointer keeps the action's memory valid until the callback runs; mounted() then tells
// whether its ref may still be used.
std::function<void()> whileMounted(std::shared_ptr<ThemeAction> action, std::function<void(ThemeAction &)> write)
{
    return [action = std::move(action), write = std::move(write)] {
        if (action->mounted())
            write(*action);
    };
}
} // namespace

void ThemeAction::updateBrightness()
{
    runAfterFrame(whileMounted(keepAlive(this),
                               [](ThemeAction &action) {
                                   const auto &brightness = shellServices().platformBrightness;
                                   // Without a brightness source the provider keeps its last
                                   // value.
                                   if (!brightness)
                                       return;
                                   action.ref().notifier(systemBrightnessProvider)->setState(brightness());
                               }),
                  ref().container().clock());
}

void ThemeAction::updateViewSize(LayoutSize size)
{
    auto write = whileMounted(keepAlive(this), [size](ThemeAction &action) {
        action.ref().notifier(viewSizeProvider)->setState(size);
    });
    // With no frame scheduler present, the write falls back to runAfterFrame() on the container's
    // clock.
    if (FrameScheduler *scheduler = currentFrameScheduler())
        scheduler->addPostFrameCallback(std::move(write));
    else
        runAfterFrame(std::move(write), ref().container().clock());
}

const ActionProvider<ThemeAction> themeActionProvider("themeActionProvider", state::Lifetime::keepAlive);
