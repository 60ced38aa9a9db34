/*
 * Carries the wanted proxy state to the "proxy" channel, one operation at a time. `ProxyManager`
 * hands each changed state to the queue, whose operations call the facade, and the facade sends
 * the port and the normalised bypass list and reduces the answer to a bool. Failures end in the
 * log instead of reaching whoever queued the work. Closing sets a flag that waiting operations
 * check when their turn comes, then queues one last stop.
 */
#include "plugins/proxy/system_proxy.h"

#include "common/print.h"
#include "providers/proxy_state.h"

#include <QHostAddress>
#include <QString>

#include <algorithm>

namespace proxy {

namespace {

std::string trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// True for bare literals such as "::1"; host names and entries already in brackets do not parse,
// so they are never bracketed twice.
bool isIpv6(const std::string &text)
{
    QHostAddress address;
    return address.setAddress(QString::fromStdString(text)) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

std::vector<std::string> windowsBypassList(const std::vector<std::string> &entries)
{
    std::vector<std::string> result;
    // Compares the normalised text, so "a.com/" and "a.com" become one entry.
    auto add = [&](std::string entry) {
        if (std::find(result.begin(), result.end(), entry) == result.end())
            result.push_back(std::move(entry));
    };
    for (const auto &raw : entries) {
        std::string entry = trimmed(raw);
        // Slashes go before the address test: " ::1/ " is trimmed to "::1/", cut to "::1" and
        // stored as "[::1]". An entry of slashes alone ends up empty and is dropped.
        while (!entry.empty() && entry.back() == '/')
            entry.pop_back();
        if (entry.empty())
            continue;
        if (isIpv6(entry))
            entry = "[" + entry + "]";
        add(std::move(entry));
    }
    add("<local>");
    return result;
}

Proxy::Proxy(ChannelMessenger &messenger) : _channel("proxy", messenger) {}

QCoro::Task<bool> Proxy::startProxy(std::int64_t port, std::vector<std::string> bypassDomain)
{
    if (port < 1 || port > 65535)
        co_return false;
    ChannelValue::List bypass;
    for (auto &entry : windowsBypassList(bypassDomain))
        bypass.emplace_back(std::move(entry));
    ChannelValue::Map arguments{{"port", ChannelValue(port)}, {"bypassDomain", ChannelValue(std::move(bypass))}};
    auto call = _channel.invokeMethod("StartProxy", std::move(arguments));
    const ChannelValue answer = co_await std::move(call);
    // An answer that holds no bool counts as a failure.
    co_return answer.toBool().value_or(false);
}

QCoro::Task<bool> Proxy::stopProxy()
{
    auto call = _channel.invokeMethod("StopProxy");
    const ChannelValue answer = co_await std::move(call);
    co_return answer.toBool().value_or(false);
}

} // namespace proxy

QCoro::Task<void> SystemProxyQueue::enqueue(std::function<QCoro::Task<void>()> operation)
{
    // Catching here lets `apply` and `close` finish normally after a failed call, so one error
    // does not reach the code awaiting them.
    auto guarded = [operation = std::move(operation)]() -> QCoro::Task<void> {
        try {
            co_await operation();
        } catch (const std::exception &error) {
            CommonPrint::log(std::string("update system proxy failed: ") + error.what());
        }
    };
    co_await _scheduler.run<void>(std::move(guarded));
}

QCoro::Task<void> SystemProxyQueue::apply(ProxyState proxyState)
{
    auto operation = [this, proxyState = std::move(proxyState)]() -> QCoro::Task<void> {
        // Tested when the operation runs, not when it is queued. An apply that is already past
        // this point finishes first, and the final stop comes after it.
        if (_closed)
            co_return;
        bool ok = false;
        // Both flags are needed to set the proxy; any other combination actively clears it, even
        // while the app is started.
        if (proxyState.isStart && proxyState.systemProxy)
            ok = co_await _proxy.startProxy(proxyState.port, proxyState.bassDomain);
        else
            ok = co_await _proxy.stopProxy();
        if (!ok)
            CommonPrint::log("update system proxy failed");
    };
    co_await enqueue(std::move(operation));
}

QCoro::Task<void> SystemProxyQueue::close()
{
    // Set before the stop is queued, so applies still waiting ahead of it do nothing.
    _closed = true;
    auto operation = [this]() -> QCoro::Task<void> {
        if (!co_await _proxy.stopProxy())
            CommonPrint::log("update system proxy failed");
    };
    co_await enqueue(std::move(operation));
}

proxy::Proxy &systemProxy()
{
    static proxy::Proxy facade;
    return facade;
}

SystemProxyQueue &systemProxyQueue()
{
    // The queue keeps a reference to the facade. The facade is built first as the argument, so at
    // process exit it is destroyed after the queue.
    static SystemProxyQueue queue(systemProxy());
    return queue;
}

ProxyManager::ProxyManager(state::ProviderContainer &container, SystemProxyService &queue)
{
    _subscription = container.listen(
        proxyStateProvider,
        [&queue](const ProxyState *previous, const ProxyState &next) {
            // `previous` is null when there is no earlier state to compare with, and the state is
            // then applied unconditionally.
            if (previous && *previous == next)
                return;
            // The task is not awaited: a QCoro task starts at once and runs on after its handle is
            // dropped. The queue is captured by reference and must outlive the subscription.
            queue.apply(next);
        },
        true);
}
