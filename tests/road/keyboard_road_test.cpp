// The on-screen keyboard's road: the product reads the input method's
// keyboard (a simulated panel stands in for the platform's) as the bottom
// inset of its pages. The home, current and with the focus in its sign-in
// field, follows the panel up and down; covered by the registration sheet
// whose field raises the panel, it keeps the inset it had while the sheet
// moves clear of the panel, and it follows the panel again once the sheet
// has gone and the panel is down.
#include "road_harness.h"
#include "road_script.h"

#include "ui/navigation/keyboard_inset_hold.h"
#include "ui/navigation/navigator.h"
#include "ui/simulated_keyboard.h"

#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

TEST(ProductRoad, KeyboardRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    if (!p.startOnStandIn(road::Product::SignIn::none))
        return;
    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    p.settle(QStringLiteral("the welcome panel"));
    const auto sceneRect = [](const QQuickItem *item) {
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    };
    SimulatedKeyboard keyboard;
    const double height = p.window().height();
    const double width = p.window().width();
    const auto panel = [&](double rise) { keyboard.show(QRectF(0, height - rise, width, rise)); };
    auto *home = qobject_cast<KeyboardInsetHold *>(p.named("homeInsetHold"));
    ASSERT_TRUE(home);
    const auto homeInset = [&] { return home->bottomInset(); };
    EXPECT_EQ(homeInset(), 0);

    // The current home with the focus in its own field follows the panel.
    p.click(p.named("emailField"));
    panel(240);
    EXPECT_TRUE(p.waitFor([&] { return homeInset() == 240; })) << homeInset();
    panel(180);
    EXPECT_TRUE(p.waitFor([&] { return homeInset() == 180; })) << homeInset();
    keyboard.hide();
    EXPECT_TRUE(p.waitFor([&] { return homeInset() == 0; })) << homeInset();

    // Covered by the registration sheet: the panel its field raises leaves
    // the home as it was, and the sheet moves its field clear of the panel.
    p.click(p.named("secondaryButton"));
    ASSERT_TRUE(p.waitNamed("registerEmail"));
    p.settle(QStringLiteral("the registration sheet's rise"));
    QQuickItem *email = p.named("registerEmail");
    p.click(email);
    const QRectF before = sceneRect(email);
    panel(260);
    EXPECT_TRUE(p.waitFor([&] { return sceneRect(email).bottom() <= height - 260; }))
        << "the field stays above the panel: " << sceneRect(email).bottom() << " (before " << before.bottom() << ")";
    p.settle(QStringLiteral("the sheet's move above the panel"));
    EXPECT_EQ(homeInset(), 0) << "the covered home keeps its inset";
    p.shot("keyboard_01_register_over_panel");
    panel(120);
    p.settle(QStringLiteral("the sheet's move with the lower panel"));
    EXPECT_EQ(homeInset(), 0) << "the covered home never rises with the panel";

    // The sheet gone and the panel down: the home follows the panel again.
    QTest::keyClick(&p.window(), Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return !p.named("registerEmail"); }));
    keyboard.hide();
    EXPECT_TRUE(p.waitFor([&] { return homeInset() == 0; })) << homeInset();
    p.click(p.named("emailField"));
    panel(200);
    EXPECT_TRUE(p.waitFor([&] { return homeInset() == 200; })) << homeInset();
    p.shot("keyboard_02_home_over_panel");
    keyboard.hide();
}
