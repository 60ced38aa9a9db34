#pragma once
// The native side of the Wi-Fi name channel ("wifi_ssid"): "getSsid" answers
// the connected Wi-Fi network's name or null, "checkPermission" and
// "requestPermission" answer 0 (granted) or 1 (denied: Windows' location
// setting keeps the name from this program; the user turns it on in the
// system's settings, no prompt exists for a desktop program). The system
// calls run on a worker so the window never waits for them.

#include "plugins/channel/method_channel.h"

#include <functional>
#include <optional>
#include <string>

class WifiSsidPlugin {
public:
    // The platform's reads, replaceable for tests.
    struct Platform {
        std::function<std::optional<std::string>()> ssid;
        std::function<bool()> readable;
    };
    static Platform systemPlatform();

    explicit WifiSsidPlugin(ChannelMessenger &messenger = channelMessenger(), Platform platform = systemPlatform());

private:
    NativeMethodChannel _channel;
};
