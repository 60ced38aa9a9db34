#pragma once
// The app's end of the system-proxy plug-in (channel "proxy"): the facade
// `proxy::Proxy` that sets and clears the system proxy, the serial queue
// `SystemProxyQueue` that is its only caller during a run and that clears the
// proxy once more when it closes, and `ProxyManager`, which feeds the queue
// from the proxy state.

#include "plugins/channel/method_channel.h"
#include "providers/shell_services.h"
#include "providers/state/container.h"

#include "common/scheduling/serial_task_scheduler.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace proxy {

// The bypass entries as the system reads them: trimmed, trailing slashes cut,
// empty ones dropped, bare IPv6 addresses bracketed, duplicates dropped (the
// first keeps its place), and "<local>" at the end unless already present.
std::vector<std::string> windowsBypassList(const std::vector<std::string> &entries);

class Proxy {
public:
    explicit Proxy(ChannelMessenger &messenger = channelMessenger());

    // Points the system proxy at the local mixed port; false without a call
    // for a port outside 1..65535, and for an answer that is not true.
    QCoro::Task<bool> startProxy(std::int64_t port, std::vector<std::string> bypassDomain);
    // Clears the proxy the app set; false for an answer that is not true.
    QCoro::Task<bool> stopProxy();

private:
    MethodChannel _channel;
};

} // namespace proxy

class SystemProxyQueue : public SystemProxyService {
public:
    explicit SystemProxyQueue(proxy::Proxy &facade) : _proxy(facade) {}

    // Runs after everything queued before; never fails.
    QCoro::Task<void> apply(ProxyState proxyState) override;
    // Marks the queue closed at once (waiting applies then do nothing) and
    // queues a final stop.
    QCoro::Task<void> close() override;

    bool isClosed() const { return _closed; }

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);

    proxy::Proxy &_proxy;
    SerialTaskScheduler _scheduler;
    bool _closed = false;
};

// The process's facade and queue, made on first use.
proxy::Proxy &systemProxy();
SystemProxyQueue &systemProxyQueue();

// Keeps the system proxy in step with the proxy state: the current state at
// once, then every state that differs from the one before, through the queue.
// Dropping the manager stops following; it never clears the proxy itself.
class ProxyManager {
public:
    ProxyManager(state::ProviderContainer &container, SystemProxyService &queue);

private:
    state::ProviderSubscription<ProxyState> _subscription;
};
