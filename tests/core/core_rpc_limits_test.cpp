// What a core can do to the RPC client beyond sending bad frames: stop
// reading the requests.
#include "stand_in_core.h"

#include "support/core_call.h"
#include "support/support.h"

#include <gmock/gmock.h>

#include <csignal>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

class RpcLimitsTest : public core_testing::StandInCoreTest {};

// Requests for a core that stops reading wait in a queue of bounded size:
// beyond it a call fails at once, and calls that end before their request
// went out take it back, so that the queue does not keep what nobody waits
// for. Once the core reads again it gets only what had begun to go out, and
// new requests.
TEST_F(RpcLimitsTest, RequestsForACoreThatStopsReadingAreCappedAndWithdrawnWhenTheirCallsEnd)
{
    makeClient();
    startCore({{"onConnect", {{{"pauseReadingMs", 600'000}}}}});
    // 17 MiB of requests in one pass of the event loop, all ending at one
    // moment, however long writing them takes here.
    const CoreJson big = std::string(512 * 1024, 'r');
    const auto deadline = std::chrono::steady_clock::now() + 6s;
    std::vector<std::shared_ptr<CoreCallOutcome>> calls;
    for (int i = 0; i < 34; ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        calls.push_back(trackCoreCall(_client->invoke(CoreMethod::validateConfig, big, std::max(left, 1ms))));
    }
    ASSERT_TRUE(spinUntil([&] { return std::all_of(calls.begin(), calls.end(), [](const auto &c) { return c->done; }); },
                          15s));
    size_t refused = 0;
    size_t timedOut = 0;
    for (const auto &call : calls) {
        refused += call->errorCode == CoreErrorCode::sendQueueFull;
        timedOut += call->errorCode.empty() && !call->result;
    }
    EXPECT_GE(refused, 1u) << "16 MiB wait at most";
    EXPECT_GE(timedOut, 20u);
    EXPECT_EQ(refused + timedOut, calls.size());

    // The ended calls left room: one more is taken, and the core answers it
    // once it reads again.
    auto answered = trackCoreCall(_client->invoke(CoreMethod::validateConfig, big, 20s));
    spinFor(50ms);
    EXPECT_FALSE(answered->done);
    ::kill(static_cast<pid_t>(_process->processId()), SIGUSR1);
    ASSERT_TRUE(spinUntil([&] { return answered->done; }, 20s));
    EXPECT_TRUE(answered->result.has_value()) << answered->errorCode;
    const auto frames = received();
    EXPECT_EQ(frames.size(), 2u) << "the request that had begun to go out, and the last";
}

} // namespace
