/*
 * Checks the Wi-Fi name and permission calls from WifiSsidManager through the messenger to
 * WifiSsidPlugin, first with platform functions whose answers the test controls, then with those
 * of the machine it runs on.
 */
#include "runner/plugins/wifi_ssid_plugin.h"

#include "plugins/wifi/wifi_ssid.h"
#include "platform/error.h"

#include "support/support.h"

#include <gtest/gtest.h>

using testing_support::runTask;

TEST(WifiSsidPlugin, AnswersTheAppsCalls)
{
    ChannelMessenger messenger;
    std::optional<std::string> network = std::string("Café 5G");
    bool readable = true;
    bool failing = false;
    // The functions capture the three variables by reference, so assigning to one changes the next
    // answer without a new plugin.
    WifiSsidPlugin plugin(messenger, WifiSsidPlugin::Platform{
                                         [&]() -> std::optional<std::string> {
                                             if (failing)
                                                 throw platform::Error("read the Wi-Fi name", 5, "Access is denied.");
                                             return network;
                                         },
                                         [&] { return readable; }});
    WifiSsidManager manager(messenger);

    EXPECT_EQ(runTask(manager.getSsid()), network);
    network.reset();
    EXPECT_EQ(runTask(manager.getSsid()), std::nullopt) << "no wireless link: null";
    failing = true;
    try {
        runTask(manager.getSsid());
        ADD_FAILURE() << "a failed read reaches the app";
    } catch (const PlatformException &error) {
        // The platform error crosses the channel as a PlatformException with this code, which
        // keeps a failed read apart from the null that means no link.
        EXPECT_EQ(error.code(), "WIFI_SSID_UNAVAILABLE");
    }

    EXPECT_EQ(runTask(manager.checkPermission()), WifiSsidPermission::granted);
    readable = false;
    EXPECT_EQ(runTask(manager.checkPermission()), WifiSsidPermission::denied);
    // A request cannot change the answer: it follows readable just as the check does.
    EXPECT_EQ(runTask(manager.requestPermission()), WifiSsidPermission::denied);
}

TEST(WifiSsidPlugin, TheSystemsAnswerOnThisMachine)
{
    ChannelMessenger messenger;
    WifiSsidPlugin plugin(messenger);
    WifiSsidManager manager(messenger);
    // Without a wireless link the name is null; the permission is not needed here.
    const std::optional<std::string> name = runTask(manager.getSsid());
    // The name depends on the machine, so the test only demands that one which is present is not
    // empty.
    if (name) {
        EXPECT_FALSE(name->empty());
    }
    EXPECT_EQ(runTask(manager.checkPermission()), WifiSsidPermission::granted);
}
