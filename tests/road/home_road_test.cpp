// The home road through the product: signed in on the welcome panel to an
// account with a plan, its profile synced, the map home; the newer version
// the stand-in offers is asked about once and "Update" then "Go" hands its
// address to the browser; Connect: the stand-in core gets the running
// configuration and starts, "ON" with the connected time and Disconnect in
// the bar; Disconnect: "OFF" and the listener stopped.
#include "road_harness.h"
#include "road_script.h"

#include "common/files/app_path.h"

#include <QQuickWindow>

#include <iostream>

#include <gtest/gtest.h>

namespace {

bool homeRoadStarted = false;

QString textOf(const QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

} // namespace

TEST(ProductRoad, HomeRoad)
{
    if (homeRoadStarted)
        GTEST_SKIP() << "the product starts once per process; run one road per process";
    homeRoadStarted = true;
    Json backend = road::backendScript();
    backend["version"] = Json{{"windows_version", "99.0.0"},
                              {"windows_download_url", "https://download.example/velnor-99.0.0.exe"}};
    road::Product p(backend, road::coreScript());
    p.pointAccountAt();
    p.start();
    if (testing::Test::HasFatalFailure())
        return;

    // Signed in on the welcome panel's form.
    ASSERT_TRUE(p.waitNamed("loginButton"));
    p.type(p.named("emailField"), QString::fromUtf8(road::planEmail));
    p.type(p.named("passwordField"), QString::fromUtf8(road::planPassword));
    p.click(p.named("loginButton"));
    ASSERT_TRUE(p.waitNamed("mapHomeScreen"));
    const QString database = testing_support::runTask(appPath().databasePath());
    ASSERT_TRUE(p.waitFor([&] { return road::profileLabels(database).contains("Velnor VPN"); }, std::chrono::seconds(30)));

    // The newer version is asked about once; "Update", then "Go".
    ASSERT_TRUE(p.waitFor([&] { return p.dialog() != nullptr; }, std::chrono::seconds(30)));
    QQuickItem *update = p.dialogAction("confirmAction");
    p.shot("30_update_prompt");
    EXPECT_EQ(p.dialog()->property("title").toString(), road::tr("发现新版本", "Update available"));
    p.click(update);
    ASSERT_TRUE(p.waitFor([&] {
        return p.dialog() && p.dialog()->property("title").toString() == road::tr("外部链接", "External link");
    })) << "the link question follows the update question";
    QQuickItem *go = p.dialogAction("confirmAction");
    p.shot("31_update_link");
    p.click(go);
    ASSERT_TRUE(p.waitFor([&] { return !p.opened().isEmpty(); }));
    EXPECT_EQ(p.opened().first(), QUrl("https://download.example/velnor-99.0.0.exe"));
    ASSERT_TRUE(p.waitFor([&] { return !p.dialog(); }));
    p.waitMs(700);
    p.shot("32_map_home");

    // Connect: the core gets the configuration and starts; "ON".
    QQuickItem *connect = p.named("connectBarConnect");
    ASSERT_TRUE(connect);
    EXPECT_EQ(textOf(p.named("mapHomeStatePill")), "OFF");
    p.click(connect);
    ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeStatePill")) == "ON"; }, std::chrono::seconds(30)));
    EXPECT_FALSE(p.coreRequests("setupConfig").isEmpty());
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("startListener").isEmpty(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(p.waitNamed("connectedTime"));
    ASSERT_TRUE(p.waitNamed("connectBarDisconnect"));
    p.waitMs(1200);
    p.shot("34_connected");
    std::cerr << "outboundIp calls: " << p.coreRequests("outboundIp").size()
              << ", getTraffic calls: " << p.coreRequests("getTraffic").size()
              << ", time: " << textOf(p.named("connectedTime")).toStdString()
              << ", address: " << textOf(p.named("mapHomeIpPill")).toStdString() << "\n";

    // Disconnect: "OFF" and the core's listener stopped.
    p.click(p.named("connectBarDisconnect"));
    ASSERT_TRUE(p.waitFor([&] { return textOf(p.named("mapHomeStatePill")) == "OFF"; }, std::chrono::seconds(30)));
    EXPECT_TRUE(p.waitFor([&] { return !p.coreRequests("stopListener").isEmpty(); }, std::chrono::seconds(10)));
    p.waitMs(1200);
    p.shot("35_disconnected");
    // The update was asked about once.
    EXPECT_EQ(p.opened().size(), 1);
}
