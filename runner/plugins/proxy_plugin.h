#pragma once
// The native side of the system-proxy channel ("proxy"): "StartProxy" points
// the system proxy at the core's mixed port on the loopback address with the
// given bypass entries, "StopProxy" switches off a proxy only when it is one
// that "StartProxy" set. Both answer a bool; the system calls run on a worker
// so the window never waits for them.

#include "plugins/channel/method_channel.h"

class ProxyPlugin {
public:
    explicit ProxyPlugin(ChannelMessenger &messenger = channelMessenger());

    // The runner's clean-up of a proxy left behind by an earlier run ("StopProxy"'s
    // own step): true unless the setting could not be read or changed.
    static bool clearStaleProxy();

private:
    NativeMethodChannel _channel;
};
