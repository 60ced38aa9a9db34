// A start that cannot go on: the preferences file was written by a newer
// app. The product shows its start-up error screen in the failure window in
// the system's language; Copy puts the details on the clipboard; Clear data
// asks first in the kit's dialog, which Escape closes without clearing
// anything; confirmed by mouse, the data is cleared and the app ends with 0
// (recorded here instead).
#include "road_harness.h"
#include "road_script.h"

#include "ui/controls/kit_button.h"
#include "ui/surfaces/surface_item.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

using road::tr;

TEST(ProductRoad, StartupErrorRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    p.writeDataVersion(2);
    p.startExpectingFailure();
    if (testing::Test::HasFatalFailure())
        return;
    QQuickWindow &window = p.window();
    EXPECT_EQ(window.size(), QSize(680, 580));
    ASSERT_TRUE(p.waitText(tr("启动失败", "Startup failed")));
    EXPECT_NE(p.withText(QStringLiteral("Local data version 2 is newer than 1.")), nullptr);
    p.shot(QStringLiteral("startup_error"));

    QQuickItem *copy = p.named(QStringLiteral("copyButton"));
    QQuickItem *clear = p.named(QStringLiteral("clearDataButton"));
    ASSERT_TRUE(copy && clear);
    // A screen reader finds the three actions as buttons named by their texts.
    for (const auto &[name, text] : {std::pair{"clearDataButton", tr("清除数据", "Clear data")},
                                     std::pair{"copyButton", tr("复制", "Copy")},
                                     std::pair{"exitButton", tr("退出", "Exit")}}) {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(p.named(QString::fromLatin1(name)));
        ASSERT_TRUE(node) << name;
        EXPECT_EQ(node->role(), QAccessible::Button) << name;
        EXPECT_EQ(node->text(QAccessible::Name), text) << name;
    }
    p.click(copy);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(
        QStringLiteral("=== ERROR ===\nLocal data version 2 is newer than 1.\n\n=== STACK TRACE ===\n")));
    EXPECT_TRUE(p.waitFor([&] { return p.named(QStringLiteral("snackBar")) != nullptr; }));
    // The theme's snack bar: a continuous-corner surface of radius 4.
    auto *snackBar = qobject_cast<Surface *>(p.named(QStringLiteral("snackBar")));
    ASSERT_TRUE(snackBar);
    EXPECT_EQ(snackBar->radius(), 4.0);
    p.shot(QStringLiteral("startup_error_copied"));

    // The buttons' swell is their press feedback: Exit held down shows no
    // pressed overlay of its own, and released off it, nothing happens.
    auto *exitButton = qobject_cast<KitButton *>(p.named(QStringLiteral("exitButton")));
    ASSERT_TRUE(exitButton);
    const QPoint onExit = exitButton->mapToScene(QPointF(exitButton->width() / 2, exitButton->height() / 2)).toPoint();
    QTest::mouseMove(&window, onExit);
    QTest::mousePress(&window, Qt::LeftButton, {}, onExit);
    ASSERT_TRUE(p.waitFor([&] { return exitButton->down(); }));
    EXPECT_EQ(exitButton->overlay().alpha(), 0);
    QTest::mouseMove(&window, onExit - QPoint(0, 200));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, onExit - QPoint(0, 200));
    p.settle(QStringLiteral("the press let go"));
    EXPECT_EQ(p.exitCode(), std::nullopt);

    // By keyboard: Tab to Clear data, Space asks, Escape closes the question.
    for (int i = 0; i < 8 && window.activeFocusItem() != clear; ++i)
        QTest::keyClick(&window, Qt::Key_Tab);
    ASSERT_EQ(window.activeFocusItem(), clear) << "Tab never reached Clear data";
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(p.waitNamed(QStringLiteral("clearDataDialog")));
    EXPECT_NE(p.withText(tr("将删除所有配置、设置和本地数据，随后关闭应用。重新打开即可从头开始。",
                            "This deletes all profiles, settings, and local data, then closes the app. Open it "
                            "again to start fresh.")),
              nullptr);
    p.shot(QStringLiteral("startup_error_question"));
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_TRUE(p.waitFor([&] { return p.named(QStringLiteral("clearDataDialog")) == nullptr; }));
    EXPECT_EQ(p.exitCode(), std::nullopt);
    const std::vector<std::string> kept = p.preferenceKeys();
    EXPECT_NE(std::find(kept.begin(), kept.end(), "velnor_.version"), kept.end()) << "nothing was cleared";
    EXPECT_TRUE(clear->isEnabled());

    // By mouse: Clear data, then Confirm.
    p.click(clear);
    ASSERT_TRUE(p.waitNamed(QStringLiteral("confirmAction")));
    p.settle(QStringLiteral("the question's entrance"));
    p.click(p.named(QStringLiteral("confirmAction")));
    ASSERT_TRUE(p.waitFor([&] { return p.exitCode().has_value(); }));
    EXPECT_EQ(p.exitCode(), std::optional<int>(0));
    EXPECT_TRUE(p.preferenceKeys().empty());
}

// The desktop refuses the app's URL schemes (the data folder's
// "applications" is a file): the window's set-up fails, and with it the
// start, which shows its error screen naming what failed.
TEST(ProductRoad, SchemesRefusedRoad)
{
    road::Product p(road::backendScript(), road::coreScript());
    p.refuseUrlSchemes();
    p.startExpectingFailure();
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(p.window().size(), QSize(680, 580));
    ASSERT_TRUE(p.waitText(tr("启动失败", "Startup failed")));
    const QQuickItem *error = road::findItem(p.window().contentItem(), [](QQuickItem *item) {
        return item->property("text").toString().contains(QStringLiteral("applications"));
    });
    EXPECT_NE(error, nullptr) << "the screen does not name the folder that could not be made";
    p.shot(QStringLiteral("startup_error_schemes"));
}
