/*
 * Sends a menu specification from the app-side Tray over a messenger to TrayPlugin and inspects
 * the Qt icon and menu that come of it. Choices travel the other way: a triggered action or an
 * activated icon must come back as a callback of the specification or as a TrayEvent. These
 * replies are waited for with spinUntil, as they need not be there when the trigger returns.
 */
#include "runner/plugins/tray_plugin.h"

#include "common/files/app_path.h"
#include "plugins/tray/tray.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

using testing_support::runTask;
using testing_support::spinUntil;

namespace {

std::string stagedIcon(const std::string &asset)
{
    return QDir(AppPath::executableDirPath()).filePath(QStringLiteral("data/app/") + QString::fromStdString(asset)).toStdString();
}

// The callbacks hold ran by reference, so it must live as long as an entry can be chosen. The
// separator counts as an entry, which puts Rule at index 2 and Global at index 3.
TraySpec menuSpec(std::vector<std::string> &ran)
{
    return TraySpec{TrayIcon{"assets/images/tray/windows/status_3.ico", false, 16},
                    "Velnor VPN",
                    {TrayMenuAction{"Show", true, [&ran] { ran.push_back("show"); }}, TrayMenuSeparator{},
                     TrayMenuCheckbox{"Rule", true, true, [&ran] { ran.push_back("rule"); }},
                     TrayMenuCheckbox{"Global", false, true, [&ran] { ran.push_back("global"); }}}};
}

} // namespace

TEST(TrayPlugin, ShowsInATrayHostAndReportsChosenEntries)
{
    ChannelMessenger messenger;
    TrayPlugin plugin(messenger);
    Tray tray(messenger);
    tray.iconPath = stagedIcon;
    std::vector<std::string> ran;
    std::vector<TrayEvent> events;
    tray.listen([&](TrayEvent event) { events.push_back(event); });

    // Without a tray host the icon cannot be shown.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "a tray host is already running";
    // Showing without a host completes without an exception; isShown is what tells the caller that
    // no icon appeared.
    runTask(tray.show(menuSpec(ran)));
    EXPECT_FALSE(tray.isShown());

    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    // Skipping here, after the checks without a host, keeps those running on machines that lack
    // trayer.
    if (trayer.isEmpty())
        GTEST_SKIP() << "no tray host (Debian's trayer) installed";
    QProcess host;
    host.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--widthtype"),
                        QStringLiteral("request")});
    ASSERT_TRUE(host.waitForStarted());
    // A started process is not yet a tray host, so wait until Qt can see it.
    ASSERT_TRUE(spinUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, std::chrono::seconds(10)));

    runTask(tray.show(menuSpec(ran)));
    EXPECT_TRUE(tray.isShown());
    ASSERT_TRUE(plugin.icon());
    EXPECT_TRUE(plugin.icon()->isVisible());
    EXPECT_EQ(plugin.icon()->toolTip(), QStringLiteral("Velnor VPN"));
    EXPECT_FALSE(plugin.icon()->icon().isNull());
    const QList<QAction *> actions = plugin.menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Show"));
    EXPECT_FALSE(actions[0]->isCheckable());
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isChecked());
    EXPECT_FALSE(actions[3]->isChecked());

    actions[3]->trigger();
    ASSERT_TRUE(spinUntil([&] { return !ran.empty(); }));
    EXPECT_EQ(ran, std::vector<std::string>{"global"});
    ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events.back(), TrayEvent::menuItemSelected);

    // Stands in for a click on the icon. The last event is still menuItemSelected from the step
    // before, so back() changes only when the new one arrives.
    Q_EMIT plugin.icon()->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(spinUntil([&] { return events.back() == TrayEvent::iconActivated; }));

    runTask(tray.hide());
    EXPECT_FALSE(plugin.icon()->isVisible());
    host.terminate();
    host.waitForFinished(3000);
}
