/*
 * Reads and writes the theme settings through the app's global provider container, and times a
 * change on screen by the cross-fade's snapshot count, taken before the change and passed to the
 * wait after it.
 */
#include "road_theme.h"

#include "road_harness.h"

#include "models/theme_props.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "ui/theme/theme_cross_fade.h"

#include <QQuickWindow>

namespace road {

ColorScheme appScheme(Brightness brightness, std::optional<bool> pureBlack)
{
    return globalState().container().read(genColorSchemeProvider(ColorSchemeRequest{brightness, pureBlack}));
}

// Edits a copy and sets it whole, so fields that `change` leaves alone keep their values.
void changeTheme(const std::function<void(ThemeProps &)> &change)
{
    state::ProviderContainer &container = globalState().container();
    ThemeProps props = container.read(themeSettingProvider);
    change(props);
    container.notifier(themeSettingProvider)->setState(props);
}

void setPureBlack(bool on)
{
    changeTheme([on](ThemeProps &props) { props.pureBlack = on; });
}

namespace {
ThemeCrossFade *crossFade(Product &p)
{
    return qobject_cast<ThemeCrossFade *>(
        findItem(p.window().contentItem(), [](QQuickItem *item) { return qobject_cast<ThemeCrossFade *>(item); }));
}
} // namespace

int themeCaptures(Product &p)
{
    ThemeCrossFade *fade = crossFade(p);
    return fade ? fade->captures() : 0;
}

// Fails at once without a cross-fade item. Requiring a count above `captures` keeps a fade not yet
// begun from passing as ended; with -1 a count of 0 passes, leaving only a running fade to wait
// for.
bool themeSettled(Product &p, int captures)
{
    ThemeCrossFade *fade = crossFade(p);
    return fade && p.waitFor([&] { return fade->captures() > captures && !fade->fading(); }, std::chrono::seconds(10));
}

} // namespace road
