/*
 * Answers the proxy channel by checking arguments on the calling thread and passing the system
 * call to a worker, which answers through the shared result. Exceptions from the platform layer
 * end here: they are logged and become false, so the caller sees a bool.
 */
#include "runner/plugins/proxy_plugin.h"

#include "common/print.h"
#include "common/scheduling/run_on_worker.h"
#include "platform/error.h"
#include "platform/system_proxy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

bool startProxy(std::uint16_t port, const std::vector<std::string> &bypass)
{
    try {
        platform::setSystemProxy(port, bypass);
        return true;
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("set system proxy failed: ") + error.what());
        return false;
    }
}

} // namespace

bool ProxyPlugin::clearStaleProxy()
{
    try {
        // A false return is no failure: nothing is logged and the method still answers true.
        if (platform::clearOwnSystemProxy())
            CommonPrint::log("system proxy cleared");
        return true;
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("clear system proxy failed: ") + error.what());
        return false;
    }
}

ProxyPlugin::ProxyPlugin(ChannelMessenger &messenger) : _channel("proxy", messenger)
{
    _channel.setMethodCallHandler([](const MethodCall &call, std::shared_ptr<NativeResult> result) {
        if (call.method == "StartProxy") {
            const auto port = call.arguments["port"].toInt();
            const auto *list = call.arguments["bypassDomain"].toList();
            // Checked before the narrowing cast below, which would turn 70000 into port 4464
            // (70000 - 65536).
            if (!port || *port < 1 || *port > 65535 || !list) {
                result->error("bad_arguments", "StartProxy needs a port of 1 to 65535 and a bypass list");
                return;
            }
            // Copied out of the call, since the worker may run after the handler has returned.
            std::vector<std::string> bypass;
            for (const auto &entry : *list) {
                if (!entry.isString()) {
                    result->error("bad_arguments", "bypass entries are texts");
                    return;
                }
                bypass.push_back(*entry.toString());
            }
            // The captured shared pointer keeps the result alive until the worker has answered.
            runDetachedOnWorker([result, port = static_cast<std::uint16_t>(*port), bypass = std::move(bypass)] {
                result->success(startProxy(port, bypass));
            });
        } else if (call.method == "StopProxy") {
            runDetachedOnWorker([result] { result->success(clearStaleProxy()); });
        } else {
            result->notImplemented();
        }
    });
}
