/*
 * Starts the built runner as a second process against an AppLinkPlugin in the test's own process,
 * both under one scratch XDG_RUNTIME_DIR, and follows a link from the child's command line to the
 * appLinks() listener.
 */
#include "runner/plugins/app_link_plugin.h"

#include "plugins/links/app_links.h"

#include "support/support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using testing_support::spinUntil;

namespace {

// A launch of the real program while this process holds the link endpoint:
// it hands its link over, brings the window up and ends with 0 without
// starting the app.
TEST(AppLinkPluginTest, SecondLaunchHandsItsLinkOverAndExits)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(runtime.path().toLocal8Bit().constData(), 0700);
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    // Has to precede both the plugin and the copy of the environment for the child, so that the
    // two see the same folder.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());

    int activations = 0;
    QStringList links;
    const int token = appLinks().listen([&links](const QString &link) { links << link; });
    {
        // The inner block destroys the plugin before the listener is removed and the old
        // environment returns.
        AppLinkPlugin plugin([&activations] { ++activations; });
        ASSERT_TRUE(plugin.listening());

        // The percent escapes must arrive undecoded, since the whole string is compared.
        const QString link = QStringLiteral("quillex://install-config?url=https%3A%2F%2Fexample.com%2F%E4%BD%A0");
        QProcess second;
        second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        second.start(QStringLiteral(VELNOR_RUNNER), {QStringLiteral("--verbose"), link});
        // Spinning instead of blocking lets the plugin here take the link while the child still
        // runs.
        ASSERT_TRUE(spinUntil([&second] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

        ASSERT_TRUE(spinUntil([&] { return activations == 1 && links.size() == 1; }));
        EXPECT_EQ(links, QStringList{link});
    }
    appLinks().unlisten(token);
    if (oldRuntime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

} // namespace
