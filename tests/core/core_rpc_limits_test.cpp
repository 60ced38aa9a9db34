// What a core can do to the RPC client beyond sending bad frames: nest its
// JSON too deep, or stop reading the requests.
#include "stand_in_core.h"

#include "support/core_call.h"
#include "support/log_capture.h"
#include "support/support.h"

#include <gmock/gmock.h>

#include <csignal>

using namespace testing_support;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

std::string nestedArrays(size_t depth)
{
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

std::string nestedObjects(size_t depth)
{
    std::string text;
    text.reserve(depth * 6 + 1);
    for (size_t i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text.append(depth, '}');
    return text;
}

class RpcLimitsTest : public core_testing::StandInCoreTest {};

// A frame nested deeper than any reply or event of the protocol is dropped
// whole as a bad frame, wherever the nesting sits; nothing after it sees it
// (copying or printing it would run out of stack). The call it may have
// answered goes on waiting and takes the next reply.
TEST_F(RpcLimitsTest, DeeplyNestedFramesAreDroppedAsBadFrames)
{
    const std::string deep = nestedArrays(200'000); // 400 KB
    const std::vector<std::string> badFrames {
        R"({"id":"$ID","result":)" + deep + "}",
        R"({"id":"$ID","result":)" + nestedObjects(100'000) + "}",
        R"({"id":"$ID","error":{"code":"x","message":"y","details":)" + deep + "}}",
        R"({"method":"message","arguments":{"type":"log","data":)" + deep + "}}",
        R"({"id":"$ID","result":)" + nestedArrays(129) + "}",
    };
    CoreJson rules = CoreJson::array();
    for (const std::string &frame : badFrames)
        rules.push_back({{"replyRaw", {frame, R"({"id":"$ID","result":"fine"})"}}});
    // Nesting that a reply may well have is read.
    rules.push_back({{"replyRaw", {R"({"id":"$ID","result":)" + nestedArrays(120) + "}"}}});
    rules.push_back({{"spillRaw", R"({"result":)" + deep + "}"}});
    makeClient();
    startCore({{"methods", {{"getConfig", rules}}}});

    LogCapture log;
    for (size_t i = 0; i < badFrames.size(); ++i)
        EXPECT_EQ(runTask(_client->invoke(CoreMethod::getConfig)), CoreJson("fine")) << "bad frame " << i;
    EXPECT_EQ(log.linesContaining("Failed to parse transport data: Unreadable value nested too deeply").size(),
              badFrames.size());
    EXPECT_TRUE(_callbacks.empty());

    const auto allowed = runTask(_client->invoke(CoreMethod::getConfig));
    ASSERT_TRUE(allowed);
    EXPECT_TRUE(allowed->is_array());

    try {
        runTask(_client->invoke(CoreMethod::getConfig));
        ADD_FAILURE() << "a spill file nested too deep was read";
    } catch (const CoreMethodException &error) {
        EXPECT_EQ(error.code(), CoreErrorCode::spillError);
        EXPECT_THAT(error.message(), HasSubstr("nested too deeply"));
    }
}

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
