/*
 * Answers the Wi-Fi channel by running one of two replaceable platform reads on a worker. The
 * reads are copied into the task, so it does not refer to the plugin itself. A read that throws is
 * answered as WIFI_SSID_UNAVAILABLE, which callers can tell from the null that stands for no name.
 */
#include "runner/plugins/wifi_ssid_plugin.h"

#include "common/scheduling/run_on_worker.h"
#include "platform/wifi_ssid.h"

WifiSsidPlugin::Platform WifiSsidPlugin::systemPlatform()
{
    return Platform{[] { return platform::currentWifiSsid(); }, [] { return platform::wifiSsidReadable(); }};
}

WifiSsidPlugin::WifiSsidPlugin(ChannelMessenger &messenger, Platform platform) : _channel("wifi_ssid", messenger)
{
    _channel.setMethodCallHandler([platform = std::move(platform)](const MethodCall &call,
                                                                   std::shared_ptr<NativeResult> result) {
        if (call.method == "getSsid") {
            runDetachedOnWorker([result, read = platform.ssid] {
                try {
                    const std::optional<std::string> name = read();
                    result->success(name ? ChannelValue(*name) : ChannelValue());
                } catch (const std::exception &error) {
                    result->error("WIFI_SSID_UNAVAILABLE", error.what());
                }
            });
        } else if (call.method == "checkPermission" || call.method == "requestPermission") {
            // Both methods run the same check, so a request changes nothing and prompts nobody.
            runDetachedOnWorker([result, readable = platform.readable] {
                try {
                    // The code is inverted from the bool: readable gives 0, not readable gives 1.
                    result->success(ChannelValue(std::int64_t(readable() ? 0 : 1)));
                } catch (const std::exception &error) {
                    result->error("WIFI_SSID_UNAVAILABLE", error.what());
                }
            });
        } else {
            result->notImplemented();
        }
    });
}
