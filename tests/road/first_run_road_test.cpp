// A new user's first start on a machine where the proxy core is missing (this
// program runs from a folder without "VelnorCore") and nothing answers on the
// network: the welcome panel shows the failed start as one short notice in the
// user's language, with the failure's full form in the log only, and the
// set-up that follows does not wait for a core that never started.
#include "road_harness.h"
#include "road_script.h"

#include "support/log_capture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include <gtest/gtest.h>

using road::tr;

namespace {

// Every visible text of the window.
QStringList shownTexts(road::Product &p)
{
    QStringList texts;
    road::findItem(p.window().contentItem(), [&](QQuickItem *item) {
        const QVariant text = item->property("text");
        if (text.isValid() && text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            texts << text.toString();
        return false;
    });
    return texts;
}

} // namespace

TEST(ProductRoad, FirstRunRoad)
{
    if (QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/VelnorCore")))
        GTEST_SKIP() << "this road runs from the program folder without the core (road/nocore)";
    testing_support::LogCapture log;
    road::Product p(road::backendScript(), road::coreScript());
    p.pointAccountAt();
    p.stopBackend();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    const QString startFailed = tr("代理内核无法启动。请重启 Velnor VPN；如果问题依旧，请重新安装。",
                                   "The proxy core could not start. Restart Velnor VPN; if this keeps happening, "
                                   "reinstall it.");
    ASSERT_TRUE(p.waitNamed("welcomeHeader"));
    // The failed start and its notice, in the order the log has them (the
    // notice shows for 6 s, so a slow start may have it gone before a look).
    ASSERT_TRUE(p.waitFor([&] { return log.contains("startCore ===> DesktopCoreFailure(start_failed"); },
                          std::chrono::seconds(60)));
    ASSERT_TRUE(p.waitFor([&] { return log.contains("message: " + startFailed.toStdString()); }))
        << shownTexts(p).join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(log.linesContaining("message: DesktopCore").empty());
    // The notice column starts below the overlay's top offset (104) plus 8,
    // and here below the welcome panel's name and tagline, which it would
    // cover there; whether or not the notice still shows. A notice that
    // shows sits in it.
    const QQuickItem *column = p.content()->findChild<QQuickItem *>(QStringLiteral("noticeColumn"));
    ASSERT_TRUE(column);
    const QQuickItem *title = p.named("welcomeTitle");
    ASSERT_TRUE(title);
    const double titleBottom = title->mapToScene(QPointF(0, title->height())).y();
    EXPECT_GT(titleBottom, 112.0) << "the title no longer reaches the notices' usual place";
    EXPECT_DOUBLE_EQ(column->mapToScene(QPointF(0, 0)).y(), std::max(112.0, titleBottom + 8));
    if (const QQuickItem *notice = p.withText(startFailed)) {
        EXPECT_TRUE(column->isAncestorOf(notice)) << "the notice is not in the notice column";
        p.shot("30a_first_run_notice");
    }

    // The failure's full form went to the log, and the set-up after it was
    // given up at once instead of waiting for the core to answer.
    ASSERT_TRUE(p.waitFor([&] { return log.contains("setup ===> skipped, the core is not running"); }));
    EXPECT_FALSE(log.contains("Core method setupConfig timed out"));
    p.shot("30_first_run_core_failed");

    // No internal record or method name reaches the screen.
    for (const QString &text : shownTexts(p)) {
        EXPECT_FALSE(text.contains(QStringLiteral("DesktopCore"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Core did not answer"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Phase."))) << text.toStdString();
    }
    EXPECT_TRUE(p.coreFrames().isEmpty());
}
