/*
 * Tests the path of the system proxy setting from application state down to the native channel.
 * ProxyManager turns provider changes into ProxyState values, SystemProxyQueue applies them one
 * after another, and the Proxy facade checks and normalises the arguments before calling the
 * channel. A RecordingNative plays the native end; by holding its answers back, the queue tests
 * decide when each call finishes. The manager test replaces the queue with a recorder and so needs
 * no channel.
 */
#include "plugins/proxy/system_proxy.h"
#include "recording_native.h"

#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/proxy_state.h"

#include "support/support.h"

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

// The value must be a list holding only strings, because both conversions are dereferenced
// directly.
std::vector<std::string> texts(const ChannelValue &list)
{
    std::vector<std::string> result;
    for (const auto &item : *list.toList())
        result.push_back(*item.toString());
    return result;
}

} // namespace

TEST(SystemProxy, BypassListIsNormalised)
{
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{}, {"<local>"}},
        {{"  example.com/// ", "example.com", "::1", "", "[::1]"}, {"example.com", "[::1]", "<local>"}},
        {{"a.test", "<local>", "b.test"}, {"a.test", "<local>", "b.test"}},
        {{"fe80::1%eth0", "10.0.0.0/8", "*.local", "   "}, {"[fe80::1%eth0]", "10.0.0.0/8", "*.local", "<local>"}},
        {{"127.0.0.1", "localhost/"}, {"127.0.0.1", "localhost", "<local>"}},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(proxy::windowsBypassList(input), expected);
}

TEST(SystemProxy, FacadeSendsPortAndNormalisedListAndReadsTheAnswer)
{
    ChannelMessenger messenger;
    RecordingNative native("proxy", messenger);
    proxy::Proxy facade(messenger);

    // These lie on both sides of the valid range, whose ends 1 and 65535 are accepted below. The
    // facade answers false by itself, without asking the native side.
    for (std::int64_t port : {0, -1, 65536, 70000})
        EXPECT_FALSE(runTask(facade.startProxy(port, {})));
    EXPECT_TRUE(native.calls.empty()) << "no call for a port out of range";

    native.answer = [](const MethodCall &, NativeResult &result) { result.success(true); };
    EXPECT_TRUE(runTask(facade.startProxy(1, {" a.test/ "})));
    EXPECT_TRUE(runTask(facade.startProxy(65535, {})));
    ASSERT_EQ(native.calls.size(), 2u);
    EXPECT_EQ(native.calls[0].method, "StartProxy");
    EXPECT_EQ(native.calls[0].arguments["port"], ChannelValue(1));
    EXPECT_EQ(texts(native.calls[0].arguments["bypassDomain"]), (std::vector<std::string>{"a.test", "<local>"}));
    EXPECT_EQ(native.calls[1].arguments["port"], ChannelValue(65535));

    // Only a boolean true counts as success: a null answer and the integer 1 both read as false.
    const std::vector<std::pair<ChannelValue, bool>> answers = {{true, true}, {false, false}, {{}, false}, {1, false}};
    for (const auto &[answer, expected] : answers) {
        // The init capture gives the stored handler its own copy of the answer, independent of the
        // loop's binding.
        native.answer = [answer = answer](const MethodCall &, NativeResult &result) { result.success(answer); };
        EXPECT_EQ(runTask(facade.stopProxy()), expected) << answer.debugText();
    }
    EXPECT_EQ(native.calls.back().method, "StopProxy");
    EXPECT_TRUE(native.calls.back().arguments.isNull());
}

