// The desktop's light or dark setting, followed while the app runs: with
// the theme mode left at "system" and GNOME's colour scheme (in the test's
// own key file) at 'default' when the product starts, the welcome panel is
// drawn light; setting the scheme to 'prefer-dark' draws it dark without a
// restart, and 'default' again draws it light. The product reads its
// brightness as VelnorVPN does, not through the road's own switch.
#include "road_harness.h"
#include "road_script.h"
#include "road_theme.h"

#include "color/color_scheme.h"
#include "models/theme_props.h"
#include "platform/gsettings_posix.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/global_state.h"
#include "providers/state/container.h"
#include "ui/theme/surface_level.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

void setDesktopColorScheme(const char *scheme)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "color-scheme", scheme});
}

// The colour of the welcome panel's card (the surface the sign-in form lies
// on) in the app's scheme of `brightness`.
QColor cardColour(Brightness brightness)
{
    return QColor::fromRgba(SurfaceLevels::colorOf(SurfaceLevel::card, road::appScheme(brightness)));
}

} // namespace

TEST(ProductRoad, SystemDarkRoad)
{
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "color-scheme"))
        GTEST_SKIP() << "GNOME's colour scheme setting is not installed";
    road::Product p(road::backendScript(), road::coreScript());
    setDesktopColorScheme("'default'");
    p.useDesktopBrightness();
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_EQ(globalState().container().read(themeSettingProvider).themeMode, ThemeMode::system)
        << "a new user's theme follows the system";
    ASSERT_TRUE(p.waitNamed("welcomeTitle"));
    ASSERT_TRUE(p.settle());

    // A point of the card below the sign-in form, clear of its fields.
    const QPointF sample(4, p.window().height() - 4);
    const QColor light = cardColour(Brightness::light);
    const QColor dark = cardColour(Brightness::dark);
    ASSERT_GT(road::colourDistance(light, dark), 200) << "the two cards are told apart";
    EXPECT_TRUE(p.waitDrawn(sample, light, 12, QStringLiteral("the light card at the start")));
    p.shot("system_dark_default");

    // The watcher may start listening a moment after the window shows: set
    // the scheme again until the app follows.
    bool followed = false;
    for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
        setDesktopColorScheme("'prefer-dark'");
        followed = p.waitFor([] { return globalState().container().read(systemBrightnessProvider) == Brightness::dark; },
                             std::chrono::seconds(4));
        if (!followed)
            setDesktopColorScheme("'default'");
    }
    ASSERT_TRUE(followed) << "the app did not follow the desktop's dark setting";
    EXPECT_TRUE(p.waitDrawn(sample, dark, 12, QStringLiteral("the card drawn dark")));
    p.shot("system_dark_prefer_dark");

    setDesktopColorScheme("'default'");
    EXPECT_TRUE(p.waitDrawn(sample, light, 12, QStringLiteral("the card drawn light again")));
}
