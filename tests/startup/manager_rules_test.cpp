/*
 * Checks small rules that turn settings and window state into effective values, and a publisher
 * that holds locale changes back until a frame ends. The rule checks pass literal inputs to free
 * functions and share nothing. The publisher test stands in for the frame scheduler with a vector
 * of callbacks, so the test decides when a frame ends and can change the locale, dispose the
 * publisher or destroy it in between.
 */
#include "startup/manager_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(ManagerRules, TextScaleInsetGlassAndVisibility)
{
    struct Scale {
        TextScale setting;
        double system, expected;
    };
    // With the setting on its own factor is used, otherwise the system's, and the limits hold for
    // both: a chosen 2.0 becomes 1.4, a chosen 0.5 becomes 0.8, and a system value of 3.0 also
    // stops at 1.4.
    for (const Scale &c : {Scale{{true, 2.0}, 1.0, 1.4}, Scale{{true, 0.5}, 1.0, 0.8}, Scale{{false, 2.0}, 1.25, 1.25},
                           Scale{{false, 1.0}, 3.0, 1.4}})
        EXPECT_DOUBLE_EQ(effectiveTextScale(c.setting, c.system), c.expected);

    // These two lines pin the boundary: at height 1000 an inset of 300 is still kept, while 301 is
    // replaced by 20.
    EXPECT_DOUBLE_EQ(effectiveTopInset(301, 1000), 20);
    EXPECT_DOUBLE_EQ(effectiveTopInset(300, 1000), 300);
    EXPECT_DOUBLE_EQ(effectiveTopInset(32, 600), 32);

    EXPECT_EQ(glassSettingFor(LiquidGlassMode::none), (GlassSetting{false, false}));
    EXPECT_EQ(glassSettingFor(LiquidGlassMode::standard), (GlassSetting{true, false}));
    EXPECT_EQ(glassSettingFor(LiquidGlassMode::ultra), (GlassSetting{true, true}));

    EXPECT_TRUE(isAppVisible(AppLifecycleState::resumed));
    EXPECT_TRUE(isAppVisible(AppLifecycleState::inactive));
    for (auto state : {AppLifecycleState::hidden, AppLifecycleState::paused, AppLifecycleState::detached})
        EXPECT_FALSE(isAppVisible(state));
    // The desktop window's states: in the tray or minimised it is hidden.
    struct Window {
        bool shown, minimized, active;
        AppLifecycleState expected;
    };
    for (const Window &w : {Window{false, false, false, AppLifecycleState::hidden},
                            Window{true, true, false, AppLifecycleState::hidden},
                            Window{true, false, true, AppLifecycleState::resumed},
                            Window{true, false, false, AppLifecycleState::inactive}})
        EXPECT_EQ(lifecycleStateOf(w.shown, w.minimized, w.active), w.expected);

    EXPECT_EQ(safeModeBannerText(true), QStringLiteral("SAFE MODE"));
    EXPECT_EQ(safeModeBannerText(false), std::nullopt);
}

TEST(ManagerRules, LocaleIsPublishedAfterTheFrameOnlyWhenItStayed)
{
    std::vector<std::function<void()>> frame;
    std::vector<QString> published;
    LocalePublisher publisher([&](std::function<void()> f) { frame.push_back(std::move(f)); },
                              [&](const QString &locale) { published.push_back(locale); });
    auto endFrame = [&] {
        // The callbacks are moved out first, so one that schedules another frame appends to the
        // emptied list and cannot disturb the loop.
        auto callbacks = std::move(frame);
        frame.clear();
        for (auto &callback : callbacks)
            callback();
    };
    publisher.seen(QStringLiteral("en"));
    endFrame();
    EXPECT_EQ(published, std::vector<QString>{QStringLiteral("en")});
    // zh and back to en before the frame: nothing new.
    publisher.seen(QStringLiteral("zh_CN"));
    publisher.seen(QStringLiteral("en"));
    endFrame();
    EXPECT_EQ(published.size(), 1u);
    publisher.seen(QStringLiteral("zh_CN"));
    endFrame();
    EXPECT_EQ(published.back(), QStringLiteral("zh_CN"));
    // The callback is already queued when dispose runs. It is still called at the end of the frame
    // but must not publish, so the count stays at 2.
    publisher.seen(QStringLiteral("en"));
    publisher.dispose();
    endFrame();
    EXPECT_EQ(published.size(), 2u);

    // A publisher gone before its frame publishes nothing (and reads nothing freed).
    auto gone = std::make_unique<LocalePublisher>([&](std::function<void()> f) { frame.push_back(std::move(f)); },
                                                  [&](const QString &locale) { published.push_back(locale); });
    gone->seen(QStringLiteral("en"));
    gone.reset();
    endFrame();
    EXPECT_EQ(published.size(), 2u);
}