TEST(SystemProxyQueue, RunsOneAtATimeInCallOrderAndSurvivesFailures)
{
    ChannelMessenger messenger;
    RecordingNative native("proxy", messenger);
    native.holdAnswers = true;
    proxy::Proxy facade(messenger);
    SystemProxyQueue queue(facade);

    const ProxyState on{true, true, {}, 7890};
    const ProxyState off{true, false, {}, 7890}; // running without the switch stops
    auto first = queue.apply(on);
    auto second = queue.apply(off);
    auto third = queue.apply(on);
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 1; }));
    // Leaves time for a second call to slip out wrongly; checking at once could pass before the
    // queue had a chance to misbehave.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(native.calls.size(), 1u) << "the next waits for the answer";
    // The failed start must not end the queue: the stop behind it still has to be sent. The
    // answered entry is popped each time, otherwise the next wait for a size of one would be met
    // by the old entry.
    native.held.front()->error("E", "start failed");
    native.held.pop_front();
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 1; }));
    native.held.front()->success(true);
    native.held.pop_front();
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 1; }));
    native.held.front()->success(true);
    native.held.pop_front();
    runTask(std::move(third)); // the last one ends after the others
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"StartProxy", "StopProxy", "StartProxy"}));
}

TEST(SystemProxyQueue, CloseSkipsWaitingAppliesAndStopsOnce)
{
    ChannelMessenger messenger;
    RecordingNative native("proxy", messenger);
    native.holdAnswers = true;
    proxy::Proxy facade(messenger);
    SystemProxyQueue queue(facade);

    auto first = queue.apply({true, true, {}, 7890});
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 1; }));
    // Both wait behind the unanswered start, so the close overtakes them. Neither port 7891 nor
    // the state that is not started reaches the channel.
    auto second = queue.apply({true, true, {}, 7891});
    auto third = queue.apply({false, true, {}, 7891});
    bool closed = false;
    auto closing = [&]() -> QCoro::Task<void> {
        co_await queue.close();
        closed = true;
    };
    auto running = closing();
    // The queue counts as closed at once, although close() itself is still waiting for the start
    // in flight.
    EXPECT_TRUE(queue.isClosed());
    native.held.front()->success(true);
    native.held.pop_front();
    ASSERT_TRUE(spinUntil([&] { return native.held.size() == 1; }));
    // The stop has been sent but not answered, and close() may not finish before that answer.
    EXPECT_FALSE(closed);
    native.held.front()->success(false); // a false answer is only logged
    native.held.pop_front();
    ASSERT_TRUE(spinUntil([&] { return closed; }));
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"StartProxy", "StopProxy"}));

    // Applies after the close do nothing.
    runTask(queue.apply({true, true, {}, 7890}));
    EXPECT_EQ(native.calls.size(), 2u);
}

namespace {

// Stands in for the real queue. apply() records without suspending, so a test can read the list
// right after a state change.
class RecordingQueue : public SystemProxyService {
public:
    QCoro::Task<void> apply(ProxyState proxyState) override
    {
        applied.push_back(std::move(proxyState));
        co_return;
    }
    QCoro::Task<void> close() override { co_return; }
    std::vector<ProxyState> applied;
};

} // namespace

TEST(ProxyManager, AppliesTheFirstStateAndThenOnlyChanges)
{
    state::ProviderContainer container;
    RecordingQueue queue;
    auto manager = std::make_unique<ProxyManager>(container, queue);
    ASSERT_EQ(queue.applied.size(), 1u) << "the first state clears a proxy left by an earlier run";
    EXPECT_FALSE(queue.applied[0].isStart);

    container.notifier(networkSettingProvider)->update([](NetworkProps props) {
        props.systemProxy = true;
        props.bypassDomain = {"a.test"};
        return props;
    });
    container.notifier(runTimeProvider)->setState(1000);
    container.notifier(runTimeProvider)->setState(2000); // a tick changes nothing
    // One entry from creation, one from the settings change and one from the first run time. Going
    // from 1000 to 2000 leaves the resulting ProxyState equal, so it adds nothing.
    ASSERT_EQ(queue.applied.size(), 3u);
    EXPECT_TRUE(queue.applied[2].isStart);
    EXPECT_TRUE(queue.applied[2].systemProxy);
    EXPECT_EQ(queue.applied[2].bassDomain, std::vector<std::string>{"a.test"});

    // The container outlives the manager here, so a subscription left behind would show up as a
    // fourth entry.
    manager.reset();
    container.notifier(runTimeProvider)->setState(std::nullopt);
    EXPECT_EQ(queue.applied.size(), 3u) << "a dropped manager follows nothing";
}
