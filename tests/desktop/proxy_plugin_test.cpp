#include "runner/plugins/proxy_plugin.h"

#include "platform/system_proxy.h"
#include "platform/system_proxy_posix.h"
#include "plugins/proxy/system_proxy.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/proxy_state.h"
#include "providers/actions/system_action.h"
#include "providers/shell_services.h"
#include "plugins/window/window.h"
#include "runner/plugins/window_plugin.h"

#include "support/log_capture.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using testing_support::runTask;

namespace {

// GNOME's proxy settings in a key file of a scratch folder, for the test's
// own process and the gsettings it starts.
class ScratchDesktopSettings {
public:
    ScratchDesktopSettings()
    {
        _oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", _dir.path().toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
    }
    ~ScratchDesktopSettings()
    {
        qputenv("XDG_CONFIG_HOME", _oldConfig);
        qunsetenv("GSETTINGS_BACKEND");
    }
    // A proxy the user set for another server.
    void setForeign()
    {
        for (const QStringList &arguments :
             {QStringList{"set", "org.gnome.system.proxy.http", "host", "proxy.corp"},
              QStringList{"set", "org.gnome.system.proxy.http", "port", "8080"},
              QStringList{"set", "org.gnome.system.proxy", "mode", "manual"}})
            ASSERT_EQ(QProcess::execute("gsettings", arguments), 0);
    }

private:
    QTemporaryDir _dir;
    QByteArray _oldConfig;
};

} // namespace

TEST(ProxyPlugin, StartAndStopThroughTheChannel)
{
    ScratchDesktopSettings settings;
    ChannelMessenger messenger;
    ProxyPlugin plugin(messenger);
    proxy::Proxy facade(messenger);

    EXPECT_TRUE(runTask(facade.startProxy(7890, {"a.test"})));
    platform::SystemProxySetting setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "127.0.0.1:7890");
    EXPECT_EQ(setting.bypass.front(), "a.test");

    EXPECT_TRUE(runTask(facade.stopProxy()));
    EXPECT_FALSE(platform::readSystemProxy().enabled);

    // Every start begins with a stop: a proxy of another server survives it.
    settings.setForeign();
    EXPECT_TRUE(runTask(facade.stopProxy()));
    setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "proxy.corp:8080");
    EXPECT_TRUE(ProxyPlugin::clearStaleProxy());
    EXPECT_TRUE(platform::readSystemProxy().enabled);
}

// A record of the user's settings that cannot be read: the stop says so in
// the log, by the record's path, still switches the app's proxy off (its port
// is dead once the app has gone) and keeps the record for the user.
TEST(ProxyPlugin, ADamagedRecordIsLoggedAndKept)
{
    ScratchDesktopSettings settings;
    ChannelMessenger messenger;
    ProxyPlugin plugin(messenger);
    proxy::Proxy facade(messenger);
    settings.setForeign();
    ASSERT_TRUE(runTask(facade.startProxy(7890, {})));
    const std::filesystem::path record = platform::savedSystemProxyPath();
    ASSERT_TRUE(std::filesystem::exists(record));
    std::ofstream(record, std::ios::trunc) << "mode=3\n";

    testing_support::LogCapture log;
    EXPECT_FALSE(runTask(facade.stopProxy()));
    EXPECT_EQ(log.linesContaining("clear system proxy failed").size(), 1u);
    EXPECT_TRUE(log.contains(record.string())) << "the log names the record";
    EXPECT_FALSE(platform::readSystemProxy().enabled);
    std::ifstream kept(record);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mode=3\n");
}

