// The desktop's request to do without animations, in the product: with
// GNOME's "enable-animations" off (in the test's own key file) before the
// start, the app's theme asks for reduced motion and the desktop turning
// dark switches the theme without the cross-fade's snapshot. Turned on
// again while the app runs, the next theme change fades.
#include "road_harness.h"
#include "road_script.h"

#include "platform/gsettings_posix.h"
#include "ui/theme/theme_cross_fade.h"
#include "ui/theme/theme_scope.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

bool motionRoadStarted = false;

void setDesktopAnimations(bool enabled)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "enable-animations", enabled ? "true" : "false"});
}

} // namespace

TEST(ProductRoad, MotionRoad)
{
    if (motionRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    motionRoadStarted = true;
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "enable-animations"))
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    setDesktopAnimations(false);
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;
    auto *fade = qobject_cast<ThemeCrossFade *>(
        road::findItem(p.window().contentItem(), [](QQuickItem *item) { return qobject_cast<ThemeCrossFade *>(item); }));
    ASSERT_TRUE(fade);
    ThemeScope *theme = ThemeScope::of(fade);
    ASSERT_TRUE(theme);
    EXPECT_TRUE(theme->reduceMotion()) << "the desktop's setting reached the app's theme";

    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    p.shot("m01_light_no_motion");

    // The desktop turns dark: the theme switches without a snapshot.
    p.setSystemDark(true);
    ASSERT_TRUE(p.waitFor([&] { return theme->scheme().isDark(); }));
    EXPECT_EQ(fade->captures(), 0);
    EXPECT_FALSE(fade->fading());
    p.shot("m02_dark_at_once");

    // Animations on again while the app runs: the next change fades.
    setDesktopAnimations(true);
    ASSERT_TRUE(p.waitFor([&] { return !theme->reduceMotion(); })) << "the app did not follow the desktop";
    p.settle(QStringLiteral("a frame of the dark theme to fade from"));
    p.setSystemDark(false);
    ASSERT_TRUE(p.waitFor([&] { return !theme->scheme().isDark(); }));
    EXPECT_GE(fade->captures(), 1);
    EXPECT_TRUE(p.waitFor([&] { return !fade->fading(); }));
    p.shot("m03_light_after_fade");
}
