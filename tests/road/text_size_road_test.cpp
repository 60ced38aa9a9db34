// The desktop's text size, followed while the app runs: with GNOME's text
// scaling factor (in the test's own key file) at 1.0 when the product
// starts, raising it to 1.25 makes the home's texts a quarter larger,
// without a restart, and setting it back returns them to their size.
#include "road_harness.h"
#include "road_script.h"

#include "platform/gsettings_posix.h"

#include <QFont>
#include <QQuickItem>

#include <cmath>

#include <gtest/gtest.h>

namespace {

void setDesktopTextScale(const char *factor)
{
    platform::runGsettings({"set", "org.gnome.desktop.interface", "text-scaling-factor", factor});
}

// The size of the first text of the welcome panel's title block (its name).
double welcomeTitleSize(road::Product &p)
{
    QQuickItem *block = p.named("welcomeTitle");
    QQuickItem *text = block ? road::findItem(block, [](QQuickItem *item) { return item->property("font").isValid(); })
                             : nullptr;
    if (!text)
        return 0;
    const QFont font = text->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

} // namespace

TEST(ProductRoad, TextSizeRoad)
{
    if (!platform::gsettingsValue("org.gnome.desktop.interface", "text-scaling-factor"))
        GTEST_SKIP() << "GNOME's interface settings are not installed";
    setDesktopTextScale("1.0");
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(p.waitNamed("welcomeTitle"));
    const double normal = welcomeTitleSize(p);
    ASSERT_GT(normal, 0);
    p.shot("text_size_100");

    // The watcher may start listening a moment after the window shows: set
    // the size again until the app follows.
    bool followed = false;
    for (int attempt = 0; attempt < 5 && !followed; ++attempt) {
        setDesktopTextScale("1.25");
        followed = p.waitFor([&] { return welcomeTitleSize(p) > normal * 1.15; },
                             std::chrono::seconds(4));
        if (!followed)
            setDesktopTextScale("1.0");
    }
    ASSERT_TRUE(followed) << "the home's text did not follow the desktop's text size";
    EXPECT_NEAR(welcomeTitleSize(p), normal * 1.25, 1.0);
    p.shot("text_size_125");

    setDesktopTextScale("1.0");
    EXPECT_TRUE(p.waitFor([&] { return std::abs(welcomeTitleSize(p) - normal) < 0.5; }));
}