TEST(ProxyPlugin, RefusesBadArguments)
{
    ChannelMessenger messenger;
    ProxyPlugin plugin(messenger);
    MethodChannel channel("proxy", messenger);
    const std::vector<ChannelValue> bad = {
        {},
        ChannelValue::Map{{"port", 0}, {"bypassDomain", ChannelValue::List{}}},
        ChannelValue::Map{{"port", 7890.0}, {"bypassDomain", ChannelValue::List{}}},
        ChannelValue::Map{{"port", 7890}},
        ChannelValue::Map{{"port", 7890}, {"bypassDomain", ChannelValue::List{1}}},
    };
    for (const auto &arguments : bad) {
        try {
            runTask(channel.invokeMethod("StartProxy", arguments));
            ADD_FAILURE() << arguments.debugText();
        } catch (const PlatformException &error) {
            EXPECT_EQ(error.code(), "bad_arguments");
        }
    }
    EXPECT_THROW(runTask(channel.invokeMethod("Other")), MissingPluginException);
}

TEST(ProxyPlugin, StateSetsTheDesktopProxyAndTheExitClearsIt)
{
    ScratchDesktopSettings settings;
    ChannelMessenger messenger;
    ProxyPlugin plugin(messenger);
    proxy::Proxy facade(messenger);
    SystemProxyQueue queue(facade);
    state::ProviderContainer container;
    container.notifier(patchClashConfigProvider)->update([](PatchClashConfig config) {
        config.mixedPort = 7899;
        return config;
    });
    ProxyManager manager(container, queue);
    container.notifier(networkSettingProvider)->update([](NetworkProps props) {
        props.systemProxy = true;
        props.bypassDomain = {"corp.example", "::1"};
        return props;
    });
    container.notifier(runTimeProvider)->setState(1000);
    runTask(queue.apply(container.read(proxyStateProvider))); // waits for what the manager queued
    const platform::SystemProxySetting setting = platform::readSystemProxy();
    EXPECT_TRUE(setting.enabled);
    EXPECT_EQ(setting.server, "127.0.0.1:7899");
    // The user's "::1" is not repeated by the defaults that follow it.
    EXPECT_EQ(setting.bypass, (std::vector<std::string>{"corp.example", "::1", "localhost", "127.0.0.0/8"}));

    runTask(queue.close());
    EXPECT_FALSE(platform::readSystemProxy().enabled);
}

// The exit sequence on the real native sides: the desktop proxy that the
// state set is cleared, the window closes and the process would end with 0.
TEST(ProxyPlugin, TheExitSequenceClearsTheDesktopProxyAndEndsWithZero)
{
    ScratchDesktopSettings settings;
    ChannelMessenger messenger;
    ProxyPlugin plugin(messenger);
    proxy::Proxy facade(messenger);
    SystemProxyQueue queue(facade);
    QQuickWindow quickWindow;
    WindowPlugin windowPlugin(&quickWindow, messenger);
    DesktopWindow desktop(messenger);
    Window window(desktop, nullptr);
    quickWindow.show();

    const ShellServices previous = shellServices();
    std::vector<int> ends;
    shellServices() = ShellServices();
    shellServices().systemProxyQueue = &queue;
    shellServices().window = &window;
    shellServices().endProcess = [&ends](int code) { ends.push_back(code); };

    state::ProviderContainer container;
    container.notifier(patchClashConfigProvider)->update([](PatchClashConfig config) {
        config.mixedPort = 7898;
        return config;
    });
    container.notifier(appSettingProvider)->update([](AppSettingProps app) {
        app.minimizeOnExit = false;
        return app;
    });
    ProxyManager manager(container, queue);
    container.notifier(networkSettingProvider)->update([](NetworkProps props) {
        props.systemProxy = true;
        return props;
    });
    container.notifier(runTimeProvider)->setState(1000);
    runTask(queue.apply(container.read(proxyStateProvider)));
    ASSERT_EQ(platform::readSystemProxy().server, "127.0.0.1:7898");
    ASSERT_TRUE(platform::readSystemProxy().enabled);

    // The window's close button with minimise-on-exit off: the exit sequence.
    runTask(container.notifier(systemActionProvider)->handleClose(true), std::chrono::seconds(10));
    EXPECT_FALSE(platform::readSystemProxy().enabled);
    EXPECT_TRUE(queue.isClosed());
    EXPECT_FALSE(quickWindow.isVisible());
    EXPECT_EQ(ends, std::vector<int>{0});
    shellServices() = previous;
}
